/*
 * Runs a layered popup with three tabs that is placed beside an anchor rectangle and filled from
 * business services. A click in the container becomes a posted message that HandleMessage carries
 * out, while service answers return through BusinessHook and are sorted by request type. The
 * subscribed flags, the item lists and the root's state are shared by these paths and decide what
 * is requested, shown and reported as viewed. The window has to be created first, since WM_CREATE
 * builds the root, skin and container that the other methods use. Closing hides the window and
 * keeps its subscriptions, which WM_DESTROY ends.
 */
#include "tray/sprite/ball_detail_wnd.h"

#include "common/text.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "tray/business/common_mgr.h"
#include "tray/business/user_info_mgr.h"
#include "tray/runtime/business_manager.h"
#include "tray/shell/track_events.h"
#include "tray/sprite/ball_detail_root.h"
#include "tray/sprite/sprite_pictures.h"

namespace {

constexpr int kMargin = CBallDetailRootUI::kCardOffset;
// The top 42 pixels of the card act as a title bar for dragging; see WM_NCHITTEST.
constexpr int kCaptionHeight = 42;
// The close button's square in card coordinates; it takes clicks inside the caption band.
constexpr win::RECT kCloseSquare{460, 14, 486, 41};
// These four tables are indexed by tab number, 0 to 2, and must keep the same order as each other
// and as the button names in OnNotify.
constexpr const char* kModules[] = {"stock_change", "live", "case_stock"};
constexpr const wchar_t* kPageTitles[] = {L"异动提醒", L"直播节目单", L"案例股"};
constexpr const wchar_t* kTabClickNames[] = {L"异动", L"直播", L"案例"};
constexpr const wchar_t* kPages[] = {L"pageSelf", L"pageLive", L"pageCase"};

// Unlike PtInRect, this includes the right and bottom edges. kCloseSquare therefore covers 27 x 28
// pixels and reaches y = 41, the last line of the caption band.
bool Inside(const win::RECT& rc, int x, int y) {
    return x >= rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom;
}

}  // namespace

// --- container ------------------------------------------------------------------------------

void CBallDetailContainer::OnNotify(DuiLib::TNotifyUI& msg) {
    if (!(msg.sType == L"click") || !msg.pSender || !GetWorkspace()) return;
    const win::HWND panel = GetWorkspace()->GetHWND();
    if (!panel) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    const wchar_t* text = name.GetData();
    using DuiLib::EqualsNoCase;
    if (EqualsNoCase(text, L"btnClose")) {
        // Posted and not sent, like the other messages here, so the click handler returns to the
        // control library before the panel acts on it.
        win::PostMessageW(panel, win::WM_CLOSE, 0, 0);
        return;
    }
    const wchar_t* tabs[] = {L"btnTabSelf", L"btnTabLive", L"btnTabCase"};
    for (int tab = 0; tab < 3; ++tab) {
        if (EqualsNoCase(text, tabs[tab])) {
            win::PostMessageW(panel, WM_PANEL_TAB, static_cast<win::WPARAM>(tab), 0);
            return;
        }
    }
    if (EqualsNoCase(text, L"btnViewAll")) {
        win::PostMessageW(panel, WM_PANEL_VIEW_ALL, 0, 0);
    } else if (EqualsNoCase(text, L"btnMyLiveBook")) {
        win::PostMessageW(panel, WM_PANEL_MY_LIVE, 0, 0);
    } else if (name.GetLength() > 7 && EqualsNoCase(name.Left(7).GetData(), L"btnDate")) {
        // Reads the digits after "btnDate" and posts a day counted from zero: "btnDate3" posts 2.
        // Checking for more than 7 before each further digit keeps the number at 79 or less, so a
        // long name cannot overflow it; a non-digit drops the click.
        int day = 0;
        for (const wchar_t* p = text + 7; *p; ++p) {
            if (*p < L'0' || *p > L'9' || day > 7) return;
            day = day * 10 + (*p - L'0');
        }
        if (day >= 1 && day <= 7)
            win::PostMessageW(panel, WM_PANEL_DAY, static_cast<win::WPARAM>(day - 1), 0);
    }
}

// --- window ---------------------------------------------------------------------------------

CBallDetailWnd::CBallDetailWnd() = default;

CBallDetailWnd::~CBallDetailWnd() {
    // Destroyed here, while the members its last messages use still live (on its own thread
    // only; elsewhere the kit's wrapper detaches it).
    if (m_hWnd && win::IsWindow(m_hWnd) &&
        win::GetWindowThreadProcessId(m_hWnd, nullptr) == win::GetCurrentThreadId()) {
        // While this destructor runs, virtual calls still reach this class's HandleMessage, so its
        // WM_DESTROY case can unsubscribe and detach the workspace. In a base destructor they
        // would no longer get here.
        win::DestroyWindow(m_hWnd);
    }
}

win::HWND CBallDetailWnd::CreateWindowAt(win::HWND ball, int x, int y) {
    // An existing window is returned as it is, without looking at the arguments. A new one starts
    // hidden, and WM_CREATE has run before Create returns. The position is the window's corner, so
    // the card appears 48 pixels further right and down.
    if (m_hWnd && win::IsWindow(m_hWnd)) return m_hWnd;
    return DuiLib::CWindowWnd::Create(ball, L"案例股", win::WS_POPUP,
                                      win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW, x, y, kWidth, kHeight);
}

void CBallDetailWnd::Create() {
    m_pm.Init(m_hWnd);
    m_pRoot = new CBallDetailRootUI;
    m_pm.AttachDialog(m_pRoot);
    m_pm.SetLayered(true);
    m_workspace.Attach(m_hWnd, &m_pm);
    const std::wstring folder = VeskUICore::BallSkinFolder();
    // If the skin fails, the window keeps its root but gets no container and no callback. That is
    // why the other methods test m_pContainer before looking for controls.
    if (folder.empty() || !m_skin.Load(folder.c_str()) || !m_workspace.ApplySkin(&m_skin)) return;
    auto* container = new CBallDetailContainer;
    if (m_workspace.BuildContainer(container, L"template_detail")) {
        m_pContainer = container;
    } else {
        // A container that could not be built still belongs to this method. The panel goes on
        // without one.
        delete container;
    }
    RefreshLoginLook();
    ShowSelfList(std::vector<StockABItem>());
    // Set last, so that an answer finds the root, the container and their starting look in place.
    m_workspace.SetCallback(&CBallDetailWnd::BusinessHook, this);
}

void CBallDetailWnd::BusinessHook(const VeskUICore::WorkspaceNotify* notify, void* user) {
    static_cast<CBallDetailWnd*>(user)->OnBusinessNotify(notify);
}

int CBallDetailWnd::CurrentTab() const {
    // Tab 0 stands in until there is a root. The root ignores tabs outside 0 to 2, so the result
    // can index the tables above.
    return m_pRoot ? m_pRoot->GetCurrentTab() : 0;
}

bool CBallDetailWnd::IsOpen() const {
    return m_hWnd && win::IsWindow(m_hWnd) && win::IsWindowVisible(m_hWnd);
}

// --- login ----------------------------------------------------------------------------------

std::shared_ptr<QZUserInfo> CBallDetailWnd::QueryUser() const {
    auto request = MakeRequest<DataCoreRequest>(kUserInfoRequestType, 2);
    // The answer comes through the callback while the request runs; the holder outlives a
    // handler that keeps the request.
    auto answer = std::make_shared<std::shared_ptr<QZUserInfo>>();
    request->callback = [answer](std::shared_ptr<DataCoreResponse> response) {
        if (auto user = std::dynamic_pointer_cast<UserInfoResponse>(response)) *answer = user->userInfo;
    };
    QZBusinessManager::GetInstance().DoRequest(request, true);
    // Without an answer, or with one of another type, the holder is still null, which both callers
    // treat as logged out.
    return *answer;
}

bool CBallDetailWnd::IsLoggedIn() const {
    const std::shared_ptr<QZUserInfo> user = QueryUser();
    return user && !user->token.empty();
}

void CBallDetailWnd::RefreshLoginLook() {
    const std::shared_ptr<QZUserInfo> user = QueryUser();
    const bool loggedIn = user && !user->token.empty();
    if (m_pRoot) {
        m_pRoot->SetHeadImagePath(loggedIn ? user->headImagePath
                                           : SpriteProgramFolder() + L"res\\tray\\DefaultHeadImg.png");
    }
    if (m_pContainer) {
        if (DuiLib::CControlUI* online = m_pContainer->FindControl(L"lblOnline")) {
            // The label shows the nickname, or the user name converted from UTF-8 when the
            // nickname is empty, or this guest name when nobody is logged in.
            std::wstring name = L"游客";
            if (loggedIn) name = user->nickName.empty() ? Utf8ToUnicode(user->userName) : user->nickName;
            online->SetText(name.c_str());
        }
    }
}

// Returns true when a login is missing, the reverse of what the name may suggest; callers stop
// requesting data then. A page is visible only if the user is logged in and it belongs to the
// current tab, so the tab has to be set before this call.
bool CBallDetailWnd::UpdateLoginState() {
    const bool loggedIn = IsLoggedIn();
    if (m_pRoot) m_pRoot->SetLoginRequired(!loggedIn);
    if (m_pContainer) {
        const int tab = CurrentTab();
        for (int i = 0; i < 3; ++i) {
            if (DuiLib::CControlUI* page = m_pContainer->FindControl(kPages[i]))
                page->SetVisible(loggedIn && i == tab);
        }
    }
    return !loggedIn;
}

// --- opening and closing --------------------------------------------------------------------

void CBallDetailWnd::PlaceBesideAnchor() {
    const win::RECT& a = m_rcAnchor;
    win::RECT work{};
    win::MONITORINFO info;
    const win::HMONITOR monitor = win::MonitorFromRect(&a, win::MONITOR_DEFAULTTONEAREST);
    if (monitor && win::GetMonitorInfoW(monitor, &info)) {
        work = info.rcWork;
    } else {
        win::SystemParametersInfoW(win::SPI_GETWORKAREA, 0, &work, 0);
    }
    const int cx = (a.left + a.right) / 2;
    const int cy = (a.top + a.bottom) / 2;
    // Positions are worked out for the card, in screen coordinates. The first choice is centred
    // above the anchor with a gap of 8. For a card 544 high and an anchor top of 500, y is -52,
    // which is too high on a work area starting at 0.
    int x = cx - kCardWidth / 2;
    int y = a.top - kCardHeight - 8;
    if (y < work.top) {
        // The left side is tried next, then the right, then below. If none has room, the position
        // above is kept and the limits that follow push it back into the work area, where it may
        // cover the anchor.
        const int sideY = cy - kCardHeight / 2;
        if (a.left - kCardWidth - 8 >= work.left) {
            x = a.left - kCardWidth - 8;
            y = sideY;
        } else if (a.right + 8 + kCardWidth <= work.right) {
            x = a.right + 8;
            y = sideY;
        } else if (a.bottom + 8 + kCardHeight <= work.bottom) {
            y = a.bottom + 8;
        }
    }
    // Right comes before left and bottom before top, so on a work area smaller than the card the
    // top left corner stays visible.
    if (x + kCardWidth > work.right) x = work.right - kCardWidth;
    if (x < work.left) x = work.left;
    if (y + kCardHeight > work.bottom) y = work.bottom - kCardHeight;
    if (y < work.top) y = work.top;
    // The margin is taken off only now, because the window starts 48 pixels before the card. Its
    // shadow may reach outside the work area.
    win::SetWindowPos(m_hWnd, win::HWND(), x - kMargin, y - kMargin, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOACTIVATE | win::SWP_NOZORDER);
}

void CBallDetailWnd::Open() {
    if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
    // An empty anchor leaves the window where it is.
    if (m_rcAnchor.right > m_rcAnchor.left && m_rcAnchor.bottom > m_rcAnchor.top) PlaceBesideAnchor();
    // Asked before ShowWindow, so calling Open on a visible panel does not report another opening.
    const bool wasVisible = win::IsWindowVisible(m_hWnd);
    win::ShowWindow(m_hWnd, win::SW_SHOWNOACTIVATE);
    win::SetWindowPos(m_hWnd, win::HWND_TOPMOST, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    if (!wasVisible) TrackPanelOpen("hover");
    RefreshLoginLook();
    // Tab 0 needs no branch: showing a hidden window sends WM_SHOWWINDOW during ShowWindow, and
    // its handler has already subscribed.
    if (!UpdateLoginState()) {
        const int tab = CurrentTab();
        if (tab == 2) SubscribeCases(false);
        if (tab == 1) RequestLiveSchedule();
    }
    win::InvalidateRect(m_hWnd, nullptr, FALSE);
    win::UpdateWindow(m_hWnd);
    TrackCurrentView();
}

void CBallDetailWnd::Close(const char* source) {
    if (!IsOpen() || m_bClosing) return;
    // Hiding can deactivate the window, and WM_ACTIVATE would then call Close again. The flag
    // stops that nested call, so one closing is reported once with its first source.
    m_bClosing = true;
    TrackPanelClose(source);
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    m_bClosing = false;
}

// --- subscriptions --------------------------------------------------------------------------

void CBallDetailWnd::SubscribeAbnormal(bool sync) {
    if (m_bAbnormalSubscribed) return;
    // The two numbers as the movement object's senders set them.
    auto request = MakeRequest<StockABRequest>(QZStockAbnormalMgr::kRequestType, 1);
    request->startIndex = 0;
    request->count = 1;
    QZBusinessManager::GetInstance().DoRequest(request, sync);
    m_bAbnormalSubscribed = true;
}

void CBallDetailWnd::UnsubscribeAbnormal(bool sync) {
    if (!m_bAbnormalSubscribed) return;
    // Cleared before the request goes out, so a call made while it runs does not send a second
    // one.
    m_bAbnormalSubscribed = false;
    QZBusinessManager::GetInstance().DoRequest(
        MakeRequest<StockABRequest>(QZStockAbnormalMgr::kRequestType, 3), sync);
}

void CBallDetailWnd::SubscribeCases(bool sync) {
    // While the main client runs it shows the case stocks itself; the timer then shows the
    // empty state.
    if (m_bStandalone && !m_bCaseSubscribed) {
        auto request = MakeRequest<InfomationRequest>(kInfomationRequestType, 1);
        request->topic = kCaseStockTopic;
        QZBusinessManager::GetInstance().DoRequest(request, sync);
        m_bCaseSubscribed = true;
    }
    // Armed even when nothing was subscribed; otherwise the tab would wait without end while the
    // main client is running.
    ArmCaseTimer();
}

void CBallDetailWnd::UnsubscribeCases(bool sync) {
    // Stopped before the flag is tested, because the timer can run without a subscription.
    if (m_hWnd) win::KillTimer(m_hWnd, kCaseTimerId);
    if (!m_bCaseSubscribed) return;
    m_bCaseSubscribed = false;
    auto request = MakeRequest<InfomationRequest>(kInfomationRequestType, 3);
    request->topic = kCaseStockTopic;
    QZBusinessManager::GetInstance().DoRequest(request, sync);
}

void CBallDetailWnd::UnsubscribeAll() {
    UnsubscribeAbnormal(false);
    UnsubscribeCases(false);
}

void CBallDetailWnd::ArmCaseTimer() {
    // The timer is needed just while the tab has neither an answer nor items. Setting it again
    // under the same id restarts the wait and adds no second timer.
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !m_pRoot || m_pRoot->IsCaseAnswerArrived() ||
        !m_caseItems.empty()) {
        return;
    }
    win::SetTimer(m_hWnd, kCaseTimerId, kCaseTimerMs, nullptr);
}

void CBallDetailWnd::OnCaseTimer() {
    // A window timer repeats until killed, so this makes it a single wait. If no items came in
    // that time, the tab is marked as answered and its empty state is shown and reported.
    win::KillTimer(m_hWnd, kCaseTimerId);
    if (!m_caseItems.empty() || !m_pRoot) return;
    m_pRoot->SetCaseAnswerArrived(true);
    TrackCurrentView();
}

void CBallDetailWnd::SetStandalone(bool standalone) {
    if (standalone == m_bStandalone) return;
    m_bStandalone = standalone;
    if (!standalone) {
        // UnsubscribeCases also kills the timer, so it must be armed again afterwards.
        UnsubscribeCases(true);
        ArmCaseTimer();
    } else if (IsOpen() && IsLoggedIn()) {
        SubscribeCases(true);
    }
}

void CBallDetailWnd::RequestLiveSchedule() {
    QZBusinessManager::GetInstance().DoRequest(MakeRequest<LiveScheduleRequest>(kLiveScheduleRequestType, 2),
                                               false);
}

void CBallDetailWnd::ReloadForUser() {
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !m_pRoot || !m_pContainer) return;
    RefreshLoginLook();
    m_selfItems.clear();
    ShowSelfList(m_selfItems);
    // Both lists are emptied and both flags reset, so the tabs count as waiting for the new user
    // and not as empty. ArmCaseTimer, reached through SubscribeCases below, starts the timer only
    // in that state.
    m_pRoot->SetSelfListReceived(false);
    m_caseItems.clear();
    ShowCaseList(m_caseItems);
    m_pRoot->SetCaseAnswerArrived(false);
    // Without this the subscribed flags would still be set, and the subscribe calls below would
    // return without asking for the new user's data.
    UnsubscribeAbnormal(true);
    UnsubscribeCases(true);
    if (UpdateLoginState()) {
        win::InvalidateRect(m_hWnd, nullptr, FALSE);
        TrackCurrentView();
        return;
    }
    const int tab = CurrentTab();
    if (tab == 1) RequestLiveSchedule();
    if (tab == 0) SubscribeAbnormal(true);
    SubscribeCases(true);
}

// --- tabs and views -------------------------------------------------------------------------

void CBallDetailWnd::SelectTab(int tab) {
    if (tab < 0 || tab > 2 || !m_pRoot) return;
    // Set first, because UpdateLoginState and TrackCurrentView both read the tab from the root.
    m_pRoot->SetCurrentTab(tab);
    const bool loginRequired = UpdateLoginState();
    if (m_pContainer) {
        if (DuiLib::CControlUI* title = m_pContainer->FindControl(L"lblPageTitle"))
            title->SetText(kPageTitles[tab]);
    }
    TrackCurrentView();
    if (loginRequired) return;
    // Choosing the same tab again sends no second subscription, as the flags prevent it, but the
    // live schedule is requested each time.
    if (tab == 0) SubscribeAbnormal(false);
    if (tab == 1) RequestLiveSchedule();
    if (tab == 2) SubscribeCases(false);
}

void CBallDetailWnd::TrackCurrentView() {
    // A tab whose data has not arrived reports nothing yet. The live answer and the case timer
    // call this again once there is a result.
    if (!m_pRoot) return;
    const int tab = CurrentTab();
    const char* module = kModules[tab];
    if (m_pRoot->IsLoginRequired()) {
        TrackPanelView(module, "login_required");
    } else if (tab == 2) {
        if (m_pRoot->IsCaseAnswerArrived()) TrackPanelView(module, m_caseItems.empty() ? "empty" : "content");
    } else if (tab == 1) {
        if (const std::vector<LiveProgramInfo>* programs = SelectedPrograms()) {
            TrackPanelView(module, programs->empty() ? "empty" : "content");
        }
    } else if (m_pRoot->IsSelfListReceived()) {
        TrackPanelView(module, m_selfItems.empty() ? "add_required" : "content");
    }
}

// --- business answers -----------------------------------------------------------------------

void CBallDetailWnd::OnBusinessNotify(const VeskUICore::WorkspaceNotify* notify) {
    if (!notify || notify->workspaceId != m_workspace.GetId()) return;
    switch (notify->requestType) {
        case kLiveScheduleRequestType:
            OnLiveSchedule(notify);
            break;
        case QZStockAbnormalMgr::kRequestType:
            OnAbnormalPush(notify);
            break;
        case kInfomationRequestType:
            OnCasePush(notify);
            break;
        default:
            break;
    }
}

void CBallDetailWnd::OnLiveSchedule(const VeskUICore::WorkspaceNotify* notify) {
    if (!notify->payload || notify->payload->carriesRequest) return;
    auto answer = std::dynamic_pointer_cast<LiveScheduleResponse>(notify->payload->response);
    // An answer without days is dropped, so the schedule already shown stays.
    if (!answer || !answer->hasSchedule || !answer->schedule || answer->schedule->days.empty()) return;
    m_days = answer->schedule;
    // The chosen day is kept if the new schedule still has it: day 6 falls back to 0 when just
    // five days arrive. The session is then picked from that day before the list is shown.
    if (m_nDay < 0 || m_nDay >= static_cast<int>(m_days->days.size())) m_nDay = 0;
    PickFirstSession();
    ShowLiveList();
    TrackCurrentView();
}

// --- window procedure -----------------------------------------------------------------------

win::LRESULT CBallDetailWnd::HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
    // A case that breaks passes the message on to the paint manager and then to the base class; a
    // case that returns ends it here.
    switch (uMsg) {
        case win::WM_CREATE:
            Create();
            return 0;
        case VeskUICore::WM_WORKSPACE_NOTIFY:
            m_workspace.DeliverPosted(reinterpret_cast<VeskUICore::WorkspaceNotify*>(wParam));
            return 0;
        case win::WM_SHOWWINDOW:
            if (wParam && IsLoggedIn()) {
                if (CurrentTab() == 0) SubscribeAbnormal(false);
                SubscribeCases(false);
            }
            break;
        case win::WM_ACTIVATE:
            // Open does not activate the window, so this applies after something else has, such as
            // a click on the panel.
            if (win::LOWORD(wParam) == win::WA_INACTIVE && !m_bClosing) Close("mouse_leave");
            break;
        case win::WM_CLOSE:
            // Returning 0 keeps the default handling from destroying the window; it is hidden and
            // can be opened again.
            Close("close_button");
            return 0;
        case win::WM_DESTROY:
            UnsubscribeAll();
            win::KillTimer(m_hWnd, kCaseTimerId);
            m_workspace.Detach();
            break;
        case win::WM_NCHITTEST: {
            // These macros keep the sign, which matters on monitors left of or above the primary
            // one, where screen coordinates are negative.
            win::POINT pt{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
            win::ScreenToClient(m_hWnd, &pt);
            const int x = pt.x - kMargin, y = pt.y - kMargin;
            // Windows drags the panel by this band. The close square is left out because a caption
            // hit would not reach the button as a client click: (300, 20) drags, (470, 20) clicks.
            if (x >= 0 && x < kCardWidth && y >= 0 && y < kCaptionHeight && !Inside(kCloseSquare, x, y)) {
                return win::HTCAPTION;
            }
            break;
        }
        case win::WM_TIMER:
            if (wParam == kCaseTimerId) {
                OnCaseTimer();
                return 0;
            }
            break;
        case WM_PANEL_TAB:
            if (wParam <= 2) {
                TrackPanelClick(kTabClickNames[wParam], std::string());
                SelectTab(static_cast<int>(wParam));
            }
            return 0;
        case WM_PANEL_VIEW_ALL: {
            Close("close_button");
            // The window still exists after Close, so its owner can be found, and the same message
            // is handed on to it.
            const win::HWND owner = win::GetWindow(m_hWnd, win::GW_OWNER);
            if (owner) win::PostMessageW(owner, WM_PANEL_VIEW_ALL, 0, 0);
            return 0;
        }
        case WM_PANEL_DAY:
            TrackPanelClick(L"日期", std::string());
            // A day beyond the schedule is counted as a click but leaves the list as it was.
            if (m_days && wParam < m_days->days.size()) {
                m_nDay = static_cast<int32_t>(wParam);
                PickFirstSession();
                ShowLiveList();
            }
            return 0;
        case WM_PANEL_MY_LIVE:
            OnMyLiveBook();
            return 0;
        case win::WM_LBUTTONDOWN:
            OnButtonDown(win::POINT{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)});
            break;
        case win::WM_LBUTTONUP:
            OnButtonUp(win::POINT{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)});
            break;
        case win::WM_CAPTURECHANGED:
            // lParam names the window gaining the capture. If it is this one, the press goes on;
            // otherwise the button release may go elsewhere, so the press is dropped.
            if (static_cast<uint32_t>(lParam) != m_hWnd.value) CancelPress();
            break;
        case win::WM_MOUSEWHEEL:
            OnWheel(win::GET_WHEEL_DELTA_WPARAM(wParam));
            break;
        default:
            break;
    }
    win::LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

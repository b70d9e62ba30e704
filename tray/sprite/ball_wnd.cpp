/*
 * Runs a small layered, topmost desktop window that shows quotes and pushed messages, can collapse
 * to a tab at a screen edge, and opens a panel on hover and a menu on right click. Create restores
 * the saved place, and WM_CREATE builds the skin, feeds and timers before it returns.
 * HandleMessage then routes input, timers and posted notices to the handlers. Snapped, slid-out,
 * dragging and hidden state is shared by them: it decides whether the feed runs, whether hover
 * counts and what a click does. Clicks end as jump requests or as activation of the client.
 */
#include "tray/sprite/ball_wnd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/clock.h"
#include "platform/win/debug.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "platform/win/registry.h"
#include "platform/win/window.h"
#include "tray/business/common_mgr.h"
#include "tray/shell/station_launch.h"
#include "tray/shell/track_events.h"
#include "tray/shell/tray_ini.h"
#include "tray/sprite/ball_detail_root.h"
#include "tray/sprite/ball_price_label.h"
#include "tray/sprite/sprite_pictures.h"

using namespace Gdiplus;

namespace {

constexpr wchar_t kBallKey[] = L"Software\\VeskTray\\Ball";
constexpr int kHoverOpenMs = 1000;
constexpr int kLeaveCloseMs = 1000;
// Slack before a late timer is traced; lateness is only logged and changes nothing else.
constexpr uint64_t kTimerLagMs = 200;

win::HWND g_ballWindow;

// Right and bottom are outside, as in Win32 rectangles, so two touching rectangles never both hold
// the same point.
bool Inside(const win::RECT& r, const win::POINT& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A value of another type or size is refused, so a foreign entry under the same name counts as
// missing.
bool ReadDword(win::HKEY key, const wchar_t* name, win::DWORD& value) {
    win::DWORD type = 0, size = sizeof(value);
    return win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size) ==
               0 &&
           type == win::REG_DWORD && size == sizeof(value);
}

void WriteDword(win::HKEY key, const wchar_t* name, win::DWORD value) {
    win::RegSetValueExW(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value),
                        sizeof(value));
}

win::RECT PrimaryWorkArea() {
    // The full primary screen is filled in first, so a failed query still leaves a usable
    // rectangle.
    win::RECT work{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
    win::SystemParametersInfoW(win::SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

void FillRound(Graphics& g, ARGB colour, REAL x, REAL y, REAL w, REAL h, REAL r) {
    GraphicsPath path;
    AddRoundRectPath(path, x, y, w, h, r);
    SolidBrush brush{Color(colour)};
    g.FillPath(&brush, &path);
}

}  // namespace

void BallTrace(const wchar_t* format, ...) {
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    std::vswprintf(buffer, 1024, format, args);
    va_end(args);
    // vswprintf reports an error for a text that doesn't fit; the forced terminator keeps the
    // debug output from reading past the buffer.
    buffer[1023] = 0;
    win::OutputDebugStringW(buffer);
}

uint64_t BallTickNow() {
    const uint64_t now = win::GetTickCount64();
    // Zero means "not started" in the hover and leave times, so a real tick of 0 is moved to 1.
    return now ? now : 1;
}

win::HWND BallWindowHandle() {
    return g_ballWindow;
}
void SetBallWindowHandle(win::HWND hwnd) {
    g_ballWindow = hwnd;
}

// ---- the root control

CBallRootUI::CBallRootUI() = default;

CBallRootUI::~CBallRootUI() {
    // An icon loaded from a file is not shared, so the control has to free it.
    if (m_hLogo) win::DestroyIcon(m_hLogo);
}

DuiLib::LPCTSTR CBallRootUI::GetClass() const {
    return L"BallRootUI";
}

DuiLib::LPVOID CBallRootUI::GetInterface(DuiLib::LPCTSTR name) {
    if (name && wcscasecmp(name, L"BallRoot") == 0) return this;
    return CContainerUI::GetInterface(name);
}

void CBallRootUI::SetTint(int tint) {
    // An unchanged value returns early, which saves a repaint when the same tint is set again.
    if (tint == m_nTint) return;
    m_nTint = tint;
    Invalidate();
}

void CBallRootUI::SetTabLook(bool tabLook, int side) {
    if (tabLook == m_bTabLook && side == m_nTabSide) return;
    m_bTabLook = tabLook;
    m_nTabSide = side;
    Invalidate();
}

// Paints the background, then the logo, then lets the base class draw the children on top. The
// GDI+ object lives in its own block so that it is finished with the device context before plain
// GDI draws the icon there.
bool CBallRootUI::DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) {
    if (!hDC) return false;
    bool drawLogo = false;
    {
        Graphics g(hDC);
        g.IntersectClip(Rect(m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left,
                             m_rcItem.bottom - m_rcItem.top));
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        // From here on GDI+ coordinates are relative to the control. DrawIconEx does not see this
        // transform, so it adds the control's origin itself.
        g.TranslateTransform(static_cast<REAL>(m_rcItem.left), static_cast<REAL>(m_rcItem.top));
        if (m_bTabLook) {
            PaintTab(g);
        } else {
            PaintNormal(g);
            if (!m_bLogoTried) {
                // Set before the attempt, so a missing icon file is looked for once and not at
                // each paint.
                m_bLogoTried = true;
                const std::wstring folder = SpriteProgramFolder();
                if (!folder.empty()) {
                    m_hLogo = static_cast<win::HICON>(
                        win::LoadImageW(nullptr, (folder + L"res\\Main.ico").c_str(), win::IMAGE_ICON, 32, 32,
                                        win::LR_LOADFROMFILE));
                }
            }
            if (m_hLogo) {
                drawLogo = true;
            } else {
                FillRound(g, Color::MakeARGB(255, 221, 24, 40), 16, 18, 34, 34, 0.26f * 34);
            }
        }
    }
    if (drawLogo) {
        win::DrawIconEx(hDC, m_rcItem.left + 16, m_rcItem.top + 18, m_hLogo, 34, 34, 0, nullptr,
                        win::DI_NORMAL);
    }
    return CContainerUI::DoPaint(hDC, rcPaint);
}

void CBallRootUI::PaintNormal(Graphics& g) {
    // The shadow is six stacked layers, widest first, one pixel lower than the body. For d = 6 the
    // layer is 194 x 66 at (2, 3) with alpha 5; for d = 1 it is 184 x 56 at (7, 8) with alpha 10.
    // The overlap makes it darker towards the body.
    for (int d = 6; d >= 1; --d) {
        FillRound(g, Color::MakeARGB(static_cast<BYTE>(11 - d), 0, 0, 0), static_cast<REAL>(8 - d),
                  static_cast<REAL>(9 - d), static_cast<REAL>(182 + 2 * d), static_cast<REAL>(54 + 2 * d),
                  static_cast<REAL>(d + 10));
    }
    const ARGB body = m_nTint == 1 ? 0xFFFFEDED : m_nTint == 2 ? 0xFFFFF3EB : 0xFFFFFFFF;
    FillRound(g, body, 8, 8, 182, 54, 10);
}

void CBallRootUI::PaintTab(Graphics& g) {
    // The tab is an 11 pixel strip of the 8..190 by 8..62 body, on the side that faces into the
    // screen: x 179..190 for the left edge, x 8..19 for the right, y 51..62 for the top. It uses
    // the same window coordinates as the full body, so the window needs no resizing.
    constexpr REAL r = 6, d = 2 * r;
    GraphicsPath path;
    if (m_nTabSide == 2) {
        // Along the top edge: rounded at the bottom.
        path.AddLine(72.0f, 51.0f, 126.0f, 51.0f);
        path.AddArc(126 - d, 62 - d, d, d, 0, 90);
        path.AddArc(72.0f, 62 - d, d, d, 90, 90);
    } else if (m_nTabSide == 0) {
        // Along the left edge: rounded on the right.
        path.AddLine(179.0f, 62.0f, 179.0f, 8.0f);
        path.AddArc(190 - d, 8.0f, d, d, 270, 90);
        path.AddArc(190 - d, 62 - d, d, d, 0, 90);
    } else {
        // Along the right edge: rounded on the left.
        path.AddLine(19.0f, 8.0f, 19.0f, 62.0f);
        path.AddArc(8.0f, 62 - d, d, d, 90, 90);
        path.AddArc(8.0f, 8.0f, d, d, 180, 90);
    }
    // Joins the end of the last arc to the start of the line, which gives the straight side
    // between them.
    path.CloseFigure();
    SolidBrush tab{Color(0xFFFFF6F6)};
    g.FillPath(&tab, &path);
    SolidBrush dot{Color(0xFFCCCCCC)};
    // Three dots of 3 pixels span 13 + 3 = 16. Starting at 27 they end at 43, centred on 35, the
    // middle of 8..62; along the top, 91..107 is centred on 99.
    for (REAL step : {0.0f, 6.5f, 13.0f}) {
        if (m_nTabSide == 2) {
            g.FillEllipse(&dot, 91 + step, 55.0f, 3.0f, 3.0f);
        } else {
            g.FillEllipse(&dot, m_nTabSide == 0 ? 183.0f : 12.0f, 27 + step, 3.0f, 3.0f);
        }
    }
}

// ---- the window

CBallWnd::CBallWnd(std::unique_ptr<IBallPanel> panel, std::unique_ptr<IBallSettingMenu> menu)
    : m_panel(std::move(panel)), m_menu(std::move(menu)) {
    // The switch is read once here; later changes arrive as WM_BALL_SWITCH_CHANGED.
    BallSettings switches;
    switches.Load();
    m_bSnapSwitch = switches.snap;
}

CBallWnd::~CBallWnd() {
    // Destroyed while still a ball, so that its WM_DESTROY drops the subscriptions.
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

bool CBallWnd::Create() {
    // A second call on a living window is a success and changes nothing.
    if (m_hWnd && win::IsWindow(m_hWnd)) return true;
    const win::RECT work = PrimaryWorkArea();
    int x = 0, y = 0;
    bool saved = false;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kBallKey, 0, win::KEY_READ, &key) == 0) {
        win::DWORD bx = 0, by = 0, side = 0;
        // Both coordinates are needed, or the default place is used. A missing side still leaves
        // the position valid and just means not snapped.
        if (ReadDword(key, L"BallX", bx) && ReadDword(key, L"BallY", by)) {
            saved = true;
            // The registry holds unsigned values, so the cast brings back negative coordinates:
            // 0xFFFFFFF8 becomes -8, as on a monitor left of the primary one.
            x = static_cast<int32_t>(bx);
            y = static_cast<int32_t>(by);
            const int32_t s = ReadDword(key, L"BallSnapSide", side) ? static_cast<int32_t>(side) : -1;
            if (s >= 0 && s <= 2) m_nSavedSnapSide = s;
        }
        win::RegCloseKey(key);
    }
    if (!saved) {
        // Default place near the right edge, a third of the way down. In a 1920 x 1040 work area
        // at the origin, x = 1702 and y = 346 - 35 = 311; the painted body, which ends at 190,
        // then stops 28 pixels from the edge.
        x = work.right - 218;
        y = work.top + (work.bottom - work.top) / 3 - 35;
        if (y < work.top) {
            y = work.top;
        } else if (y + kHeight > work.bottom) {
            y = work.bottom - kHeight;
        }
    }
    // Must be cleared before the call below: WM_CREATE is handled inside it, and OnCreate reports
    // a skin failure through this flag.
    m_bCreateFailed = false;
    win::HWND hwnd = CWindowWnd::Create(win::HWND(), L"VeskTray精灵球", win::WS_POPUP,
                                        win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, x, y,
                                        kWidth, kHeight);
    if (!hwnd) return false;
    if (m_bCreateFailed) {
        // A window that is never shown is no started ball: nothing may find it later.
        win::DestroyWindow(hwnd);
        return false;
    }
    return true;
}

// Builds the ball while CreateWindow is still running. The skin has to be applied before
// containers are built from its templates, and the feeds need their workspace before they
// subscribe. A skin failure returns before anything is shown or subscribed, and Create then
// destroys the window.
void CBallWnd::OnCreate() {
    m_pm.Init(m_hWnd);
    DuiLib::RegisterBallPriceLabel();
    m_pRoot = new CBallRootUI;
    m_pm.AttachDialog(m_pRoot);
    m_pm.SetLayered(true);

    m_workspace.Attach(m_hWnd, &m_pm);
    const std::wstring folder = VeskUICore::BallSkinFolder();
    if (folder.empty() || !m_skin.Load(folder.c_str())) {
        BallTrace(L"[VeskTray] ball skin not loaded: %ls\n", folder.c_str());
        m_bCreateFailed = true;
        return;
    }
    if (!m_workspace.ApplySkin(&m_skin)) {
        BallTrace(L"[VeskTray] ball skin not applied: %ls\n", folder.c_str());
        m_bCreateFailed = true;
        return;
    }

    auto* price = new CBallPriceContainer;
    if (m_workspace.BuildContainer(price, L"template_ball")) {
        m_pPrice = price;
    } else {
        // A container that wasn't built is still owned here. The ball goes on without it, which is
        // why later code tests the member for null.
        delete price;
    }
    auto* abnormal = new CBallAbnormalContainer;
    if (m_workspace.BuildContainer(abnormal, L"template_abnormal")) {
        m_pAbnormal = abnormal;
    } else {
        delete abnormal;
    }

    m_bShowingMessage = false;
    m_workspace.SetCallback(&CBallWnd::OnBusinessNotify, this);
    m_quoteFeed.SetWorkspace(&m_workspace);
    m_abnormalFeed.SetWorkspace(&m_workspace);
    m_caseFeed.SetWorkspace(&m_workspace);
    if (m_pPrice) {
        m_quoteFeed.SetRequestKey(m_pPrice->GetTag());
        std::vector<std::string> keys;
        SplitStockList(kBallQuoteList, keys);
        m_pPrice->SetQuoteList(keys);
    }

    SubscribePushFeeds();
    StartTimer(kTimerLive, 1000);
    RequestLiveSchedule();

    // Shows without taking the focus. WM_SHOWWINDOW arrives during this call, and OnShowWindow
    // then starts the feed, so the subscriptions and containers must be ready by now.
    win::ShowWindow(m_hWnd, win::SW_SHOWNOACTIVATE);
    win::InvalidateRect(m_hWnd, nullptr, false);
    win::UpdateWindow(m_hWnd);
    SetBallWindowHandle(m_hWnd);

    SetWinEventHooks();
    CheckFullScreen();
    // Snapping again needs both the switch and a valid saved side; otherwise the window is kept
    // inside the work area, since the screen layout may have changed since the place was saved.
    if (m_bSnapSwitch && m_nSavedSnapSide >= 0 && m_nSavedSnapSide <= 2) {
        BeginEdgeSnap(m_nSavedSnapSide);
    } else {
        win::RECT work;
        GetWorkArea(work);
        KeepInsideWorkArea(work);
    }
    // Used up, so a stale side can't be applied later.
    m_nSavedSnapSide = -1;
}

// Undoes OnCreate. Subscriptions are dropped while the containers still exist to give their tags,
// and the workspace is detached last because the feeds work through it.
void CBallWnd::OnDestroy() {
    if (m_pPrice) m_quoteFeed.Unsubscribe(m_pPrice->GetTag());
    if (m_pAbnormal) {
        m_abnormalFeed.Unsubscribe(m_pAbnormal->GetTag());
        m_caseFeed.Unsubscribe(m_pAbnormal->GetTag());
    }
    if (m_panel) m_panel->UnsubscribeAll();
    for (win::UINT_PTR id :
         {kTimerCarousel, kTimerSnapAnim, kTimerSnapHover, kTimerPanelHover, kTimerFullScreen, kTimerLive}) {
        StopTimer(id);
    }
    RemoveWinEventHooks();
    // The handle is cleared only if it is still this window, so a ball registered in the meantime
    // keeps its entry.
    if (g_ballWindow == m_hWnd) SetBallWindowHandle(win::HWND());
    m_bFeedRunning = false;
    m_workspace.Detach();
}

// Messages that return 0 never reach the paint manager. Those that break, such as WM_DESTROY and
// WM_SHOWWINDOW, also get its handling and then the default one.
win::LRESULT CBallWnd::HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
    switch (uMsg) {
        case win::WM_CREATE:
            OnCreate();
            return 0;
        case win::WM_DESTROY:
            OnDestroy();
            break;
        case win::WM_SHOWWINDOW:
            // A zero lParam means a ShowWindow call caused the change, not a change of the owner
            // window's state.
            if (lParam == 0) OnShowWindow(wParam != 0);
            break;
        case win::WM_DISPLAYCHANGE:
        case win::WM_WININICHANGE:
            RefitToWorkArea();
            break;
        case win::WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<win::WINDOWPOS*>(lParam);
            // Requests for the top, bottom or non-topmost place are turned into topmost before
            // they take effect. Insertion behind a specific window and calls with SWP_NOZORDER are
            // left alone.
            if (pos && !(pos->flags & win::SWP_NOZORDER) &&
                (pos->hwndInsertAfter == win::HWND_TOP || pos->hwndInsertAfter == win::HWND_BOTTOM ||
                 pos->hwndInsertAfter == win::HWND_NOTOPMOST)) {
                pos->hwndInsertAfter = win::HWND_TOPMOST;
            }
            break;
        }
        case win::WM_TIMER:
            // Other timer ids fall through to the paint manager, which may have timers of its own
            // on this window.
            if (wParam == kTimerCarousel || wParam == kTimerSnapAnim || wParam == kTimerSnapHover ||
                wParam == kTimerFullScreen || wParam == kTimerPanelHover || wParam == kTimerLive) {
                OnTimer(wParam);
                return 0;
            }
            break;
        case win::WM_LBUTTONDOWN:
            OnLeftButtonDown();
            return 0;
        case win::WM_RBUTTONUP:
            OnRightButtonUp();
            return 0;
        case VeskUICore::WM_WORKSPACE_NOTIFY:
            m_workspace.DeliverPosted(reinterpret_cast<VeskUICore::WorkspaceNotify*>(wParam));
            return 0;
        case WM_BALL_SWITCH_CHANGED:
            // In this message wParam names the switch, with 2 for snapping, and lParam carries its
            // new state.
            if (wParam == 2) OnSnapSwitchChanged(lParam != 0);
            return 0;
        case WM_BALL_MENU_COMMAND:
            OnMenuCommand(wParam);
            return 0;
        case WM_PANEL_VIEW_ALL:
            ActivateClient();
            return 0;
        default:
            break;
    }
    win::LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool CBallWnd::StartTimer(win::UINT_PTR id, win::UINT ms) {
    if (!m_hWnd) return false;
    // Period and start are kept for the lag check in OnTimer. An id past the array still gets its
    // timer, just without that check.
    if (id < m_timerPeriod.size()) {
        m_timerPeriod[id] = ms;
        m_timerLast[id] = win::GetTickCount64();
    }
    return win::SetTimer(m_hWnd, id, ms, nullptr) != 0;
}

void CBallWnd::StopTimer(win::UINT_PTR id) {
    // A period of 0 marks the timer as stopped. A WM_TIMER that was already queued can still
    // arrive, and then skips the lag check.
    if (id < m_timerPeriod.size()) m_timerPeriod[id] = 0;
    if (m_hWnd) win::KillTimer(m_hWnd, id);
}

void CBallWnd::OnTimer(win::UINT_PTR id) {
    // A timer that came far later than its own period says the thread was busy.
    const uint64_t now = win::GetTickCount64();
    if (id < m_timerPeriod.size() && m_timerPeriod[id] != 0) {
        // With the last tick at 5000 and a period of 1000 the timer is due at 6000, and a trace is
        // written from 6201 on.
        const uint64_t due = m_timerLast[id] + m_timerPeriod[id];
        if (now > due + kTimerLagMs) {
            BallTrace(L"[VeskTray] ball timer lag %lums (id=%u)\r\n", static_cast<unsigned long>(now - due),
                      static_cast<unsigned>(id));
        }
        m_timerLast[id] = now;
    }
    switch (id) {
        case kTimerCarousel:
            OnCarouselStep();
            break;
        case kTimerSnapAnim:
            StepSnapAnim();
            break;
        case kTimerSnapHover:
            OnSnapHoverTimer();
            break;
        case kTimerFullScreen:
            CheckFullScreen();
            break;
        case kTimerPanelHover:
            OnPanelHoverTimer();
            break;
        case kTimerLive:
            CheckLiveReminders();
            break;
        default:
            break;
    }
}

bool CBallWnd::FeedMayRun() const {
    // A ball collapsed to its tab is visible as a window but shows no content, so it counts as
    // hidden here.
    return m_hWnd && win::IsWindowVisible(m_hWnd) && !(m_bSnapped && !m_bSlidOut);
}

void CBallWnd::OnShowWindow(bool shown) {
    if (shown) {
        // A collapsed tab that becomes visible again must not start the feed.
        if (!(m_bSnapped && !m_bSlidOut)) SetFeedRunning(true);
        return;
    }
    // Each way of hiding the window through ShowWindow passes here, so callers such as CloseBall
    // needn't stop the feed themselves.
    SetFeedRunning(false);
    ClosePanel("mouse_leave");
    ClearHover();
}

void CBallWnd::ClosePanel(const char* source) {
    if (m_panel) m_panel->Close(source);
}

void CBallWnd::ClearHover() {
    m_hoverStart = 0;
    m_leaveStart = 0;
    // Forgetting the open state keeps the next hover tick from taking this close for one that
    // happened under the cursor.
    m_bPanelWasOpen = false;
}

win::RECT CBallWnd::GetBodyRect() const {
    win::RECT r{};
    if (m_hWnd) win::GetWindowRect(m_hWnd, &r);
    // Screen coordinates of the body without its shadow margin; hover, the panel anchor and the
    // menu place are all measured from it.
    return win::RECT{r.left + kInset, r.top + kInset, r.left + kInset + kBodyWidth,
                     r.top + kInset + kBodyHeight};
}

void CBallWnd::SavePosition() {
    if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
    win::RECT r;
    win::GetWindowRect(m_hWnd, &r);
    win::HKEY key = nullptr;
    if (win::RegCreateKeyExW(win::HKEY_CURRENT_USER, kBallKey, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                             win::KEY_WRITE, nullptr, &key, nullptr) != 0) {
        return;
    }
    WriteDword(key, L"BallX", static_cast<win::DWORD>(r.left));
    WriteDword(key, L"BallY", static_cast<win::DWORD>(r.top));
    // -1 stands for not snapped. Create reads it back as a negative number and leaves the saved
    // side unset.
    WriteDword(key, L"BallSnapSide", static_cast<win::DWORD>(m_bSnapped ? m_nSnapSide : -1));
    win::RegCloseKey(key);
}

void CBallWnd::EnsureTopmost() {
    if (!m_hWnd) return;
    // The style is tested first, so the window is not moved in the z-order when it is already
    // topmost.
    if (!(win::GetWindowLongPtrW(m_hWnd, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST)) {
        win::SetWindowPos(m_hWnd, win::HWND_TOPMOST, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    }
}

// Gives a collapsed tab its full look for the drag. The snapped flags stay as they are, so that
// the code after the drag can still tell where it began.
void CBallWnd::ShowContentForDrag() {
    if (m_pRoot) m_pRoot->SetTabLook(false, m_nSnapSide);
    if (m_pPrice && m_pPrice->GetRoot()) m_pPrice->GetRoot()->SetVisible(true);
    if (win::IsWindowVisible(m_hWnd)) SetFeedRunning(true);
}

void CBallWnd::OnLeftButtonDown() {
    win::RECT before;
    win::GetWindowRect(m_hWnd, &before);
    m_hoverStart = 0;
    m_leaveStart = 0;
    // Disarmed until the cursor has been off the ball once, so the panel doesn't open right after
    // a click or drag that ends on it.
    m_bHoverArmed = false;
    ClosePanel("close_button");
    if (m_bSnapped && !m_bSlidOut) ShowContentForDrag();

    // Timers keep firing inside the modal move loop; this flag makes the hover timer skip its work
    // meanwhile.
    m_bDragging = true;
    SetPause(true, kPauseDrag);
    // Runs the system's move loop and returns when the button is released. Click and drag are told
    // apart afterwards by comparing the window position, so a press that moves nothing is a click.
    win::SendMessageW(m_hWnd, win::WM_SYSCOMMAND, win::SC_MOVE | win::HTCAPTION, 0);
    // The move loop dispatches other messages too, so the window may have been destroyed in it.
    if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
    SetPause(false, kPauseDrag);
    m_bDragging = false;

    win::RECT after;
    win::GetWindowRect(m_hWnd, &after);
    EnsureTopmost();
    if (after.left == before.left && after.top == before.top) {
        if (!m_bSnapped || m_bSlidOut) {
            OnClick();
        } else {
            // A click on a collapsed tab starts the snap animation and does not count as a click
            // on its content.
            StartSnapAnim(true);
        }
        return;
    }
    const bool wasSnapped = m_bSnapped;
    EvaluateEdgeSnap();
    // A ball that was free and stays free is corrected vertically. With a work area ending at
    // 1040, a 70 pixel high window dropped at 1000 moves up to 970; its horizontal place is kept.
    if (!wasSnapped && !m_bSnapped) {
        win::RECT work;
        GetWorkArea(work);
        win::RECT r;
        win::GetWindowRect(m_hWnd, &r);
        int top = r.top;
        if (r.top < work.top) {
            top = work.top;
        } else if (r.bottom > work.bottom) {
            top = work.bottom - (r.bottom - r.top);
        }
        if (top != r.top) {
            win::SetWindowPos(m_hWnd, win::HWND(), r.left, top, 0, 0,
                              win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        }
    }
    SavePosition();
}

bool CBallWnd::IsSettingMenuOpen() const {
    return m_menu && m_menu->GetHWND() && win::IsWindowVisible(m_menu->GetHWND());
}

bool CBallWnd::IsPanelWindowVisible() const {
    return m_panel && m_panel->GetHWND() && win::IsWindowVisible(m_panel->GetHWND());
}

// Polls the cursor and decides when the panel opens and closes. Over means on the ball's body or
// on the open panel, so moving from one to the other does not close it, provided the gap is
// crossed within the leave delay.
void CBallWnd::OnPanelHoverTimer() {
    if (!m_bFeedRunning || m_bDragging) return;
    const uint64_t now = BallTickNow();
    win::POINT cursor;
    win::GetCursorPos(&cursor);
    bool over = Inside(GetBodyRect(), cursor);
    if (!over && m_panel && m_panel->IsOpen() && m_panel->GetHWND()) {
        win::RECT r;
        if (win::GetWindowRect(m_panel->GetHWND(), &r)) {
            // The outer 48 pixels of the panel window are its margin and don't count as hovering.
            over = Inside(win::RECT{r.left + 48, r.top + 48, r.right - 48, r.bottom - 48}, cursor);
        }
    }
    const bool menuOpen = IsSettingMenuOpen();
    // Both reasons are set afresh at each tick. This also lifts the menu pause that
    // OnRightButtonUp sets, once the menu is gone.
    SetPause(over, kPauseHover);
    SetPause(menuOpen, kPauseMenu);
    if (m_bSnapped && !m_bSlidOut) {
        ClearHover();
        return;
    }
    const bool panelOpen = IsPanelWindowVisible();
    // The panel was closed by something else with the cursor still over the ball, so the full
    // delay starts again instead of reopening it at once.
    if (m_bPanelWasOpen && !panelOpen && over) m_hoverStart = now;
    m_bPanelWasOpen = panelOpen;

    if (!over) {
        m_hoverStart = 0;
        m_bHoverArmed = true;
        if (!panelOpen) {
            m_leaveStart = 0;
        } else {
            if (m_leaveStart == 0) m_leaveStart = now;
            // A cursor that leaves at tick 50000 closes the panel at the first timer tick from
            // 51000 on. Coming back earlier resets the leave time.
            if (now - m_leaveStart >= kLeaveCloseMs) {
                m_leaveStart = 0;
                ClosePanel("mouse_leave");
            }
        }
        return;
    }
    m_leaveStart = 0;
    // While the menu is open the start keeps moving, so the second of hovering is counted from
    // when the menu closes.
    if (m_hoverStart == 0 || menuOpen) m_hoverStart = now;
    if (m_bHoverArmed && !panelOpen && !menuOpen && now - m_hoverStart >= kHoverOpenMs && m_panel) {
        m_panel->SetAnchor(GetBodyRect());
        if (!m_panel->GetHWND()) {
            const win::RECT work = PrimaryWorkArea();
            // Centres the 496 x 544 body and then steps back by the margin. In a 1920 x 1040 work
            // area x = 712 - 48 = 664 and y = 248 - 48 = 200. On a smaller area the max keeps the
            // body's top left corner inside.
            const int x = work.left + std::max(0, static_cast<int>((work.right - work.left) - 496) / 2) - 48;
            const int y = work.top + std::max(0, static_cast<int>((work.bottom - work.top) - 544) / 2) - 48;
            m_panel->CreateWindowAt(m_hWnd, x, y);
        }
        m_panel->Open();
        EnsureTopmost();
        // Read back and not assumed, so a panel that failed to open isn't later seen as one that
        // was closed.
        m_bPanelWasOpen = m_panel->IsOpen();
    }
}

void CBallWnd::OnRightButtonUp() {
    ClosePanel("mouse_leave");
    ClearHover();
    if (!m_menu) return;
    // The menu window is made on first use and kept. Creation can fail, hence the second look at
    // the handle.
    if (!m_menu->GetHWND()) m_menu->CreateWindowFor(m_hWnd);
    if (win::HWND menu = m_menu->GetHWND()) {
        const win::RECT body = GetBodyRect();
        const win::POINT centre{(body.left + body.right) / 2, (body.top + body.bottom) / 2};
        win::RECT work = PrimaryWorkArea();
        win::MONITORINFO info;
        // The monitor is chosen by the middle of the body, so the menu stays with the ball on a
        // second screen. The primary work area is the fallback.
        if (win::HMONITOR monitor = win::MonitorFromPoint(centre, win::MONITOR_DEFAULTTONEAREST);
            monitor && win::GetMonitorInfoW(monitor, &info)) {
            work = info.rcWork;
        }
        int x = body.right + 12;
        // The menu body is 116 wide with a 12 pixel gap, so it needs 128 pixels on the right.
        // Without them it goes to the left, where body.left - 128 leaves the same gap.
        if (body.right + 128 > work.right) x = body.left - 128;
        int y = centre.y - 35;
        if (centre.y + 35 > work.bottom) y = work.bottom - 70;
        // Left and top are limited last, so on a cramped screen the menu's top left corner wins
        // over its far edges.
        x = std::max<int>(x, work.left);
        y = std::max<int>(y, work.top);
        // The window starts 28 pixels before the visible menu on both axes, to make room for its
        // margin.
        win::SetWindowPos(menu, win::HWND(), x - 28, y - 28, 0, 0,
                          win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_SHOWWINDOW);
        win::SetForegroundWindow(menu);
        win::InvalidateRect(menu, nullptr, false);
        win::UpdateWindow(menu);
    }
    SetPause(true, kPauseMenu);
}

void CBallWnd::OnMenuCommand(win::WPARAM command) {
    if (command == 0) {
        OpenClientFromMenu();
    } else if (command == 1) {
        TrackContextMenuClick("close_spirit", std::string());
        CloseBall();
    }
}

// ---- clicks

void CBallWnd::OnClick() {
    if (m_bShowingMessage) {
        const int slot = m_ring.NextShowable();
        if (slot < 0) return;
        // A local copy, so the text and target stay valid if the ring changes while the click is
        // handled.
        const BallPushMessage message = m_ring.At(slot);
        // An unknown kind gives null, which means no click is reported, though a valid target is
        // still followed.
        const char* contentType = message.kind == kBallMessageAbnormal ? "stock_change"
                                  : message.kind == kBallMessageLive   ? "live"
                                  : message.kind == kBallMessageCase   ? "case_stock"
                                                                       : nullptr;
        std::wstring content;
        FormatMessageText(message, content);
        // A target that could smuggle a second line into the jump is no target.
        const std::string target = IsSafeJumpTarget(message.target) ? message.target : std::string();
        // Without a target a message of this kind opens the client's page through a request; the
        // other kinds just bring the client forward.
        if (message.kind == kBallMessageAbnormal) {
            if (!target.empty()) {
                OpenJump(target, contentType, content);
            } else {
                OpenClient(contentType, content);
            }
            return;
        }
        if (!target.empty()) {
            OpenJump(target, contentType, content);
            return;
        }
        if (contentType) TrackMessageClick(contentType, content.c_str(), std::string());
        ActivateClient();
        return;
    }

    const BallQuoteItem* item = m_pPrice ? m_pPrice->CurrentItem() : nullptr;
    std::wstring content;
    if (item && item->hasQuote) {
        wchar_t buffer[160];
        // The plus is added by hand because the number brings just its own minus: 1.25 gives
        // "+1.25%", -0.8 gives "-0.80%" and 0 has no sign.
        std::swprintf(buffer, 160, L"%ls %.2f %ls%.2f%%", item->name.c_str(), item->lastPrice,
                      item->changePercent > 0 ? L"+" : L"", item->changePercent);
        content = buffer;
    }
    unsigned market = 0;
    char code[16] = {};
    char url[512] = {};
    // The key has the form market:code, so "1:000001" gives market 1 and code "000001". The width
    // of 15 leaves room for the terminator, and the limit of 255 keeps the cast to one byte exact.
    if (item && std::sscanf(item->key.c_str(), "%u:%15s", &market, code) == 2 && code[0] && market <= 255 &&
        BuildGoFenshiUrl(static_cast<uint8_t>(market), code, url, sizeof url)) {
        TrackMessageClick("index", content.c_str(), url);
        // The click was reported on the line above with its address, so no content type is passed
        // and it isn't counted twice.
        OpenJump(url, nullptr, std::wstring());
        return;
    }
    TrackMessageClick("index", content.c_str(), std::string());
    ActivateClient();
}

namespace {

std::function<void(const std::string&)> ClickReport(const char* contentType, const std::wstring& content) {
    if (!contentType) return {};
    // Type and content are captured as copies because the callback can run after the caller's
    // strings are gone.
    return [type = std::string(contentType), content](const std::string& finalUrl) {
        TrackMessageClick(type.c_str(), content.c_str(), finalUrl);
    };
}

}  // namespace

void CBallWnd::OpenJump(const std::string& url, const char* contentType, const std::wstring& content) {
    // The target is tested here as well, since the address built from a quote key has not gone
    // through the check in OnClick.
    if (url.empty() || !IsSafeJumpTarget(url)) {
        ActivateClient();
        return;
    }
    auto request = std::make_shared<CommonJumpPageRequest>();
    request->type = kJumpPageRequestType;
    request->url = Utf8ToWide(url);
    request->urlCallback = ClickReport(contentType, content);
    SendBallRequest(request, true);
}

void CBallWnd::OpenClient(const char* contentType, const std::wstring& content) {
    auto request = std::make_shared<CommonJumpPageRequest>();
    request->type = kJumpPageRequestType;
    request->pageKey = L"yd";
    request->urlCallback = ClickReport(contentType, content);
    SendBallRequest(request, true);
}

void CBallWnd::OpenClientFromMenu() {
    auto request = std::make_shared<CommonJumpPageRequest>();
    request->type = kJumpPageRequestType;
    request->pageKey = L"yd";
    request->urlCallback = [](const std::string& finalUrl) {
        TrackContextMenuClick("open_pc_client", finalUrl);
    };
    SendBallRequest(request, true);
    ActivateClient();
}

void CBallWnd::ActivateClient() {
    if (m_hDialog && win::IsWindow(m_hDialog)) {
        // Posted and not sent, so the ball never waits for the dialog to respond.
        win::PostMessageW(m_hDialog, WM_ACTIVATE_STATION, 0, 0);
        return;
    }
    // Starts the client only when no process of it is found; a running one without a known dialog
    // is left alone.
    if (!FindStationProcessId()) LaunchStation();
}

// ---- closing and showing

void CBallWnd::CloseBall(bool storeClosedown) {
    m_bManuallyHidden = true;
    m_bFullScreenHidden = false;
    ClosePanel("close_button");
    ClearHover();
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        win::ShowWindow(m_hWnd, win::SW_HIDE);
        StopTimer(kTimerLive);
    }
    if (m_pAbnormal) {
        m_abnormalFeed.Unsubscribe(m_pAbnormal->GetTag());
        m_caseFeed.Unsubscribe(m_pAbnormal->GetTag());
    }
    if (m_panel) m_panel->UnsubscribeAll();
    // The mark in the settings file is written only on request, so a caller can hide the ball
    // without recording it as closed.
    if (storeClosedown) TrayIni().WriteInt(L"closedown", 1);
    TrackSpriteExit();
}

void CBallWnd::ShowBall() {
    // Read before it is cleared: only CloseBall dropped the push subscriptions and the live timer,
    // so a ball hidden in another way must not subscribe a second time.
    const bool wasClosed = m_bManuallyHidden;
    m_bManuallyHidden = false;
    m_bFullScreenHidden = false;
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        if (!win::IsWindowVisible(m_hWnd)) win::ShowWindow(m_hWnd, win::SW_SHOWNOACTIVATE);
        if (wasClosed) {
            SubscribePushFeeds();
            StartTimer(kTimerLive, 1000);
            RequestLiveSchedule();
        }
    }
    // Runs even if the ball was already visible, and after the subscriptions are restored.
    ShowQueuedMessages();
}

bool CBallWnd::SubscribeCaseFeed() {
    // False without the container, since its tag is what identifies the subscription.
    return m_pAbnormal && m_caseFeed.Subscribe(m_pAbnormal->GetTag());
}

bool CBallWnd::UnsubscribeCaseFeed() {
    return m_pAbnormal && m_caseFeed.Unsubscribe(m_pAbnormal->GetTag());
}

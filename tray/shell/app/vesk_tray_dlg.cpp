/*
 * Runs the hidden dialog that joins the tray icon, the ball window, the station channel and the
 * business manager. Channel callbacks, manager notifications, tray clicks and timers end in its
 * methods, which update the ball or pass the work on. Whether the station runs is kept in one
 * flag, and the ball follows it: standalone with its own case feed when there is no client,
 * otherwise without it. The `closedown` key in tray.ini carries the ball's hidden state to the
 * next start. OnInitDialog connects the parts, and OnDestroy disconnects them before their windows
 * go.
 */
#include "tray/shell/app/vesk_tray_dlg.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "common/text.h"
#include "platform/mfc/app.h"
#include "platform/mfc/resources.h"
#include "platform/win/clock.h"
#include "platform/win/debug.h"
#include "platform/win/kernel.h"
#include "platform/win/monitors.h"
#include "platform/win/process.h"
#include "platform/win/window.h"
#include "tray/business/common_mgr.h"
#include "tray/business/user_info_mgr.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_core.h"
#include "tray/shell/station_launch.h"
#include "tray/shell/track_events.h"
#include "tray/shell/tray_ini.h"
#include "tray/sprite/ball_detail_wnd.h"
#include "tray/sprite/ball_setting_menu.h"
#include "tray/sprite/ball_wnd.h"
#include "tray/sprite/tray_menu.h"
#include "tray/uicore/workspace.h"

using namespace mfc;

namespace {

constexpr win::UINT kMouseLeftDown = 0x0201;
constexpr win::UINT kMouseRightDown = 0x0204;
constexpr unsigned kSlowHandlerMs = 50;
constexpr uint32_t kActivateTimeoutMs = 3000;
constexpr uint32_t kTrayExitTimeoutMs = 3000;
constexpr uint32_t kJumpTimeoutMs = 1000;

// Copies the bytes rather than casting the pointer, since a channel payload need not be aligned
// for an int32_t. The caller must have checked that offset + 4 bytes are there.
int32_t ReadInt32(const void* data, unsigned offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
    return value;
}

static_assert(WM_ACTIVATE_STATION == CBallWnd::WM_ACTIVATE_STATION);

// tray.ini lines end at a line break: a value holding one (or a NUL) would write other keys.
bool FitsProfileValue(const std::wstring& value) {
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
    // string would end before it.
    return value.find_first_of(std::wstring(L"\r\n\0", 3)) == std::wstring::npos;
}

CVeskTrayDlg* DialogOf(void* context) {
    return static_cast<CVeskTrayDlg*>(context);
}

}  // namespace

// Times the scope it lives in, so a handler declares it first and each of its return paths is
// measured.
UiTimingGuard::UiTimingGuard(const wchar_t* label) : label_(label), start_(win::GetTickCount()) {}

UiTimingGuard::~UiTimingGuard() {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    const win::DWORD took = win::GetTickCount() - start_;
    if (took <= kSlowHandlerMs) return;
    wchar_t text[128];
    std::swprintf(text, sizeof text / sizeof *text, L"[VeskTray] UI slow %lums: %ls\r\n",
                  static_cast<unsigned long>(took), label_);
    win::OutputDebugStringW(text);
}

// Looks for the main window of one process by size. It passes over windows of other processes,
// owned windows such as dialogs, and tool windows, and returns TRUE on each path so that the
// enumeration reaches the end. The largest window and the largest visible one are kept apart,
// which lets the caller fall back on a hidden one.
win::BOOL EnumTopWindowsProc(win::HWND hwnd, win::LPARAM lParam) {
    auto* search = reinterpret_cast<TopWindowSearch*>(lParam);
    win::DWORD processId = 0;
    win::GetWindowThreadProcessId(hwnd, &processId);
    if (processId != search->processId) return TRUE;
    if (win::GetWindow(hwnd, win::GW_OWNER)) return TRUE;
    if (win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE) & win::WS_EX_TOOLWINDOW) return TRUE;
    win::RECT rect;
    if (!win::GetWindowRect(hwnd, &rect)) return TRUE;
    // Widened before multiplying so that large extents cannot overflow. The strict comparisons
    // below keep the earlier window when two are equal in size.
    const int64_t area =
        static_cast<int64_t>(rect.right - rect.left) * static_cast<int64_t>(rect.bottom - rect.top);
    if (area > search->bestAnyArea) {
        search->bestAny = hwnd;
        search->bestAnyArea = area;
    }
    if (win::IsWindowVisible(hwnd) && area > search->bestVisibleArea) {
        search->bestVisible = hwnd;
        search->bestVisibleArea = area;
    }
    return TRUE;
}

void JumpRequestCallback(void* context, const std::wstring& pageKey, const std::wstring& url,
                         bool launchOnly) {
    CVeskTrayDlg* dialog = DialogOf(context);
    // A jump can be requested when the dialog's window is already gone; it is then dropped.
    if (!dialog || !win::IsWindow(dialog->GetSafeHwnd())) return;
    dialog->OnJumpRequest(pageKey, url, launchOnly);
}

void IpcDataCallback(void* context, uint32_t messageId, const void* data, uint32_t length) {
    if (CVeskTrayDlg* dialog = DialogOf(context))
        dialog->OnIpcCommand(static_cast<int>(messageId), data, length);
}

void IpcStateCallback(void* context, int stateKind) {
    CVeskTrayDlg* dialog = DialogOf(context);
    if (!dialog) return;
    if (stateKind == IpcStatePeerEnded) {
        dialog->OnStationStateChanged(false);
    } else if (stateKind == IpcStatePeerFound) {
        dialog->OnStationStateChanged(true);
    } else {
        win::OutputDebugStringW(L"[VeskTray] ipc state changed\r\n");
    }
}

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

// clang-format off
BEGIN_MESSAGE_MAP(CVeskTrayDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_MESSAGE(kRequestNotifyMessage, &CVeskTrayDlg::OnRequestNotify)
    ON_MESSAGE(kResponseNotifyMessage, &CVeskTrayDlg::OnResponseNotify)
    ON_MESSAGE(kTrayNotifyMessage, &CVeskTrayDlg::OnTrayNotify)
    ON_MESSAGE(WM_REFRESH_BALL, &CVeskTrayDlg::OnRefreshBall)
    ON_MESSAGE(WM_ACTIVATE_STATION, &CVeskTrayDlg::OnActivateStation)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_ENDSESSION()
    ON_WM_TIMER()
END_MESSAGE_MAP()
// clang-format on

CVeskTrayDlg::CVeskTrayDlg() : CDialogEx(IDD_VESKTRAY_DIALOG) {}

CVeskTrayDlg::~CVeskTrayDlg() = default;

// Sets up the icon first, then the manager's window slot, the station state, the ball and at last
// the channel. The jump callback is installed only once the channel has started.
win::BOOL CVeskTrayDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    CString about;
    if (about.LoadString(IDS_ABOUTBOX) && !about.IsEmpty()) {
        if (CMenu* menu = GetSystemMenu(FALSE)) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr;
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    SetupTrayIcon();
    ApplyStartupSwitch(TrayIni().ReadInt(L"startup") != 0);
    // The timer exists only while a report is pending; OnTimer ends it when polling says there is
    // nothing left to do.
    if (IsExitReportPending()) SetTimer(kExitReportTimerId, kExitReportPollMs);

    m_hWndForManager = GetSafeHwnd();
    // The manager is given the address of the member, not a copy of the handle, so the slot must
    // be withdrawn before this object goes. OnDestroy does that.
    QZBusinessManager::GetInstance().SetUiWindowSlot(&m_hWndForManager);

    const win::DWORD clientPid = FindStationProcessId();
    // No ball exists yet, so this settles only the flag and the manager's state; the ball takes
    // the state over in the UpdateBallClientState call after its creation.
    OnStationStateChanged(clientPid != 0);

    // A missing or zero `closedown` shows the ball, provided ReadInt gives 0 for it;
    // OnClientOpenState writes 1 to keep it away at the next start.
    if (TrayIni().ReadInt(L"closedown") == 0) {
        MakeBall();
        const bool fromClient = AfxGetApp() && AfxGetApp()->m_lpCmdLine &&
                                std::wcsstr(AfxGetApp()->m_lpCmdLine, L"-frompc") != nullptr;
        if (m_pBallWnd->Create()) {
            TrackSpriteStart(fromClient ? "pc_client_open" : "self_starting");
            UpdateBallClientState();
        }
    }

    if (!m_ipc.Start(&IpcDataCallback, &IpcStateCallback, this)) {
        win::OutputDebugStringW(L"[VeskTray] ipc server start failed: already running\n");
        // The close is posted, not carried out here, so that initialisation completes before the
        // window is destroyed through OnClose and OnDestroy.
        PostMessage(win::WM_CLOSE);
        return TRUE;
    }
    SetJumpPageCallback(&JumpRequestCallback, this);
    // A client found running may never publish itself in the channel: its end is watched here.
    if (clientPid != 0) {
        m_dwUnlistedClientPid = clientPid;
        SetTimer(kUnlistedClientTimerId, kUnlistedClientCheckMs);
    }
    return TRUE;
}

void CVeskTrayDlg::SetupTrayIcon() {
    m_nid.cbSize = kTrayIconRecordSize;
    m_nid.hWnd = GetSafeHwnd();
    m_nid.uID = kTrayIconId;
    m_nid.uFlags = win::NIF_MESSAGE | win::NIF_ICON | win::NIF_TIP;
    m_nid.uCallbackMessage = kTrayNotifyMessage;
    m_nid.hIcon = m_hIcon;
    std::wmemset(m_nid.szTip, 0, sizeof m_nid.szTip / sizeof *m_nid.szTip);
    m_nid.dwState = 0;
    m_nid.dwStateMask = 0;
    std::wmemset(m_nid.szInfo, 0, sizeof m_nid.szInfo / sizeof *m_nid.szInfo);
    m_nid.uVersion = 0;
    std::wmemset(m_nid.szInfoTitle, 0, sizeof m_nid.szInfoTitle / sizeof *m_nid.szInfoTitle);
    m_nid.dwInfoFlags = 0;
    m_nid.guidItem = win::GUID{};
    m_nid.hBalloonIcon = nullptr;

    std::wstring organisation;
    auto request = std::make_shared<DataCoreRequest>();
    request->type = kUserInfoRequestType;
    // The callback writes to a local variable, so the code relies on the answer coming before
    // DoRequest returns. Without an answer the name stays empty and the tip reads "VeskTray".
    request->callback = [&organisation](std::shared_ptr<DataCoreResponse> response) {
        auto* info = dynamic_cast<UserInfoResponse*>(response.get());
        if (info && info->userInfo) organisation = info->userInfo->orgCode;
    };
    QZBusinessManager::GetInstance().DoRequest(request, true);
    request->callback = nullptr;  // it refers to this frame

    const std::wstring tip = organisation.empty() ? std::wstring(L"VeskTray") : organisation;
    const size_t capacity = sizeof m_nid.szTip / sizeof *m_nid.szTip;
    // std::wstring::copy adds no terminator; the zeroed buffer supplies it, as the last unit is
    // never written. With room for 128 units, a name of 200 is cut to 127.
    tip.copy(m_nid.szTip, capacity - 1);

    if (m_bTrayIconShown) win::Shell_NotifyIconW(win::NIM_MODIFY, &m_nid);
    // The flag is set only by a successful add, and OnDestroy removes the icon only when it is
    // set.
    if (win::Shell_NotifyIconW(win::NIM_ADD, &m_nid)) m_bTrayIconShown = TRUE;
}

void CVeskTrayDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

void CVeskTrayDlg::OnPaint() {
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = win::GetSystemMetrics(win::SM_CXICON);
    const int cyIcon = win::GetSystemMetrics(win::SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
}

win::HCURSOR CVeskTrayDlg::OnQueryDragIcon() {
    return m_hIcon;
}

win::LRESULT CVeskTrayDlg::OnRequestNotify(WPARAM, LPARAM lParam) {
    UiTimingGuard timing(L"RequestNotify");
    // The message carries ownership of the envelope in lParam, so it is deleted here even when it
    // holds no request. The request is moved out first and outlives it.
    std::unique_ptr<NotifyEnvelope> envelope(reinterpret_cast<NotifyEnvelope*>(lParam));
    std::shared_ptr<DataCoreRequest> request = envelope ? std::move(envelope->request) : nullptr;
    envelope.reset();
    if (request)
        VeskUICore::DispatchToWorkspace(request.get(), VeskUICore::MakeNotifyPayload(request, nullptr));
    return 0;
}

win::LRESULT CVeskTrayDlg::OnResponseNotify(WPARAM, LPARAM lParam) {
    UiTimingGuard timing(L"ResponseNotify");
    std::unique_ptr<NotifyEnvelope> envelope(reinterpret_cast<NotifyEnvelope*>(lParam));
    std::shared_ptr<DataCoreResponse> response = envelope ? std::move(envelope->response) : nullptr;
    envelope.reset();
    // The workspace is found through the original request, so a response that no longer has one
    // cannot be delivered and is dropped.
    if (response && response->request) {
        const std::shared_ptr<DataCoreRequest> request = response->request;
        VeskUICore::DispatchToWorkspace(request.get(), VeskUICore::MakeNotifyPayload(nullptr, response));
    }
    return 0;
}

win::LRESULT CVeskTrayDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
    UiTimingGuard timing(L"TrayNotify");
    const win::UINT mouse = win::LOWORD(static_cast<win::DWORD>(lParam));
    if (mouse == kMouseLeftDown) {
        ActivateStation();
    } else if (mouse == kMouseRightDown) {
        if (!m_pTrayMenuWnd) m_pTrayMenuWnd = std::make_unique<CTrayMenuWnd>();
        // The menu object is kept between clicks, but its window may have been destroyed since; it
        // is then created again. If that fails, the object goes too and the next right click
        // starts afresh.
        if (!m_pTrayMenuWnd->GetHWND() || !win::IsWindow(m_pTrayMenuWnd->GetHWND())) {
            m_pTrayMenuWnd->SetOwner(GetSafeHwnd());
            if (!m_pTrayMenuWnd->Create(GetSafeHwnd(), L"托盘菜单", win::WS_POPUP,
                                        win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, 0, 0,
                                        CTrayMenuWnd::kWidth, CTrayMenuWnd::kHeight)) {
                m_pTrayMenuWnd.reset();
                return 0;
            }
        }
        win::POINT cursor{};
        win::GetCursorPos(&cursor);
        m_pTrayMenuWnd->Popup(cursor, BallVisible());
    }
    return 0;
}

win::BOOL CVeskTrayDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int command = win::LOWORD(static_cast<win::DWORD>(wParam));
    if (command == kTrayCommandOpenClient) {
        auto request = std::make_shared<CommonJumpPageRequest>();
        request->type = kJumpPageRequestType;
        request->pageKey = L"yd";
        request->launchOnly = false;
        // Captures nothing, so it stays valid however late the URL arrives.
        request->urlCallback = [](const std::string& url) { TrackTrayMenuClick("open_client", url); };
        QZBusinessManager::GetInstance().DoRequest(request, true);
        ActivateStation();
        return TRUE;
    }
    if (command == kTrayCommandExit) {
        TrackTrayMenuClick("exit", std::string());
        // The result is not looked at: the tray closes whether or not the station hears of it,
        // after 3 seconds of sending at the latest if the limit is kept.
        m_ipc.Send(IpcTrayExit, nullptr, 0, kTrayExitTimeoutMs);
        PostMessage(win::WM_CLOSE);
        return TRUE;
    }
    if (command == kTrayCommandShowSprite) {
        // Reported before anything changes, because the event's name depends on whether the ball
        // is visible now.
        TrackTrayMenuClick(BallVisible() ? "hide_spirit" : "show_spirit", std::string());
        MakeBall();
        if (BallVisible()) {
            // A hide of the user's (reported, feeds dropped) that the next start does not keep.
            m_pBallWnd->CloseBall(false);
        } else if (BallWindowExists()) {
            // An existing hidden window is shown again instead of being rebuilt. Both this branch
            // and CreateBall reset `closedown`, so the next start shows the ball too.
            m_pBallWnd->ShowBall();
            TrackSpriteStart("tray_open");
            TrayIni().WriteInt(L"closedown", 0);
        } else {
            CreateBall("tray_open");
        }
        return TRUE;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

// Turns a channel message into a call. Each payload is measured before it is read, and one that is
// too short is ignored, as is an unknown id.
void CVeskTrayDlg::OnIpcCommand(int id, const void* data, unsigned length) {
    UiTimingGuard timing(L"IpcCommand");
    switch (id) {
        case IpcStateChanged:
            win::OutputDebugStringW(L"[VeskTray] ipc state changed\r\n");
            break;
        case IpcClientOpenState:
            if (data && length >= 4) OnClientOpenState(ReadInt32(data, 0) != 0);
            break;
        case IpcAutoStart:
            if (data && length >= 4) ApplyStartupSwitch(ReadInt32(data, 0) != 0);
            break;
        case IpcLoginChanged: {
            const win::HWND dialog = GetSafeHwnd();
            // The callback holds the window handle by value, not the dialog, and only posts a
            // message. The ball is thus refreshed in the dialog's own message handling, after the
            // manager has reported the change of user.
            QZBusinessManager::GetInstance().PostUserChanged(
                [dialog] { win::PostMessageW(dialog, WM_REFRESH_BALL, 0, 0); });
            break;
        }
        case IpcEvent:
            // Two int32_t values, at bytes 0 to 3 and 4 to 7, hence the minimum of 8.
            if (data && length >= 8)
                QZBusinessManager::GetInstance().BroadcastEvent(ReadInt32(data, 0), ReadInt32(data, 4));
            break;
        default:
            break;
    }
}

void CVeskTrayDlg::OnStationStateChanged(bool running) {
    // The channel and the timer for an unlisted client can both report the same end; the second
    // report stops here and the manager is not told twice.
    if (running == m_bStationRunning) return;
    m_bStationRunning = running;
    win::OutputDebugStringW(running ? L"[VeskTray] station enter -> tray push disconnect\n"
                                    : L"[VeskTray] station exit -> tray push reconnect\n");
    QZBusinessManager::GetInstance().PostStationStateChanged(running);
    UpdateBallClientState();
    // A client that hid the ball and ended without saying "closed" leaves it shown again.
    if (!running && m_bClientHidBall) OnClientOpenState(false);
}

void CVeskTrayDlg::OnStationEnded() {
    // Ends the watch before the change is announced, so the timer does not check a process that is
    // gone.
    m_dwUnlistedClientPid = 0;
    KillTimer(kUnlistedClientTimerId);
    OnStationStateChanged(false);
}

// Creates the ball object on first use, but no window; callers must still check BallWindowExists
// or call Create.
CBallWnd& CVeskTrayDlg::MakeBall() {
    if (!m_pBallWnd) {
        m_pBallWnd = std::make_unique<CBallWnd>(std::make_unique<CBallDetailWnd>(),
                                                std::make_unique<CBallSettingMenuWnd>());
        m_pBallWnd->SetDialogWindow(GetSafeHwnd());
    }
    return *m_pBallWnd;
}

bool CVeskTrayDlg::BallWindowExists() const {
    return m_pBallWnd && m_pBallWnd->GetHWND() && win::IsWindow(m_pBallWnd->GetHWND());
}

bool CVeskTrayDlg::BallVisible() const {
    return BallWindowExists() && win::IsWindowVisible(m_pBallWnd->GetHWND());
}

bool CVeskTrayDlg::CreateBall(const char* startSource) {
    // When the window cannot be created, no start is reported and `closedown` keeps its value. The
    // ball object remains for a later attempt.
    if (!MakeBall().Create()) return false;
    TrackSpriteStart(startSource);
    TrayIni().WriteInt(L"closedown", 0);
    UpdateBallClientState();
    return true;
}

void CVeskTrayDlg::UpdateBallClientState() {
    if (!m_pBallWnd) return;
    const bool standalone = !m_bStationRunning;
    // Feeds change only when the mode does, so repeated calls do not subscribe twice.
    if (m_pBallWnd->IsStandalone() == standalone) return;
    m_pBallWnd->SetStandalone(standalone);
    if (IBallPanel* panel = m_pBallWnd->GetPanel()) panel->SetStandalone(standalone);
    if (!standalone) {
        m_pBallWnd->UnsubscribeCaseFeed();
    } else if (BallWindowExists() && !m_pBallWnd->IsManuallyHidden()) {
        m_pBallWnd->SubscribeCaseFeed();
    }
}

void CVeskTrayDlg::OnClientOpenState(bool open) {
    // Stored before acting: OnStationStateChanged reads it to bring the ball back when the client
    // ends without sending the closed state.
    m_bClientHidBall = open;
    if (open) {
        // With a window, the ball closes itself; without one, the hidden state is written directly
        // so that the next start still respects it.
        if (BallWindowExists())
            m_pBallWnd->CloseBall();
        else
            TrayIni().WriteInt(L"closedown", 1);
        return;
    }
    MakeBall();
    if (!BallWindowExists()) {
        CreateBall("pc_client_close");
        return;
    }
    m_pBallWnd->ShowBall();
    TrackSpriteStart("pc_client_close");
    TrayIni().WriteInt(L"closedown", 0);
}

void CVeskTrayDlg::CheckUnlistedClient() {
    StationIpcState state;
    if (m_ipc.Snapshot(&state) && state.clientProcessId != 0) {
        // The client publishes itself now: the channel's watcher hears its end.
        m_dwUnlistedClientPid = 0;
        KillTimer(kUnlistedClientTimerId);
        return;
    }
    // The handle is opened only to wait on. A zero wait that times out means the process still
    // runs; a failed open or any other result is taken as its end.
    AutoHandle process(win::OpenProcess(win::SYNCHRONIZE, FALSE, m_dwUnlistedClientPid));
    if (process && win::WaitForSingleObject(process.Get(), 0) == win::WAIT_TIMEOUT) return;
    OnStationEnded();
}

win::LRESULT CVeskTrayDlg::OnRefreshBall(WPARAM, LPARAM) {
    if (m_pBallWnd) {
        // The panel reloads only if it has a window, while the live schedule is requested whenever
        // the ball object exists.
        if (IBallPanel* panel = m_pBallWnd->GetPanel(); panel && panel->GetHWND()) panel->ReloadForUser();
        m_pBallWnd->RequestLiveSchedule();
    }
    UpdateBallClientState();
    return 0;
}

win::LRESULT CVeskTrayDlg::OnActivateStation(WPARAM, LPARAM) {
    ActivateStation();
    return 0;
}

// Tries to bring the client forward in two ways, by asking it through the channel and by raising
// its window from here, and launches it only when neither worked and no process was found.
// Afterwards a ball that was merely hidden is shown again.
void CVeskTrayDlg::ActivateStation() {
    win::DWORD pid = FindStationProcessId();
    // Windows lets a process take the foreground only with permission, so this has to come before
    // the request that makes the client activate itself.
    if (pid) win::AllowSetForegroundWindow(pid);
    bool asked = false;
    if (m_ipc.ReceiveWindow())
        asked = m_ipc.SendFrame(IpcActivate, IpcInlineData, nullptr, 0, kActivateTimeoutMs);

    bool raised = false;
    // Looked up again because the send may have taken up to 3 seconds, in which the client can
    // have ended or started.
    pid = FindStationProcessId();
    if (pid) {
        TopWindowSearch search;
        search.processId = pid;
        win::EnumWindows(&EnumTopWindowsProc, reinterpret_cast<win::LPARAM>(&search));
        const win::HWND window = search.bestVisible ? search.bestVisible : search.bestAny;
        if (window) {
            if (win::IsIconic(window))
                win::ShowWindowAsync(window, win::SW_RESTORE);
            else if (!win::IsWindowVisible(window))
                win::ShowWindowAsync(window, win::SW_SHOW);
            win::BringWindowToTop(window);
            if (!win::SetForegroundWindow(window)) {
                // When Windows refuses the foreground, switching topmost on and off again lifts
                // the window above the others without moving, resizing or activating it or leaving
                // it topmost.
                const win::UINT flags = win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE;
                win::SetWindowPos(window, win::HWND_TOPMOST, 0, 0, 0, 0, flags);
                win::SetWindowPos(window, win::HWND_NOTOPMOST, 0, 0, 0, 0, flags);
            }
            raised = true;
        }
    }
    // A running client without a usable window has a process id and is not launched a second time.
    if (!asked && !raised && !pid && !LaunchStation()) {
        win::OutputDebugStringW(L"[VeskTray] launch station failed\n");
        return;
    }

    // A ball hidden by the user or by a full-screen program stays hidden.
    if (BallWindowExists() && !m_pBallWnd->IsManuallyHidden() && !m_pBallWnd->IsFullScreenHidden() &&
        !BallVisible()) {
        win::ShowWindow(m_pBallWnd->GetHWND(), win::SW_SHOWNOACTIVATE);
        TrackSpriteStart("tray_open");
        if (m_pBallWnd->GetMessageRing().NextShowable() >= 0) m_pBallWnd->ShowNextMessage();
    }
}

void CVeskTrayDlg::OnJumpRequest(const std::wstring& pageKey, const std::wstring& url, bool launchOnly) {
    if (m_ipc.IsPeerAlive()) {
        uint8_t payload[kStationIpcDataSize];
        // A key or URL too long for its field is not cut: it goes the tray.ini way whole.
        if (BuildIpcJumpPayload(WideToUtf8(pageKey), WideToUtf8(url), payload) &&
            m_ipc.Send(IpcJump, payload, sizeof payload, kJumpTimeoutMs))
            return;
        win::OutputDebugStringW(L"[VeskTray] ipc jump send failed, fallback to tray.ini\n");
    } else {
        win::OutputDebugStringW(L"[VeskTray] ipc peer not alive, jump falls back to tray.ini\n");
    }

    win::DWORD pid = FindStationProcessId();
    // With no client running, a launch-only request just starts it; the page is not stored.
    if (launchOnly && !pid) {
        LaunchStation();
        return;
    }
    // Refused before the first write, so tray.ini keeps its earlier jump whole. The client is
    // still started if none runs.
    if (!FitsProfileValue(pageKey) || !FitsProfileValue(url)) {
        win::OutputDebugStringW(L"[VeskTray] jump refused: a line break in its key or URL\n");
        if (!pid) LaunchStation();
        return;
    }
    // jumppid goes to 0 first, so that a client never reads the new page with an old process id.
    TrayIni ini;
    ini.WriteInt(L"jumppid", 0);
    ini.WriteString(L"jumpkey", pageKey);
    ini.WriteString(L"jumpurl", url);
    // The launch follows the writing of key and URL, so a new client already finds them there.
    if (!pid) {
        win::DWORD started = 0;
        pid = LaunchStation(&started) ? started : 0;
    }
    // Written last, as it marks the page as complete for that process. After a failed launch it
    // stays 0.
    ini.WriteInt(L"jumppid", static_cast<int32_t>(pid));
    wchar_t text[96];
    std::swprintf(text, sizeof text / sizeof *text, L"[VeskTray] jump stored to tray.ini, station pid=%lu\n",
                  static_cast<unsigned long>(pid));
    win::OutputDebugStringW(text);
}

void CVeskTrayDlg::OnClose() {
    DestroyWindow();
}

// The exit is reported and the callback and window slot are withdrawn first, so that no new work
// reaches a dialog being taken apart. The ball and menu windows are destroyed before their
// objects, then the channel stops and the icon goes.
void CVeskTrayDlg::OnDestroy() {
    TrackSpriteExit();
    SetJumpPageCallback(nullptr, nullptr);
    QZBusinessManager::GetInstance().SetUiWindowSlot(nullptr);
    m_hWndForManager = win::HWND();
    CDialogEx::OnDestroy();
    if (m_pBallWnd) {
        // The window has to go while its object still exists, because the messages of its
        // destruction are handled by that object.
        if (BallWindowExists()) win::DestroyWindow(m_pBallWnd->GetHWND());
        m_pBallWnd.reset();
    }
    if (m_pTrayMenuWnd) {
        if (m_pTrayMenuWnd->GetHWND() && win::IsWindow(m_pTrayMenuWnd->GetHWND()))
            win::DestroyWindow(m_pTrayMenuWnd->GetHWND());
        m_pTrayMenuWnd.reset();
    }
    m_ipc.Stop();
    if (m_bTrayIconShown) {
        win::Shell_NotifyIconW(win::NIM_DELETE, &m_nid);
        m_bTrayIconShown = FALSE;
    }
}

void CVeskTrayDlg::OnEndSession(win::BOOL bEnding) {
    // The session may end the process before the normal exit runs, so the report is stored now.
    // FALSE means the end was called off and nothing is stored.
    if (bEnding) StoreExitReport();
    CDialogEx::OnEndSession(bEnding);
}

void CVeskTrayDlg::OnTimer(win::UINT_PTR nIDEvent) {
    if (nIDEvent == static_cast<win::UINT_PTR>(kExitReportTimerId)) {
        if (!PollExitReport()) KillTimer(kExitReportTimerId);
    } else if (nIDEvent == kUnlistedClientTimerId) {
        CheckUnlistedClient();
    } else {
        CDialogEx::OnTimer(nIDEvent);
    }
}

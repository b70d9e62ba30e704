// Where the ball keeps its place on the desktop: the work area of its monitor, snapping to a
// monitor edge (a tab left at the edge, sliding out while the cursor rests on it), fitting back
// after display changes, and hiding while another program's window covers its monitor.
#include <algorithm>
#include <cwchar>

#include "platform/win/clock.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "platform/win/window.h"
#include "tray/shell/station_launch.h"
#include "tray/sprite/ball_wnd.h"

namespace {

// A drop this close to an edge (or beyond it) snaps.
constexpr int kSnapThreshold = 15;
// What stays visible of a hidden ball.
constexpr int kTabWidth = 11;
constexpr uint64_t kSlideMs = 150;
constexpr win::UINT kSlideStepMs = 15;
constexpr win::UINT kSnapHoverMs = 80;
constexpr uint64_t kSlideBackMs = 500;
constexpr win::UINT kFullScreenEventDelayMs = 60;
constexpr win::UINT kFullScreenPollMs = 1000;
constexpr uint64_t kClientPidCacheMs = 5000;

// The edges of its monitor that can take the ball: those the work area reaches (no taskbar
// there, and no other monitor's area in between).
struct SnapEdges {
    bool left, right, top;
    bool Takes(int side) const { return side == 0 ? left : side == 1 ? right : side == 2 && top; }
};

SnapEdges EdgesOf(const win::RECT& work, const win::RECT& monitor) {
    return {work.left <= monitor.left, work.right >= monitor.right, work.top <= monitor.top};
}

// A body coordinate along the edge, moved so that the body lies between low and high.
int KeptInside(int start, int size, int low, int high) {
    if (start < low) return low;
    if (start + size > high) return high - size;
    return start;
}

// The work area and the rectangle of the monitor nearest the point; the primary work area and
// screen without monitor information.
void AreasAt(win::POINT point, win::RECT& work, win::RECT* monitor) {
    win::MONITORINFO info;
    if (win::HMONITOR m = win::MonitorFromPoint(point, win::MONITOR_DEFAULTTONEAREST);
        m && win::GetMonitorInfoW(m, &info)) {
        work = info.rcWork;
        if (monitor) *monitor = info.rcMonitor;
        return;
    }
    const win::RECT screen{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN),
                           win::GetSystemMetrics(win::SM_CYSCREEN)};
    work = screen;
    win::SystemParametersInfoW(win::SPI_GETWORKAREA, 0, &work, 0);
    if (monitor) *monitor = screen;
}

bool Contains(const win::RECT& r, const win::POINT& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The client's process, looked up again when unknown or older than five seconds.
win::DWORD ClientProcessId() {
    static win::DWORD pid = 0;
    static uint64_t when = 0;
    const uint64_t now = BallTickNow();
    if (pid == 0 || now - when > kClientPidCacheMs) {
        pid = FindStationProcessId();
        when = now;
    }
    return pid;
}

}  // namespace

void CBallWnd::GetWorkArea(win::RECT& work, win::RECT* monitor) const {
    win::RECT r{};
    if (m_hWnd) win::GetWindowRect(m_hWnd, &r);
    AreasAt(win::POINT{r.left + 99, r.top + 35}, work, monitor);
}

void CBallWnd::KeepInsideWorkArea(const win::RECT& work) {
    if (!m_hWnd) return;
    const win::RECT body = GetBodyRect();
    int dx = 0, dy = 0;
    if (body.left < work.left) {
        dx = work.left - body.left;
    } else if (body.right > work.right) {
        dx = work.right - body.right;
    }
    if (body.top < work.top) {
        dy = work.top - body.top;
    } else if (body.bottom > work.bottom) {
        dy = work.bottom - body.bottom;
    }
    if (dx == 0 && dy == 0) return;
    MoveBodyTo(body.left + dx, body.top + dy);
}

void CBallWnd::MoveBodyTo(int x, int y) {
    win::SetWindowPos(m_hWnd, win::HWND(), x - kInset, y - kInset, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// ---- edge snapping

void CBallWnd::EvaluateEdgeSnap() {
    win::RECT work, monitor;
    GetWorkArea(work, &monitor);
    const SnapEdges edges = EdgesOf(work, monitor);
    win::RECT window{};
    win::GetWindowRect(m_hWnd, &window);
    const win::RECT body = GetBodyRect();
    const int left = body.left - work.left, right = work.right - body.right, top = body.top - work.top;
    // Later checks win ties: right over left, top over both.
    int best = kSnapThreshold, side = -1;
    if (edges.left && left <= best) {
        side = 0;
        best = left;
    }
    if (edges.right && right <= best) {
        side = 1;
        best = right;
    }
    if (edges.top && top <= best) side = 2;
    BallTrace(
        L"EvaluateEdgeSnap 判定:\n  ball=(%d,%d,%d,%d) monitor=(%d,%d,%d,%d) work=(%d,%d,%d,%d)\n"
        L"  edges L=%d R=%d T=%d dist L=%d R=%d T=%d threshold=%d side=%d\n",
        window.left, window.top, window.right, window.bottom, monitor.left, monitor.top, monitor.right,
        monitor.bottom, work.left, work.top, work.right, work.bottom, edges.left, edges.right, edges.top,
        left, right, top, kSnapThreshold, side);
    if (m_bSnapSwitch && side >= 0) {
        BeginEdgeSnap(side);
        return;
    }
    if (!m_bSnapped) return;
    Unsnap();
    ShowQueuedMessages();
}

void CBallWnd::SetSnapPositions(int side, const win::RECT& work) {
    const win::RECT body = GetBodyRect();
    if (side == 2) {
        m_nHiddenY = work.top - (kBodyHeight - kTabWidth);
        m_nOutY = work.top;
        m_nHiddenX = m_nOutX = KeptInside(body.left, kBodyWidth, work.left, work.right);
        return;
    }
    if (side == 0) {
        m_nHiddenX = work.left - (kBodyWidth - kTabWidth);
        m_nOutX = work.left;
    } else {
        m_nHiddenX = work.right - kTabWidth;
        m_nOutX = work.right - kBodyWidth;
    }
    m_nHiddenY = m_nOutY = KeptInside(body.top, kBodyHeight, work.top, work.bottom);
}

void CBallWnd::SnapTarget(int& x, int& y) const {
    x = m_nSnapSide == 2 || m_bSlidOut ? m_nOutX : m_nHiddenX;
    y = m_nSnapSide != 2 || m_bSlidOut ? m_nOutY : m_nHiddenY;
}

void CBallWnd::BeginEdgeSnap(int side) {
    if (side < 0 || side > 2 || !m_hWnd) return;
    win::RECT work;
    GetWorkArea(work);
    SetSnapPositions(side, work);
    BallTrace(L"BeginEdgeSnap 最终结果:\n  side=%d hiddenX=%d outX=%d hiddenY=%d outY=%d\n", side, m_nHiddenX,
              m_nOutX, m_nHiddenY, m_nOutY);
    m_bSnapped = true;
    m_nSnapSide = side;
    m_bLeftSinceSnap = false;
    m_leaveTick = 0;
    ClosePanel("mouse_leave");
    m_hoverStart = 0;
    m_leaveStart = 0;
    if (m_bShowingMessage) EndMessage();
    StartSnapAnim(false);
}

void CBallWnd::StartSnapAnim(bool slideOut) {
    m_bSlidOut = slideOut;
    StopTimer(kTimerSnapHover);
    const win::RECT body = GetBodyRect();
    m_nAnimFromX = body.left;
    m_nAnimFromY = body.top;
    m_animStart = BallTickNow();
    int x = 0, y = 0;
    SnapTarget(x, y);
    BallTrace(L"StartSnapAnim: bOut=%d side=%d\n从(%d,%d) → 到(%d,%d)\n", slideOut, m_nSnapSide, m_nAnimFromX,
              m_nAnimFromY, x, y);
    StartTimer(kTimerSnapAnim, kSlideStepMs);
    StepSnapAnim();
}

void CBallWnd::StepSnapAnim() {
    if (!m_bSnapped || m_animStart == 0) return;
    const double t = std::min(1.0, static_cast<double>(BallTickNow() - m_animStart) / kSlideMs);
    const double eased = 1 - (1 - t) * (1 - t);
    int x = 0, y = 0;
    SnapTarget(x, y);
    MoveBodyTo(m_nAnimFromX + static_cast<int>((x - m_nAnimFromX) * eased),
               m_nAnimFromY + static_cast<int>((y - m_nAnimFromY) * eased));
    if (eased < 1) return;
    m_animStart = 0;
    StopTimer(kTimerSnapAnim);
    StartTimer(kTimerSnapHover, kSnapHoverMs);
    // Hidden: the tab and no quotes; out: the ball as usual.
    if (m_pRoot) m_pRoot->SetTabLook(!m_bSlidOut, m_nSnapSide);
    if (m_pPrice && m_pPrice->GetRoot()) m_pPrice->GetRoot()->SetVisible(m_bSlidOut);
    if (!m_bSlidOut) {
        SetFeedRunning(false);
    } else if (win::IsWindowVisible(m_hWnd)) {
        SetFeedRunning(true);
    }
    win::RECT window{};
    win::GetWindowRect(m_hWnd, &window);
    BallTrace(L"SnapAnim END: 窗口 left=%d right=%d\n球L=%d (侧=%d)\n", window.left, window.right,
              window.left + kInset, m_nSnapSide);
}

void CBallWnd::OnSnapHoverTimer() {
    if (!m_bSnapped || m_animStart != 0 || m_bDragging) return;
    win::POINT cursor;
    win::GetCursorPos(&cursor);
    if (Contains(GetBodyRect(), cursor)) {
        m_leaveTick = 0;
        // Only once the cursor has been away: a ball just dropped at the edge stays in.
        if (m_bLeftSinceSnap && !m_bSlidOut) {
            m_bLeftSinceSnap = false;
            StartSnapAnim(true);
        }
        return;
    }
    m_bLeftSinceSnap = true;
    if (!m_bSlidOut) return;
    const uint64_t now = BallTickNow();
    if (m_leaveTick == 0) {
        m_leaveTick = now;
    } else if (now - m_leaveTick >= kSlideBackMs) {
        m_leaveTick = 0;
        StartSnapAnim(false);
    }
}

void CBallWnd::Unsnap() {
    m_bSnapped = false;
    m_bLeftSinceSnap = false;
    m_animStart = 0;
    m_leaveTick = 0;
    StopTimer(kTimerSnapAnim);
    StopTimer(kTimerSnapHover);
}

void CBallWnd::OnSnapSwitchChanged(bool on) {
    m_bSnapSwitch = on;
    if (on) return;  // the next drop near an edge snaps
    const bool wasSnapped = m_bSnapped;
    Unsnap();
    if (!wasSnapped) return;
    const win::RECT body = GetBodyRect();
    if (body.left != m_nOutX || body.top != m_nOutY) MoveBodyTo(m_nOutX, m_nOutY);
    ShowContentForDrag();
    SavePosition();
    ShowQueuedMessages();
}

void CBallWnd::RefitToWorkArea() {
    if (!m_hWnd) return;
    win::RECT work, monitor;
    if (m_bSnapped) {
        // The monitor of its slid-out place: hidden, most of the window lies beyond the edge,
        // over the next monitor where there is one.
        AreasAt(win::POINT{m_nOutX + kBodyWidth / 2, m_nOutY + kBodyHeight / 2}, work, &monitor);
    } else {
        GetWorkArea(work, &monitor);
    }
    if (m_bSnapped && EdgesOf(work, monitor).Takes(m_nSnapSide)) {
        SetSnapPositions(m_nSnapSide, work);
        m_animStart = 0;
        m_leaveTick = 0;
        StopTimer(kTimerSnapAnim);
        int x = 0, y = 0;
        SnapTarget(x, y);
        MoveBodyTo(x, y);
        StartTimer(kTimerSnapHover, kSnapHoverMs);
        return;
    }
    const bool lostEdge = m_bSnapped;
    if (lostEdge) Unsnap();
    KeepInsideWorkArea(work);
    if (!lostEdge) return;
    // No tab without an edge: the ball as after switching snapping off.
    ShowContentForDrag();
    SavePosition();
    ShowQueuedMessages();
}

// ---- the full-screen watch

void CBallWnd::CheckFullScreen() {
    if (!m_hWnd) return;
    bool full = false;
    const win::HWND fore = win::GetForegroundWindow();
    wchar_t className[65] = {};
    win::DWORD pid = 0;
    win::RECT rect{};
    if (fore) win::GetClassNameW(fore, className, 65);
    const bool candidate =
        fore && fore != m_hWnd && fore != win::GetShellWindow() && !(m_panel && fore == m_panel->GetHWND()) &&
        !(m_menu && fore == m_menu->GetHWND()) && win::IsWindowVisible(fore) &&
        std::wcsncmp(className, L"Progman", 31) != 0 && std::wcsncmp(className, L"WorkerW", 31) != 0;
    if (candidate) {
        win::MONITORINFO info;
        const win::HMONITOR monitor = win::MonitorFromWindow(m_hWnd, win::MONITOR_DEFAULTTONEAREST);
        if (win::GetWindowRect(fore, &rect) && monitor && win::GetMonitorInfoW(monitor, &info)) {
            const win::RECT& m = info.rcMonitor;
            const bool covers =
                rect.left <= m.left && rect.top <= m.top && rect.right >= m.right && rect.bottom >= m.bottom;
            // A maximised window with a caption is a window at work, not a full-screen program.
            const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(fore, win::GWL_STYLE));
            full = covers && !(win::IsZoomed(fore) && (style & win::WS_CAPTION) != 0);
        }
        win::GetWindowThreadProcessId(fore, &pid);
        if (full && pid != 0 && pid == ClientProcessId()) full = false;
    }
    if (full != m_bLastFullScreen) {
        // Class and process only: other programs' titles name documents and chats.
        BallTrace(
            L"[FsWatch] fullscreen=%d fore=0x%08x pid=%lu class=\"%ls\" rect=%d,%d,%d,%d autoHidden=%d\n",
            full, fore.value, static_cast<unsigned long>(pid), className, rect.left, rect.top, rect.right,
            rect.bottom, m_bFullScreenHidden);
        m_bLastFullScreen = full;
    }
    if (full) {
        if (win::IsWindowVisible(m_hWnd)) {
            m_bFullScreenHidden = true;
            win::ShowWindow(m_hWnd, win::SW_HIDE);
            ClosePanel("mouse_leave");
            ClearHover();
        }
    } else if (m_bFullScreenHidden) {
        m_bFullScreenHidden = false;
        if (!m_bManuallyHidden) {
            win::ShowWindow(m_hWnd, win::SW_SHOWNOACTIVATE);
            ShowQueuedMessages();
        }
    }
    // Checked again each second while hidden for a full-screen window or without hooks; else
    // only after the next WinEvent.
    if (m_bFullScreenHidden || m_bPollingMode) {
        StartTimer(kTimerFullScreen, kFullScreenPollMs);
    } else {
        StopTimer(kTimerFullScreen);
    }
}

void CBallWnd::SetWinEventHooks() {
    m_hForegroundHook = win::SetWinEventHook(win::EVENT_SYSTEM_FOREGROUND, win::EVENT_SYSTEM_FOREGROUND,
                                             nullptr, &BallWinEventProc, 0, 0, win::WINEVENT_OUTOFCONTEXT);
    m_hLocationHook = win::SetWinEventHook(win::EVENT_OBJECT_LOCATIONCHANGE, win::EVENT_OBJECT_LOCATIONCHANGE,
                                           nullptr, &BallWinEventProc, 0, 0, win::WINEVENT_OUTOFCONTEXT);
    if (m_hForegroundHook || m_hLocationHook) return;
    m_bPollingMode = true;
    StartTimer(kTimerFullScreen, kFullScreenPollMs);
}

void CBallWnd::RemoveWinEventHooks() {
    for (win::HWINEVENTHOOK* hook : {&m_hForegroundHook, &m_hLocationHook}) {
        if (*hook) win::UnhookWinEvent(*hook);
        *hook = nullptr;
    }
}

void BallWinEventProc(win::HWINEVENTHOOK, win::DWORD event, win::HWND hwnd, win::LONG idObject,
                      win::LONG idChild, win::DWORD, win::DWORD) {
    const win::HWND ball = BallWindowHandle();
    if (!hwnd || idObject != 0 || idChild != 0 || hwnd == ball) return;
    if (event == win::EVENT_OBJECT_LOCATIONCHANGE && hwnd != win::GetForegroundWindow()) return;
    // Restarted by every event: a burst leads to one check after the last.
    if (ball) win::SetTimer(ball, CBallWnd::kTimerFullScreen, kFullScreenEventDelayMs, nullptr);
}

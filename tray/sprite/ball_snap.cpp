// Where the ball keeps its place on the desktop: the work area of its monitor, and (filled in
// separately) snapping to a monitor edge and hiding while a full-screen window covers its monitor.
#include "platform/win/monitors.h"
#include "platform/win/window.h"
#include "tray/sprite/ball_wnd.h"

void CBallWnd::GetWorkArea(win::RECT& work, win::RECT* monitor) const {
    win::RECT r{};
    if (m_hWnd) win::GetWindowRect(m_hWnd, &r);
    const win::POINT centre{r.left + 99, r.top + 35};
    win::MONITORINFO info;
    if (win::HMONITOR m = win::MonitorFromPoint(centre, win::MONITOR_DEFAULTTONEAREST);
        m && win::GetMonitorInfoW(m, &info)) {
        work = info.rcWork;
        if (monitor) *monitor = info.rcMonitor;
        return;
    }
    const win::RECT screen{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
    work = screen;
    win::SystemParametersInfoW(win::SPI_GETWORKAREA, 0, &work, 0);
    if (monitor) *monitor = screen;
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
    win::SetWindowPos(m_hWnd, win::HWND(), body.left - kInset + dx, body.top - kInset + dy, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// Snapping and the full-screen watch come later; until then the ball never snaps and is never
// hidden for a full-screen window.
void CBallWnd::EvaluateEdgeSnap() {}
void CBallWnd::BeginEdgeSnap(int) {}
void CBallWnd::StartSnapAnim(bool) {}
void CBallWnd::StepSnapAnim() {}
void CBallWnd::OnSnapHoverTimer() {}
void CBallWnd::OnSnapSwitchChanged(bool on) { m_bSnapSwitch = on; }
void CBallWnd::RefitToWorkArea() {}
void CBallWnd::CheckFullScreen() {}
void CBallWnd::SetWinEventHooks() {}
void CBallWnd::RemoveWinEventHooks() {}

void BallWinEventProc(win::HWINEVENTHOOK, win::DWORD, win::HWND, win::LONG, win::LONG, win::DWORD, win::DWORD) {}

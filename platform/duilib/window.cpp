/*
 * Ties a C++ object to a platform window through the window's GWLP_USERDATA slot. Create passes
 * `this` as the creation parameter, WindowProc stores it in the slot on WM_NCCREATE, and later
 * messages find the object there and go to its HandleMessage. The link is cut at WM_NCDESTROY, or
 * by the destructor when the object goes first; without it messages fall to DefWindowProcW.
 */
#include "platform/duilib/window.h"

#include <algorithm>

#include "platform/duilib/manager.h"
#include "platform/win/messages.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"

namespace DuiLib {

CWindowWnd::~CWindowWnd() {
    if (m_hWnd && win::IsWindow(m_hWnd) &&
        win::GetWindowThreadProcessId(m_hWnd, nullptr) == win::GetCurrentThreadId()) {
        // The object is going: the window must not reach it any more.
        win::SetWindowLongPtrW(m_hWnd, win::GWLP_USERDATA, 0);
        // Destroying sends more messages. With the slot at 0 they go to DefWindowProcW, so on this
        // path OnFinalMessage is not called.
        win::DestroyWindow(m_hWnd);
    }
}

bool CWindowWnd::RegisterWindowClass() {
    win::WNDCLASSEXW wc;
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &CWindowWnd::WindowProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    if (win::RegisterClassExW(&wc)) return true;
    // A second window of the same class finds it registered already, which counts as success.
    return win::GetLastError() == win::ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc, HMENU menu) {
    return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                  menu);
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
    if (!RegisterWindowClass()) return HWND();
    // WM_NCCREATE has set m_hWnd during this call, so creation handlers can use it. The assignment
    // stores the final result, null on failure.
    m_hWnd = win::CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, parent, menu,
                                  CPaintManagerUI::GetInstance(), this);
    return m_hWnd;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!win::IsWindow(m_hWnd)) return;
    win::ShowWindow(m_hWnd, show ? (takeFocus ? win::SW_SHOWNORMAL : win::SW_SHOWNOACTIVATE) : win::SW_HIDE);
}

void CWindowWnd::Close(UINT result) {
    if (win::IsWindow(m_hWnd)) win::PostMessageW(m_hWnd, win::WM_CLOSE, static_cast<WPARAM>(result), 0);
}

void CWindowWnd::CenterWindow() {
    RECT rc;
    if (!win::GetWindowRect(m_hWnd, &rc)) return;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    RECT area{};
    const HWND owner = win::GetWindow(m_hWnd, win::GW_OWNER);
    win::MONITORINFO mi;
    // The owner serves as the reference only when it is visible; otherwise the monitor's work area
    // does.
    if (!(owner && win::IsWindowVisible(owner) && win::GetWindowRect(owner, &area))) {
        if (!win::GetMonitorInfoW(win::MonitorFromWindow(m_hWnd, win::MONITOR_DEFAULTTONEAREST), &mi)) return;
        area = mi.rcWork;
    }
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    if (win::GetMonitorInfoW(win::MonitorFromWindow(m_hWnd, win::MONITOR_DEFAULTTONEAREST), &mi)) {
        // The lower bound is applied last, so a window wider than the work area starts at its left
        // edge and overhangs on the right.
        x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
        y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
    }
    win::SetWindowPos(m_hWnd, HWND(), x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return win::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return win::PostMessageW(m_hWnd, uMsg, wParam, lParam) != FALSE;
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return win::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    // Messages that arrive before WM_NCCREATE find an empty slot and get the default handling.
    if (uMsg == win::WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
        self = static_cast<CWindowWnd*>(cs->lpCreateParams);
        if (self) {
            self->m_hWnd = hWnd;
            win::SetWindowLongPtrW(hWnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(win::GetWindowLongPtrW(hWnd, win::GWLP_USERDATA));
    }
    if (!self) return win::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    if (uMsg == win::WM_NCDESTROY) {
        const LRESULT result = self->HandleMessage(uMsg, wParam, lParam);
        win::SetWindowLongPtrW(hWnd, win::GWLP_USERDATA, 0);
        // OnFinalMessage may delete the object, so the slot and m_hWnd are cleared first and the
        // result is already saved. A null m_hWnd also keeps the destructor from destroying the
        // window again.
        self->m_hWnd = HWND();
        self->OnFinalMessage(hWnd);
        return result;
    }
    return self->HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib

// The kit's window wrapper: a C++ object behind a platform window. Its class is registered
// under GetWindowClassName on first use; every message goes to HandleMessage, whose default is
// the previous window procedure (the system's default handling).
#pragma once

#include "platform/duilib/base.h"
#include "platform/win/window.h"

namespace DuiLib {

class CWindowWnd {
public:
    CWindowWnd() = default;
    // A window still alive is detached and destroyed (on its own thread only).
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    bool RegisterWindowClass();
    // A top-level window's `parent` is its owner. Null when the class cannot be registered or
    // the window refuses its creation.
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                HMENU menu = nullptr);
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc, HMENU menu = nullptr);

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Asks the window to close (WM_CLOSE, posted).
    void Close(UINT result = 1);
    // Centres the window over its owner, or in the work area of its monitor.
    void CenterWindow();
    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const { return 0; }
    // After the window's last message (WM_NCDESTROY); the object may delete itself here.
    virtual void OnFinalMessage(HWND hWnd);

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd;
    win::WNDPROC m_OldWndProc = win::DefWindowProcW;
};

}  // namespace DuiLib

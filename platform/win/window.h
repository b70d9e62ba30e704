// The desktop model's windows: visibility, position, z-order, activation, focus, capture,
// painting and the cursor, with the messages Windows sends for them.
//
// A window has no non-client frame here: its client area is its whole window rectangle.
// Top-level windows keep one z-order: topmost windows in front, an owned window in front of its
// owner, the shell window at the back. Windows of other processes that tests add (desktop.h)
// take part in every query and change, without messages.
#pragma once

#include "platform/win/messages.h"

namespace win {

// Styles and extended styles the programs use.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_LAYERED = 0x00080000;

constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

inline constexpr HWND HWND_TOP{0u};
inline constexpr HWND HWND_BOTTOM{1u};
inline constexpr HWND HWND_TOPMOST{0xFFFFFFFFu};
inline constexpr HWND HWND_NOTOPMOST{0xFFFFFFFEu};

constexpr UINT GW_OWNER = 4;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

// Returns whether the window was visible before. Sends WM_SHOWWINDOW when the visibility
// changes, then WM_WINDOWPOSCHANGING/CHANGED; the showing commands that activate do so.
BOOL ShowWindow(HWND hwnd, int command);
// The same, carried out by the window's own thread when it belongs to another one.
BOOL ShowWindowAsync(HWND hwnd, int command);
// WM_WINDOWPOSCHANGING may change the position, size, insert-after and flags before they apply.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Raises the window to the top of its band and activates it.
BOOL BringWindowToTop(HWND hwnd);

BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
// Both return the characters copied (without the NUL), at most size - 1.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT command);

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
// Top-level windows in z-order, front first, hidden ones included.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

HWND GetForegroundWindow();
// Fails while the desktop refuses foreground changes (desktop::SetForegroundRefused).
BOOL SetForegroundWindow(HWND hwnd);
BOOL AllowSetForegroundWindow(DWORD processId);
HWND GetShellWindow();
// The active window and the focus of the calling thread (null when they belong to another).
HWND GetActiveWindow();
HWND GetFocus();
HWND SetFocus(HWND hwnd);

// One capture for the desktop; the window losing it gets WM_CAPTURECHANGED (lParam: the new
// capture, also when a window captures again).
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Marks (part of) the client area invalid; WM_PAINT follows when the owner's queue is empty.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window is visible and invalid.
BOOL UpdateWindow(HWND hwnd);

BOOL GetCursorPos(POINT* point);
// Moves the cursor as the mouse would (the window below gets WM_MOUSEMOVE).
BOOL SetCursorPos(int x, int y);

// The same name gives the same id in every process of the user (0xC000 to 0xFFFF).
UINT RegisterWindowMessageW(LPCWSTR name);

}  // namespace win

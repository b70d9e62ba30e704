// Window odds and ends the plug-ins use: frame sizes, layered-window attributes, cursors, the
// unhandled-exception filter and the further styles of their window classes.
#pragma once

#include "platform/win/window.h"

namespace win {

constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr int COLOR_WINDOW = 5;

// Grows a client rectangle to the window rectangle of that style: an 8-pixel sizing frame
// (1 for a plain border), a 23-pixel caption, a 20-pixel menu bar.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
// Stored for the window (a layered one only); what it shows is not changed by them here.
BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD colorKey, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* colorKey, BYTE* alpha, DWORD* flags);

// System cursors: a cursor handle names its resource id.
inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(uintptr_t{32512});
inline const LPCWSTR IDC_SIZEALL = reinterpret_cast<LPCWSTR>(uintptr_t{32646});
inline const LPCWSTR IDC_HAND = reinterpret_cast<LPCWSTR>(uintptr_t{32649});
// Only system cursors (instance null) load.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// The cursor of the process; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

struct EXCEPTION_POINTERS {
    void* ExceptionRecord = nullptr;
    void* ContextRecord = nullptr;
};
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);
// One filter per process; returns the one it replaces.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

}  // namespace win

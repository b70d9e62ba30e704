// Internal to platform/win: the process's window table and thread queues. Other files of
// this layer (the desktop model, painting) extend the records; nothing above includes it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/messages.h"

namespace win::detail {

struct WindowClass {
    std::wstring name;
    WNDCLASSEXW wc;  // lpszClassName points into `name`
};

struct WindowRecord {
    HWND hwnd;
    DWORD threadId = 0;
    DWORD processId = 0;
    std::shared_ptr<WindowClass> cls;
    std::wstring title;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    RECT rect;
    HWND parent;
    HWND owner;
    bool destroying = false;
    // Invalid (to be painted) part of the client area, in client coordinates.
    bool needsPaint = false;
    RECT updateRect;
};

// What a window shows: premultiplied ARGB32 pixels, top-down, one uint32_t per pixel
// (0xAARRGGBB), as a layered-window update or a paint leaves them. Drawing layers write it,
// tests and a display presenter read it.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};
void SetWindowPixels(HWND hwnd, WindowPixels pixels);
// False when the window has none (never drawn) or does not exist.
bool GetWindowPixels(HWND hwnd, WindowPixels* out);

// Takes the window's update rectangle and marks it valid (the painting layer's BeginPaint).
// False when nothing was invalid.
bool TakeUpdateRect(HWND hwnd, RECT* out);

// Window table lock; held only for lookups and field access, never while a procedure runs.
std::mutex& TableMutex();
// Live record, or null. Take TableMutex() to read or write fields.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
// All live windows in creation order (a snapshot).
std::vector<std::shared_ptr<WindowRecord>> AllWindows();

DWORD CurrentThreadId();
DWORD CurrentProcessId();

// Called on the destroying thread after a window's WM_NCDESTROY, before its handle is freed
// (other layers keep per-window state: surfaces, tray icons).
int AddWindowDestroyedListener(std::function<void(HWND)> listener);
void RemoveWindowDestroyedListener(int id);

// Hook of the later inter-process layer: handles whose value names another process.
// Returns true when it took the message. Without a hook such handles are invalid.
using RemotePostHook = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using RemoteSendHook = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT*);
void SetRemoteHooks(RemotePostHook post, RemoteSendHook send);
bool IsLocalHandle(HWND hwnd);

}  // namespace win::detail

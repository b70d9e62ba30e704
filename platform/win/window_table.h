// Internal to platform/win: the process's window table (window_registry.cpp) and thread queues
// (messages.cpp). Other files of this layer (the desktop model, painting) extend the records;
// nothing above includes it.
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
    // Desktop model. Visibility, minimised and maximised state live in `style` (WS_VISIBLE,
    // WS_MINIMIZE, WS_MAXIMIZE), topmost in `exStyle`, as on Windows.
    bool foreign = false;     // a window of another process added by a test: no procedure, no queue
    RECT normalRect;          // the restored rectangle while minimised or maximised
    bool trackLeave = false;  // TrackMouseEvent(TME_LEAVE) is armed
};

// Where Windows parks a minimised window.
constexpr RECT kMinimizedRect{-32000, -32000, -31840, -31972};

// The desktop around the windows; guarded by TableMutex().
struct DesktopState {
    std::vector<HWND> zorder;  // top-level windows, front first; the shell window stays last
    HWND foreground;
    HWND focus;
    HWND capture;
    HWND shell;
    POINT cursor;
    DWORD buttons = 0;  // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
    bool foregroundRefused = false;
    DWORD foregroundGrant = 0;  // last AllowSetForegroundWindow process
    RECT screen{0, 0, 1920, 1080};  // the primary monitor, covered by the shell window
};
DesktopState& Desktop();
// Brings the z-order back to the rules: topmost windows first, owned windows in front of their
// owners, the shell window last. Table lock held.
void RestackLocked();
// The shell window (created on first use) and the top-level window that takes the mouse at a
// screen point. Table lock held.
HWND EnsureShellLocked();
HWND WindowFromPointLocked(POINT pt);

// Records of windows of another process (table lock held).
std::shared_ptr<WindowRecord> AddForeignWindowLocked(DWORD processId, DWORD threadId);
bool RemoveForeignWindowLocked(HWND hwnd);

// Runs `call` on thread `tid` inside its next message retrieval, like a sent message whose sender
// does not wait (out-of-context hooks, notifications to other threads). False without a queue.
bool QueueCall(DWORD tid, std::function<void()> call);
// SendNotifyMessage: the owner thread's procedure now, another thread's without waiting.
void NotifyWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts a message with the cursor position of its making (mouse and key input).
BOOL PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt);
// Waits (real time, bounded) until thread `tid` has handled everything queued for it and waits
// for messages again. True at once for the calling thread or a thread without a queue.
bool WaitThreadSettled(DWORD tid);
// Wakes the owner thread's message retrieval: a window of it became invalid.
void SignalPaint(DWORD tid);
// Makes sure the calling thread has a message queue.
void EnsureQueue();
// Whether the layered window's pixel at the client point is fully transparent (clicks fall through).
bool TransparentPixelLocked(HWND hwnd, POINT client);
// A window procedure call on the calling thread (the procedure or DefWindowProc).
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// DefWindowProc's WM_SYSCOMMAND: the move loop of a caption drag, close, minimise, restore.
LRESULT DefaultSysCommand(HWND hwnd, WPARAM command, LPARAM lParam);
// Makes `hwnd` the foreground (active) window, deactivating the previous one; `how` is WA_ACTIVE
// or WA_CLICKACTIVE. A null window only deactivates.
void Activate(HWND hwnd, WORD how);
// Fires a WinEvent to every matching hook (through each hooking thread's message loop).
void RaiseWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);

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
// A thread queue's lock may be held while the table lock is taken, never the other way round.
std::mutex& TableMutex();
// Live record, or null. Take TableMutex() to read or write fields.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
std::shared_ptr<WindowRecord> FindWindowRecordLocked(HWND hwnd);  // table lock held
// All live windows in creation order (a snapshot).
std::vector<std::shared_ptr<WindowRecord>> AllWindows();
std::vector<std::shared_ptr<WindowRecord>> AllWindowsLocked();
// The handles of the live windows in creation order (table lock held).
const std::vector<HWND>& WindowOrderLocked();
// Destroys the windows of thread `tid`, newest first (the thread's end).
void DestroyWindowsOfThread(DWORD tid);
// Drops the calling thread's timers of the window (its destruction).
void KillWindowTimers(HWND hwnd);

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
using RemoteIsWindowHook = bool (*)(HWND);
void SetRemoteIsWindowHook(RemoteIsWindowHook hook);
// Runs the messages that other threads sent to the calling thread's windows (a thread waiting
// for another process keeps answering its own, as SendMessage does).
void ProcessSentMessages();

}  // namespace win::detail

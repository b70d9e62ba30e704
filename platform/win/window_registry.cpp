// The process's window table and class registry: handles, records, classes, the per-window
// pixels and listeners, and the window functions that work on them. The thread queues and
// the messages and timers they carry are messages.cpp.
#include "platform/win/messages.h"

#include <algorithm>
#include <cwctype>
#include <unordered_map>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win/input.h"
#include "platform/win/presenter.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace win {
namespace detail {
namespace {

// The window table, the class registry and what is kept per window; guarded by `table`, which
// also guards the thread queues' table (messages.cpp).
struct Registry {
    std::mutex table;
    std::unordered_map<uint32_t, std::shared_ptr<WindowRecord>> windows;
    std::vector<HWND> order;                                       // creation order
    std::map<std::wstring, std::shared_ptr<WindowClass>> classes;  // folded names
    // Next index to try, cycling through 1 to 1023; 0 is not handed out.
    uint32_t nextIndex = 1;
    RemoteIsWindowHook remoteIsWindow = nullptr;
    int nextListener = 1;
    std::map<int, std::function<void(HWND)>> destroyListeners;
    std::unordered_map<uint32_t, WindowPixels> pixels;
    DesktopState desktop;
};

Registry& G() {
    static Registry* g = new Registry;  // outlives every thread's exit cleanup
    return *g;
}

// Makes class names compare without regard to case: "Button" and "BUTTON" share one key.
std::wstring Fold(const std::wstring& s) {
    std::wstring r(s);
    for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

// Handles carry the process id in their upper 22 bits and a per-process index in the
// lower 10 bits, so another process of the same user can tell whose window it is.
constexpr uint32_t kIndexBits = 10;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// Process 4242 (0x1092) gives the base 0x424800, so its index 3 is the handle 0x424803. Process
// ids are cut to 22 bits.
uint32_t HandleBase(DWORD pid) {
    return (static_cast<uint32_t>(pid) & 0x3FFFFFu) << kIndexBits;
}
uint32_t HandleBase() {
    return HandleBase(CurrentProcessId());
}

// The caller holds the table mutex. The search goes on from the last index handed out instead of
// restarting at 1, which delays the reuse of a destroyed window's handle; after 1023 the index
// wraps to 1. A null handle comes back when 1023 tries find nothing free.
HWND AllocateHandleLocked(DWORD pid) {
    auto& g = G();
    for (uint32_t tries = 0; tries < kIndexMask; ++tries) {
        uint32_t idx = g.nextIndex;
        g.nextIndex = g.nextIndex % kIndexMask + 1;
        uint32_t value = HandleBase(pid) | idx;
        // Reached only if the process bits are all ones and the index is 1022 or 1023.
        if (value >= HWND_NOTOPMOST.value) continue;  // the special insert-after values
        if (!g.windows.count(value)) return HWND(value);
    }
    return HWND();
}

// Looks the procedure up under the lock but calls it after releasing it, because procedures call
// back into functions that take the same non-recursive mutex. Unknown and foreign windows answer
// 0. The lookup is repeated for each message, so a procedure replaced through SetWindowLongPtrW
// gets the next one.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> g(G().table);
        auto it = G().windows.find(hwnd.value);
        if (it == G().windows.end() || it->second->foreign) return 0;
        proc = it->second->proc;
    }
    return proc ? proc(hwnd, message, w, l) : DefWindowProcW(hwnd, message, w, l);
}

// Takes the handle out of the table, the creation order, the z-order and the desktop's
// foreground, focus and capture.
void EraseWindowLocked(HWND hwnd) {
    // Only the table's reference goes; code that still holds the shared_ptr can go on reading the
    // record.
    G().windows.erase(hwnd.value);
    auto& o = G().order;
    o.erase(std::remove(o.begin(), o.end(), hwnd), o.end());
    auto& d = G().desktop;
    d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), hwnd), d.zorder.end());
    for (HWND* h : {&d.foreground, &d.focus, &d.capture}) {
        if (*h == hwnd) *h = HWND();
    }
}

}  // namespace

// The mutex is not recursive: hold it around the functions named ...Locked, and release it before
// calling the others, which lock it themselves.
std::mutex& TableMutex() {
    return G().table;
}

// The shared_ptr keeps the record alive after its window is destroyed, but its changing fields
// still need the table mutex.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().windows.find(hwnd.value);
    return it == G().windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> FindWindowRecordLocked(HWND hwnd) {
    auto it = G().windows.find(hwnd.value);
    return it == G().windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WindowRecord>> AllWindows() {
    std::lock_guard<std::mutex> g(G().table);
    return AllWindowsLocked();
}

std::vector<std::shared_ptr<WindowRecord>> AllWindowsLocked() {
    std::vector<std::shared_ptr<WindowRecord>> out;
    for (HWND h : G().order) {
        auto it = G().windows.find(h.value);
        if (it != G().windows.end()) out.push_back(it->second);
    }
    return out;
}

DWORD CurrentThreadId() {
    // Asked from the kernel once per thread and then kept, as this is called for many window
    // operations.
    thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

DWORD CurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

// Listeners run in the order of their ids, on the destroying thread and without the table mutex.
// The handle is still in the table at that time.
int AddWindowDestroyedListener(std::function<void(HWND)> listener) {
    std::lock_guard<std::mutex> g(G().table);
    int id = G().nextListener++;
    G().destroyListeners.emplace(id, std::move(listener));
    return id;
}

// DestroyWindow works on a copy of the list, so a listener removed during a destruction can still
// be called for it.
void RemoveWindowDestroyedListener(int id) {
    std::lock_guard<std::mutex> g(G().table);
    G().destroyListeners.erase(id);
}

void SetWindowPixels(HWND hwnd, WindowPixels pixels) {
    {
        std::lock_guard<std::mutex> g(G().table);
        // Pixels for a window already gone are dropped, otherwise their entry would stay behind
        // and pass to a later window with the same handle.
        if (!G().windows.count(hwnd.value)) return;
        G().pixels[hwnd.value] = std::move(pixels);
    }
    // Told after the lock is released, so the presenter can read the pixels back through functions
    // that lock.
    presenter::Current().windowPainted(hwnd);
}

// A null `out` just asks whether the window has pixels.
bool GetWindowPixels(HWND hwnd, WindowPixels* out) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().pixels.find(hwnd.value);
    if (it == G().pixels.end()) return false;
    if (out) *out = it->second;
    return true;
}

// Tests and clears in one locked step, so an invalid area is handed out once; a second call
// returns false until the window is invalidated again. The rectangle is emptied as well, so the
// old area does not carry over.
bool TakeUpdateRect(HWND hwnd, RECT* out) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().windows.find(hwnd.value);
    if (it == G().windows.end() || !it->second->needsPaint) return false;
    if (out) *out = it->second->updateRect;
    it->second->needsPaint = false;
    it->second->updateRect = RECT{};
    return true;
}

void SetRemoteIsWindowHook(RemoteIsWindowHook hook) {
    std::lock_guard<std::mutex> g(G().table);
    G().remoteIsWindow = hook;
}

bool IsLocalHandle(HWND hwnd) {
    return (hwnd.value & ~kIndexMask) == HandleBase();
}

// Takes no lock itself; hold the table mutex for as long as the reference is used.
DesktopState& Desktop() {
    return G().desktop;
}

// Enters the window in the table and the creation order but not in the z-order, which is left to
// the caller. Returns null when no handle is free.
std::shared_ptr<WindowRecord> AddForeignWindowLocked(DWORD processId, DWORD threadId) {
    auto rec = std::make_shared<WindowRecord>();
    rec->hwnd = AllocateHandleLocked(processId);
    if (!rec->hwnd) return nullptr;
    rec->foreign = true;
    rec->processId = processId;
    rec->threadId = threadId;
    G().windows[rec->hwnd.value] = rec;
    G().order.push_back(rec->hwnd);
    return rec;
}

bool RemoveForeignWindowLocked(HWND hwnd) {
    auto it = G().windows.find(hwnd.value);
    // Windows of this process are refused, since they must go through DestroyWindow to get their
    // messages and cleanup.
    if (it == G().windows.end() || !it->second->foreign) return false;
    EraseWindowLocked(hwnd);
    return true;
}

// True only for a pixel with an alpha of exactly 0; a window without pixels or a point outside
// them counts as opaque. In a 200-pixel-wide image the point (5, 2) is entry 2 * 200 + 5 = 405.
// The size check covers a buffer shorter than its stated dimensions.
bool TransparentPixelLocked(HWND hwnd, POINT client) {
    auto it = G().pixels.find(hwnd.value);
    if (it == G().pixels.end()) return false;
    const WindowPixels& p = it->second;
    if (client.x < 0 || client.y < 0 || client.x >= p.width || client.y >= p.height) return false;
    size_t i = static_cast<size_t>(client.y) * static_cast<size_t>(p.width) + static_cast<size_t>(client.x);
    return i < p.argb.size() && (p.argb[i] >> 24) == 0;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProc(hwnd, message, wParam, lParam);
}

const std::vector<HWND>& WindowOrderLocked() {
    return G().order;
}

// Must run on the thread named by `tid`, because DestroyWindow refuses any other. The handles are
// collected first, since DestroyWindow takes the mutex and changes the order being walked. Newest
// go first, and one already destroyed along with its owner merely fails the lookup.
void DestroyWindowsOfThread(DWORD tid) {
    std::vector<HWND> mine;
    {
        std::lock_guard<std::mutex> g(G().table);
        for (HWND h : G().order) {
            auto it = G().windows.find(h.value);
            if (it != G().windows.end() && it->second->threadId == tid) mine.push_back(h);
        }
    }
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) DestroyWindow(*it);
}

}  // namespace detail

using namespace detail;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->wc = *wc;
    // The caller's string may not outlive the call, so the stored structure points at the class's
    // own copy of the name.
    cls->wc.lpszClassName = cls->name.c_str();
    // The menu name is not copied, so its pointer must not be kept either.
    cls->wc.lpszMenuName = nullptr;
    std::lock_guard<std::mutex> g(G().table);
    auto key = Fold(cls->name);
    if (G().classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    G().classes[key] = cls;
    return static_cast<ATOM>(0xC000 + G().classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) return FALSE;
    std::lock_guard<std::mutex> g(G().table);
    // Existing windows hold the class through their own shared_ptr and keep working after it
    // leaves the registry.
    return G().classes.erase(Fold(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
    if (!className || !out) return FALSE;
    std::lock_guard<std::mutex> g(G().table);
    // The copied structure's lpszClassName points into the registered class and is valid only as
    // long as that class lives.
    auto it = G().classes.find(Fold(className));
    if (it == G().classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *out = it->second->wc;
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return HWND();
    }
    // Done before the window enters the table, from which moment other threads can find it and
    // post to it.
    EnsureQueue();
    auto rec = std::make_shared<WindowRecord>();
    {
        // Class lookup, handle choice and insertion share one lock, so no other thread can take
        // the same handle or see a half-filled record.
        std::lock_guard<std::mutex> g(G().table);
        auto it = G().classes.find(Fold(className));
        if (it == G().classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return HWND();
        }
        rec->hwnd = AllocateHandleLocked(CurrentProcessId());
        if (!rec->hwnd) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return HWND();
        }
        rec->cls = it->second;
        // Copied per window, so replacing one window's procedure leaves the class and its other
        // windows alone.
        rec->proc = it->second->wc.lpfnWndProc;
        rec->threadId = CurrentThreadId();
        rec->processId = CurrentProcessId();
        rec->title = windowName ? windowName : L"";
        rec->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as ShowWindow does
        rec->exStyle = exStyle;
        rec->instance = instance;
        rec->rect = RECT{x, y, x + width, y + height};
        rec->normalRect = rec->rect;
        rec->id = reinterpret_cast<LONG_PTR>(menu);
        if (style & WS_CHILD) {
            rec->parent = parent;
        } else {
            rec->owner = parent;  // a top-level window's "parent" argument is its owner
            // A window owned by a topmost one must be topmost too, or it could not stand in front
            // of its owner. An unknown or null owner adds nothing.
            auto owner = G().windows.find(parent.value);
            if (owner != G().windows.end() && (owner->second->exStyle & WS_EX_TOPMOST))
                rec->exStyle |= WS_EX_TOPMOST;
        }
        G().windows[rec->hwnd.value] = rec;
        G().order.push_back(rec->hwnd);
        if (!(style & WS_CHILD)) {
            // Enters at the very front; the restack then puts it behind topmost windows if it is
            // not one itself.
            G().desktop.zorder.insert(G().desktop.zorder.begin(), rec->hwnd);
            RestackLocked();
        }
    }
    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    // Passes the style as requested, WS_VISIBLE included, while the record has that bit removed
    // until the window is shown.
    cs.style = static_cast<LONG>(style);
    cs.lpszName = rec->title.c_str();
    cs.lpszClass = rec->cls->name.c_str();
    cs.dwExStyle = exStyle;
    HWND h = rec->hwnd;
    // The window is already in the table, so the procedure can use its handle during WM_NCCREATE.
    // A result of 0 cancels the creation.
    if (!CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return HWND();
    }
    // The procedure may have destroyed its own window, so this is checked again after each step
    // that runs its code.
    if (!IsWindow(h)) return HWND();
    if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return HWND();
    }
    if ((style & WS_VISIBLE) && IsWindow(h)) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : HWND();
}

// Works in a fixed order: WM_DESTROY, then owned and child windows, WM_NCDESTROY, the listeners,
// and only then the removal from the table. The handle therefore stays usable, and cannot be given
// to another window, while handlers and listeners run.
BOOL DestroyWindow(HWND hwnd) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rec->threadId != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(G().table);
        // A handler that calls DestroyWindow again for the same window gets TRUE at once, and the
        // sequence does not start twice.
        if (rec->destroying) return TRUE;
        rec->destroying = true;
    }
    {
        std::lock_guard<std::mutex> g(G().table);
        rec->style &= ~WS_VISIBLE;
    }
    CallProc(hwnd, WM_DESTROY, 0, 0);
    // Owned windows go with their owner.
    std::vector<HWND> owned;
    {
        // Collected after WM_DESTROY, so windows its handler already destroyed are not listed, and
        // into a copy, because each nested call changes the order.
        std::lock_guard<std::mutex> g(G().table);
        for (HWND h : G().order) {
            auto it = G().windows.find(h.value);
            if (it != G().windows.end() && (it->second->owner == hwnd || it->second->parent == hwnd))
                owned.push_back(h);
        }
    }
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) DestroyWindow(*it);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    std::vector<std::function<void(HWND)>> listeners;
    {
        std::lock_guard<std::mutex> g(G().table);
        // Copied so that listeners run without the table mutex. The layered-attribute listener
        // takes its own mutex, and code holding that one can take the table mutex, so calling it
        // under this lock could deadlock.
        for (auto& [id, l] : G().destroyListeners) listeners.push_back(l);
    }
    for (auto& l : listeners) l(hwnd);
    {
        std::lock_guard<std::mutex> g(G().table);
        G().pixels.erase(hwnd.value);
        EraseWindowLocked(hwnd);
    }
    presenter::Current().windowDestroyed(hwnd);
    KillWindowTimers(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (!IsLocalHandle(hwnd)) {
        RemoteIsWindowHook hook;
        {
            std::lock_guard<std::mutex> g(G().table);
            // Only the pointer is read under the lock; the hook itself runs after it is released.
            hook = G().remoteIsWindow;
        }
        if (hook && hook(hwnd)) return TRUE;
        // Windows of "other processes" that tests add to the desktop model stay windows.
    }
    return FindWindowRecord(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        // An unknown window still sets the output, to 0, so the caller does not read an
        // uninitialised id.
        if (processId) *processId = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = rec->processId;
    return rec->threadId;
}

// A stored 0 and a failure return the same value. Only the last error tells them apart, and
// success does not reset it, so a caller that needs the difference must clear it first.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> g(G().table);
    switch (index) {
        case GWLP_USERDATA:
            return rec->userData;
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(rec->proc);
        case GWL_STYLE:
            // Going through LONG sign-extends as Windows does: a style with WS_POPUP (0x80000000)
            // comes back negative.
            return static_cast<LONG_PTR>(static_cast<LONG>(rec->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(rec->exStyle));
        case GWLP_ID:
            return rec->id;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(rec->instance);
        case GWLP_HWNDPARENT:
            return static_cast<LONG_PTR>(rec->owner.value);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

// Changes the record and nothing else: no message is sent, and new style bits neither show, move
// nor restack the window. Returns the old value.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> g(G().table);
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_USERDATA:
            old = rec->userData;
            rec->userData = value;
            break;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(rec->proc);
            rec->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_STYLE:
            old = static_cast<LONG>(rec->style);
            rec->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(rec->exStyle);
            rec->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_ID:
            old = rec->id;
            rec->id = value;
            break;
        case GWLP_HWNDPARENT:
            old = static_cast<LONG_PTR>(rec->owner.value);
            rec->owner = HWND(static_cast<uint32_t>(value));
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    return old;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            // Needed for creation to go on: CreateWindowExW destroys the window when this message
            // returns 0.
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_PAINT:
            // Clears the invalid area though nothing is drawn; otherwise the window would stay
            // invalid and be due for another WM_PAINT.
            TakeUpdateRect(hwnd, nullptr);
            return 0;
        case WM_ACTIVATE:
            // The high word is nonzero for a minimised window, which is activated without getting
            // the focus.
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!wp) return 0;
            RECT rc;
            GetClientRect(hwnd, &rc);
            // Positions are cut to 16 bits, so receivers must read them as signed: a minimised
            // window's -32000 travels as 33536.
            if (!(wp->flags & SWP_NOMOVE))
                SendMessageW(hwnd, WM_MOVE, 0,
                             MAKELPARAM(static_cast<WORD>(wp->x), static_cast<WORD>(wp->y)));
            if (!(wp->flags & SWP_NOSIZE)) {
                // Minimised is tested first, so a window that counts as both is reported as
                // minimised.
                WPARAM kind = IsIconic(hwnd)   ? SIZE_MINIMIZED
                              : IsZoomed(hwnd) ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
                SendMessageW(hwnd, WM_SIZE, kind,
                             MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
            }
            return 0;
        }
        case WM_NCHITTEST: {
            RECT r;
            // The casts to short keep coordinates left of or above the primary screen negative:
            // 0xFFF6 is -10, not 65526.
            POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (!GetWindowRect(hwnd, &r)) return HTNOWHERE;
            // The right and bottom edges lie outside: a window from 100 to 300 is hit at x 100 to
            // 299.
            return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom ? HTCLIENT
                                                                                        : HTNOWHERE;
        }
        case WM_NCLBUTTONDOWN:
            // A press on the caption becomes the system's move command, so a window can be dragged
            // by sending it this message with HTCAPTION.
            if (wParam == HTCAPTION) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            return 0;
        case WM_SYSCOMMAND:
            return DefaultSysCommand(hwnd, wParam, lParam);
        default:
            return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace win

/*
 * Keeps the placing, stacking, activation, focus, capture and repaint state of windows, and sends
 * the messages that go with each change. The window records and the shared Desktop state are
 * guarded by TableMutex, which is not recursive; functions ending in Locked expect the caller to
 * hold it. A call that changes something does so under the lock and releases it before it informs
 * the presenter or sends messages, because handlers may call back into this code. ShowWindow,
 * MoveWindow and BringWindowToTop all go through SetWindowPos, which hands activation on to
 * Activate.
 */
#include "platform/win/window.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>

#include "platform/win/desktop.h"
#include "platform/win/hooks.h"
#include "platform/win/monitors.h"
#include "platform/win/presenter.h"
#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace win {
namespace detail {
namespace {

using Lock = std::lock_guard<std::mutex>;

// The shell's windows belong to a process of their own.
constexpr DWORD kShellProcessId = 0x3FFFF0;

// The right and bottom edges lie outside, so a point between two adjoining windows belongs to one
// of them: with left 0 and right 100, x 99 is inside and x 100 is not.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A handle that is not listed leaves the order unchanged, so ApplyZOrderLocked can also place a
// window that has no position yet.
void Erase(std::vector<HWND>& z, HWND h) { z.erase(std::remove(z.begin(), z.end(), h), z.end()); }

bool IsTopmostLocked(HWND h) {
    auto r = FindWindowRecordLocked(h);
    return r && (r->exStyle & WS_EX_TOPMOST);
}

// Owned windows follow their owner into and out of the topmost band.
void SetTopmostLocked(HWND h, bool on, int depth = 0) {
    auto r = FindWindowRecordLocked(h);
    // The depth limit ends the recursion should the owner links form a ring.
    if (!r || depth > 32) return;
    if (on) {
        r->exStyle |= WS_EX_TOPMOST;
    } else {
        r->exStyle &= ~WS_EX_TOPMOST;
    }
    // Only styles change in this loop, not the order itself, so recursing while walking the list
    // is sound. The caller restacks afterwards.
    for (HWND other : Desktop().zorder) {
        auto o = FindWindowRecordLocked(other);
        if (o && o->owner == h) SetTopmostLocked(other, on, depth + 1);
    }
}

// Takes the window out of the order and puts it back where asked, then lets RestackLocked correct
// the result. The list runs from front to back, so begin() is the frontmost window.
void ApplyZOrderLocked(HWND h, HWND after) {
    auto& z = Desktop().zorder;
    Erase(z, h);
    if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        SetTopmostLocked(h, after == HWND_TOPMOST);
        z.insert(z.begin(), h);
    } else if (after == HWND_BOTTOM) {
        // The bottom lies outside the topmost band, so the style has to go, or restacking would
        // lift the window up again.
        SetTopmostLocked(h, false);
        z.push_back(h);
    } else if (after == HWND_TOP) {
        // The topmost style stays as it was: a normal window put here ends up behind the topmost
        // ones after restacking.
        z.insert(z.begin(), h);
    } else {
        auto it = std::find(z.begin(), z.end(), after);
        // An unknown reference window means the front. With topmost A and B and normal C, placing
        // normal D after A gives A, D, B, C, which restacking turns into A, B, D, C.
        z.insert(it == z.end() ? z.begin() : it + 1, h);
    }
    RestackLocked();
}

void RaiseLocked(HWND h) {
    auto& z = Desktop().zorder;
    // A window that has no place in the order, such as a child window, is not given one by raising
    // it.
    if (std::find(z.begin(), z.end(), h) == z.end()) return;
    Erase(z, h);
    z.insert(z.begin(), h);
    RestackLocked();
}

// Windows of this process may be activated at any time, foreign ones only while the desktop does
// not refuse it.
bool MayActivate(const WindowRecord& r) { return !r.foreign || !Desktop().foregroundRefused; }

RECT WorkAreaNear(const RECT& r) {
    MONITORINFO mi;
    // The monitor nearest to the rectangle decides; the general work area is used only if that
    // monitor gives no information.
    if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi)) return mi.rcWork;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

int CopyText(const std::wstring& text, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // One place is kept for the NUL: a text of 6 characters with size 4 is cut to 3, and 3 is
    // returned.
    int n = std::min(static_cast<int>(text.size()), size - 1);
    std::wmemcpy(buffer, text.c_str(), static_cast<size_t>(n));
    buffer[n] = L'\0';
    return n;
}

}  // namespace

// Restores the rules of the order after a change: no vanished windows, topmost windows first, the
// shell last. Ownership is applied at the end and wins over the bands, so a normal window owned by
// a topmost one moves up in front of it.
void RestackLocked() {
    auto& d = Desktop();
    auto& z = d.zorder;
    z.erase(std::remove_if(z.begin(), z.end(), [](HWND h) { return !FindWindowRecordLocked(h); }), z.end());
    // A stable partition keeps the order inside each band: normal A, topmost B and normal C become
    // B, A, C.
    std::stable_partition(z.begin(), z.end(), [&](HWND h) { return h != d.shell && IsTopmostLocked(h); });
    if (d.shell && std::find(z.begin(), z.end(), d.shell) != z.end()) {
        Erase(z, d.shell);
        z.push_back(d.shell);
    }
    // Owned windows in front of their owners; each move only takes a window forward.
    for (size_t pass = 0; pass <= z.size(); ++pass) {
        // A move shifts the indices, so each pass makes at most one and the scan starts afresh.
        // The limit on passes also ends the loop if owners form a ring.
        bool moved = false;
        for (size_t i = 0; i < z.size() && !moved; ++i) {
            auto r = FindWindowRecordLocked(z[i]);
            if (!r || !r->owner) continue;
            // The search covers only the windows in front of this one. Finding the owner there
            // means the owned window lies behind it and has to move.
            auto owner = std::find(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(i), r->owner);
            if (owner == z.begin() + static_cast<std::ptrdiff_t>(i)) continue;
            HWND h = z[i];
            z.erase(z.begin() + static_cast<std::ptrdiff_t>(i));
            // The erased entry lay behind the owner, so this iterator is still valid. With C owned
            // by A, the order A, B, C becomes C, A, B.
            z.insert(owner, h);
            moved = true;
        }
        if (!moved) break;
    }
}

// Makes the shell's window when it is first needed, and again if its record has gone. It covers
// the whole screen at the back of the order, so a point on the screen that no other window takes
// falls to it. The result is an empty handle if no record could be added.
HWND EnsureShellLocked() {
    auto& d = Desktop();
    if (d.shell && FindWindowRecordLocked(d.shell)) return d.shell;
    auto rec = AddForeignWindowLocked(kShellProcessId, 0);
    if (!rec) return HWND();
    auto cls = std::make_shared<WindowClass>();
    cls->name = L"Progman";
    rec->cls = cls;
    rec->title = L"Program Manager";
    rec->style = WS_VISIBLE | WS_POPUP;
    rec->rect = d.screen;
    rec->normalRect = d.screen;
    d.shell = rec->hwnd;
    d.zorder.push_back(rec->hwnd);
    return d.shell;
}

// Walks from front to back and returns the first visible window that is not minimized and does not
// let the point through.
HWND WindowFromPointLocked(POINT pt) {
    EnsureShellLocked();
    for (HWND h : Desktop().zorder) {
        auto r = FindWindowRecordLocked(h);
        if (!r || !(r->style & WS_VISIBLE) || (r->style & WS_MINIMIZE) || !Contains(r->rect, pt)) continue;
        // Only layered windows can let a point through, either as a whole by style or at a single
        // transparent pixel. The pixel is looked up relative to the window: with left at 100, a
        // point at x 130 asks for column 30.
        if (r->exStyle & WS_EX_LAYERED) {
            if (r->exStyle & WS_EX_TRANSPARENT) continue;
            if (TransparentPixelLocked(h, POINT{pt.x - r->rect.left, pt.y - r->rect.top})) continue;
        }
        return h;
    }
    return HWND();
}

// Moves the foreground to h, or to no window if h is empty, and informs both sides. The state is
// complete before any message goes out, so a handler that asks for the foreground window gets the
// new one. Permission is not checked here; SetWindowPos and SetForegroundWindow do that first.
void Activate(HWND h, WORD how) {
    HWND old, oldFocus;
    bool oldIconic = false, iconic = false;
    {
        Lock g(TableMutex());
        auto& d = Desktop();
        old = d.foreground;
        // Activating the window that is already in the foreground does nothing at all: it is not
        // raised and gets no message.
        if (old == h) return;
        d.foreground = h;
        oldFocus = d.focus;
        // The focus does not pass to the new window by itself; it stays empty until SetFocus is
        // called, for instance while WM_ACTIVATE is handled.
        d.focus = HWND();
        if (auto r = FindWindowRecordLocked(old)) oldIconic = (r->style & WS_MINIMIZE) != 0;
        if (auto r = FindWindowRecordLocked(h)) iconic = (r->style & WS_MINIMIZE) != 0;
        if (h) RaiseLocked(h);
    }
    if (h) presenter::Current().windowsRestacked();
    presenter::Current().foregroundChanged(h);
    // The old window is notified before the new one. The high word of wParam tells whether the
    // receiver is minimized, and lParam names the other window.
    if (old) NotifyWindow(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, oldIconic), static_cast<LPARAM>(h.value));
    if (oldFocus) NotifyWindow(oldFocus, WM_KILLFOCUS, h.value, 0);
    if (h) {
        NotifyWindow(h, WM_ACTIVATE, MAKEWPARAM(how, iconic), static_cast<LPARAM>(old.value));
        RaiseWinEvent(EVENT_SYSTEM_FOREGROUND, h, OBJID_WINDOW, CHILDID_SELF);
    }
}

}  // namespace detail

using namespace detail;

// Lets the window adjust the request, applies it to the record, then reports what really changed.
// The lock is dropped around the first message, so the window is looked up again before its record
// is changed.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    bool foreign;
    bool wasVisible;
    {
        Lock g(TableMutex());
        foreign = rec->foreign;
        wasVisible = (rec->style & WS_VISIBLE) != 0;
        // Fills in the present place and size where the flags say to keep them, so that the
        // handler sees real values. BringWindowToTop, for one, passes zeros for all four.
        if (flags & SWP_NOMOVE) {
            wp.x = rec->rect.left;
            wp.y = rec->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = rec->rect.right - rec->rect.left;
            wp.cy = rec->rect.bottom - rec->rect.top;
        }
    }
    // The handler may rewrite the request, so from here on only wp counts, not the parameters. A
    // foreign window gets neither this message nor WM_WINDOWPOSCHANGED.
    if (!foreign) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    bool moved = false, sized = false, visible = false, topLevel = false, restacked = false;
    DWORD tid = 0;
    {
        Lock g(TableMutex());
        if (!FindWindowRecordLocked(hwnd)) return FALSE;  // destroyed on the way
        const RECT before = rec->rect;
        RECT after = before;
        if (!(wp.flags & SWP_NOMOVE)) {
            after.left = wp.x;
            after.top = wp.y;
        }
        // A negative size becomes zero, so the right edge cannot end up left of the left one.
        int width = (wp.flags & SWP_NOSIZE) ? before.right - before.left : std::max(0, wp.cx);
        int height = (wp.flags & SWP_NOSIZE) ? before.bottom - before.top : std::max(0, wp.cy);
        after.right = after.left + width;
        after.bottom = after.top + height;
        rec->rect = after;
        // normalRect is the place to restore to, so it must not follow a minimized or maximized
        // window. ShowWindow sets those styles before it calls here for the same reason.
        if (!(rec->style & (WS_MINIMIZE | WS_MAXIMIZE))) rec->normalRect = after;
        moved = before.left != after.left || before.top != after.top;
        sized = width != before.right - before.left || height != before.bottom - before.top;
        topLevel = !(rec->style & WS_CHILD);
        if (!(wp.flags & SWP_NOZORDER) && topLevel) {
            // The copy shows afterwards whether the order changed. The topmost style is compared
            // as well, because it can change while each window keeps its position.
            const auto z = Desktop().zorder;
            const bool topmost = (rec->exStyle & WS_EX_TOPMOST) != 0;
            ApplyZOrderLocked(hwnd, wp.hwndInsertAfter);
            restacked = z != Desktop().zorder || topmost != ((rec->exStyle & WS_EX_TOPMOST) != 0);
        }
        if (wp.flags & SWP_SHOWWINDOW) rec->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) rec->style &= ~WS_VISIBLE;
        visible = (rec->style & WS_VISIBLE) != 0;
        // A new size or a window just shown needs its whole area painted; a mere move does not.
        if (!foreign && visible && (sized || !wasVisible)) {
            rec->needsPaint = true;
            rec->updateRect = RECT{0, 0, width, height};
        }
        tid = rec->threadId;
    }
    // The flags now tell the later steps and the handler of WM_WINDOWPOSCHANGED what stayed the
    // same, even if the caller asked for a move to the same spot.
    if (!moved) wp.flags |= SWP_NOMOVE;
    if (!sized) wp.flags |= SWP_NOSIZE;
    if (topLevel && !foreign) {
        const presenter::Operations& shown = presenter::Current();
        if (moved || sized) shown.windowMoved(hwnd);
        if (restacked) shown.windowsRestacked();
        if (visible && !wasVisible) shown.windowShown(hwnd);
        if (!visible && wasVisible) shown.windowHidden(hwnd);
    }
    if (!foreign && visible && (sized || !wasVisible)) SignalPaint(tid);
    // A visible top-level window is activated by any call that does not pass SWP_NOACTIVATE, even
    // if it only moves or resizes it.
    if (topLevel && visible && !(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW))) {
        bool may;
        {
            Lock g(TableMutex());
            may = MayActivate(*rec);
        }
        if (may) Activate(hwnd, WA_ACTIVE);
    }
    // A hidden window cannot keep the foreground. No successor is picked; the foreground stays
    // empty until some window is activated.
    if (wasVisible && !visible && GetForegroundWindow() == hwnd) Activate(HWND(), WA_INACTIVE);
    if (!foreign) SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (moved || sized) RaiseWinEvent(EVENT_OBJECT_LOCATIONCHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    return TRUE;
}

// Turns the command into style bits and a target rectangle, and leaves the visibility, the repaint
// and the activation to SetWindowPos. The result tells whether the window was visible before, not
// whether the call worked.
BOOL ShowWindow(HWND hwnd, int command) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool show = command != SW_HIDE;
    const bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    const bool maximize = command == SW_MAXIMIZE;
    const bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWNOACTIVATE;
    const bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE || maximize;
    bool was, foreign;
    RECT normal;
    {
        Lock g(TableMutex());
        was = (rec->style & WS_VISIBLE) != 0;
        foreign = rec->foreign;
        normal = rec->normalRect;
    }
    // The normal place picks the monitor, because the present rectangle of a minimized window is
    // only kMinimizedRect.
    const RECT work = maximize ? WorkAreaNear(normal) : RECT{};
    if (!foreign && show != was) SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    RECT target;
    {
        Lock g(TableMutex());
        const DWORD state = rec->style & (WS_MINIMIZE | WS_MAXIMIZE);
        // If the window is already in the state asked for, it keeps this rectangle and
        // SetWindowPos moves nothing.
        target = rec->rect;
        if (minimize && !(state & WS_MINIMIZE)) {
            rec->style = (rec->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
            target = kMinimizedRect;
        } else if (maximize && !(state & WS_MAXIMIZE)) {
            rec->style = (rec->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            target = work;
        } else if (restore && state) {
            // Minimizing has already cleared the maximized style, so a window that was maximized,
            // then minimized, returns to its normal place and not to the maximized one.
            rec->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            target = rec->normalRect;
        }
    }
    UINT flags = SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    if (!activate || minimize) flags |= SWP_NOACTIVATE;
    SetWindowPos(hwnd, HWND(), target.left, target.top, target.right - target.left, target.bottom - target.top,
                 flags);
    // A minimized window still counts as visible, so SetWindowPos does not take the foreground
    // from it and it has to be done here.
    if (minimize && GetForegroundWindow() == hwnd) Activate(HWND(), WA_INACTIVE);
    return was ? TRUE : FALSE;
}

BOOL ShowWindowAsync(HWND hwnd, int command) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window of another thread in this process is left to that thread, and the result then tells
    // only whether the call was queued.
    if (rec->foreign || rec->threadId == GetCurrentThreadId()) {
        ShowWindow(hwnd, command);
        return TRUE;
    }
    // The call carries the handle and not the record, so a window destroyed before it runs is
    // simply not found.
    return QueueCall(rec->threadId, [hwnd, command] { ShowWindow(hwnd, command); }) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, HWND(), x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

namespace {
// Runs f on the window's record under the lock. For an unknown window it sets the last error and
// returns the empty value of f's result type, such as FALSE, 0 or an empty string. As the lock is
// held, f must not call anything that takes TableMutex.
template <class F>
auto WithRecord(HWND hwnd, F f) -> decltype(f(std::declval<WindowRecord&>())) {
    Lock g(TableMutex());
    auto r = FindWindowRecordLocked(hwnd);
    if (!r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    return f(*r);
}
}  // namespace

BOOL IsWindowVisible(HWND hwnd) {
    return WithRecord(hwnd, [](WindowRecord& r) { return (r.style & WS_VISIBLE) ? TRUE : FALSE; });
}

BOOL IsIconic(HWND hwnd) {
    return WithRecord(hwnd, [](WindowRecord& r) { return (r.style & WS_MINIMIZE) ? TRUE : FALSE; });
}

BOOL IsZoomed(HWND hwnd) {
    return WithRecord(hwnd, [](WindowRecord& r) { return (r.style & WS_MAXIMIZE) ? TRUE : FALSE; });
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return WithRecord(hwnd, [rect](WindowRecord& r) {
        *rect = r.rect;
        return TRUE;
    });
}

// Windows have no frame here, so the client area is the whole window moved to the origin: a window
// from 100,50 to 300,200 gives 0,0,200,150. ScreenToClient and ClientToScreen rest on the same
// rule and only add or subtract the top left corner.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return WithRecord(hwnd, [rect](WindowRecord& r) {
        *rect = RECT{0, 0, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top};
        return TRUE;
    });
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    return WithRecord(hwnd, [point](WindowRecord& r) {
        point->x -= r.rect.left;
        point->y -= r.rect.top;
        return TRUE;
    });
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    return WithRecord(hwnd, [point](WindowRecord& r) {
        point->x += r.rect.left;
        point->y += r.rect.top;
        return TRUE;
    });
}

// An unknown window gives an empty name, so the buffer receives an empty string and the result is
// 0.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
    std::wstring name = WithRecord(hwnd, [](WindowRecord& r) { return r.cls ? r.cls->name : std::wstring(); });
    return CopyText(name, buffer, size);
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    return CopyText(WithRecord(hwnd, [](WindowRecord& r) { return r.title; }), buffer, size);
}

int GetWindowTextLengthW(HWND hwnd) {
    return WithRecord(hwnd, [](WindowRecord& r) { return static_cast<int>(r.title.size()); });
}

// The owner is the only relation that can be asked for. An empty result means no owner or no such
// window, and only the second sets the last error.
HWND GetWindow(HWND hwnd, UINT command) {
    if (command != GW_OWNER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HWND();
    }
    return WithRecord(hwnd, [](WindowRecord& r) { return r.owner; });
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<HWND> z;
    {
        Lock g(TableMutex());
        EnsureShellLocked();
        // The callback runs without the lock and may create or destroy windows, so it is given a
        // copy of the order.
        z = Desktop().zorder;
    }
    for (HWND h : z) {
        // A window destroyed by an earlier callback is skipped.
        if (IsWindow(h) && !proc(h, lParam)) break;
    }
    return TRUE;
}

HWND GetForegroundWindow() {
    Lock g(TableMutex());
    return Desktop().foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
    {
        Lock g(TableMutex());
        // A refusal holds for the process's own windows too, while SetWindowPos applies it only to
        // foreign ones.
        if (!FindWindowRecordLocked(hwnd) || Desktop().foregroundRefused) return FALSE;
    }
    Activate(hwnd, WA_ACTIVE);
    return TRUE;
}

BOOL AllowSetForegroundWindow(DWORD processId) {
    Lock g(TableMutex());
    Desktop().foregroundGrant = processId;
    return TRUE;
}

HWND GetShellWindow() {
    Lock g(TableMutex());
    return EnsureShellLocked();
}

namespace {
// A desktop-wide window as the calling thread sees it: only its own.
HWND OwnIfCurrentThread(HWND DesktopState::*field) {
    // The member pointer lets one check serve the foreground, the focus and the capture. A window
    // of another thread or process looks the same to the caller as none.
    Lock g(TableMutex());
    HWND h = Desktop().*field;
    auto r = FindWindowRecordLocked(h);
    return r && !r->foreign && r->threadId == GetCurrentThreadId() ? h : HWND();
}
}  // namespace

HWND GetActiveWindow() { return OwnIfCurrentThread(&DesktopState::foreground); }
HWND GetFocus() { return OwnIfCurrentThread(&DesktopState::focus); }

// Returns the window that had the focus on entry, whatever activation does to it on the way. An
// empty handle takes the focus away without activating anything.
HWND SetFocus(HWND hwnd) {
    HWND previous;
    {
        Lock g(TableMutex());
        previous = Desktop().focus;
        if (hwnd) {
            auto r = FindWindowRecordLocked(hwnd);
            if (!r || r->foreign) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return HWND();
            }
        }
    }
    if (hwnd && GetForegroundWindow() != hwnd) Activate(hwnd, WA_ACTIVE);  // its WM_ACTIVATE may set the focus
    HWND old;
    {
        Lock g(TableMutex());
        // Read afresh, because Activate clears the focus and a handler may have set it since.
        old = Desktop().focus;
        // If the window already has the focus, perhaps through its own WM_ACTIVATE handler, the
        // messages for it are not sent a second time.
        if (old == hwnd) return previous;
        Desktop().focus = hwnd;
    }
    presenter::Current().focusChanged(hwnd);
    if (old) NotifyWindow(old, WM_KILLFOCUS, hwnd.value, 0);
    if (hwnd) NotifyWindow(hwnd, WM_SETFOCUS, old.value, 0);
    return previous;
}

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        Lock g(TableMutex());
        auto r = FindWindowRecordLocked(hwnd);
        if (!r || r->foreign) return HWND();
        old = Desktop().capture;
        Desktop().capture = hwnd;
    }
    presenter::Current().captureChanged(hwnd);
    // The window that loses the capture learns who took it; ReleaseCapture passes 0 instead.
    if (old) NotifyWindow(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.value));
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        Lock g(TableMutex());
        old = Desktop().capture;
        // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
        // nothing to release and no further message follows.
        Desktop().capture = HWND();
    }
    if (old) presenter::Current().captureChanged(HWND());
    if (old) NotifyWindow(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return OwnIfCurrentThread(&DesktopState::capture); }

// Adds an area to what a window still has to paint and wakes its thread. An empty handle stands
// for all windows of this process; the last parameter has no effect.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    if (!hwnd) {
        for (auto& r : AllWindows()) {
            // Called without the lock, since each nested call takes it for itself.
            if (!r->foreign) InvalidateRect(r->hwnd, nullptr, FALSE);
        }
        return TRUE;
    }
    DWORD tid;
    {
        Lock g(TableMutex());
        auto r = FindWindowRecordLocked(hwnd);
        if (!r) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (r->foreign) return TRUE;
        const RECT client{0, 0, r->rect.right - r->rect.left, r->rect.bottom - r->rect.top};
        RECT part = client;
        if (rect) {
            // Clips to the client area: with a client of 200 by 150, the rectangle 150,100,250,300
            // becomes 150,100,200,150.
            part.left = std::max(client.left, rect->left);
            part.top = std::max(client.top, rect->top);
            part.right = std::min(client.right, rect->right);
            part.bottom = std::min(client.bottom, rect->bottom);
        }
        // An area that is empty or lies outside the window leaves nothing to paint, which counts
        // as success.
        if (part.right <= part.left || part.bottom <= part.top) return TRUE;
        if (r->needsPaint) {
            RECT& u = r->updateRect;
            // Only one rectangle is kept, so separate areas grow into the box around both:
            // 0,0,10,10 and 90,90,100,100 become 0,0,100,100.
            u = RECT{std::min(u.left, part.left), std::min(u.top, part.top), std::max(u.right, part.right),
                     std::max(u.bottom, part.bottom)};
        } else {
            r->updateRect = part;
        }
        r->needsPaint = true;
        tid = r->threadId;
    }
    SignalPaint(tid);
    return TRUE;
}

// Paints at once instead of waiting for the thread to be woken, but only if the window is visible
// and has an area waiting.
BOOL UpdateWindow(HWND hwnd) {
    bool paint = WithRecord(hwnd, [](WindowRecord& r) {
        return !r.foreign && r.needsPaint && (r.style & WS_VISIBLE) != 0;
    });
    if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
    // The paint handler may have destroyed the window, so its existence is checked last.
    return IsWindow(hwnd);
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    Lock g(TableMutex());
    *point = Desktop().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    desktop::MoveCursor(x, y);
    return TRUE;
}

namespace desktop {
// Asks the process's own windows whether the session may end, then tells them the outcome. The
// list is collected first so that messages go out without the lock.
bool EndSession() {
    std::vector<HWND> topLevel;
    {
        Lock g(TableMutex());
        for (HWND h : Desktop().zorder) {
            auto r = FindWindowRecordLocked(h);
            if (r && !r->foreign) topLevel.push_back(h);
        }
    }
    bool ends = true;
    // The combined assignment does not stop early, so the remaining windows are still asked after
    // one has refused.
    for (HWND h : topLevel) ends &= SendMessageW(h, WM_QUERYENDSESSION, 0, 0) != FALSE;
    for (HWND h : topLevel) {
        // Handlers of the question may have destroyed windows, so each is checked before it is
        // told.
        if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, ends ? TRUE : FALSE, 0);
    }
    return ends;
}
}  // namespace desktop

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A hash of the folded name: every process of the user computes the same id without talking
    // to the others. A clash within this process moves on to the next free id.
    static std::mutex m;
    static std::map<std::wstring, UINT> byName;
    static std::set<UINT> used;
    std::wstring folded(name);
    // Names that differ only in case share one id.
    for (auto& c : folded) c = static_cast<wchar_t>(std::towlower(c));
    Lock g(m);
    if (auto it = byName.find(folded); it != byName.end()) return it->second;
    // Unsigned arithmetic wraps at 32 bits, which the hash depends on. These two constants, the
    // folding and the range below are what processes agree on, so a change to any of them gives a
    // different id for the same name.
    uint32_t h = 2166136261u;
    for (wchar_t c : folded) {
        h ^= static_cast<uint32_t>(c);
        h *= 16777619u;
    }
    // Brings the hash into 0xC000 to 0xFFFF, so an id is never 0, the sign of failure. A hash of
    // 0x12345 leaves 0x2345 and gives 0xE345; if that is taken, the search goes upwards and wraps
    // from 0xFFFF to 0xC000.
    UINT id = 0xC000 + h % 0x4000;
    while (used.count(id)) id = id == 0xFFFF ? 0xC000 : id + 1;
    used.insert(id);
    byName.emplace(folded, id);
    return id;
}

}  // namespace win

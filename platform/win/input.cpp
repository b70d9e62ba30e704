/*
 * Turns simulated cursor, button, wheel and key actions into window messages, and holds the
 * default move loop, leave tracking and the desktop reset. An action updates or reads the shared
 * desktop state under the table lock, picks its target there, and releases the lock before it
 * sends or posts anything. It then waits for the receiving thread to settle, so a caller can check
 * the outcome at once. Local windows get messages; a foreign window can only be activated by a
 * press. MoveLoop runs on the window's own thread and consumes the input posted by later actions.
 */
#include "platform/win/input.h"

#include <algorithm>

#include "platform/win/desktop.h"
#include "platform/win/hooks.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace win {
namespace detail {
namespace {

using Lock = std::lock_guard<std::mutex>;

// Keeps the low 16 bits of each coordinate. A negative value survives: -80 is stored as 0xFFB0,
// and GET_X_LPARAM sign-extends it back to -80.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// A copy of what routing needs, usable after the table lock is released. A null hwnd means there
// is nothing to send to.
struct Target {
    HWND hwnd;
    bool local = false;
    bool captured = false;
    DWORD thread = 0;
    POINT client;
};

// Where mouse input at the cursor goes: the capture window, else the top-level window below.
Target MouseTargetLocked() {
    // The caller must hold the table lock.
    auto& d = Desktop();
    Target t;
    t.hwnd = d.capture ? d.capture : WindowFromPointLocked(d.cursor);
    t.captured = d.capture && d.capture == t.hwnd;
    if (auto r = FindWindowRecordLocked(t.hwnd)) {
        t.local = !r->foreign;
        t.thread = r->threadId;
        // Measured from the corner of the window rectangle: a cursor at (150, 120) over a window
        // at (100, 100) gives (50, 20). Under capture the result can be negative.
        t.client = POINT{d.cursor.x - r->rect.left, d.cursor.y - r->rect.top};
    } else {
        t.hwnd = HWND();
    }
    return t;
}

// Posts WM_MOUSELEAVE to tracking windows the cursor is no longer over.
void PostLeaves(HWND over, POINT cursor) {
    std::vector<std::pair<HWND, DWORD>> left;
    {
        Lock g(TableMutex());
        for (auto& r : AllWindowsLocked()) {
            if (!r->trackLeave || r->foreign) continue;
            const RECT& rc = r->rect;
            bool inside = cursor.x >= rc.left && cursor.x < rc.right && cursor.y >= rc.top && cursor.y < rc.bottom;
            // Being the target isn't enough: a capture window stays the target even when the
            // cursor is outside its rectangle.
            if (r->hwnd == over && inside) continue;
            // Disarmed before posting, so one TrackMouseEvent call yields one leave at most.
            r->trackLeave = false;
            left.emplace_back(r->hwnd, r->threadId);
        }
    }
    // Runs without the table lock, because a window's thread may need that lock while it handles
    // the message, for example in TrackMouseEvent.
    for (auto& [h, tid] : left) {
        PostInput(h, WM_MOUSELEAVE, 0, 0, cursor);
        WaitThreadSettled(tid);
    }
}

// The hit-test answer of a local window for a screen point (HTCLIENT when captured).
LRESULT HitTest(const Target& t, POINT screen) {
    if (t.captured) return HTCLIENT;
    // Runs the window's own handler, so the table lock must not be held here either.
    return SendMessageW(t.hwnd, WM_NCHITTEST, 0, PointParam(screen));
}

void Button(desktop::Button b, bool down) {
    // Indexed by button, then by down: column 0 is the release and column 1 the press. The rows
    // must follow the order of desktop::Button.
    static constexpr UINT kClient[3][2] = {{WM_LBUTTONUP, WM_LBUTTONDOWN},
                                           {WM_RBUTTONUP, WM_RBUTTONDOWN},
                                           {WM_MBUTTONUP, WM_MBUTTONDOWN}};
    // The zeros for the middle button make the post below skip it outside the client area.
    static constexpr UINT kNonClient[3][2] = {{WM_NCLBUTTONUP, WM_NCLBUTTONDOWN},
                                              {WM_NCRBUTTONUP, WM_NCRBUTTONDOWN},
                                              {0, 0}};
    static constexpr DWORD kBit[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    const int i = static_cast<int>(b);
    Target t;
    POINT cursor;
    DWORD held;
    HWND foreground;
    {
        Lock g(TableMutex());
        auto& d = Desktop();
        // Updated before the target is known, so the held state stays right even when no window
        // gets the message. A press therefore reports its own button as held and a release
        // doesn't.
        if (down) {
            d.buttons |= kBit[i];
        } else {
            d.buttons &= ~kBit[i];
        }
        held = d.buttons;
        cursor = d.cursor;
        foreground = d.foreground;
        t = MouseTargetLocked();
    }
    if (!t.hwnd) return;
    // A press outside the capture activates the window it lands on (a foreign one too).
    if (down && !t.captured && t.hwnd != foreground) {
        bool topLevel = true;
        {
            Lock g(TableMutex());
            if (auto r = FindWindowRecordLocked(t.hwnd)) topLevel = !(r->style & WS_CHILD);
        }
        if (topLevel) {
            // Comes before the hit test and the button message, so the window sees WM_ACTIVATE
            // before WM_LBUTTONDOWN.
            Activate(t.hwnd, WA_CLICKACTIVE);
            if (auto old = FindWindowRecord(foreground)) WaitThreadSettled(old->threadId);  // its deactivation
        }
    }
    if (!t.local) return;
    LRESULT hit = HitTest(t, cursor);
    if (hit == HTCLIENT) {
        PostInput(t.hwnd, kClient[i][down], held, PointParam(t.client), cursor);
    } else if (hit != HTNOWHERE && hit != HTTRANSPARENT && kNonClient[i][down]) {
        // Non-client messages carry the hit code and the screen point, where client ones carry the
        // held buttons and the window-relative point.
        PostInput(t.hwnd, kNonClient[i][down], static_cast<WPARAM>(hit), PointParam(cursor), cursor);
    }
    WaitThreadSettled(t.thread);
}

void Key(UINT vk, bool down) {
    HWND h;
    DWORD tid = 0;
    POINT cursor;
    {
        Lock g(TableMutex());
        auto& d = Desktop();
        // Without a focus window the foreground window gets the key; if the chosen window is
        // foreign or has no record, the key is dropped.
        h = d.focus ? d.focus : d.foreground;
        cursor = d.cursor;
        auto r = FindWindowRecordLocked(h);
        if (!r || r->foreign) return;
        tid = r->threadId;
    }
    PostInput(h, down ? WM_KEYDOWN : WM_KEYUP, vk, down ? 1 : static_cast<LPARAM>(0xC0000001u), cursor);
    WaitThreadSettled(tid);
}

}  // namespace

// The move loop of a caption drag: the window follows the cursor while the button is held,
// inside a message loop of its own, as the system's loop does.
LRESULT MoveLoop(HWND hwnd) {
    RECT start;
    POINT origin;
    if (!GetWindowRect(hwnd, &start) || !GetCursorPos(&origin)) return 0;
    // Keeps the moves coming to this window when the cursor runs ahead of it.
    SetCapture(hwnd);
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, HWND(), 0, 0);
        if (got <= 0) {
            // WM_QUIT is posted again with its exit code, so that the thread's outer loop sees it
            // too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == hwnd && msg.message == WM_MOUSEMOVE) {
            // Each position is worked out from the start, not from the previous step, so errors
            // can't add up. With the window at (100, 100) and the press at (110, 110), a cursor at
            // (160, 150) moves it by (50, 40) to (150, 140).
            RECT r = start;
            const LONG dx = msg.pt.x - origin.x, dy = msg.pt.y - origin.y;
            r.left += dx;
            r.right += dx;
            r.top += dy;
            r.bottom += dy;
            // The handler gets a pointer to r and may change it before the window is moved. Only
            // left and top are used afterwards, as the size is kept.
            SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
            SetWindowPos(hwnd, HWND(), r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        // The release is consumed here and not dispatched, so the window gets no WM_LBUTTONUP
        // after a drag.
        if (msg.hwnd == hwnd && msg.message == WM_LBUTTONUP) break;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, HWND(), start.left, start.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        DispatchMessageW(&msg);
        // A dispatched message may have destroyed the window or moved the capture elsewhere, and
        // either ends the drag.
        if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
    return 0;
}

LRESULT DefaultSysCommand(HWND hwnd, WPARAM command, LPARAM) {
    // Drops the low four bits, where a caller may pass a hit code: SC_MOVE | HTCAPTION is 0xF012
    // and becomes 0xF010.
    switch (command & 0xFFF0) {
        case SC_MOVE: return MoveLoop(hwnd);
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
    }
}

}  // namespace detail

using namespace detail;

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool outside = false;
    POINT cursor;
    {
        Lock g(TableMutex());
        auto r = FindWindowRecordLocked(track->hwndTrack);
        if (!r || r->foreign) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (track->dwFlags & TME_CANCEL) {
            if (track->dwFlags & TME_LEAVE) r->trackLeave = false;
            return TRUE;
        }
        if (!(track->dwFlags & TME_LEAVE)) return TRUE;
        auto& d = Desktop();
        cursor = d.cursor;
        // Picks the target as MouseTargetLocked does, so arming and PostLeaves agree on what
        // counts as outside.
        HWND over = d.capture ? d.capture : WindowFromPointLocked(cursor);
        const RECT& rc = r->rect;
        outside = over != track->hwndTrack ||
                  !(cursor.x >= rc.left && cursor.x < rc.right && cursor.y >= rc.top && cursor.y < rc.bottom);
        // When the cursor is already outside, the leave is posted below and tracking stays off,
        // otherwise the next move would post a second one.
        r->trackLeave = !outside;
    }
    if (outside) PostInput(track->hwndTrack, WM_MOUSELEAVE, 0, 0, cursor);
    return TRUE;
}

namespace desktop {

void Reset() {
    SetMonitors({Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}});
    // Handles are gathered first so that the window list isn't changed while it is walked. The
    // shell window and local windows stay.
    std::vector<HWND> foreign;
    {
        Lock g(TableMutex());
        auto& d = Desktop();
        for (auto& r : AllWindowsLocked()) {
            if (r->foreign && r->hwnd != d.shell) foreign.push_back(r->hwnd);
            r->trackLeave = false;
        }
        for (HWND h : foreign) RemoveForeignWindowLocked(h);
        d.cursor = POINT{};
        d.buttons = 0;
        d.foreground = d.focus = d.capture = HWND();
        d.foregroundRefused = false;
        d.foregroundGrant = 0;
    }
    SetWinEventHooksFail(false);
}

bool WaitIdle(DWORD threadId) { return WaitThreadSettled(threadId); }

void MoveCursor(int x, int y) {
    Target t;
    POINT cursor{x, y};
    DWORD held;
    {
        Lock g(TableMutex());
        Desktop().cursor = cursor;
        held = Desktop().buttons;
        t = MouseTargetLocked();
    }
    // Sent even when the new target is foreign or null, and before the move, so the window that
    // was left hears of it before the next one gets WM_MOUSEMOVE.
    PostLeaves(t.hwnd, cursor);
    if (!t.local) return;
    LRESULT hit = HitTest(t, cursor);
    if (hit == HTCLIENT) {
        PostInput(t.hwnd, WM_MOUSEMOVE, held, PointParam(t.client), cursor);
    } else if (hit != HTNOWHERE && hit != HTTRANSPARENT) {
        PostInput(t.hwnd, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), PointParam(cursor), cursor);
    }
    WaitThreadSettled(t.thread);
}

void ButtonDown(Button button) { detail::Button(button, true); }
void ButtonUp(Button button) { detail::Button(button, false); }

void Click(Button button) {
    ButtonDown(button);
    ButtonUp(button);
}

void ClickAt(int x, int y, Button button) {
    MoveCursor(x, y);
    Click(button);
}

void Wheel(int delta) {
    Target t;
    POINT cursor;
    DWORD held;
    {
        Lock g(TableMutex());
        cursor = Desktop().cursor;
        held = Desktop().buttons;
        t = MouseTargetLocked();
    }
    if (!t.local) return;
    // The cast to WORD keeps the sign recoverable: -120 is stored as 0xFF88 and
    // GET_WHEEL_DELTA_WPARAM returns -120. The wheel makes no hit test and carries screen
    // coordinates.
    PostInput(t.hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(held), static_cast<WORD>(delta)),
              PointParam(cursor), cursor);
    WaitThreadSettled(t.thread);
}

void KeyDown(UINT virtualKey) { Key(virtualKey, true); }
void KeyUp(UINT virtualKey) { Key(virtualKey, false); }

void PressKey(UINT virtualKey) {
    KeyDown(virtualKey);
    KeyUp(virtualKey);
}

DWORD HeldButtons() {
    Lock g(TableMutex());
    return Desktop().buttons;
}

HWND AddForeignWindow(const ForeignWindow& window) {
    HWND h;
    {
        Lock g(TableMutex());
        EnsureShellLocked();
        auto rec = AddForeignWindowLocked(window.processId, window.threadId);
        if (!rec) return HWND();
        auto cls = std::make_shared<WindowClass>();
        cls->name = window.className;
        rec->cls = cls;
        rec->title = window.title;
        rec->style = window.style;
        rec->exStyle = window.exStyle;
        rec->rect = rec->normalRect = window.rect;
        // Only the current rectangle changes; normalRect keeps the requested one.
        if (window.style & WS_MINIMIZE) rec->rect = kMinimizedRect;
        rec->owner = window.owner;
        h = rec->hwnd;
        Desktop().zorder.insert(Desktop().zorder.begin(), h);
        RestackLocked();
    }
    return h;
}

bool RemoveForeignWindow(HWND hwnd) {
    Lock g(TableMutex());
    // The shell window can't be removed this way, and Reset keeps it as well.
    if (hwnd == Desktop().shell) return false;
    return RemoveForeignWindowLocked(hwnd);
}

void SetForegroundRefused(bool refused) {
    Lock g(TableMutex());
    Desktop().foregroundRefused = refused;
}

DWORD ForegroundGrant() {
    Lock g(TableMutex());
    return Desktop().foregroundGrant;
}

}  // namespace desktop
}  // namespace win

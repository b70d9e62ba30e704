/*
 * Holds the small window-related state that lives outside the window table, together with the
 * frame arithmetic of AdjustWindowRect. Layered attributes sit in a map under their own mutex and
 * go away with their window, while the cursor and the exception filter are process-wide atomics
 * that are swapped in one step.
 */
#include "platform/win/window_extras.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace win {
namespace {

struct LayeredAttributes {
    DWORD key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
};

std::mutex g_layeredMutex;
// Call with g_layeredMutex held. The first use also registers the listener that drops a window's
// entry on destruction; without it a later window given the same handle would inherit the
// attributes.
std::unordered_map<HWND, LayeredAttributes>& Layered() {
    static auto* map = [] {
        auto* m = new std::unordered_map<HWND, LayeredAttributes>();
        detail::AddWindowDestroyedListener([](HWND hwnd) {
            std::lock_guard<std::mutex> lock(g_layeredMutex);
            Layered().erase(hwnd);
        });
        return m;
    }();
    return *map;
}

std::atomic<HCURSOR> g_cursor{nullptr};
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};

}  // namespace

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG frame = (style & WS_THICKFRAME) ? 8 : ((style & WS_CAPTION) ? 1 : 0);
    // Either bit of WS_CAPTION gives the 1-pixel border, but only both together give a caption.
    // WS_OVERLAPPEDWINDOW with a menu grows the top by 8 + 23 + 20 = 51.
    LONG top = frame + (((style & WS_CAPTION) == WS_CAPTION) ? 23 : 0) + (menu ? 20 : 0);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= top;
    rect->bottom += frame;
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD colorKey, BYTE alpha, DWORD flags) {
    if (!IsWindow(hwnd) || !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_layeredMutex);
    Layered()[hwnd] = LayeredAttributes{colorKey, alpha, flags};
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* colorKey, BYTE* alpha, DWORD* flags) {
    std::lock_guard<std::mutex> lock(g_layeredMutex);
    auto it = Layered().find(hwnd);
    if (it == Layered().end()) return FALSE;
    if (colorKey) *colorKey = it->second.key;
    if (alpha) *alpha = it->second.alpha;
    if (flags) *flags = it->second.flags;
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    // Resource ids fit in 16 bits, so a larger value is a pointer to a name, which is refused.
    if (instance || id == 0 || id > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) { return g_cursor.exchange(cursor); }
HCURSOR GetCursor() { return g_cursor.load(); }

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    return g_filter.exchange(filter);
}

}  // namespace win

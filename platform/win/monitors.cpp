/*
 * Keeps the list of monitors, answers lookups by point, rectangle or window from it, and tells
 * windows when it changes. Lookups by point and rectangle score the monitors in Pick, and the
 * lookup by window reduces to the rectangle one. Handles carry the generation of the list, which
 * SetMonitors raises, so a handle must be fetched again after such a change. The first monitor is
 * the primary, and the list is never empty. The enumeration callback and the window notifications
 * run after the locks are released, because they may call back into this code.
 */
#include "platform/win/monitors.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/desktop.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

const std::vector<desktop::Monitor> kDefaultMonitors = {{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}};

// Its lock is never held while the window table's is taken.
struct MonitorState {
    std::mutex m;
    std::vector<desktop::Monitor> monitors = kDefaultMonitors;
    uintptr_t generation = 1;  // handles name (generation, index): old handles stop resolving
};

// Never deleted, so the state stays usable while other static objects are destroyed at exit.
MonitorState& M() {
    static MonitorState* s = new MonitorState;
    return *s;
}

// The low byte holds the index plus one, so it is never zero: generation 1 with index 0 gives
// 0x101. This leaves room for 255 monitors.
HMONITOR HandleOf(size_t index, uintptr_t generation) {
    return reinterpret_cast<HMONITOR>((generation << 8) | (index + 1));
}

bool Resolve(HMONITOR h, desktop::Monitor* out, bool* primary) {
    auto v = reinterpret_cast<uintptr_t>(h);
    Lock g(M().m);
    size_t index = (v & 0xFF);
    if (index == 0 || (v >> 8) != M().generation || index > M().monitors.size()) return false;
    *out = M().monitors[index - 1];
    *primary = index == 1;
    return true;
}

// Right and bottom edges are exclusive, so the last column is right - 1: for a monitor from 0 to
// 1920, x = 1920 is 1 away and x = -50 is 50 away.
int64_t DistanceSquared(const RECT& r, POINT p) {
    int64_t dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
    int64_t dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
    return dx * dx + dy * dy;
}

int64_t RectDistanceSquared(const RECT& a, const RECT& b) {
    // The + 1 makes rectangles that only touch count as 1 apart, in line with the exclusive edges;
    // overlapping spans come out at 0.
    int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right + 1, int64_t{a.left} - b.right + 1});
    int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom + 1, int64_t{a.top} - b.bottom + 1});
    return dx * dx + dy * dy;
}

int64_t Overlap(const RECT& a, const RECT& b) {
    int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides must be positive, since two negative gaps would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

// The score runs under the monitor lock, which is not recursive, so it must not call the lookups
// here.
template <class Score>
HMONITOR Pick(DWORD flags, Score score) {
    Lock g(M().m);
    auto& mons = M().monitors;
    size_t best = mons.size();
    int64_t bestScore = INT64_MIN;
    for (size_t i = 0; i < mons.size(); ++i) {
        int64_t s = score(mons[i].rect);
        // A tie keeps the lower index, so the primary wins over later monitors.
        if (s > bestScore) {
            bestScore = s;
            best = i;
        }
    }
    if (best == mons.size()) return nullptr;
    // A positive score is a hit whatever the flags; otherwise the best is merely the nearest.
    if (bestScore > 0 || flags == MONITOR_DEFAULTTONEAREST) return HandleOf(best, M().generation);
    return flags == MONITOR_DEFAULTTOPRIMARY ? HandleOf(0, M().generation) : nullptr;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // Inside scores 1; outside, nearer scores higher (never above 0).
    return Pick(flags, [&](const RECT& r) {
        // With a second monitor {1920, 0, 3200, 1024}, the point (2500, 1050) is 27 rows below it
        // and scores -729, while a 1920 x 1080 primary is 581 columns away and scores -337561, so
        // the second is nearer.
        int64_t d = DistanceSquared(r, point);
        return d == 0 ? int64_t{1} : -d;
    });
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    if (!rect) return nullptr;
    const RECT r = *rect;
    return Pick(flags, [&](const RECT& m) {
        int64_t o = Overlap(m, r);
        if (o > 0) return o;
        int64_t d = RectDistanceSquared(m, r);
        return d == 0 ? int64_t{1} : -d;  // an empty rectangle on the monitor
    });
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    {
        Lock g(detail::TableMutex());
        auto rec = detail::FindWindowRecordLocked(hwnd);
        // The monitor lock is taken inside the table lock here; taking them in the opposite order
        // elsewhere would risk a deadlock.
        if (!rec) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{}, MONITOR_DEFAULTTOPRIMARY);
        r = (rec->style & WS_MINIMIZE) ? rec->normalRect : rec->rect;  // where it returns to
    }
    return MonitorFromRect(&r, flags);
}

BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::pair<HMONITOR, RECT>> monitors;
    {
        Lock g(M().m);
        for (size_t i = 0; i < M().monitors.size(); ++i) {
            const RECT& r = M().monitors[i].rect;
            if (clip && Overlap(r, *clip) <= 0) continue;
            monitors.emplace_back(HandleOf(i, M().generation), r);
        }
    }
    // Without the lock: the callback may ask about monitors.
    for (auto& [monitor, rect] : monitors) {
        if (!proc(monitor, hdc, &rect, data)) break;
    }
    // Still TRUE when the callback stopped the walk early.
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    // The record is filled only after both checks pass, so a failed call leaves it as it was.
    if (!info || info->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    desktop::Monitor m;
    bool primary = false;
    if (!Resolve(monitor, &m, &primary)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = m.rect;
    info->rcWork = m.work;
    info->dwFlags = primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
    if (action != SPI_GETWORKAREA || !pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock g(M().m);
    *static_cast<RECT*>(pvParam) = M().monitors.front().work;
    return TRUE;
}

int GetSystemMetrics(int index) {
    Lock g(M().m);
    const RECT& p = M().monitors.front().rect;
    switch (index) {
        case SM_CXSCREEN: return p.right - p.left;
        case SM_CYSCREEN: return p.bottom - p.top;
        case SM_CMONITORS: return static_cast<int>(M().monitors.size());
        case SM_CXICON:
        case SM_CYICON: return 32;
        default: return 0;
    }
}

namespace desktop {

std::vector<Monitor> Monitors() {
    Lock g(M().m);
    return M().monitors;
}

namespace {
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

void SetMonitors(const std::vector<Monitor>& monitors) {
    // Other functions use front() without a check, and handles have one byte for the index, hence
    // 1 to 255 monitors; other lists are ignored.
    if (monitors.empty() || monitors.size() > 255) return;
    bool displayChanged = false, workChanged = false;
    {
        Lock g(M().m);
        auto& old = M().monitors;
        displayChanged = old.size() != monitors.size();
        // A monitor added or removed counts as a change of both kinds; the loop compares only the
        // indexes both lists have.
        workChanged = displayChanged;
        for (size_t i = 0; i < monitors.size() && i < old.size(); ++i) {
            displayChanged |= !SameRect(old[i].rect, monitors[i].rect);
            workChanged |= !SameRect(old[i].work, monitors[i].work);
        }
        old = monitors;
        // Raised even for an identical list, so earlier handles stop resolving in that case too.
        ++M().generation;
    }
    const RECT primary = monitors.front().rect;
    std::vector<HWND> topLevel;
    std::vector<DWORD> threads;
    {
        Lock g(detail::TableMutex());
        auto& d = detail::Desktop();
        d.screen = primary;
        HWND shell = detail::EnsureShellLocked();
        if (auto s = detail::FindWindowRecordLocked(shell)) s->rect = s->normalRect = primary;
        for (HWND h : d.zorder) {
            auto r = detail::FindWindowRecordLocked(h);
            if (!r || r->foreign) continue;
            topLevel.push_back(h);
            threads.push_back(r->threadId);
        }
    }
    // Broadcast as the system does: every top-level window hears it on its own thread.
    for (HWND h : topLevel) {
        if (displayChanged) {
            detail::NotifyWindow(h, WM_DISPLAYCHANGE, 32,
                                 MAKELPARAM(static_cast<WORD>(primary.right - primary.left),
                                            static_cast<WORD>(primary.bottom - primary.top)));
        }
        if (workChanged) detail::NotifyWindow(h, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    }
    // Sorted so that unique drops the repeats and a thread with several windows is waited for
    // once.
    std::sort(threads.begin(), threads.end());
    threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
    for (DWORD t : threads) detail::WaitThreadSettled(t);
}

}  // namespace desktop
}  // namespace win

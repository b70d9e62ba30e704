/*
 * Keeps a table of WinEvent hooks and turns each raised event into callbacks queued to the threads
 * that set them. SetWinEventHook stores a record under a fresh id, and that id cast to a pointer
 * is the handle. Deliver copies the matching records under the lock, then queues one call per hook
 * once the lock is free. RaiseWinEvent returns at that point, while FireWinEvent also waits for
 * the hooking threads. One mutex guards the table, the id counter and the failure switch.
 */
#include "platform/win/hooks.h"

#include <map>
#include <vector>
#include <mutex>

#include "platform/win/clock.h"
#include "platform/win/desktop.h"
#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

struct Hook {
    DWORD eventMin = 0;
    DWORD eventMax = 0;
    WINEVENTPROC proc = nullptr;
    DWORD processId = 0;
    DWORD threadId = 0;
    DWORD flags = 0;
    DWORD ownerThread = 0;
};

struct HookState {
    std::mutex m;
    // Starts at 1 because id 0 would cast to the null handle that means failure.
    uintptr_t next = 1;
    std::map<uintptr_t, Hook> hooks;
    bool fail = false;
};

HookState& H() {
    static HookState* s = new HookState;
    return *s;
}

bool Registered(uintptr_t id) {
    Lock g(H().m);
    return H().hooks.count(id) != 0;
}

}  // namespace

HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE, WINEVENTPROC proc, DWORD processId,
                              DWORD threadId, DWORD flags) {
    if (!proc || eventMin > eventMax || (flags & WINEVENT_INCONTEXT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    detail::EnsureQueue();  // callbacks arrive through this thread's message loop
    Lock g(H().m);
    if (H().fail) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t id = H().next++;
    H().hooks[id] = Hook{eventMin, eventMax, proc, processId, threadId, flags, GetCurrentThreadId()};
    return reinterpret_cast<HWINEVENTHOOK>(id);
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) {
    Lock g(H().m);
    return H().hooks.erase(reinterpret_cast<uintptr_t>(hook)) ? TRUE : FALSE;
}

namespace {

// Queues the callbacks; returns the hooking threads.
std::vector<DWORD> Deliver(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    // Both stay 0 for a window without a record, so hooks limited to a process or thread skip its
    // events while unlimited ones still match.
    DWORD pid = 0, tid = 0;
    if (auto r = detail::FindWindowRecord(hwnd)) {
        pid = r->processId;
        tid = r->threadId;
    }
    const DWORD self = GetCurrentProcessId();
    std::vector<std::pair<uintptr_t, Hook>> matching;
    {
        Lock g(H().m);
        for (auto& [id, h] : H().hooks) {
            if (event < h.eventMin || event > h.eventMax) continue;
            if (h.processId && h.processId != pid) continue;
            if (h.threadId && h.threadId != tid) continue;
            if ((h.flags & WINEVENT_SKIPOWNPROCESS) && pid == self) continue;
            if ((h.flags & WINEVENT_SKIPOWNTHREAD) && tid == h.ownerThread) continue;
            matching.emplace_back(id, h);
        }
    }
    const DWORD when = GetTickCount();
    std::vector<DWORD> threads;
    for (auto& [id, h] : matching) {
        detail::QueueCall(h.ownerThread, [id = id, h = h, event, hwnd, idObject, idChild, tid, when] {
            // Looked up again when the call runs, so a hook removed after queueing gets no
            // callback. The lock is free again before proc runs, so proc may set or remove hooks
            // itself.
            if (Registered(id)) h.proc(reinterpret_cast<HWINEVENTHOOK>(id), event, hwnd, idObject, idChild, tid, when);
        });
        threads.push_back(h.ownerThread);
    }
    return threads;
}

}  // namespace

namespace detail {
void RaiseWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) { Deliver(event, hwnd, idObject, idChild); }
}  // namespace detail

namespace desktop {

void FireWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    // A thread with two matching hooks is listed, and waited for, twice.
    for (DWORD t : Deliver(event, hwnd, idObject, idChild)) detail::WaitThreadSettled(t);
}

void SetWinEventHooksFail(bool fail) {
    Lock g(H().m);
    H().fail = fail;
}

}  // namespace desktop
}  // namespace win

/*
 * Provides handles, unnamed events, threads and waiting. Creating calls put an object into the
 * handle table, and later calls look it up and hold a shared reference while they work.
 * WaitForMultipleObjects tests its objects under the single wait mutex; code that changes a state
 * does so under that mutex or calls WakeWaiters afterwards, so a sleeping waiter tests again.
 * Named events and named mutexes are passed on to their own functions, though waits on named
 * events still run through the loop here.
 */
#include "platform/win/kernel.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/kernel_object.h"
#include "platform/win/system.h"

namespace win {
namespace detail {
namespace {

// All waitable state is guarded by one mutex; any change wakes every waiter, which then
// re-checks its own objects. A desktop program waits on a handful of objects.
struct WaitState {
    std::mutex m;
    std::condition_variable cv;
};

WaitState& W() {
    static WaitState* w = new WaitState;
    return *w;
}

}  // namespace

// The state is read and changed with the wait mutex held, which makes testing and clearing an
// auto-reset event one step: a single SetEvent releases one waiter.
struct Event : KernelObject {
    bool manual = false;
    bool state = false;
    bool Signaled() override { return state; }
    void Acquire() override {
        if (!manual) state = false;
    }
};

struct Thread : KernelObject {
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    bool resumed = false;
    std::function<DWORD()> body;
    bool Signaled() override { return finished; }
};

namespace {

// Handles map to shared objects, so a handle closed while another thread waits on it (or a
// running thread whose handle was closed) keeps its object alive.
struct HandleTable {
    std::mutex m;
    std::unordered_map<void*, std::shared_ptr<KernelObject>> objects;
};

HandleTable& T() {
    static HandleTable* t = new HandleTable;
    return *t;
}

}  // namespace

HANDLE InsertKernelObject(std::shared_ptr<KernelObject> obj) {
    // The handle is the object's address, read before obj is moved away. The table's reference
    // keeps that address from being reused while the handle is open.
    HANDLE h = obj.get();
    std::lock_guard<std::mutex> g(T().m);
    T().objects.emplace(h, std::move(obj));
    return h;
}

std::shared_ptr<KernelObject> FindKernelObject(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    std::lock_guard<std::mutex> g(T().m);
    auto it = T().objects.find(h);
    return it == T().objects.end() ? nullptr : it->second;
}

std::mutex& WaitMutex() { return W().m; }

// Taking and dropping the mutex covers a waiter that has tested its objects but is not asleep yet:
// it is either asleep before the notify or tests afterwards. The caller must not hold the wait
// mutex, or this deadlocks.
void WakeWaiters() {
    { std::lock_guard<std::mutex> g(W().m); }
    W().cv.notify_all();
}

}  // namespace detail

using namespace detail;

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name && *name) return CreateNamedEvent(manualReset, initialState, name);
    auto e = std::make_shared<Event>();
    e->manual = manualReset != FALSE;
    e->state = initialState != FALSE;
    return InsertKernelObject(e);
}

BOOL SetEvent(HANDLE event) {
    auto e = FindKernelObjectAs<Event>(event);
    if (!e) {
        if (SetNamedEvent(event, true)) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(W().m);
        e->state = true;
    }
    W().cv.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = FindKernelObjectAs<Event>(event);
    if (!e) {
        if (SetNamedEvent(event, false)) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // No wake-up follows, since clearing an event cannot satisfy a wait.
    std::lock_guard<std::mutex> g(W().m);
    e->state = false;
    return TRUE;
}

namespace {

HANDLE StartThread(std::function<DWORD()> body, DWORD flags, DWORD* threadId) {
    auto t = std::make_shared<Thread>();
    t->body = std::move(body);
    t->resumed = (flags & CREATE_SUSPENDED) == 0;
    try {
        // The thread holds its own reference to t, so closing the handle early does not destroy
        // the object under it.
        std::thread([t] {
            {
                std::unique_lock<std::mutex> lock(W().m);
                t->tid = GetCurrentThreadId();
                // Wakes the creator, which waits below for the id. A suspended thread then stays
                // in the next wait until ResumeThread sets resumed.
                W().cv.notify_all();
                W().cv.wait(lock, [&] { return t->resumed; });
            }
            DWORD code = 0;
            try {
                code = t->body();
            } catch (...) {
                // An exception leaving a std::thread would terminate the whole process, so it
                // becomes an exit code.
                code = 0xE0000001u;
            }
            // Drops what the body captured before the thread is reported as finished, so whoever
            // waits on it can rely on that.
            t->body = nullptr;
            {
                std::lock_guard<std::mutex> g(W().m);
                t->exitCode = code;
                t->finished = true;
            }
            W().cv.notify_all();
        }).detach();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        // The id is known before the caller continues, as with a suspended Windows thread.
        std::unique_lock<std::mutex> lock(W().m);
        W().cv.wait(lock, [&] { return t->tid != 0; });
        if (threadId) *threadId = t->tid;
    }
    return InsertKernelObject(t);
}

}  // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* param, DWORD flags, DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return StartThread([start, param] { return start(param); }, flags, threadId);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* param, unsigned flags,
                         unsigned* threadId) {
    if (!start) return 0;
    DWORD tid = 0;
    HANDLE h = StartThread([start, param] { return static_cast<DWORD>(start(param)); }, flags, &tid);
    if (threadId) *threadId = tid;
    return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE thread) {
    auto t = FindKernelObjectAs<Thread>(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        std::lock_guard<std::mutex> g(W().m);
        // The result is the earlier suspend count, which here is 1 or 0: resuming a suspended
        // thread gives 1, a second call gives 0.
        previous = t->resumed ? 0 : 1;
        t->resumed = true;
    }
    W().cv.notify_all();
    return previous;
}

DWORD GetThreadId(HANDLE thread) {
    auto t = FindKernelObjectAs<Thread>(thread);
    if (!t) return 0;
    std::lock_guard<std::mutex> g(W().m);
    return t->tid;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto t = FindKernelObjectAs<Thread>(thread);
    if (!t || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(W().m);
    *exitCode = t->exitCode;
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These references keep the objects alive for the whole wait, even if another thread closes
    // the handles.
    std::vector<std::shared_ptr<KernelObject>> objs;
    for (DWORD i = 0; i < count; ++i) {
        auto o = FindKernelObject(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objs.push_back(std::move(o));
    }
    const uint64_t deadline = clock::DeadlineAfter(milliseconds);
    DWORD result = WAIT_TIMEOUT;
    std::unique_lock<std::mutex> lock(W().m);
    clock::WaitUntil(lock, W().cv, deadline, [&] {
        if (waitAll) {
            // All objects are tested before the first is acquired, so an incomplete set leaves
            // auto-reset events untouched.
            for (auto& o : objs)
                if (!o->Signaled()) return false;
            for (auto& o : objs) o->Acquire();
            result = WAIT_OBJECT_0;
            return true;
        }
        // The lowest index wins: with objects 0 and 2 signaled the result is WAIT_OBJECT_0, and
        // object 2 stays signaled for a later wait.
        for (DWORD i = 0; i < count; ++i) {
            if (objs[i]->Signaled()) {
                objs[i]->Acquire();
                result = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        return false;
    });
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // A named mutex belongs to a thread and rests on a file lock, so it has its own wait, with its
    // own queue and real-time deadline.
    if (IsNamedMutex(handle)) return WaitNamedMutex(handle, milliseconds);
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> obj;
    {
        std::lock_guard<std::mutex> g(T().m);
        auto it = T().objects.find(handle);
        if (it == T().objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moved out so that the destructor runs after the table lock is released. Destroying a
        // named event joins its watcher thread, and handle lookups should not wait for that.
        obj = std::move(it->second);
        T().objects.erase(it);
    }
    obj.reset();
    WakeWaiters();
    return TRUE;
}

}  // namespace win

/*
 * Turns arm and kill requests from any thread into messages for one thread, which alone sets and
 * kills the system timers and touches the `timers` map, so the map needs no lock. That thread
 * makes its queue, tells the observer it has started and then loops until WM_QUIT. Start and Stop
 * are not serialized against each other; the caller has to do that.
 */
#include "tray/runtime/timer_thread.h"

#include "platform/win/kernel.h"

using namespace win;

namespace {
// The cast puts negative ids above the limit: 99 repeats, 100 fires once, and -1 becomes
// 4294967295 and fires once.
bool IsOneShot(int32_t callerId) { return static_cast<uint32_t>(callerId) >= 100; }
}  // namespace

QZTimerThread::~QZTimerThread() { Stop(); }

void QZTimerThread::Start(ITimerObserver* newObserver) {
    // Stored even when the thread already runs, so a second Start only redirects later expiries to
    // the new observer.
    observer.store(newObserver);
    if (threadHandle.load()) return;
    unsigned tid = 0;
    uintptr_t handle = _beginthreadex(nullptr, 0, &QZTimerThread::ThreadProc, this, CREATE_SUSPENDED, &tid);
    if (!handle) return;
    threadHandle.store(reinterpret_cast<HANDLE>(handle));
    threadId.store(tid);
    ResumeThread(reinterpret_cast<HANDLE>(handle));
}

// Must not be called from an observer callback, because the thread would wait for itself. The quit
// flag is cleared only after the join, so the next Start begins with it unset.
void QZTimerThread::Stop() {
    HANDLE handle = threadHandle.load();
    if (!handle) return;
    quitRequested.store(true);
    PostThreadMessageW(threadId.load(), WM_QUIT, 0, 0);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    threadHandle.store(nullptr);
    threadId.store(0);
    quitRequested.store(false);
}

bool QZTimerThread::PostArm(int id, UINT periodMs) const {
    if (!IsRunning()) return false;
    // Going through uint32_t keeps -1 as 0xFFFFFFFF instead of sign-extending it to 64 bits; Run
    // casts it back. True means the message was posted, not that the timer is set yet.
    return PostThreadMessageW(threadId.load(), WM_TIMER_ARM, static_cast<WPARAM>(static_cast<uint32_t>(id)),
                              static_cast<LPARAM>(periodMs)) != FALSE;
}

bool QZTimerThread::PostKill(int id) const {
    if (!IsRunning()) return false;
    return PostThreadMessageW(threadId.load(), WM_TIMER_KILL, static_cast<WPARAM>(static_cast<uint32_t>(id)), 0) !=
           FALSE;
}

unsigned QZTimerThread::ThreadProc(void* self) {
    static_cast<QZTimerThread*>(self)->Run();
    return 0;
}

void QZTimerThread::Run() {
    MSG msg;
    PeekMessageW(&msg, HWND(), WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
    if (quitRequested.load()) return;  // a Stop whose WM_QUIT found no queue yet
    if (ITimerObserver* o = observer.load()) o->OnTimerThreadStart();
    while (GetMessageW(&msg, HWND(), 0, 0) > 0) {
        switch (msg.message) {
            case WM_TIMER_ARM: {
                const int32_t id = static_cast<int32_t>(msg.wParam);
                // SetTimer without a window picks its own id, so arming a caller id again would
                // add a second timer unless the old one goes first.
                KillTimerById(id);
                UINT_PTR systemId = SetTimer(HWND(), msg.wParam, static_cast<UINT>(msg.lParam), nullptr);
                timers[systemId] = id;
                break;
            }
            case WM_TIMER_KILL: KillTimerById(static_cast<int32_t>(msg.wParam)); break;
            case WM_TIMER: OnTimerMessage(msg.wParam); continue;  // never dispatched
            default: break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    for (auto& [systemId, callerId] : timers) KillTimer(HWND(), systemId);
    timers.clear();
}

// The map is keyed by system id, so a caller id takes a linear search.
bool QZTimerThread::KillTimerById(int id) {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->second == id) {
            KillTimer(HWND(), it->first);
            timers.erase(it);
            return true;
        }
    }
    return false;
}

void QZTimerThread::OnTimerMessage(UINT_PTR systemId) {
    auto it = timers.find(systemId);
    if (it == timers.end()) return;  // killed after it was due
    const int32_t callerId = it->second;
    if (ITimerObserver* o = observer.load()) o->OnTimer(callerId);
    // The observer can only post to this thread, so the entry is still the one that fired.
    if (IsOneShot(callerId)) {
        // If OnTimer arms the same id again, that request is still in the queue; the old timer
        // goes here and the new one is set afterwards.
        KillTimer(HWND(), systemId);
        timers.erase(it);
    }
}

// Timers without a window: one thread with its own message queue owns thread timers and
// reports each expiry to an observer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "platform/win/messages.h"

// Thread messages to the timer thread (wParam: caller timer id).
constexpr win::UINT WM_TIMER_ARM = win::WM_USER + 101;   // lParam: period in milliseconds
constexpr win::UINT WM_TIMER_KILL = win::WM_USER + 102;

class ITimerObserver {
public:
    // Once, on the timer thread, when its queue exists: the place to arm the first timers.
    virtual void OnTimerThreadStart() = 0;
    // On the timer thread: the caller's timer `id` fired.
    virtual void OnTimer(int id) = 0;

protected:
    ~ITimerObserver() = default;
};

// Caller ids of 100 and above (as unsigned numbers) fire once; lower ids repeat until killed.
class QZTimerThread {
public:
    QZTimerThread() = default;
    // Ends the thread first: it runs on this object.
    ~QZTimerThread();

    QZTimerThread(const QZTimerThread&) = delete;
    QZTimerThread& operator=(const QZTimerThread&) = delete;

    // Sets the observer and starts the thread unless it runs. The thread is created suspended
    // and its id stored before it runs, because the observer's start notification posts to it.
    void Start(ITimerObserver* observer);
    // Posts WM_QUIT to the thread and joins it; its timers end with it.
    void Stop();

    // From any thread; false while the thread is not running.
    bool PostArm(int id, win::UINT periodMs) const;
    bool PostKill(int id) const;

    bool IsRunning() const { return threadHandle.load() != nullptr; }
    win::DWORD ThreadId() const { return threadId.load(); }

private:
    static unsigned ThreadProc(void* self);
    void Run();
    // Timer thread only.
    bool KillTimerById(int id);
    void OnTimerMessage(win::UINT_PTR systemId);

    std::atomic<ITimerObserver*> observer{nullptr};
    std::atomic<win::HANDLE> threadHandle{nullptr};
    std::atomic<win::DWORD> threadId{0};
    std::map<win::UINT_PTR, int32_t> timers;  // system timer id -> caller id; timer thread only
    // Set by Stop before it posts WM_QUIT, for a thread whose queue did not exist yet.
    std::atomic<bool> quitRequested{false};
};

// The thread queues: posted and sent messages, the message retrieval and the timers. The
// window table and class registry they deliver to are window_registry.cpp.
#include "platform/win/messages.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "platform/win/clock.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace win {
namespace detail {
namespace {

// An entry of a queue's sent list: a message whose sender waits for `result`, or, when `call` is
// set, a function whose result nobody collects. Sender and receiver share ownership, so either may
// let go first. `result` and `done` are guarded by the receiving queue's mutex.
struct SentItem {
    MSG msg;
    std::function<void()> call;  // a queued call instead of a message
    LRESULT result = 0;
    bool done = false;
};

// A timer holds no queued message; a fetch turns it into WM_TIMER once `due`, an absolute clock
// tick, has been reached. An empty `hwnd` marks a thread timer.
struct TimerRec {
    HWND hwnd;
    UINT_PTR id = 0;
    UINT elapse = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

// Input state of one thread, guarded by `m` except for the fixed `tid_`. FindPaintLocked takes
// TableMutex() while `m` is held, so the order is `m` first: taking `m` under TableMutex() could
// deadlock.
class ThreadQueue : public clock::Stepper {
public:
    explicit ThreadQueue(DWORD tid) : tid_(tid) {}

    DWORD tid_;
    std::mutex m;
    std::condition_variable cv;      // new input for the owning thread
    std::condition_variable idleCv;  // the owning thread went back to waiting
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::vector<TimerRec> timers;
    bool quit = false;
    int quitCode = 0;
    bool idle = false;
    bool dead = false;
    uint64_t paintSerial = 0;  // bumped when a window of the thread becomes invalid
    uint64_t paintSeen = 0;    // serial at the thread's last look for paints that found none

    uint64_t NextDue() override {
        std::lock_guard<std::mutex> g(m);
        return NextDueLocked();
    }

    // For callers that already hold `m`, which is not recursive. Without timers the result is
    // UINT64_MAX, meaning no deadline.
    uint64_t NextDueLocked() const {
        uint64_t next = UINT64_MAX;
        for (auto& t : timers) next = std::min(next, t.due);
        return next;
    }

    // Holds the clock until this thread has dealt with everything up to `ticks`. A timer due at
    // exactly `ticks` still counts as unhandled, hence the strict comparison. `deadline` is real
    // time and bounds the wait, giving false if the thread stays busy.
    bool WaitSettled(uint64_t ticks, std::chrono::steady_clock::time_point deadline) override {
        if (tid_ == CurrentThreadId()) return false;  // the advancing thread is not pumping
        std::unique_lock<std::mutex> lock(m);
        return idleCv.wait_until(lock, deadline,
                                 [&] { return dead || (SettledLocked() && NextDueLocked() > ticks); });
    }

    // Being idle is not enough: input may have arrived after the thread went to sleep and before
    // it woke to take it. The queue and paint checks cover that gap.
    bool SettledLocked() const { return idle && posted.empty() && sent.empty() && paintSerial == paintSeen; }
};

// The thread queues by thread id, guarded by TableMutex(), and what the queues share.
struct Queues {
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> byThread;
    std::atomic<UINT_PTR> nextThreadTimer{0x8000};
    RemotePostHook remotePost = nullptr;
    RemoteSendHook remoteSend = nullptr;
};

Queues& Q() {
    static Queues* q = new Queues;  // outlives every thread's exit cleanup
    return *q;
}

// Ties the queue's registration to the thread's life: the thread_local instance below is destroyed
// at thread exit, and its destructor does the cleanup.
struct QueueOwner {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueOwner();
};

thread_local QueueOwner t_queue;

// Returns null for a thread that has no queue. The shared pointer keeps the queue usable after the
// table lock is released, even if its thread ends meanwhile; callers therefore check `dead` under
// the queue's own lock.
std::shared_ptr<ThreadQueue> FindQueue(DWORD tid) {
    std::lock_guard<std::mutex> g(TableMutex());
    auto it = Q().byThread.find(tid);
    return it == Q().byThread.end() ? nullptr : it->second;
}

// Creates and registers the queue on first use, so merely peeking makes a thread reachable for
// PostThreadMessageW. Only the owning thread gets here, so the null check needs no lock.
ThreadQueue& CurrentQueue() {
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>(CurrentThreadId());
        {
            std::lock_guard<std::mutex> g(TableMutex());
            Q().byThread[q->tid_] = q;
        }
        clock::AddStepper(q);
        t_queue.queue = q;
    }
    return *t_queue.queue;
}

// Windows go first, while the queue is still registered. Removal from the table then stops new
// lookups, and `dead` turns away threads that found the queue earlier.
QueueOwner::~QueueOwner() {
    if (!queue) return;
    DestroyWindowsOfThread(queue->tid_);
    {
        std::lock_guard<std::mutex> g(TableMutex());
        Q().byThread.erase(queue->tid_);
    }
    clock::RemoveStepper(queue.get());
    std::deque<std::shared_ptr<SentItem>> pending;
    {
        std::lock_guard<std::mutex> g(queue->m);
        queue->dead = true;
        pending.swap(queue->sent);
        // Releases senders blocked in SendMessageW; they get the initial result 0. Queued calls
        // are dropped without running, and the swap lets them be destroyed after the lock is
        // released.
        for (auto& s : pending) s->done = true;
    }
    queue->cv.notify_all();
    queue->idleCv.notify_all();
}

// An empty `filter` accepts every window, and a range of 0 to 0 accepts every message. With a
// window filter, thread messages and thread timers do not match, as their hwnd is empty.
bool Matches(const MSG& msg, HWND filter, UINT lo, UINT hi) {
    if (filter && msg.hwnd != filter) return false;
    if (lo == 0 && hi == 0) return true;
    return msg.message >= lo && msg.message <= hi;
}

// Runs messages that other threads sent to this thread's windows. Called with the lock held;
// releases it around each procedure call.
void ProcessSentLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock) {
    // The list is read afresh on each pass because the lock is dropped during a call: more items
    // may arrive, and a procedure that sends or fetches messages can re-enter this function.
    // Popping the item before unlocking keeps a nested run from executing it twice.
    while (!q.sent.empty()) {
        auto item = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        LRESULT r = 0;
        if (item->call) {
            item->call();
        } else {
            r = CallWindowProcedure(item->msg.hwnd, item->msg.message, item->msg.wParam, item->msg.lParam);
        }
        lock.lock();
        item->result = r;
        item->done = true;
        q.cv.notify_all();  // the sender may wait on our queue's condition
    }
}

void FillCommon(MSG* msg) {
    msg->time = GetTickCount();
}

// Appends a posted message and wakes the queue's thread; false when the thread has ended.
bool EnqueuePosted(ThreadQueue& q, const MSG& msg) {
    {
        std::lock_guard<std::mutex> g(q.m);
        if (q.dead) return false;
        q.posted.push_back(msg);
    }
    q.cv.notify_all();
    return true;
}

enum class Fetch { Message, Quit, None };

// WM_PAINT is not queued: it is made when nothing else waits, for a visible window of the thread
// with an invalid part, and again until the window is validated. Queue lock held.
bool FindPaintLocked(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi) {
    // Serial 4 with `paintSeen` 3, for example, means an invalidation not yet looked at. A search
    // that finds nothing stores 4, and the two agree until SignalPaint makes it 5.
    const uint64_t serial = q.paintSerial;
    MSG probe;
    probe.message = WM_PAINT;
    std::lock_guard<std::mutex> g(TableMutex());
    for (HWND h : WindowOrderLocked()) {
        const std::shared_ptr<WindowRecord> record = FindWindowRecordLocked(h);
        if (!record) continue;
        const WindowRecord& r = *record;
        if (r.threadId != q.tid_ || !r.needsPaint || !(r.style & WS_VISIBLE) || r.destroying) continue;
        probe.hwnd = h;
        if (!Matches(probe, filter, lo, hi)) continue;
        *out = MSG{};
        out->hwnd = h;
        out->message = WM_PAINT;
        FillCommon(out);
        return true;
    }
    // Reached only when no paint was produced. A found paint leaves `paintSeen` alone, so the
    // thread does not count as settled on that account until a later look comes up empty.
    q.paintSeen = serial;
    return false;
}

// One attempt to take a message; `remove` false leaves it in place.
Fetch TryFetchLocked(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    // Posted messages come before the quit flag, paints and timers, in that order. The scan takes
    // the oldest match and leaves the others in place, so a filter does not disturb their order.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (Matches(*it, filter, lo, hi)) {
            *out = *it;
            if (remove) q.posted.erase(it);
            return Fetch::Message;
        }
    }
    // The quit flag ignores the filter. As it is checked after the posted list, matching messages
    // posted earlier are still delivered before the loop ends.
    if (q.quit) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quitCode);
        FillCommon(out);
        if (remove) q.quit = false;
        return Fetch::Quit;
    }
    if (FindPaintLocked(q, out, filter, lo, hi)) return Fetch::Message;
    const uint64_t now = clock::NowTicks();
    TimerRec* best = nullptr;
    for (auto& t : q.timers) {
        if (t.due > now) continue;
        MSG probe;
        probe.hwnd = t.hwnd;
        probe.message = WM_TIMER;
        if (!Matches(probe, filter, lo, hi)) continue;
        // The timer that has been due longest wins; on a tie the strict comparison keeps the one
        // found first.
        if (!best || t.due < best->due) best = &t;
    }
    if (best) {
        *out = MSG{};
        out->hwnd = best->hwnd;
        out->message = WM_TIMER;
        out->wParam = best->id;
        out->lParam = reinterpret_cast<LPARAM>(best->proc);
        FillCommon(out);
        // The next period counts from the fetch, not from the missed due time. With a period of
        // 100 and a due tick of 1000, a fetch at 1250 gives one message and a next due tick of
        // 1350. A peek without removal leaves the timer due.
        if (remove) best->due = now + best->elapse;
        return Fetch::Message;
    }
    return Fetch::None;
}

}  // namespace

// Messages for non-local handles go through these hooks. A null hook makes such a post or send
// fail with ERROR_INVALID_WINDOW_HANDLE.
void SetRemoteHooks(RemotePostHook post, RemoteSendHook send) {
    std::lock_guard<std::mutex> g(TableMutex());
    Q().remotePost = post;
    Q().remoteSend = send;
}

// Runs only what other threads sent or queued as calls; posted messages, paints and timers stay
// for a fetch.
void ProcessSentMessages() {
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    ProcessSentLocked(q, lock);
}

// True means queued, not run: the call executes when the target thread next processes sent items,
// in order with sent messages, and is dropped if the thread ends first.
bool QueueCall(DWORD tid, std::function<void()> call) {
    auto q = FindQueue(tid);
    if (!q) return false;
    auto item = std::make_shared<SentItem>();
    item->call = std::move(call);
    {
        std::lock_guard<std::mutex> g(q->m);
        if (q->dead) return false;
        q->sent.push_back(std::move(item));
    }
    q->cv.notify_all();
    return true;
}

// Synchronous on the window's own thread, queued without waiting otherwise. In the queued case
// anything `lParam` points to must stay alive until the other thread runs the call.
void NotifyWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec || rec->foreign) return;
    if (rec->threadId == CurrentThreadId()) {
        CallWindowProcedure(hwnd, message, wParam, lParam);
        return;
    }
    QueueCall(rec->threadId, [=] { CallWindowProcedure(hwnd, message, wParam, lParam); });
}

BOOL PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> g(TableMutex());
        const std::shared_ptr<WindowRecord> rec = FindWindowRecordLocked(hwnd);
        // A window being destroyed is refused like an unknown one. The lookup of window and queue
        // shares one hold of the table lock, so both describe the same moment.
        auto qi =
            !rec || rec->destroying || rec->foreign ? Q().byThread.end() : Q().byThread.find(rec->threadId);
        if (qi == Q().byThread.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = qi->second;
    }
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.pt = pt;
    FillCommon(&msg);
    if (!EnqueuePosted(*q, msg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// True at once for the calling thread, which could not go idle while waiting here, and for a
// thread without a queue. Otherwise waits up to five real seconds; false means it was still busy.
// Timers are not considered.
bool WaitThreadSettled(DWORD tid) {
    if (tid == CurrentThreadId()) return true;
    auto q = FindQueue(tid);
    if (!q) return true;
    std::unique_lock<std::mutex> lock(q->m);
    return q->idleCv.wait_for(lock, std::chrono::seconds(5), [&] { return q->dead || q->SettledLocked(); });
}

// A counter rather than a flag, so each look for paints can tell whether anything was invalidated
// since the last one.
void SignalPaint(DWORD tid) {
    auto q = FindQueue(tid);
    if (!q) return;
    {
        std::lock_guard<std::mutex> g(q->m);
        ++q->paintSerial;
    }
    q->cv.notify_all();
}

void EnsureQueue() {
    CurrentQueue();
}

// Uses `t_queue` directly so that a thread without a queue does not get one here. Only the calling
// thread's timers are searched, which suffices because SetTimer refuses windows of other threads.
void KillWindowTimers(HWND hwnd) {
    if (!t_queue.queue) return;
    std::lock_guard<std::mutex> g(t_queue.queue->m);
    auto& t = t_queue.queue->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const TimerRec& r) { return r.hwnd == hwnd; }), t.end());
}

}  // namespace detail

using namespace detail;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!IsLocalHandle(hwnd)) {
        RemotePostHook hook;
        {
            std::lock_guard<std::mutex> g(TableMutex());
            // The hook is copied under the lock and called after its release, so it can itself use
            // functions that take TableMutex().
            hook = Q().remotePost;
        }
        if (hook) return hook(hwnd, message, wParam, lParam);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostInput(hwnd, message, wParam, lParam, POINT{});
}

// The message keeps its default, empty hwnd, so DispatchMessageW ignores it; the receiving loop
// must handle it itself.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto q = FindQueue(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    MSG msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    FillCommon(&msg);
    if (!EnqueuePosted(*q, msg)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

// On the window's own thread this is a direct procedure call that bypasses the queue, overtaking
// posted messages. For another thread the item is queued and the caller blocks until it is done or
// that thread ends. A result of 0 can be a genuine answer or a failure.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsLocalHandle(hwnd)) {
        RemoteSendHook hook;
        {
            std::lock_guard<std::mutex> g(TableMutex());
            hook = Q().remoteSend;
        }
        LRESULT r = 0;
        if (hook && hook(hwnd, message, wParam, lParam, &r)) return r;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (rec->threadId == CurrentThreadId()) return CallWindowProcedure(hwnd, message, wParam, lParam);

    auto target = FindQueue(rec->threadId);
    if (!target) return 0;
    auto item = std::make_shared<SentItem>();
    item->msg.hwnd = hwnd;
    item->msg.message = message;
    item->msg.wParam = wParam;
    item->msg.lParam = lParam;
    {
        std::lock_guard<std::mutex> g(target->m);
        if (target->dead) return 0;
        target->sent.push_back(item);
    }
    target->cv.notify_all();
    // While waiting, keep answering messages sent to this thread, so two threads sending to
    // each other do not deadlock.
    ThreadQueue& mine = CurrentQueue();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(target->m);
            // `done` is tested before `dead`, so an answer completed just before the thread ended
            // is still returned.
            if (item->done) return item->result;
            if (target->dead) return 0;
        }
        {
            std::unique_lock<std::mutex> lock(mine.m);
            ProcessSentLocked(mine, lock);
        }
        std::unique_lock<std::mutex> lock(target->m);
        // Messages sent to this thread signal its own condition, not the target's. The 5 ms limit
        // returns to the top of the loop regularly to answer them.
        target->cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return item->done || target->dead; });
    }
}

// Sets a flag instead of queueing a message, so repeated calls before the fetch yield one quit
// with the latest exit code.
void PostQuitMessage(int exitCode) {
    ThreadQueue& q = CurrentQueue();
    {
        std::lock_guard<std::mutex> g(q.m);
        q.quit = true;
        q.quitCode = exitCode;
    }
    q.cv.notify_all();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    for (;;) {
        // Sent items run first on every pass, including after each wake-up, because they never
        // come out as a fetched message.
        ProcessSentLocked(q, lock);
        Fetch f = TryFetchLocked(q, msg, hwnd, filterMin, filterMax, true);
        // A WM_QUIT posted as an ordinary message ends the loop just as the flag from
        // PostQuitMessage does.
        if (f == Fetch::Quit || (f == Fetch::Message && msg->message == WM_QUIT)) return FALSE;
        if (f == Fetch::Message) return TRUE;
        q.idle = true;
        q.idleCv.notify_all();
        uint64_t due = q.NextDueLocked();
        // Messages the filter rejected remain in `posted`, so testing for a non-empty list would
        // wake at once and spin. Only the owner removes entries, so a changed size means a new
        // arrival. The lock is held from the failed fetch up to the wait, so no arrival slips
        // between them.
        std::size_t postedBefore = q.posted.size();
        clock::WaitUntil(lock, q.cv, due, [&] {
            return !q.sent.empty() || q.quit || q.posted.size() != postedBefore ||
                   q.paintSerial != q.paintSeen;
        });
        q.idle = false;
    }
}

// Never waits. A pending quit counts as a message here and gives TRUE, unlike in GetMessageW.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    ProcessSentLocked(q, lock);
    Fetch f = TryFetchLocked(q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    return f == Fetch::None ? FALSE : TRUE;
}

// Returns without removing anything; the caller must fetch afterwards. TRUE may also mean that a
// timer came due or that only a sent item arrived, so a following peek can find nothing.
BOOL WaitMessage() {
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    ProcessSentLocked(q, lock);
    if (!q.posted.empty() || q.quit) return TRUE;
    q.idle = true;
    q.idleCv.notify_all();
    std::size_t postedBefore = q.posted.size();
    clock::WaitUntil(lock, q.cv, q.NextDueLocked(), [&] {
        return !q.sent.empty() || q.quit || q.posted.size() != postedBefore || q.paintSerial != q.paintSeen;
    });
    q.idle = false;
    return TRUE;
}

// No character messages are generated; FALSE reports that nothing was translated.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    // Timer callbacks come before the hwnd check because a thread timer has no window yet must
    // still reach its callback.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto rec = FindWindowRecord(msg->hwnd);
    // Window procedures run only on their owning thread, and a window may have gone between fetch
    // and dispatch; both cases give 0.
    if (!rec || rec->foreign || rec->threadId != CurrentThreadId()) return 0;
    return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // An interval of 0 becomes 10, so a timer is never due at the moment it is set.
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (hwnd) {
        auto rec = FindWindowRecord(hwnd);
        if (!rec) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (rec->threadId != CurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
    }
    ThreadQueue& q = CurrentQueue();
    UINT_PTR result = 0;
    {
        std::lock_guard<std::mutex> g(q.m);
        TimerRec* existing = nullptr;
        for (auto& t : q.timers) {
            // Id 0 is a valid key for a window timer, but without a window it asks for a new timer
            // and replaces nothing.
            if (t.hwnd == hwnd && t.id == id && (hwnd || id != 0)) existing = &t;
        }
        if (!existing) {
            q.timers.push_back(TimerRec{});
            existing = &q.timers.back();
            existing->hwnd = hwnd;
            // A thread timer with an unknown id also gets a fresh one, so callers must keep the
            // returned value. The counter is shared by all threads and starts at 0x8000.
            existing->id = hwnd ? id : Q().nextThreadTimer.fetch_add(1);
        }
        existing->elapse = elapse;
        existing->proc = proc;
        existing->due = clock::NowTicks() + elapse;
        // 0 signals failure, so a window timer with id 0 reports 1.
        result = hwnd ? (existing->id ? existing->id : 1) : existing->id;
    }
    q.cv.notify_all();
    return result;
}

// Searches only the calling thread's timers. Since a due timer has no message in the queue,
// removing its record is enough to stop further WM_TIMER fetches.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (!t_queue.queue) return FALSE;
    ThreadQueue& q = *t_queue.queue;
    std::lock_guard<std::mutex> g(q.m);
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) return FALSE;
    q.timers.erase(it);
    return TRUE;
}

}  // namespace win

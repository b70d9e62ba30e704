/*
 * Supplies the tick count, wall time and sleeping of the Windows-style API from one clock that is
 * either real or moved by hand. Readers test an atomic flag first and take the shared state's
 * mutex only in manual mode. Moving manual time calls the registered listeners, through which
 * WaitUntil wakes its waiters to check their deadlines again. Advance also stops at each due time
 * reported by the steppers, so timers fire in order and at their own moment.
 */
#include "platform/win/clock.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <time.h>

namespace win {
namespace clock {
namespace {

// The mutex guards all other fields. Steppers are shared pointers so that a copy of the list keeps
// an owner's stepper alive while Advance works on it, even if it is removed meanwhile.
struct State {
    std::mutex mutex;
    bool manual = false;
    uint64_t manualTicks = 0;
    int64_t manualWallMs = 0;
    int nextListener = 1;
    std::map<int, Listener> listeners;
    std::vector<std::shared_ptr<Stepper>> steppers;
};

State& S() {
    static State* s = new State;  // never destroyed: threads may read the clock during exit
    return *s;
}

// Mirrors State::manual and is written under the mutex but read without it, to keep the real clock
// free of locking. Readers that find it set look at State::manual again under the mutex, because
// UseReal may have run in between.
std::atomic<bool> g_manual{false};
std::atomic<int> g_pendingDeadlines{0};

uint64_t RealTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t RealWallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The listeners are copied under the mutex and called without it. A waiter holds its own mutex
// when it reads the clock, and its listener takes that same mutex, so calling with the state
// locked would reverse the order and could deadlock.
void NotifyListeners() {
    std::vector<Listener> copy;
    {
        std::lock_guard<std::mutex> g(S().mutex);
        for (auto& [id, l] : S().listeners) copy.push_back(l);
    }
    for (auto& l : copy) l();
}

// Time only moves forward here; an equal or smaller value is ignored. Wall time moves by the same
// distance, so going from tick 100 to 350 adds 250 ms to it.
void SetManualNow(uint64_t ticks) {
    std::lock_guard<std::mutex> g(S().mutex);
    if (ticks > S().manualTicks) {
        S().manualWallMs += static_cast<int64_t>(ticks - S().manualTicks);
        S().manualTicks = ticks;
    }
}

}  // namespace

uint64_t NowTicks() {
    if (!g_manual.load(std::memory_order_acquire)) return RealTicks();
    std::lock_guard<std::mutex> g(S().mutex);
    return S().manual ? S().manualTicks : RealTicks();
}

uint64_t NowMicros() {
    if (g_manual.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> g(S().mutex);
        // Manual time has millisecond steps, so tick 5 reads as 5000 microseconds.
        if (S().manual) return S().manualTicks * 1000u;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

int64_t NowUnixMs() {
    if (!g_manual.load(std::memory_order_acquire)) return RealWallMs();
    std::lock_guard<std::mutex> g(S().mutex);
    return S().manual ? S().manualWallMs : RealWallMs();
}

void UseManual(int64_t wallUnixMs, uint64_t ticks) {
    {
        std::lock_guard<std::mutex> g(S().mutex);
        S().manual = true;
        S().manualTicks = ticks;
        S().manualWallMs = wallUnixMs;
        g_manual.store(true, std::memory_order_release);
    }
    // Must come after the block, since NotifyListeners locks the same non-recursive mutex. It gets
    // waiters out of a real-time wait so that they continue by manual time.
    NotifyListeners();
}

// tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. A tm_isdst of -1
// leaves it to mktime to decide whether daylight saving applies.
void UseManualLocal(const SYSTEMTIME& local, uint64_t ticks) {
    std::tm tm{};
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    UseManual(static_cast<int64_t>(t) * 1000 + local.wMilliseconds, ticks);
}

void UseReal() {
    {
        std::lock_guard<std::mutex> g(S().mutex);
        S().manual = false;
        g_manual.store(false, std::memory_order_release);
    }
    // Waiters sleeping without a time limit in manual mode have to wake and switch to a timed wait
    // on the real clock.
    NotifyListeners();
}

bool IsManual() {
    return g_manual.load(std::memory_order_acquire);
}

// Goes from one due time to the next instead of jumping. From tick 100, Advance(50) with timers
// due at 120 and 140 stops at 120, 140 and 150, and a timer set while handling 120 is still seen
// if it falls due by 150. In real mode it does nothing.
void Advance(uint64_t milliseconds) {
    if (!IsManual()) return;
    const uint64_t target = NowTicks() + milliseconds;
    std::vector<Stepper*> stuck;  // owners that did not take their due timer in time
    auto isStuck = [&](Stepper* s) { return std::find(stuck.begin(), stuck.end(), s) != stuck.end(); };
    // Moves the clock to `ticks` and waits for the owners that were due by then. Which owners
    // are due is taken before the move: an owner may take its timer (and so no longer look
    // due) before it has finished handling it.
    auto stepTo = [&](uint64_t ticks, const std::vector<std::shared_ptr<Stepper>>& steppers) {
        std::vector<Stepper*> due;
        for (auto& s : steppers) {
            if (!isStuck(s.get()) && s->NextDue() <= ticks) due.push_back(s.get());
        }
        SetManualNow(ticks);
        NotifyListeners();
        // Measured on steady_clock because manual time stands still during the wait. The two
        // seconds are shared by all owners due in this step, and one that misses them is left out
        // for the rest of this Advance.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (Stepper* s : due) {
            if (!s->WaitSettled(ticks, deadline)) stuck.push_back(s);
        }
    };
    auto current = [] {
        std::lock_guard<std::mutex> g(S().mutex);
        return S().steppers;
    };
    // The bound ends the loop even if an owner keeps reporting a due time that is not later than
    // the target.
    for (int guard = 0; guard < 1000000; ++guard) {
        const std::vector<std::shared_ptr<Stepper>> steppers = current();
        uint64_t next = UINT64_MAX;
        for (auto& s : steppers) {
            if (!isStuck(s.get())) next = std::min(next, s->NextDue());
        }
        if (next > target) break;
        stepTo(next, steppers);
    }
    // Always performed, so the clock reaches the target and listeners are told even when no timer
    // was due.
    stepTo(target, current());
}

int AddListener(Listener listener) {
    std::lock_guard<std::mutex> g(S().mutex);
    int id = S().nextListener++;
    S().listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveListener(int id) {
    std::lock_guard<std::mutex> g(S().mutex);
    S().listeners.erase(id);
}

void AddStepper(std::shared_ptr<Stepper> stepper) {
    std::lock_guard<std::mutex> g(S().mutex);
    S().steppers.push_back(std::move(stepper));
}

void RemoveStepper(Stepper* stepper) {
    std::lock_guard<std::mutex> g(S().mutex);
    auto& v = S().steppers;
    v.erase(std::remove_if(v.begin(), v.end(), [stepper](const auto& p) { return p.get() == stepper; }),
            v.end());
}

int PendingDeadlines() {
    return g_pendingDeadlines.load();
}

// INFINITE becomes the separate kForever value and is not added as a number of milliseconds, which
// would give a deadline about 49.7 days away.
uint64_t DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return kForever;
    return NowTicks() + milliseconds;
}

// Call with the lock held; it is held again on return. The condition is tested before the deadline
// on each pass, so one that becomes true just as time runs out still counts as success.
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineTicks,
               const std::function<bool()>& done) {
    if (done()) return true;
    // A listener wakes the waiter whenever manual time moves; taking the waiter's mutex first
    // means the wake-up cannot fall between its check and its wait. Listeners are called from
    // a copy of the list, so one may still be running when the waiter has removed it: the
    // waiter's mutex and condition variable are touched only while `wake` says it is there.
    struct Wake {
        std::mutex m;
        bool waiting = true;
    };
    auto wake = std::make_shared<Wake>();
    std::mutex* m = lock.mutex();
    int id = AddListener([wake, m, &cv] {
        std::lock_guard<std::mutex> w(wake->m);
        if (!wake->waiting) return;
        { std::lock_guard<std::mutex> g(*m); }
        cv.notify_all();
    });
    bool result = false;
    const bool finite = deadlineTicks != kForever;
    // Counted only after the listener is registered, so a thread that sees the count and then
    // moves the clock will reach this waiter. Waits without a deadline are not counted.
    if (finite) g_pendingDeadlines.fetch_add(1);
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        uint64_t now = NowTicks();
        if (deadlineTicks != kForever && now >= deadlineTicks) break;
        // In manual mode no amount of real time can bring the deadline closer, so only a
        // notification may end the wait. The mode is looked at again on each pass because it can
        // change during a wait.
        if (IsManual() || deadlineTicks == kForever) {
            cv.wait(lock);
        } else {
            // Until the moment the tick count reaches the deadline (ticks are CLOCK_MONOTONIC
            // milliseconds, as steady_clock counts): a relative wait of whole milliseconds would
            // wake just before it and wait once more.
            cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineTicks)));
        }
    }
    if (finite) g_pendingDeadlines.fetch_sub(1);
    // The listener locks wake->m first and the waiter's mutex second. Taking wake->m below with
    // the waiter's mutex still held would reverse that order and could deadlock.
    lock.unlock();
    RemoveListener(id);
    {
        std::lock_guard<std::mutex> w(wake->m);
        wake->waiting = false;
    }
    lock.lock();
    return result;
}

}  // namespace clock

// Keeps the low 32 bits, so the value wraps to 0 after 4294967296 ms, about 49.7 days.
DWORD GetTickCount() {
    return static_cast<DWORD>(clock::NowTicks());
}
ULONGLONG GetTickCount64() {
    return clock::NowTicks();
}

namespace {
void FillSystemTime(const std::tm& tm, int ms, SYSTEMTIME* out) {
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms);
}

// Rounds down where plain division rounds towards zero. For -1 ms it gives second -1, not 0, which
// leaves -1 + 1000 = 999 as the millisecond part, so that part stays within 0 to 999 for times
// before 1970 too.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    int64_t ms = clock::NowUnixMs();
    time_t secs = static_cast<time_t>(FloorDiv(ms, 1000));
    std::tm tm{};
    localtime_r(&secs, &tm);
    FillSystemTime(tm, static_cast<int>(ms - static_cast<int64_t>(secs) * 1000), out);
}

void GetSystemTime(SYSTEMTIME* out) {
    if (!out) return;
    int64_t ms = clock::NowUnixMs();
    time_t secs = static_cast<time_t>(FloorDiv(ms, 1000));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    FillSystemTime(tm, static_cast<int>(ms - static_cast<int64_t>(secs) * 1000), out);
}

int64_t Time() {
    return FloorDiv(clock::NowUnixMs(), 1000);
}

bool LocalTime(int64_t seconds, std::tm* out) {
    if (!out) return false;
    time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}

// The manual branch waits on a private mutex and condition variable with a condition that is never
// true, so only the deadline ends it: Sleep(50) entered at tick 100 returns once the clock has
// been moved to 150 or beyond.
void Sleep(DWORD milliseconds) {
    if (!clock::IsManual()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    clock::WaitUntil(lock, cv, clock::DeadlineAfter(milliseconds), [] { return false; });
}

}  // namespace win

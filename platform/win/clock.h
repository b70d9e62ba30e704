// The one clock of the platform: tick counts, wall time and local time, and every timer
// and timeout of this layer read it. Tests switch it to a manual clock and advance it;
// due timers are then delivered in order by the ordinary message loops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win/types.h"

namespace win {

DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);  // UTC

// time()/localtime() equivalents on the same clock.
int64_t Time();
bool LocalTime(int64_t seconds, std::tm* out);

// Sleeps on the clock: under the manual clock it returns once the clock was advanced far enough.
void Sleep(DWORD milliseconds);

namespace clock {

uint64_t NowTicks();   // milliseconds, monotonic
uint64_t NowMicros();  // the same clock in microseconds
int64_t NowUnixMs();   // wall time, milliseconds since 1970-01-01 UTC

// Manual mode: ticks and wall time stand still until Advance.
void UseManual(int64_t wallUnixMs, uint64_t ticks = 10'000'000);
void UseManualLocal(const SYSTEMTIME& local, uint64_t ticks = 10'000'000);
void UseReal();
bool IsManual();

// Moves the manual clock forward. Timer due times on the way are visited in order: at each
// one the clock stands still until the threads owning due timers have handled them and wait
// for their next message again (bounded in real time, so a busy thread cannot hang a test).
void Advance(uint64_t milliseconds);

// Called (from the advancing thread) whenever manual time moves or the mode changes.
using Listener = std::function<void()>;
int AddListener(Listener listener);
void RemoveListener(int id);

// Something with due times that Advance should step through (the message queues' timers).
class Stepper {
public:
    virtual ~Stepper() = default;
    // Earliest due tick not yet handled, or UINT64_MAX.
    virtual uint64_t NextDue() = 0;
    // Waits until everything due at or before `ticks` was taken and the owner is idle again,
    // at most until the real-time deadline. Returns whether it settled.
    virtual bool WaitSettled(uint64_t ticks, std::chrono::steady_clock::time_point deadline) = 0;
};
void AddStepper(std::shared_ptr<Stepper> stepper);
void RemoveStepper(Stepper* stepper);

// Waits on `cv` (with `lock` held) until `done()` or the clock reaches `deadlineTicks`.
// Returns done(). Under the manual clock only Advance makes the deadline come.
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineTicks,
               const std::function<bool()>& done);

constexpr uint64_t kForever = UINT64_MAX;

// How many threads are blocked in a wait with a finite deadline (tests wait for a waiter to
// be in place before they advance).
int PendingDeadlines();

// Deadline in ticks for a Windows-style timeout (INFINITE gives kForever).
uint64_t DeadlineAfter(DWORD milliseconds);

}  // namespace clock
}  // namespace win

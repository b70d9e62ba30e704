/*
 * Checks the timer thread on a manually advanced clock, so that expiries can be compared as exact
 * tick lists, and then stops it at different points of its start. The observer's callbacks run on
 * the timer thread while the test reads from its own, hence the mutex around the record and the
 * atomic start count.
 */
#include "tray/runtime/timer_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/clock.h"
#include "testing/temp_program_folder.h"

using testing_support::ManualClock;
using testing_support::WaitFor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RecordingObserver : public ITimerObserver {
public:
    void OnTimerThreadStart() override {
        ++starts;
        if (onStart) onStart();
    }
    void OnTimer(int id) override {
        std::lock_guard<std::mutex> g(m);
        fired[id].push_back(win::GetTickCount64() - origin);
    }
    std::map<int, std::vector<uint64_t>> Fired() {
        std::lock_guard<std::mutex> g(m);
        return fired;
    }

    // Set before Start, because the timer thread reads it without a lock.
    std::function<void()> onStart;
    std::atomic<int> starts{0};
    uint64_t origin = win::GetTickCount64();

private:
    std::mutex m;
    std::map<int, std::vector<uint64_t>> fired;  // caller id -> ticks after origin
};

}  // namespace

TEST(TimerThread, OneShotIdsFireOnceAndOthersRepeatUntilKilled) {
    ManualClock clock;
    QZTimerThread timers;
    RecordingObserver observer;
    observer.origin = win::GetTickCount64();
    // Posted from the timer thread to itself, so the messages keep this order and are handled only
    // after the callback returns.
    observer.onStart = [&] {
        timers.PostArm(99, 50);
        timers.PostArm(100, 50);
        timers.PostArm(-1, 40);  // 0xFFFFFFFF as an unsigned id: one-shot
        timers.PostArm(5, 1000);
        timers.PostArm(5, 30);  // replaces the first
        timers.PostArm(6, 40);
        timers.PostKill(6);
        timers.PostKill(42);  // not armed: nothing happens
    };
    timers.Start(&observer);
    ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));

    clock.Advance(150);
    auto fired = observer.Fired();
    EXPECT_THAT(fired[5], ElementsAre(30, 60, 90, 120, 150));
    // Ids 99 and 100 sit on either side of the one-shot limit: the same 50 ms period gives three
    // expiries for one and a single expiry for the other.
    EXPECT_THAT(fired[99], ElementsAre(50, 100, 150));
    EXPECT_THAT(fired[100], ElementsAre(50));
    EXPECT_THAT(fired[-1], ElementsAre(40));
    EXPECT_THAT(fired[6], IsEmpty());

    // Its timers end with the thread.
    timers.Stop();
    EXPECT_FALSE(timers.IsRunning());
    EXPECT_FALSE(timers.PostArm(7, 10));
    clock.Advance(300);
    // Another 300 ms at a period of 30 would have added ten expiries.
    EXPECT_EQ(observer.Fired()[5].size(), 5u);
}

TEST(TimerThread, StopEndsTheThreadAtAnyPointOfItsStartAndItCanStartAgain) {
    RecordingObserver observer;
    QZTimerThread timers;
    for (int i = 0; i < 40; ++i) {
        // Rounds that stop early may never report a start, so each round compares with its own
        // base. Stop joins the thread, so an earlier round cannot raise the count late.
        const int before = observer.starts;
        timers.Start(&observer);
        ASSERT_TRUE(timers.IsRunning());
        // Every other round the quit may come before the thread made its queue.
        if (i % 2) {
            ASSERT_TRUE(WaitFor([&] { return observer.starts > before; }));
        }
        timers.Stop();
        EXPECT_FALSE(timers.IsRunning());
    }
}

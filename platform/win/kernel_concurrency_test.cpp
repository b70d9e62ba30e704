/*
 * Checks events, threads and timed waits through their handles, with return codes as evidence.
 * Event tests use a timeout of 0, which makes each wait a plain poll. The thread test holds a new
 * thread suspended to inspect it before its code runs, and the last test moves a manual clock by
 * hand.
 */
#include "platform/win/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using namespace win;

TEST(Kernel, EventsResetAsAsked) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoReset = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // consumed
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    HANDLE both[] = {autoReset, manual};
    // The auto-reset event was consumed above, so just index 1 of the array is signalled and the
    // result is 0 + 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(manual);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    CloseHandle(autoReset);
}

TEST(Kernel, SuspendedThreadKnowsItsIdBeforeRunning) {
    std::atomic<DWORD> seen{0};
    struct Ctx {
        std::atomic<DWORD>* seen;
    } ctx{&seen};
    unsigned tid = 0;
    auto h = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, 0,
        [](void* p) -> unsigned {
            static_cast<Ctx*>(p)->seen->store(GetCurrentThreadId());
            return 3;
        },
        &ctx, CREATE_SUSPENDED, &tid));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(tid, 0u);
    // A suspended thread cannot finish, so this wait must time out, and `seen` must still be 0.
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
    EXPECT_EQ(seen.load(), 0u);
    EXPECT_EQ(GetThreadId(h), tid);
    ResumeThread(h);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seen.load(), tid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 3u);
    CloseHandle(h);
}

TEST(Kernel, TimeoutsRunOnTheManualClock) {
    testing_support::ManualClock clock;
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{0xFFFF};
    std::thread waiter([&] { result = WaitForSingleObject(e, 5000); });
    // The waiter must have registered its deadline before the clock moves; otherwise its 5000
    // would count from a later time and the steps below would not reach it.
    ASSERT_TRUE(testing_support::WaitFor([] { return win::clock::PendingDeadlines() == 1; }));
    clock.Advance(4999);
    EXPECT_EQ(result.load(), 0xFFFFu);  // still waiting: real time does not count
    // 4999 + 1 reaches the deadline of 5000 exactly.
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    CloseHandle(e);
}

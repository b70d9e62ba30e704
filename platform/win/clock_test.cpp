/*
 * Checks that tick counts, local time and the performance counter agree under a manual clock, and
 * that the real clock advances across a sleep.
 */
#include "platform/win/clock.h"

#include <gtest/gtest.h>

#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using testing_support::ManualClock;

TEST(Clock, ManualLocalTimeAndTicksMoveTogether) {
    win::SYSTEMTIME start;
    start.wYear = 2024;
    start.wMonth = 1;
    start.wDay = 2;
    start.wHour = 23;
    start.wMinute = 59;
    start.wSecond = 59;
    start.wMilliseconds = 500;
    ManualClock clock(start);
    const uint64_t t0 = win::GetTickCount64();
    win::SYSTEMTIME now;
    win::GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wHour, 23);
    EXPECT_EQ(now.wMilliseconds, 500);

    // 23:59:59.500 plus 750 ms is 00:00:00.250 on the 3rd, so one step carries through second,
    // minute, hour and day.
    clock.Advance(750);  // across midnight
    EXPECT_EQ(win::GetTickCount64(), t0 + 750);
    win::GetLocalTime(&now);
    EXPECT_EQ(now.wDay, 3);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 250);
    std::tm tm{};
    ASSERT_TRUE(win::LocalTime(win::Time(), &tm));
    EXPECT_EQ(tm.tm_mday, 3);

    // The performance counter runs on the same clock.
    win::LARGE_INTEGER f, c0, c1;
    ASSERT_TRUE(win::QueryPerformanceFrequency(&f));
    win::QueryPerformanceCounter(&c0);
    clock.Advance(2);
    win::QueryPerformanceCounter(&c1);
    // Two milliseconds are 2/1000 of the counts per second; a frequency of 10,000,000 would give
    // 20,000.
    EXPECT_EQ(c1.QuadPart - c0.QuadPart, f.QuadPart * 2 / 1000);
}

TEST(Clock, RealClockMoves) {
    const uint64_t a = win::clock::NowTicks();
    win::Sleep(15);
    // The bound is 5 ms below the sleep to leave slack for rounding in the tick count.
    EXPECT_GE(win::clock::NowTicks(), a + 10);
    EXPECT_FALSE(win::clock::IsManual());
}

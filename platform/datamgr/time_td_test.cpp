/*
 * Checks the absent time, reading in universal time, a local round trip and the current time under
 * a manual clock. The expected seconds are fixed for universal texts; the local cases compare text
 * with text, so they do not depend on the machine's time zone.
 */
#include "platform/datamgr/time_td.h"

#include <gtest/gtest.h>

#include "testing/temp_program_folder.h"

namespace {

constexpr const char* kDay = "%04d-%02d-%02d";
constexpr const char* kDayTime = "%04d-%02d-%02d %02d:%02d:%02d";

TEST(QZTimeTD, DefaultIsNoTime) {
    QZTimeTD none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.toTimeStamp(), 0);
    EXPECT_EQ(none.toDate(), 0u);
    EXPECT_EQ(none.toDate(kDay, ""), "");
    QZTimeTD copy(QZTimeTD(5));
    copy = none;
    EXPECT_FALSE(copy.isValid());
}

TEST(QZTimeTD, ReadsTextsInUniversalTime) {
    struct Case {
        const char* text;
        const char* format;
        bool valid;
        int64_t seconds;
    };
    // The first row is midnight, 1704153600, plus 3 * 3600 + 4 * 60 + 5 = 11045 seconds. The last
    // row shows that leftover text is ignored.
    const Case cases[] = {
        {"2024-01-02 03:04:05", kDayTime, true, 1704164645},
        {"2024-02-29", kDay, true, 1709164800},
        {"2023-02-29", kDay, false, 0},  // no such day
        {"2024-13-01", kDay, false, 0},
        {"2024-01-02 24:00:00", kDayTime, false, 0},
        {"2024/01/02", kDay, false, 0},  // literal mismatch
        {"", kDay, false, 0},
        {"abc", kDay, false, 0},
        {"2024-01-02 trailing", kDay, true, 1704153600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a valid time, so a failed read must clear it: 0 is expected, not 42.
        QZTimeTD t(42);
        t.Reset(c.text, c.format, TIMETD_UTC);
        EXPECT_EQ(t.isValid(), c.valid);
        EXPECT_EQ(t.toTimeStamp(), c.seconds);
    }
}

TEST(QZTimeTD, LocalTextsRoundTripThroughTheDate) {
    QZTimeTD t;
    t.Reset("2024-03-09 21:30:15", kDayTime, TIMETD_LOCAL);
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.toDate(), 20240309u);
    EXPECT_EQ(t.toDate(kDay, ""), "2024-03-09");
    EXPECT_EQ(t.toDate(kDayTime, " end"), "2024-03-09 21:30:15 end");
    QZTimeTD again(t.toTimeStamp());
    EXPECT_TRUE(again == t);
}

TEST(QZTimeTD, NowComesFromThePlatformClock) {
    win::SYSTEMTIME local{};
    local.wYear = 2025;
    local.wMonth = 6;
    local.wDay = 30;
    local.wHour = 23;
    local.wMinute = 59;
    testing_support::ManualClock clock(local);
    EXPECT_EQ(QZTimeTD::GetTickCount().toDate(), 20250630u);
    // One minute after 23:59:00 on 30 June is midnight, so the local date must move to 1 July.
    clock.Advance(60 * 1000);
    EXPECT_EQ(QZTimeTD::GetTickCount().toDate(), 20250701u);
}

}  // namespace

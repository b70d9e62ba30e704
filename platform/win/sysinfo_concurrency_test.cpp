/*
 * Runs RunProcess on background threads, once under a hand-driven clock to place the deadline
 * exactly, and once as six commands at the same time to show that their outputs and endings do not
 * mix.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/win/clock.h"
#include "platform/win/sysinfo.h"
#include "testing/temp_program_folder.h"

using testing_support::ManualClock;
using testing_support::WaitFor;

// The limit follows the platform clock: the command and what it started are killed when the
// clock reaches it, also when the command closed its output and keeps running.
TEST(SysInfoConcurrency, RunProcessKillsTheCommandAtTheTimeLimit) {
    ManualClock clock;
    // In the first script a background sleep also holds the pipe; in the second the output ends at
    // once and only the wait for the child remains.
    for (const char* script : {"echo started; sleep 60 & sleep 60", "exec >/dev/null 2>&1; sleep 60"}) {
        auto run = std::async(std::launch::async, [script] {
            return win::RunProcess("/bin/sh", {"-c", script}, 10000, 1000);
        });
        // The deadline must be registered before the clock moves, or it would be counted from the
        // later time.
        ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() > 0; })) << script;
        // One millisecond short of the limit, so the command must still be running.
        clock.Advance(9999);
        EXPECT_EQ(run.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << script;
        clock.Advance(1);
        const win::ProcessOutput out = run.get();
        EXPECT_TRUE(out.started);
        EXPECT_TRUE(out.timedOut) << script;
        EXPECT_EQ(out.exitCode, -1);
        if (std::string(script).rfind("echo", 0) == 0) {
            EXPECT_EQ(out.output, "started\n");
        }
    }
}

TEST(SysInfoConcurrency, CommandsRunSideBySide) {
    std::vector<std::future<win::ProcessOutput>> runs;
    for (int i = 0; i < 6; ++i) {
        runs.push_back(std::async(std::launch::async, [i] {
            return win::RunProcess("/bin/echo", {std::to_string(i)}, 10000, 100);
        }));
    }
    for (int i = 0; i < 6; ++i) {
        const win::ProcessOutput out = runs[static_cast<size_t>(i)].get();
        EXPECT_EQ(out.output, std::to_string(i) + "\n");
        EXPECT_EQ(out.exitCode, 0);
    }
}

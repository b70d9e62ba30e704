/*
 * Six threads log and flush while a seventh keeps shutting the logger down, then the file must
 * hold each distinct line and the loss counter must not have moved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/logger/light_logger.h"
#include "testing/temp_program_folder.h"

using logmgr::LightLogger;
using testing_support::TempProgramFolder;

TEST(LightLoggerConcurrency, WritersFlushesAndRestartsLoseNothing) {
    TempProgramFolder prog;
    // Ends a writer left running, so the next line starts one that resolves its paths anew.
    LightLogger::Shutdown();
    std::filesystem::create_directories(prog.bin() / "Logs");
    // The counter runs for the whole process, so only its change counts.
    const uint64_t lostBefore = LightLogger::LostLines();

    // 1800 lines in all stay under the default queue limit of 10000, so none is dropped for space.
    constexpr int kThreads = 6, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray,
                                           "t" + std::to_string(t) + " " + std::to_string(i) + "\n", false);
                if (i % 100 == 50) LightLogger::Flush();
            }
        });
    }
    std::thread restarter([] {
        for (int i = 0; i < 20; ++i) LightLogger::Shutdown();
    });
    for (auto& t : threads) t.join();
    restarter.join();
    ASSERT_TRUE(LightLogger::Flush());
    // Joining the writer also closes its files before the read.
    LightLogger::Shutdown();

    EXPECT_EQ(LightLogger::LostLines(), lostBefore);
    std::istringstream written(TempProgramFolder::Read(prog.bin() / "Logs" / "VeskTray.log"));
    std::set<std::string> lines;
    for (std::string line; std::getline(written, line);) lines.insert(line);
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_TRUE(lines.count("t0 0") && lines.count("t5 299"));
}

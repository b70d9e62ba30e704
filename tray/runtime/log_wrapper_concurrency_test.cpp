/*
 * Races the logger's lazy start: six threads wait at a gate and then log together, so several can
 * meet an uninitialised wrapper at once. After a flush the file must hold 300 whole lines, which
 * would fail if a thread skipped formatting, lost a message or mixed its bytes with another's.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/logger/light_logger.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/log_wrapper.h"

using testing_support::TempProgramFolder;

TEST(LogWrapperConcurrency, FirstUseFromManyThreadsInitialisesOnce) {
    TempProgramFolder prog;
    logmgr::LightLogger::Shutdown();
    LogWrapper::ResetForTesting();

    constexpr int kThreads = 6, kMessages = 50;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&go, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kMessages; ++i)
                LogMessage(5, "Race::Run", __FILE__, __LINE__, "m" + std::to_string(t));
        });
    }
    go.store(true);
    for (auto& t : threads) t.join();
    ASSERT_TRUE(logmgr::LightLogger::Flush());
    logmgr::LightLogger::Shutdown();
    LogWrapper::ResetForTesting();

    std::istringstream written(TempProgramFolder::Read(prog.bin() / "Logs" / "VeskTray.log"));
    int lines = 0;
    for (std::string line; std::getline(written, line); ++lines) {
        EXPECT_EQ(line.rfind("[2", 0), 0u) << line;
        // getline takes off the '\n', so an intact line still ends in '\r'.
        EXPECT_EQ(line.back(), '\r') << line;
    }
    EXPECT_EQ(lines, kThreads * kMessages);
}

/*
 * Exercises the asynchronous logger end to end by queueing lines, flushing, and comparing the
 * files it leaves in a temporary program folder. The logger is driven through static calls, so its
 * state outlives a single test, and the fixture shuts it down and resets its folder on both sides
 * of each one. Every in-process check reads a file only after Flush has returned true, since the
 * writes themselves are asynchronous.
 */
#include "platform/logger/light_logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "testing/temp_program_folder.h"

namespace fs = std::filesystem;
using logmgr::LightLogger;
using logmgr::QZLogOrigin;
using testing_support::TempProgramFolder;

namespace {

class LightLoggerTest : public ::testing::Test {
protected:
    // prog_ is already built when this body runs, so the log folder can be created inside it
    // before a test queues its first line.
    LightLoggerTest() {
        LightLogger::Shutdown();
        LightLogger::SetLogFolder(L"");
        fs::create_directories(prog_.bin() / "Logs");
    }
    // Runs before prog_ is destroyed, so the logger is shut down while its folder still exists.
    // The queue limit goes back to 10000 because one test lowers it to 4.
    ~LightLoggerTest() override {
        LightLogger::Shutdown();
        LightLogger::SetQueueLimit(10000);
        LightLogger::SetLogFolder(L"");
    }
    fs::path Logs() const { return prog_.bin() / "Logs"; }

    TempProgramFolder prog_;
};

}  // namespace

TEST_F(LightLoggerTest, OneFilePerOriginWithDefaultNames) {
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "tray 1\r\n", false);
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Common, "common 1\r\n", false);
    // A value outside the named origins must still be logged; it is expected in the common file,
    // after the line queued before it.
    LightLogger::WriteAsyncLog(static_cast<QZLogOrigin>(7), "other\r\n", true);
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "tray 2 \xE4\xB8\xAD\r\n", false);
    ASSERT_TRUE(LightLogger::Flush());
    EXPECT_EQ(TempProgramFolder::Read(Logs() / "VeskTray.log"), "tray 1\r\ntray 2 \xE4\xB8\xAD\r\n");
    EXPECT_EQ(TempProgramFolder::Read(Logs() / "VeskCommon.log"), "common 1\r\nother\r\n");
}

TEST_F(LightLoggerTest, NamesFromLogConfigStayInTheLogFolder) {
    // Must be written before the first line is logged, because the names are picked up when
    // logging starts. The common name climbs out of the folder and must give way to the default
    // one.
    prog_.Write("Data/Common/LogConfig.ini",
                "[LogConfig]\r\nhighName=tray_high.log\r\ncommonName=..\\..\\escaped.log\r\n");
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "h\n", false);
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Common, "c\n", false);
    ASSERT_TRUE(LightLogger::Flush());
    EXPECT_EQ(TempProgramFolder::Read(Logs() / "tray_high.log"), "h\n");
    EXPECT_EQ(TempProgramFolder::Read(Logs() / "VeskCommon.log"), "c\n");
    EXPECT_EQ(LightLogger::LogFilePath(logmgr::QZLogOrigin_Tray), prog_.binW() + L"\\Logs\\tray_high.log");
    // Walks the whole temporary tree, because two steps up from Logs would land in its root,
    // outside the log folder.
    for (const auto& e : fs::recursive_directory_iterator(prog_.root()))
        EXPECT_NE(e.path().filename(), "escaped.log") << e.path();

    // A folder setting moves the files; the names are read again after a restart.
    LightLogger::Shutdown();
    fs::create_directories(prog_.root() / "elsewhere");
    LightLogger::SetLogFolder(prog_.binW() + L"\\..\\elsewhere");
    prog_.Write("Data/Common/LogConfig.ini", "[LogConfig]\r\nhighName=second.log\r\n");
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "moved\n", false);
    ASSERT_TRUE(LightLogger::Flush());
    EXPECT_EQ(TempProgramFolder::Read(prog_.root() / "elsewhere" / "second.log"), "moved\n");
}

TEST_F(LightLoggerTest, FullQueueDropsTheOldestAndCountsIt) {
    LightLogger::SetQueueLimit(4);
    // Losses are compared as a difference, so lines lost earlier in the process do not matter.
    const uint64_t lostBefore = LightLogger::LostLines();
    constexpr int kLines = 3000;
    for (int i = 0; i < kLines; ++i)
        LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, std::to_string(i) + "\n", false);
    ASSERT_TRUE(LightLogger::Flush());

    std::istringstream written(TempProgramFolder::Read(Logs() / "VeskTray.log"));
    int count = 0, previous = -1;
    for (std::string line; std::getline(written, line); ++count) {
        const int n = std::stoi(line);
        EXPECT_GT(n, previous);  // in order, each line whole
        previous = n;
    }
    EXPECT_EQ(previous, kLines - 1);  // the newest line is never the one dropped
    // How many lines survive depends on timing, but written plus lost must make 3000: if 1200
    // lines are in the file, 1800 must have been counted.
    EXPECT_EQ(count + static_cast<int>(LightLogger::LostLines() - lostBefore), kLines);
}

TEST_F(LightLoggerTest, LinesForAMissingFolderAreCountedThenWrittenOnceItExists) {
    fs::remove_all(Logs());
    const uint64_t lostBefore = LightLogger::LostLines();
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "lost\n", false);
    // Flush succeeds even though the line could not be written; the loss shows only in the
    // counter.
    ASSERT_TRUE(LightLogger::Flush());
    EXPECT_EQ(LightLogger::LostLines() - lostBefore, 1u);

    fs::create_directories(Logs());
    LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "kept\n", false);
    ASSERT_TRUE(LightLogger::Flush());
    EXPECT_EQ(TempProgramFolder::Read(Logs() / "VeskTray.log"), "kept\n");
}

TEST_F(LightLoggerTest, LinesQueuedBeforeExitAreWritten) {
    // The child queues and exits at once; the exit-time flush writes everything.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 500; ++i)
                LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, "line " + std::to_string(i) + "\n",
                                           false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // 500 lines stay far below the restored limit of 10000, so none may be dropped and the file
    // must match exactly, order included.
    std::string expected;
    for (int i = 0; i < 500; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(TempProgramFolder::Read(Logs() / "VeskTray.log"), expected);
}

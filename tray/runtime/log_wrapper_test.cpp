/*
 * Tests the log front end from the level decision to the bytes in the log file. The wrapper and
 * the logger behind it are process-wide, so the fixture shuts down the logger and resets the
 * wrapper around every test, and each test begins with the switches unread. A manual clock fixes
 * the time stamp, which lets whole lines be compared.
 */
#include "tray/runtime/log_wrapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/logger/light_logger.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

namespace fs = std::filesystem;
using testing_support::ManualClock;
using testing_support::TempProgramFolder;

// A caller with a qualified name, as the line shows it.
struct QZLogProbe {
    // Returns the line of the call.
    static int Note(const std::string& text) {
        // The return below subtracts 1 to report this line, so the two statements must stay
        // directly next to each other.
        VESK_LOG(5, text);
        return __LINE__ - 1;
    }
};

namespace {

class LogWrapperTest : public ::testing::Test {
protected:
    // The temporary folder is a member and therefore exists by now, before anything can log into
    // it.
    LogWrapperTest() {
        logmgr::LightLogger::Shutdown();
        LogWrapper::ResetForTesting();
    }
    // This body runs before the members are destroyed, so the logger is shut down while its folder
    // is still there.
    ~LogWrapperTest() override {
        logmgr::LightLogger::Shutdown();
        LogWrapper::ResetForTesting();
    }
    // Has an effect only before the first level check after a reset, because the switches are read
    // once.
    void WriteSwitches(const std::string& ini) {
        fs::create_directories(prog_.drive('c') / "VeskstationLog");
        std::ofstream(prog_.drive('c') / "VeskstationLog" / "config.ini") << ini;
    }
    fs::path LogFile() const { return prog_.bin() / "Logs" / "VeskTray.log"; }

    TempProgramFolder prog_;
};

std::string Tid() {
    return std::to_string(static_cast<int>(win::GetCurrentThreadId()));
}

}  // namespace

// Each row gives the CheckLevel result for levels 5, 7 and 8. A message passes when its level is
// not above LogLevel, and only LogToFile=1 turns the answer from 1 into 2, so the row with
// LogToFile=2 expects 1.
TEST_F(LogWrapperTest, OnlyTheHighLogSwitchDecides) {
    struct Case {
        const char* ini;  // null: no switches file
        int level5, level7, level8;
    } cases[] = {
        {nullptr, 2, 2, 0},
        {"[HighLogs]\nLogLevel=4\nLogToFile=1\n", 0, 0, 0},
        {"[HighLogs]\nLogLevel=5\nLogToFile=1\n", 2, 0, 0},
        {"[HighLogs]\nLogLevel=5\nLogToFile=0\n", 1, 0, 0},
        {"[HighLogs]\nLogLevel=9\nLogToFile=2\n", 1, 1, 1},
        {"[HighLogs]\nLogLevel=4\n[NormalLogs]\nLogLevel=9\nLogToFile=1\n", 0, 0, 0},
        {"[NormalLogs]\nLogLevel=9\nLogToFile=1\n", 0, 0, 0},  // no [HighLogs]: logging is off
    };
    for (const auto& c : cases) {
        fs::remove_all(prog_.drive('c'));
        // Removed so that the check at the end of the loop proves that this round created the
        // folder, even where logging is off.
        fs::remove_all(prog_.bin() / "Logs");
        if (c.ini) WriteSwitches(c.ini);
        LogWrapper::ResetForTesting();
        LogWrapper& log = LogWrapper::GetInstance();
        EXPECT_EQ(log.CheckLevel(5), c.level5) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(log.CheckLevel(7), c.level7) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(log.CheckLevel(8), c.level8) << (c.ini ? c.ini : "no file");
        EXPECT_TRUE(fs::is_directory(prog_.bin() / "Logs"));
    }

    // A folder of that name is not a switches file; a later change is not read again.
    fs::remove_all(prog_.drive('c'));
    // A folder in the file's place leaves the defaults standing, hence the 2 for level 5.
    fs::create_directories(prog_.drive('c') / "VeskstationLog" / "config.ini");
    LogWrapper::ResetForTesting();
    EXPECT_EQ(LogWrapper::GetInstance().CheckLevel(5), 2);
    fs::remove_all(prog_.drive('c'));
    WriteSwitches("[HighLogs]\nLogLevel=0\n");
    // LogLevel=0 would give 0 here if the file were read again; the answer stays 2 because no
    // reset came in between.
    EXPECT_EQ(LogWrapper::GetInstance().CheckLevel(5), 2);
}

TEST_F(LogWrapperTest, LineFormat) {
    win::SYSTEMTIME at;
    at.wYear = 2024, at.wMonth = 1, at.wDay = 2, at.wHour = 9, at.wMinute = 5, at.wSecond = 3;
    at.wMilliseconds = 7;
    ManualClock clock(at);
    LogWrapper& log = LogWrapper::GetInstance();

    std::string text = "GetFileEncode FE_ANSI";
    log.FormatLine(5, "QZLocalSelfSSHandler::GetSelfSSData", "C:\\src\\runtime\\local.cpp", 42, text);
    EXPECT_EQ(text, "GetFileEncode FE_ANSI");  // not initialised yet: unchanged

    // This call initialises the wrapper, so the same FormatLine call that did nothing above now
    // rewrites the text.
    ASSERT_NE(log.CheckLevel(5), 0);
    log.FormatLine(5, "QZLocalSelfSSHandler::GetSelfSSData", "C:\\src\\runtime\\local.cpp", 42, text);
    const std::string sid = " << (SID:" + Tid() + ")";
    EXPECT_EQ(
        text,
        "[2024-01-02 09-05-03-007] >> [L5] [QZLocalSelfSSHandler::GetSelfSSData] GetFileEncode FE_ANSI" +
            sid + "|local.cpp(Line:42)]\r\n");

    // The text is passed as an argument of the format, so its percent signs come out as they went
    // in.
    std::string percent = "100% %s %d";  // message text is never a format
    log.FormatLine(12, "f", "/src/a/b.cpp", 7, percent);
    EXPECT_EQ(percent, "[2024-01-02 09-05-03-007] >> [L12] [f] 100% %s %d" + sid + "|b.cpp(Line:7)]\r\n");

    std::string empty;
    log.FormatLine(5, "f", "b.cpp", 7, empty);
    EXPECT_EQ(empty, "");
}

TEST_F(LogWrapperTest, MessageReachesTheTrayLogFile) {
    win::SYSTEMTIME at;
    at.wYear = 2024, at.wMonth = 1, at.wDay = 2, at.wHour = 23, at.wMinute = 59, at.wSecond = 59;
    at.wMilliseconds = 999;
    ManualClock clock(at);
    const int line = QZLogProbe::Note("GetFileEncode FE_ANSI");
    // An empty text stays empty in FormatLine, and Write drops empty lines; the file comparison
    // below therefore expects a single line.
    QZLogProbe::Note("");  // nothing is queued for an empty text
    ASSERT_TRUE(logmgr::LightLogger::Flush());
    EXPECT_EQ(testing_support::TempProgramFolder::Read(LogFile()),
              "[2024-01-02 23-59-59-999] >> [L5] [QZLogProbe::Note] GetFileEncode FE_ANSI << (SID:" + Tid() +
                  ")|log_wrapper_test.cpp(Line:" + std::to_string(line) + ")]\r\n");
}

TEST_F(LogWrapperTest, NoLineWhenLoggingIsOff) {
    WriteSwitches("[NormalLogs]\nLogLevel=9\nLogToFile=1\n");
    QZLogProbe::Note("GetFileEncode FE_ANSI");
    // Without [HighLogs] the level reads as 0, so even level 1 is too high.
    LogMessage(1, "f", "a.cpp", 1, "low level too");
    ASSERT_TRUE(logmgr::LightLogger::Flush());
    EXPECT_TRUE(fs::is_directory(prog_.bin() / "Logs"));
    // The folder comes from Init, whereas the log file would appear only with a line to write.
    EXPECT_FALSE(fs::exists(LogFile()));
}

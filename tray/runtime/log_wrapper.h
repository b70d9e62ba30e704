// The tray program's front of the asynchronous logger: decides from the level switches
// whether a message is logged, formats it as one line and queues it.
//
// The switches come from "c:\VeskstationLog\config.ini" ([HighLogs] and [NormalLogs],
// "LogLevel" and "LogToFile"), read once per process; only the high-log setting decides.
// Without the file every message up to level 7 is logged; a file without [HighLogs] turns
// logging off.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

struct LogSetting {
    int32_t level = 0;
    int32_t toFile = 0;
};

class LogWrapper {
public:
    static LogWrapper& GetInstance();

    // Reads the switches and creates the program folder's "Logs"; runs once.
    void Init();
    // 0: not logged; 1: logged; 2: logged, and the high-log setting asks for a file.
    int CheckLevel(int level);
    // Replaces a non-empty `text` by the log line (once initialised):
    // "[time] >> [L<level>] [<function>] <text> << (SID:<thread>)|<file>(Line:<line>)]\r\n".
    void FormatLine(int level, const char* function, const char* sourcePath, int line, std::string& text);
    // Queues a non-empty line for the tray program's log file.
    void Write(const std::string& line);

    // Test only: forgets the switches, so the next check reads them again.
    static void ResetForTesting();

private:
    LogWrapper();

    std::mutex initMutex_;
    std::atomic<bool> initialised_{false};
    std::wstring programFolder_;
    std::map<uint32_t, LogSetting> settings_;
};

// What a call site does: check the level, format, write. `function` may be a plain name or
// a compiler's full signature (__PRETTY_FUNCTION__), of which the qualified name is kept.
void LogMessage(int level, const char* function, const char* sourcePath, int line, const std::string& text);

#define VESK_LOG(level, text) LogMessage((level), __PRETTY_FUNCTION__, __FILE__, __LINE__, (text))

// Asynchronous file logger. Callers queue whole lines and return at once; one background
// thread writes them, one file per origin, in the log folder (default: the program folder's
// "Logs", which the caller creates). File names come from the program folder's
// "Data\Common\LogConfig.ini", section "LogConfig": "highName" for the tray program's origin,
// "commonName" for every other one.
//
// The queue is bounded: when it is full the oldest line is dropped and counted, the caller
// never waits for the disk. Lines queued before a normal exit are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace logmgr {

enum QZLogOrigin : int {
    QZLogOrigin_Common = 0,
    QZLogOrigin_Tray = 1,
};

class LightLogger {
public:
    // Queues one line (its bytes as given, line end included). The flag is taken as the
    // programs pass it and changes nothing here.
    static void WriteAsyncLog(QZLogOrigin origin, const std::string& text, bool flag);

    // Settings; they take effect when the writer starts (first line, or first after Shutdown).
    static void SetLogFolder(const std::wstring& folder);  // empty: the default
    static void SetQueueLimit(size_t lines);               // default 10000, at least 1

    // Waits (bounded) until every line queued before the call was written or counted lost.
    static bool Flush();
    // Lines dropped from a full queue or that could not be written.
    static uint64_t LostLines();
    // The file a line of `origin` goes to with the current settings and LogConfig.ini.
    static std::wstring LogFilePath(QZLogOrigin origin);
    // Writes what is queued and stops the writer; the next line starts it again with the
    // settings and names read anew. Runs by itself at normal exit.
    static void Shutdown();
};

}  // namespace logmgr

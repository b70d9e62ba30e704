#include "platform/logger/light_logger.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win/files.h"
#include "platform/win/profile.h"

namespace logmgr {
namespace {

constexpr size_t kDefaultQueueLimit = 10000;
constexpr wchar_t kConfigSection[] = L"LogConfig";
constexpr wchar_t kDefaultHighName[] = L"VeskTray.log";
constexpr wchar_t kDefaultCommonName[] = L"VeskCommon.log";
// Flush waits for the disk at most this long (real time: the writer's pace is not program time).
constexpr auto kFlushLimit = std::chrono::seconds(10);

struct Line {
    bool high = false;
    std::string text;
};

// Where lines go; resolved when the writer starts and owned by it while it runs.
struct Target {
    std::wstring highPath;
    std::wstring commonPath;
    FILE* high = nullptr;
    FILE* common = nullptr;

    ~Target() {
        if (high) std::fclose(high);
        if (common) std::fclose(common);
    }
};

struct State {
    std::mutex m;
    std::condition_variable wake;
    std::condition_variable progress;
    std::deque<Line> queue;
    size_t limit = kDefaultQueueLimit;
    std::wstring folder;
    uint64_t accepted = 0;  // lines handed in
    uint64_t settled = 0;   // lines written, dropped or failed
    uint64_t lost = 0;
    bool running = false;
    bool stopping = false;
    bool exited = false;  // after the exit-time shutdown: lines are written by their caller
    std::thread writer;
};

// Never destroyed: threads and late static destructors may still log at exit.
State& S() {
    static State* s = new State;
    return *s;
}

// The configured name, unless it would leave the log folder.
std::wstring FileName(const std::wstring& configured, const wchar_t* fallback) {
    const bool plain =
        !configured.empty() && configured != L"." && configured != L".." &&
        std::none_of(configured.begin(), configured.end(), [](wchar_t c) {
            return c == L'/' || c == L'\\' || c == L':' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
        });
    return plain ? configured : fallback;
}

std::wstring ConfiguredName(const wchar_t* key, const wchar_t* fallback) {
    const std::wstring ini = win::ProgramFolder() + L"\\Data\\Common\\LogConfig.ini";
    wchar_t buffer[256] = {};
    const win::DWORD n = win::GetPrivateProfileStringW(kConfigSection, key, L"", buffer, 256, ini.c_str());
    return FileName(std::wstring(buffer, n), fallback);
}

std::wstring FolderOf(const std::wstring& setting) {
    return setting.empty() ? win::ProgramFolder() + L"\\Logs" : setting;
}

void Resolve(Target& t, const std::wstring& folderSetting) {
    const std::wstring folder = FolderOf(folderSetting);
    t.highPath = folder + L"\\" + ConfiguredName(L"highName", kDefaultHighName);
    t.commonPath = folder + L"\\" + ConfiguredName(L"commonName", kDefaultCommonName);
}

// Appends the lines; returns how many could not be written. A file that cannot be opened
// is tried again with the next batch (its folder may appear in between).
uint64_t WriteBatch(Target& t, const std::deque<Line>& batch) {
    uint64_t failed = 0;
    bool wroteHigh = false, wroteCommon = false;
    for (const Line& line : batch) {
        FILE*& file = line.high ? t.high : t.common;
        if (!file) file = win::_wfopen((line.high ? t.highPath : t.commonPath).c_str(), L"ab");
        if (!file || std::fwrite(line.text.data(), 1, line.text.size(), file) != line.text.size()) {
            ++failed;
            continue;
        }
        (line.high ? wroteHigh : wroteCommon) = true;
    }
    if (wroteHigh) std::fflush(t.high);
    if (wroteCommon) std::fflush(t.common);
    return failed;
}

void WriterLoop(std::wstring folderSetting) {
    State& s = S();
    Target target;
    Resolve(target, folderSetting);
    for (;;) {
        std::deque<Line> batch;
        {
            std::unique_lock<std::mutex> lock(s.m);
            s.wake.wait(lock, [&] { return !s.queue.empty() || s.stopping; });
            if (s.queue.empty()) return;  // stopping, and everything is written
            batch.swap(s.queue);
        }
        const uint64_t failed = WriteBatch(target, batch);
        {
            std::lock_guard<std::mutex> lock(s.m);
            s.settled += batch.size();
            s.lost += failed;
        }
        s.progress.notify_all();
    }
}

// With the state locked. False when no thread could be started.
bool StartWriterLocked(State& s) {
    if (s.running) return true;
    try {
        s.writer = std::thread(WriterLoop, s.folder);
    } catch (const std::system_error&) {
        return false;
    }
    s.running = true;
    return true;
}

void StopWriter(bool exiting) {
    State& s = S();
    std::thread writer;
    {
        std::lock_guard<std::mutex> lock(s.m);
        if (exiting) s.exited = true;
        if (!s.running || s.stopping) return;
        s.stopping = true;
        writer = std::move(s.writer);
    }
    s.wake.notify_all();
    writer.join();
    std::lock_guard<std::mutex> lock(s.m);
    s.running = false;
    s.stopping = false;
    // A line that came in after the old writer's last look gets a new one.
    if (!s.queue.empty() && !s.exited && !StartWriterLocked(s)) {
        s.settled += s.queue.size();
        s.lost += s.queue.size();
        s.queue.clear();
    }
}

// Normal exit: what is queued is written before the process ends.
struct ExitFlush {
    ~ExitFlush() { StopWriter(true); }
} exitFlush;

}  // namespace

void LightLogger::WriteAsyncLog(QZLogOrigin origin, const std::string& text, bool) {
    State& s = S();
    Line line{origin == QZLogOrigin_Tray, text};
    std::unique_lock<std::mutex> lock(s.m);
    ++s.accepted;
    if (s.exited) {
        // The writer is gone; the process is ending, so the caller writes.
        Target target;
        Resolve(target, s.folder);
        s.lost += WriteBatch(target, std::deque<Line>{std::move(line)});
        ++s.settled;
        return;
    }
    // While a Shutdown joins the old writer the line waits in the queue for the next one.
    if (!s.stopping && !StartWriterLocked(s)) {
        ++s.settled;
        ++s.lost;
        return;
    }
    if (s.queue.size() >= s.limit) {
        s.queue.pop_front();
        ++s.settled;
        ++s.lost;
    }
    s.queue.push_back(std::move(line));
    lock.unlock();
    s.wake.notify_one();
}

void LightLogger::SetLogFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(S().m);
    S().folder = folder;
}

void LightLogger::SetQueueLimit(size_t lines) {
    std::lock_guard<std::mutex> lock(S().m);
    S().limit = std::max<size_t>(lines, 1);
}

bool LightLogger::Flush() {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.m);
    const uint64_t target = s.accepted;
    return s.progress.wait_for(lock, kFlushLimit, [&] { return s.settled >= target; });
}

uint64_t LightLogger::LostLines() {
    std::lock_guard<std::mutex> lock(S().m);
    return S().lost;
}

std::wstring LightLogger::LogFilePath(QZLogOrigin origin) {
    std::wstring folder;
    {
        std::lock_guard<std::mutex> lock(S().m);
        folder = S().folder;
    }
    Target t;
    Resolve(t, folder);
    return origin == QZLogOrigin_Tray ? t.highPath : t.commonPath;
}

void LightLogger::Shutdown() {
    StopWriter(false);
}

}  // namespace logmgr

/*
 * Decides, formats and queues the tray program's log lines. A message enters through LogMessage,
 * which asks CheckLevel first; that call loads the switches on first use, and FormatLine relies on
 * it, since it leaves the text alone until then. The settings map is filled under a mutex and
 * published by an atomic flag, after which readers use it without locking.
 */
#include "tray/runtime/log_wrapper.h"

#include <cstdio>
#include <cstring>

#include "platform/logger/light_logger.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/profile.h"
#include "platform/win/system.h"
#include "tray/runtime/paths.h"

namespace {

// Keys of the settings map; CheckLevel looks up just this one.
constexpr uint32_t kHighLogs = 1;
constexpr uint32_t kNormalLogs = 0;

std::map<uint32_t, LogSetting> DefaultSettings() {
    // Level 7 with the file switch on: without a switches file, CheckLevel(7) gives 2 and
    // CheckLevel(8) gives 0.
    return {{kHighLogs, LogSetting{7, 1}}};
}

LogSetting ReadSetting(const wchar_t* section, const std::wstring& file) {
    LogSetting s;
    // A missing section or key reads as 0, which refuses every level from 1 up.
    s.level = static_cast<int32_t>(win::GetPrivateProfileIntW(section, L"LogLevel", 0, file.c_str()));
    s.toFile = static_cast<int32_t>(win::GetPrivateProfileIntW(section, L"LogToFile", 0, file.c_str()));
    return s;
}

// "bool Ns::Class::Method(int) const" -> "Ns::Class::Method"; a plain name stays as it is.
std::string QualifiedName(const char* function) {
    if (!function) return std::string();
    const std::string text(function);
    int depth = 0;
    size_t start = 0;
    size_t end = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0) --depth;
        // Spaces and parentheses inside template arguments are skipped, so "Map<int, long>
        // Ns::F(int)" still gives "Ns::F".
        if (depth != 0) continue;
        if (c == ' ') start = i + 1;
        if (c == '(') {
            if (i >= 8 && text.compare(i - 8, 8, "operator") == 0) continue;  // operator()
            end = i;
            break;
        }
    }
    // When nothing lies between the last space and the parenthesis, as in "void (anonymous
    // namespace)::F()", the whole text is kept.
    return start < end ? text.substr(start, end - start) : text;
}

}  // namespace

LogWrapper::LogWrapper() : settings_(DefaultSettings()) {}

LogWrapper& LogWrapper::GetInstance() {
    static LogWrapper instance;
    return instance;
}

void LogWrapper::Init() {
    std::lock_guard<std::mutex> lock(initMutex_);
    // Checked again under the lock: a thread that waited here finds the work done. The mutex
    // already orders the memory, so a relaxed load is enough.
    if (initialised_.load(std::memory_order_relaxed)) return;
    programFolder_ = GetAppDir();
    const std::wstring config = std::wstring(L"c:\\VeskstationLog\\") + L"\\config.ini";
    const win::DWORD a = win::GetFileAttributesW(config.c_str());
    if (a != win::INVALID_FILE_ATTRIBUTES && !(a & win::FILE_ATTRIBUTE_DIRECTORY)) {
        settings_[kHighLogs] = ReadSetting(L"HighLogs", config);
        settings_[kNormalLogs] = ReadSetting(L"NormalLogs", config);
    }
    CreateDirectoryChain(programFolder_ + L"\\Logs");  // a failure shows as lost lines only
    // Published last: other threads read the settings once they see the flag.
    initialised_.store(true, std::memory_order_release);
}

int LogWrapper::CheckLevel(int level) {
    // The acquire load pairs with the release store in Init, which makes the finished map visible
    // here without the mutex.
    if (!initialised_.load(std::memory_order_acquire)) Init();
    const auto high = settings_.find(kHighLogs);
    if (high == settings_.end() || high->second.level < level) return 0;
    return high->second.toFile == 1 ? 2 : 1;
}

void LogWrapper::FormatLine(int level, const char* function, const char* sourcePath, int line,
                            std::string& text) {
    if (!initialised_.load(std::memory_order_acquire) || text.empty()) return;
    win::SYSTEMTIME t;
    win::GetLocalTime(&t);
    char time[64];
    std::snprintf(time, sizeof time, "%.4d-%.2d-%.2d %.2d-%.2d-%.2d-%.3d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    const std::string name = QualifiedName(function);
    const std::string file = FileNameOfPath(std::string(sourcePath ? sourcePath : ""));
    const auto thread = static_cast<int>(win::GetCurrentThreadId());
    static const char kFormat[] = "[%s] >> [L%d] [%s] %s << (SID:%d)|%s(Line:%d)]\r\n";
    // The first call only measures. The line is then built in a separate string because `text` is
    // itself one of the arguments.
    const int n = std::snprintf(nullptr, 0, kFormat, time, level, name.c_str(), text.c_str(), thread,
                                file.c_str(), line);
    if (n <= 0) return;
    // One extra byte holds the terminator that snprintf writes; the resize below takes it off
    // again.
    std::string formatted(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(formatted.data(), formatted.size(), kFormat, time, level, name.c_str(), text.c_str(),
                  thread, file.c_str(), line);
    formatted.resize(static_cast<size_t>(n));
    text = std::move(formatted);
}

void LogWrapper::Write(const std::string& line) {
    if (line.empty()) return;
    logmgr::LightLogger::WriteAsyncLog(logmgr::QZLogOrigin_Tray, line, false);
}

void LogWrapper::ResetForTesting() {
    LogWrapper& w = GetInstance();
    // No other thread may be logging meanwhile, because CheckLevel reads the map without this
    // lock.
    std::lock_guard<std::mutex> lock(w.initMutex_);
    w.initialised_.store(false);
    w.programFolder_.clear();
    w.settings_ = DefaultSettings();
}

void LogMessage(int level, const char* function, const char* sourcePath, int line, const std::string& text) {
    LogWrapper& log = LogWrapper::GetInstance();
    if (log.CheckLevel(level) == 0) return;
    // A copy, since FormatLine replaces its argument in place.
    std::string formatted = text;
    log.FormatLine(level, function, sourcePath, line, formatted);
    log.Write(formatted);
}

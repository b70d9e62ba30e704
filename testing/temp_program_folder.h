// Test fixtures: a temporary program folder, the manual clock, debug-output capture.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace testing_support {

// Creates a fresh folder, makes it the program folder (with "bin" as the program's own
// folder) and puts the drive root below it; removes it all at the end.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The program folder (root/bin).
    const std::filesystem::path& bin() const { return bin_; }
    // The program folder as the programs write it ("\\tmp\\...\\bin"), as GetModuleFileNameW gives it.
    std::wstring binW() const;
    // The folder a drive path "c:\..." maps to.
    std::filesystem::path drive(char letter = 'c') const;

    // Writes a file below the program folder (folders created); returns its path.
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
    static std::string Read(const std::filesystem::path& path);

private:
    std::filesystem::path root_;
    std::filesystem::path bin_;
};

// Switches the platform clock to manual for the scope; starts at the given local time.
class ManualClock {
public:
    explicit ManualClock(const win::SYSTEMTIME& local);
    ManualClock();  // 2024-01-02 09:00:00.000 local
    ~ManualClock();
    void Advance(uint64_t ms);
};

// Collects debugger output for the scope.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::wstring> Lines() const;
    std::wstring All() const;

private:
    mutable std::mutex m_;
    std::vector<std::wstring> lines_;
    int id_ = 0;
};

// Waits (real time, bounded) until `done` holds; for effects of other threads.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing_support

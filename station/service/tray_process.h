// A program of ours run as a child for measurement and end-to-end tests: started with extra
// environment entries and its standard output read line by line, its figures read from /proc,
// ended with SIGTERM as a session's end would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stand_in {

// Copies the program and what it needs beside it (VeskTray, themes/, res/) from the build's
// program folder `bin` into `folder`, replacing an earlier copy. False with a reason.
bool CopyTrayProgram(const std::filesystem::path& bin, const std::filesystem::path& folder, std::string& error);

// What /proc tells of a running process.
struct ProcessFigures {
    double cpuSeconds = 0;  // user + system, all threads
    long rssKb = 0;
    long peakRssKb = 0;
    int threads = 0;
    uint64_t contextSwitches = 0;  // voluntary and involuntary, of the threads alive now
};
bool ReadProcessFigures(pid_t pid, ProcessFigures& out);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // Terminate
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `env` entries ("NAME=value") replace or add to this process's environment. Standard error
    // is inherited.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    pid_t Pid() const { return pid_; }
    std::chrono::steady_clock::time_point Started() const { return started_; }

    std::vector<std::string> Lines() const;
    // Waits (real time, bounded) for a line of output that satisfies `match`; the line, or
    // nothing when the limit passed or the output ended first.
    bool WaitForLine(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit,
                     std::string* line = nullptr, std::chrono::steady_clock::time_point* at = nullptr);

    // SIGTERM, then a bounded wait (SIGKILL after it); the exit status as waitpid gives it, or -1.
    int Terminate(std::chrono::milliseconds limit = std::chrono::seconds(15));
    bool Running();

private:
    void Read(int fd);

    pid_t pid_ = -1;
    int status_ = -1;
    std::chrono::steady_clock::time_point started_;
    std::thread reader_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    bool ended_ = false;
};

}  // namespace stand_in

/*
 * Copies the tray program into a folder of its own, runs a program as a child process and reads
 * its figures from /proc. A started child writes its standard output into a pipe; a reader thread
 * splits it into lines, stores each with its arrival time and wakes those who wait for a line. The
 * lines, their times and the end flag are shared under one mutex, while the process id and exit
 * status are used by the calling thread without a lock. Terminate() ends the child first and joins
 * the reader afterwards, since the reader only finishes when the pipe closes.
 */
#include "station/service/tray_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace stand_in {

namespace fs = std::filesystem;

bool CopyTrayProgram(const fs::path& bin, const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const char* tree : {"themes", "res"}) {
        // An earlier copy has to go first: a recursive copy without an overwrite option reports an
        // error on files that exist, and files since dropped from the build would otherwise
        // remain.
        fs::remove_all(folder / tree, ec);
        fs::copy(bin / tree, folder / tree, fs::copy_options::recursive, ec);
        if (ec) {
            error = "cannot copy " + (bin / tree).string() + ": " + ec.message();
            return false;
        }
    }
    fs::copy_file(bin / "VeskTray", folder / "VeskTray", fs::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + (bin / "VeskTray").string() + ": " + ec.message();
    return !ec;
}

namespace {

// "Name:   value kB" lines of a status file.
long StatusValue(const std::string& status, const std::string& name) {
    // The leading line break ties the match to the start of a line, so "Threads" is not found in
    // the middle of another name. The 2 below skips that break and the colon, and strtol then
    // passes over the blanks and stops before the unit. A missing name gives 0.
    const size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos) return 0;
    return std::strtol(status.c_str() + at + name.size() + 2, nullptr, 10);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    // The added line break lets StatusValue() find a name on the first line as well. A file that
    // cannot be opened gives just this break.
    return "\n" + s.str();
}

}  // namespace

bool ReadProcessFigures(pid_t pid, ProcessFigures& out) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    const std::string stat = ReadText(proc / "stat");
    // The program name stands in parentheses and may itself contain blanks or a ')', so the last
    // ')' is the reliable place to count from. Without one the process could not be read.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    // After the name: state, then fields 4 on; utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting starts at 3 because the text after the name begins with the state, the third field.
    // The loop stops at 15, as later fields are not needed.
    for (int n = 3; fields >> field; ++n) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // The kernel counts CPU time in clock ticks; with 100 ticks a second, utime 150 and stime 50
    // give 2.0 seconds.
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    out.cpuSeconds = static_cast<double>(utime + stime) / tick;
    const std::string status = ReadText(proc / "status");
    out.rssKb = StatusValue(status, "VmRSS");
    out.peakRssKb = StatusValue(status, "VmHWM");
    out.threads = static_cast<int>(StatusValue(status, "Threads"));
    out.contextSwitches = 0;
    std::error_code ec;
    // Each thread has its own counters, so they are summed over the task folder. A thread that
    // ends during the walk yields an empty text and adds 0.
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        const std::string s = ReadText(task.path() / "status");
        out.contextSwitches += static_cast<uint64_t>(StatusValue(s, "voluntary_ctxt_switches") +
                                                     StatusValue(s, "nonvoluntary_ctxt_switches"));
    }
    return out.threads > 0;
}

// The reader thread has to be joined before the members go, as destroying a joinable std::thread
// ends the whole program.
ChildProcess::~ChildProcess() { Terminate(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        // Compares up to and including the '=', so "PATH=/x" replaces "PATH=..." but leaves
        // "PATHEXT=..." alone.
        for (const std::string& x : env) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) all.push_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    // These arrays only point into `argv` and `all`, which therefore must stay unchanged until the
    // spawn. Each ends with a null pointer, as the call requires.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2];
    // Both ends close by themselves in the child at exec. The duplicate on descriptor 1 does not
    // carry that flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    started_ = std::chrono::steady_clock::now();
    const bool spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!spawned) {
        pid_ = -1;
        ::close(out[0]);
        return false;
    }
    reader_ = std::thread([this, fd = out[0]] { Read(fd); });
    return true;
}

void ChildProcess::Read(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated; the end of the output and other errors leave
        // the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // One read may bring several lines or part of one. Complete lines are cut off the front,
        // and the rest waits in `pending` for its line break.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::lock_guard<std::mutex> g(m_);
            lines_.push_back(pending.substr(0, end));
            // Stored under the same lock as the line, so times_[i] always belongs to lines_[i].
            times_.push_back(std::chrono::steady_clock::now());
            cv_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard<std::mutex> g(m_);
    ended_ = true;
    cv_.notify_all();
}

std::vector<std::string> ChildProcess::Lines() const {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
}

bool ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit,
                               std::string* line, std::chrono::steady_clock::time_point* at) {
    std::unique_lock<std::mutex> lock(m_);
    // Lives outside the predicate, so a wake-up continues where the last one stopped. A call
    // starts at the first stored line, so output that came before it counts too. `match` runs with
    // the mutex held and must not call Lines().
    size_t checked = 0;
    const bool found = cv_.wait_for(lock, limit, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (match(lines_[checked])) {
                if (line) *line = lines_[checked];
                if (at) *at = times_[checked];
                return true;
            }
        }
        return ended_;
    });
    // The wait also succeeds when the output has ended; in that case `checked` has reached the
    // size and no line was found.
    return found && checked < lines_.size();
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    // This collects the exit status, after which the system may reuse the id. Clearing pid_ keeps
    // a later kill() from hitting another process.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::Terminate(std::chrono::milliseconds limit) {
    if (Running()) {
        kill(pid_, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }
    // Runs even if the child ended by itself earlier, so that Lines() is complete after this call.
    if (reader_.joinable()) reader_.join();
    return status_;
}

}  // namespace stand_in

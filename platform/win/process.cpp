/*
 * Maps Windows process calls onto Linux: posix_spawn starts programs, pidfds report their end, and
 * /proc supplies the process list. A started or opened process is held in a Proc, shared between
 * its handles and a background thread that reaps children and wakes waiters. The lock in ProcState
 * guards the watched map and the end state of each Proc, so whichever thread first notices an end
 * records it for all the others. Snapshots are read once and then walked with a cursor. The
 * command line functions form a pair: QuoteArgument writes what SplitCommandLine reads back.
 */
#include "platform/win/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/kernel.h"
#include "platform/win/kernel_object.h"
#include "platform/win/system.h"

extern char** environ;

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

// Shared by the process handles and the watched map; the pidfd closes when the last owner lets go.
// After publication by Watch, ended and exitCode change only under the ProcState lock.
struct Proc {
    pid_t pid = 0;
    int pidfd = -1;
    bool child = false;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    ~Proc() {
        if (pidfd >= 0) close(pidfd);
    }
};

// The watcher thread sleeps in poll() on the pidfds of unreaped children and of opened
// processes, and reaps children as they end, so none lingers as a zombie. Its lock is taken
// inside waits (Signaled) but never held while waking them.
struct ProcState {
    std::mutex m;
    std::map<pid_t, std::shared_ptr<Proc>> watched;
    // An eventfd that interrupts the watcher's poll, which otherwise would not notice an entry
    // added to watched while it sleeps.
    int wakeFd = -1;
    bool started = false;
};

// Allocated once and never freed, because the detached watcher thread may still use it while
// static objects are destroyed at exit.
ProcState& P() {
    static ProcState* s = new ProcState;
    return *s;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Notes the end of a process whose pidfd reported it (or that is gone). Lock held.
void FinishLocked(Proc& p) {
    if (p.ended) return;
    if (p.child) {
        int status = 0;
        // WNOHANG keeps this from blocking with the lock held. Success also removes the zombie, so
        // it can work once per child; the ended flag prevents a second try on an id the kernel may
        // have reused.
        pid_t r = waitpid(p.pid, &status, WNOHANG);
        if (r == 0) return;  // still running
        if (r == p.pid) {
            // A normal exit with 7 gives 7; a child killed by signal 9 gives 128 + 9 = 137.
            p.exitCode = WIFEXITED(status)     ? static_cast<DWORD>(WEXITSTATUS(status))
                         : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                               : 0;
        } else {
            p.exitCode = 0;  // reaped elsewhere
        }
    } else {
        // Only a parent can collect an exit status, so another program's process reports 0 once it
        // has ended.
        p.exitCode = 0;
    }
    p.ended = true;
}

bool CheckLocked(Proc& p) {
    if (p.ended) return true;
    pollfd fd{p.pidfd, POLLIN, 0};
    // A zero timeout makes this a test, not a wait. Without a pidfd there is nothing to poll, so
    // FinishLocked is asked directly, and for a child waitpid then decides whether it still runs.
    if (p.pidfd < 0 || (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)))) FinishLocked(p);
    return p.ended;
}

void WatchLoop() {
    for (;;) {
        std::vector<pollfd> fds;
        // These copies keep each Proc alive, so its pidfd cannot be closed and its number reused
        // while poll sleeps without the lock. procs[i] belongs to fds[i + 1], since slot 0 is the
        // wake descriptor.
        std::vector<std::shared_ptr<Proc>> procs;
        {
            Lock g(P().m);
            fds.push_back(pollfd{P().wakeFd, POLLIN, 0});
            for (auto& [pid, p] : P().watched) {
                fds.push_back(pollfd{p->pidfd, POLLIN, 0});
                procs.push_back(p);
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            uint64_t n;
            // Reading resets the eventfd counter; otherwise poll would return at once on each
            // round.
            [[maybe_unused]] ssize_t r = read(P().wakeFd, &n, sizeof n);
        }
        bool ended = false;
        {
            Lock g(P().m);
            for (size_t i = 0; i < procs.size(); ++i) {
                if (!fds[i + 1].revents) continue;
                // A waiter may already have reaped this process through Signaled. CheckLocked then
                // returns true from the ended flag, and the entry is still removed.
                if (CheckLocked(*procs[i])) {
                    P().watched.erase(procs[i]->pid);
                    ended = true;
                }
            }
        }
        // Called after the lock is released, because a woken waiter calls Signaled, which takes
        // the same lock.
        if (ended) detail::WakeWaiters();
    }
}

void Watch(const std::shared_ptr<Proc>& p) {
    bool start = false;
    {
        Lock g(P().m);
        if (!P().started) {
            P().wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            // When eventfd fails, started stays false, so the next Watch tries again.
            P().started = start = P().wakeFd >= 0;
        }
        if (P().wakeFd < 0) return;
        P().watched[p->pid] = p;
    }
    // The entry and the wake descriptor exist before the thread starts, so its first round already
    // sees both.
    if (start) std::thread(WatchLoop).detach();
    uint64_t one = 1;
    // Makes the watcher rebuild its poll list with the new process. The eventfd keeps its count,
    // so a write made before the thread reaches poll is not lost.
    [[maybe_unused]] ssize_t r = write(P().wakeFd, &one, sizeof one);
}

struct ProcessObject : detail::KernelObject {
    std::shared_ptr<Proc> proc;
    explicit ProcessObject(std::shared_ptr<Proc> p) : proc(std::move(p)) {}
    // Checks the process itself and does not rely on the watcher having run, so a wait with a zero
    // timeout also sees an end that has just happened.
    bool Signaled() override {
        Lock g(P().m);
        return CheckLocked(*proc);
    }
};

struct SnapshotObject : detail::KernelObject {
    std::vector<PROCESSENTRY32W> entries;
    // Index of the entry the next call returns. It lives in the object, so users of the same
    // snapshot share one position.
    size_t next = 0;
};

bool EndsWithExe(const std::wstring& s) {
    if (s.size() < 4) return false;
    std::wstring tail = s.substr(s.size() - 4);
    for (auto& c : tail) c = static_cast<wchar_t>(std::towlower(c));
    return tail == L".exe";
}

// Reads to the end of the stream and does not ask for a size first, as /proc files report a size
// of 0. A file that cannot be opened gives an empty string.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string BaseName(std::string path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The login session a process belongs to: its runtime folder ($XDG_RUNTIME_DIR), the folder its
// named objects live in too. Processes of the same user in another session (another login, or a
// test's private session) are not listed, as a snapshot lists only what one session can reach.
std::string SessionOf(const std::string& environ) {
    const std::string key = "XDG_RUNTIME_DIR=";
    // Entries are separated by NUL bytes and compared only at their start, so a variable such as
    // OLD_XDG_RUNTIME_DIR does not match. A missing variable gives an empty string, as OwnSession
    // does, so two processes without it count as one session.
    for (size_t at = 0; at < environ.size();) {
        size_t end = environ.find('\0', at);
        if (end == std::string::npos) end = environ.size();
        if (environ.compare(at, key.size(), key) == 0) return environ.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return {};
}

std::string OwnSession() {
    const char* s = std::getenv("XDG_RUNTIME_DIR");
    return s ? s : "";
}

// One /proc entry as the snapshot lists it; false for another user's or another session's
// process, a zombie or a kernel thread.
bool ReadProcess(pid_t pid, PROCESSENTRY32W* e) {
    const std::string dir = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != getuid()) return false;
    // The own process skips the session test: /proc shows the environment a program was started
    // with, while OwnSession sees later setenv changes, so the two can differ.
    if (pid != getpid() && SessionOf(ReadSmallFile(dir + "/environ")) != OwnSession()) return false;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
    std::string stat = ReadSmallFile(dir + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    if (state.empty() || state[0] == 'Z' || state[0] == 'X') return false;
    std::string skip;
    // State and parent id were fields 3 and 4 of the line; skipping 15 more (5 to 19) leaves field
    // 20, the thread count, as the next one.
    for (int i = 0; i < 15 && fields >> skip; ++i) {
    }
    long threads = 0;
    fields >> threads;

    std::string name;
    char buf[4096];
    ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        // readlink adds no terminating NUL, so the length it returned sets the end of the name.
        name.assign(buf, static_cast<size_t>(n));
        // The kernel adds this suffix to the link when the executable was removed or replaced
        // while running; without the cut the process could not be found by its file name.
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
            name.resize(name.size() - deleted.size());
        name = BaseName(name);
    } else {
        // Falls back to argv[0] when the link cannot be read. A kernel thread has an empty command
        // line too, so its name stays empty and it is left out below.
        std::string cmdline = ReadSmallFile(dir + "/cmdline");
        name = BaseName(cmdline.substr(0, cmdline.find('\0')));
    }
    if (name.empty()) return false;
    std::wstring wide = Utf8ToWideStrict(name);
    if (!EndsWithExe(wide)) wide += L".exe";
    // szExeFile needs room for the NUL, so MAX_PATH - 1 characters is the longest name listed; a
    // longer one is left out, not cut.
    if (wide.size() >= MAX_PATH) return false;
    *e = PROCESSENTRY32W{};
    e->th32ProcessID = static_cast<DWORD>(pid);
    e->th32ParentProcessID = static_cast<DWORD>(ppid);
    e->cntThreads = static_cast<DWORD>(threads);
    std::wmemcpy(e->szExeFile, wide.c_str(), wide.size() + 1);
    return true;
}

// Takes the error number as an argument because posix_spawn returns it and does not promise to set
// errno.
void SetErrorFromSpawn(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: SetLastError(ERROR_FILE_NOT_FOUND); break;
        case EACCES:
        case EPERM: SetLastError(ERROR_ACCESS_DENIED); break;
        case ENOEXEC: SetLastError(ERROR_BAD_EXE_FORMAT); break;
        case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); break;
    }
}

}  // namespace

// Checks program and folder first, so these common failures get their own error codes, then spawns
// and hands the child to the watcher. The unnamed parameters are ignored.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL, DWORD, void* environment,
                    LPCWSTR currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* info) {
    std::vector<std::wstring> args = commandLine ? SplitCommandLine(commandLine) : std::vector<std::wstring>{};
    std::wstring program = applicationName ? std::wstring(applicationName) : args.empty() ? L"" : args[0];
    if (program.empty() || environment) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = detail::NativeExecutablePath(program);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const std::string cwd = NativePath(currentDirectory ? std::wstring(currentDirectory) : ProgramFolder());
    if (stat(cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // argv[0] is the resolved native path. The command line's first argument is dropped even when
    // applicationName names the program, so a command line must always begin with a program word.
    std::vector<std::string> argv{path};
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(WideToUtf8Strict(args[i]));
    std::vector<char*> argp;
    // These pointers refer into the strings of argv, which must not be changed or resized until
    // posix_spawn has returned.
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // The folder change takes place in the child, so the working folder of this process, shared by
    // its threads, stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);  // the child starts with the defaults, not our threads' state
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags posix_spawn ignores the signal mask and the default set stored in attr.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        SetErrorFromSpawn(err);
        return FALSE;
    }
    auto proc = std::make_shared<Proc>();
    proc->pid = pid;
    // Set before Watch shares the object, since the watcher could otherwise take the child for a
    // foreign process and never call waitpid.
    proc->child = true;
    proc->pidfd = PidfdOpen(pid);
    Watch(proc);
    if (info) {
        info->hProcess = detail::InsertKernelObject(std::make_shared<ProcessObject>(proc));
        // Both handles share one Proc, so both become signalled when the process ends, but each
        // must be closed separately.
        info->hThread = detail::InsertKernelObject(std::make_shared<ProcessObject>(proc));  // its main thread
        info->dwProcessId = static_cast<DWORD>(pid);
        info->dwThreadId = static_cast<DWORD>(pid);
    }
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    std::shared_ptr<Proc> proc;
    {
        Lock g(P().m);
        // A process already watched keeps its Proc. For a child this matters: a fresh Proc would
        // have child unset and report exit code 0 in place of the real one.
        if (auto it = P().watched.find(static_cast<pid_t>(processId)); it != P().watched.end()) proc = it->second;
    }
    if (!proc) {
        int fd = processId ? PidfdOpen(static_cast<pid_t>(processId)) : -1;
        if (fd < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        proc = std::make_shared<Proc>();
        proc->pid = static_cast<pid_t>(processId);
        proc->pidfd = fd;
        // The own process is not watched, as it cannot live to see its own end.
        if (processId != GetCurrentProcessId()) Watch(proc);
    }
    return detail::InsertKernelObject(std::make_shared<ProcessObject>(proc));
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto p = detail::FindKernelObjectAs<ProcessObject>(process);
    if (!p || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Lock g(P().m);
    // Notes an end the watcher has not handled yet; while the process runs, exitCode keeps its
    // initial STILL_ACTIVE.
    CheckLocked(*p->proc);
    *exitCode = p->proc->exitCode;
    return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snap = std::make_shared<SnapshotObject>();
    std::vector<pid_t> pids;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            long v = std::strtol(e->d_name, &end, 10);
            // Accepts a name only if it is a positive number throughout: "1234" is kept, "self"
            // and "12ab" are not.
            if (end != e->d_name && *end == '\0' && v > 0) pids.push_back(static_cast<pid_t>(v));
        }
        closedir(d);
    }
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        PROCESSENTRY32W entry;
        // A process may end between the listing and this read; ReadProcess then fails and the
        // entry is left out.
        if (ReadProcess(pid, &entry)) snap->entries.push_back(entry);
    }
    return detail::InsertKernelObject(snap);
}

namespace {
BOOL SnapshotEntry(HANDLE snapshot, PROCESSENTRY32W* entry, bool first) {
    auto snap = detail::FindKernelObjectAs<SnapshotObject>(snapshot);
    // The caller's dwSize must cover the whole structure before anything is copied into it.
    if (!snap || !entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(snap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (first) snap->next = 0;
    if (snap->next >= snap->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *entry = snap->entries[snap->next++];
    return TRUE;
}
}  // namespace

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) { return SnapshotEntry(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) { return SnapshotEntry(snapshot, entry, false); }

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> out;
    size_t i = 0;
    // False past the end as well, so loops that run until a blank need their own length check.
    auto blank = [&](size_t k) { return k < line.size() && (line[k] == L' ' || line[k] == L'\t'); };
    while (blank(i)) ++i;
    if (i >= line.size()) return out;
    // The program name: up to the closing quote, or the next blank; no escapes.
    std::wstring first;
    if (line[i] == L'"') {
        // An unclosed quote takes the rest of the line. Text right after the closing quote starts
        // the next argument: "a b"c gives a b and c.
        size_t close = line.find(L'"', i + 1);
        first = line.substr(i + 1, close == std::wstring::npos ? std::wstring::npos : close - i - 1);
        i = close == std::wstring::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !blank(i)) first.push_back(line[i++]);
    }
    out.push_back(first);
    for (;;) {
        while (blank(i)) ++i;
        if (i >= line.size()) break;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(i))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                // Before a quote, each pair of backslashes becomes one, and an odd one left over
                // makes the quote literal. So c\\"d e" gives c\d e, while a\"b gives a"b.
                arg.append(slashes / 2, L'\\');
                if (slashes % 2) {
                    arg.push_back(L'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.push_back(L'"');  // "" inside quotes is a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, L'\\');
                // The blank test is repeated because the backslashes may have run up to a blank,
                // which ends an unquoted argument.
                if (i < line.size() && (quoted || !blank(i))) arg.push_back(line[i++]);
            }
        }
        // Added even when empty, so a bare pair of quotes yields an empty argument.
        out.push_back(arg);
    }
    return out;
}

std::wstring QuoteArgument(const std::wstring& arg) {
    // An empty argument must be quoted, or it would vanish between the blanks around it.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are held back until the next character is known. Before a quote they are
        // doubled and one more escapes it, so two backslashes and a quote become five and a quote;
        // before other characters they stay as they are.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled so that the closing quote is not read as an escaped one.
    out.append(slashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

LPWSTR GetCommandLineW() {
    // Built once on the first call; later calls return the same writable buffer, so a caller's
    // changes to it stay visible.
    static std::wstring line = [] {
        std::string raw = ReadSmallFile("/proc/self/cmdline");
        std::wstring out;
        size_t start = 0;
        bool first = true;
        // Arguments are separated by NUL bytes. Two in a row mean an empty argument, which
        // QuoteArgument keeps as a pair of quotes.
        while (start < raw.size()) {
            size_t end = raw.find('\0', start);
            if (end == std::string::npos) end = raw.size();
            std::wstring arg = Utf8ToWideStrict(raw.substr(start, end - start));
            if (!first) out += L' ';
            // The program name cannot hold an escaped quote; quote it plainly.
            out += first ? (arg.find_first_of(L" \t") != std::wstring::npos ? L"\"" + arg + L"\"" : arg)
                         : QuoteArgument(arg);
            first = false;
            start = end + 1;
        }
        return out;
    }();
    return line.data();
}

}  // namespace win

/*
 * Reads machine facts from sysfs, udev records, os-release, uname and getifaddrs, and runs
 * external commands with a time limit. The file-based queries share ReadSmallFile and Trim, and
 * the disk serial falls through a chain of sources until one gives text. RunProcess uses two
 * threads: the caller drains the pipe and then waits for the child, while a watchdog sleeps until
 * the deadline or until it is told that the child has ended. The child is reaped last.
 */
#include "platform/win/sysinfo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/clock.h"

extern char** environ;

namespace win {

namespace {

namespace fs = std::filesystem;

// Small system files (sysfs attributes, udev records, os-release); longer ones are cut.
constexpr size_t kSmallFileLimit = 64 * 1024;

// False means the file could not be opened; an empty file gives true and an empty text.
bool ReadSmallFile(const fs::path& path, std::string& out) {
    out.clear();
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    char buffer[4096];
    while (out.size() < kSmallFileLimit) {
        // The request shrinks to the room left, so the text never grows past the limit.
        f.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, kSmallFileLimit - out.size())));
        if (f.gcount() <= 0) break;
        out.append(buffer, static_cast<size_t>(f.gcount()));
    }
    return true;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A disk without a readable "removable" attribute counts as fixed.
bool IsFixedDisk(const fs::path& disk) {
    std::error_code ec;
    if (!fs::exists(disk / "device", ec)) return false;  // loop, ram, zram, mapper disks
    std::string removable;
    return !ReadSmallFile(disk / "removable", removable) || Trim(removable) != "1";
}

// udev's record of a block device: lines "E:NAME=value".
std::string UdevSerial(const fs::path& disk, const std::string& udevData) {
    // The "dev" attribute holds the device numbers, and the record is named after them: "8:0\n"
    // leads to the file "b8:0".
    std::string dev;
    if (!ReadSmallFile(disk / "dev", dev)) return std::string();
    std::string record;
    if (!ReadSmallFile(fs::path(udevData) / ("b" + Trim(dev)), record)) return std::string();
    std::string shortSerial, serial;
    size_t start = 0;
    while (start < record.size()) {
        size_t end = record.find('\n', start);
        if (end == std::string::npos) end = record.size();
        const std::string line = record.substr(start, end - start);
        // 18 and 12 are the lengths of the prefixes. Since each prefix includes the equals sign,
        // the second does not match the short-serial line. If a name occurs twice, the later line
        // wins.
        if (line.rfind("E:ID_SERIAL_SHORT=", 0) == 0) shortSerial = line.substr(18);
        if (line.rfind("E:ID_SERIAL=", 0) == 0) serial = line.substr(12);
        start = end + 1;
    }
    return Trim(shortSerial.empty() ? serial : shortSerial);
}

// SCSI unit-serial page: four header bytes, the fourth the length of the serial that follows.
std::string UnitSerialPage(const fs::path& disk) {
    std::string page;
    if (!ReadSmallFile(disk / "device" / "vpd_pg80", page) || page.size() < 4) return std::string();
    // The cast keeps a length byte above 127 from turning negative, and the minimum keeps a wrong
    // length inside the data. A 12-byte page whose fourth byte is 6 yields bytes 4 to 9.
    const size_t length = std::min<size_t>(static_cast<unsigned char>(page[3]), page.size() - 4);
    std::string serial = page.substr(4, length);
    serial.erase(std::find(serial.begin(), serial.end(), '\0'), serial.end());
    return Trim(serial);
}

std::string KernelSerial(const fs::path& disk) {
    // An attribute that is missing or blank passes the search on to the next source.
    for (const fs::path& attribute : {disk / "device" / "serial", disk / "serial"}) {
        std::string text;
        if (ReadSmallFile(attribute, text) && !Trim(text).empty()) return Trim(text);
    }
    return UnitSerialPage(disk);
}

// os-release values may be quoted and hold shell escapes.
std::string Unquote(const std::string& value) {
    // Text without a matching pair of quotes is returned as it is.
    if (value.size() < 2 || (value[0] != '"' && value[0] != '\'') || value.back() != value[0]) return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // Backslashes escape only inside double quotes. The bound keeps the closing quote from
        // being taken as an escaped character; "a\"b" in double quotes becomes a"b.
        if (value[0] == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

// Moves p past all the digits even when the value is too large, which is then held at 1000000000.
// Without a leading digit, neither p nor out changes.
bool ReadNumber(const char*& p, int& out) {
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 1000000000) v = v * 10 + (*p - '0');
        ++p;
    }
    out = static_cast<int>(std::min<long long>(v, 1000000000));
    return true;
}

}  // namespace

std::string FirstDiskSerialBelow(const std::string& sysBlock, const std::string& udevData) {
    std::vector<std::string> disks;
    std::error_code ec;
    // The error_code forms do not throw on file system errors; a missing folder simply ends the
    // loop and leaves the list empty.
    for (fs::directory_iterator it(sysBlock, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsFixedDisk(it->path())) disks.push_back(it->path().filename().string());
    }
    if (disks.empty()) return std::string();
    // Length is compared before text, since plain text order would put "sdaa" ahead of "sdb".
    std::sort(disks.begin(), disks.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    const fs::path first = fs::path(sysBlock) / disks.front();
    const std::string serial = UdevSerial(first, udevData);
    return serial.empty() ? KernelSerial(first) : serial;
}

std::string FirstDiskSerial() {
    return FirstDiskSerialBelow("/sys/block", "/run/udev/data");
}

std::vector<NetworkAdapter> ListNetworkAdapters() {
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    // getifaddrs gives one entry per address, so an adapter can turn up several times. Keying by
    // index merges these entries, and the map's order becomes the order of the result.
    std::map<unsigned, NetworkAdapter> byIndex;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || (a->ifa_flags & IFF_LOOPBACK) || !a->ifa_addr) continue;
        const unsigned index = if_nametoindex(a->ifa_name);
        // Zero means that the name no longer belongs to an interface.
        if (index == 0) continue;
        NetworkAdapter& adapter = byIndex[index];
        adapter.name = a->ifa_name;
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // sll_halen can be larger than the array that holds the address, so the copy is
            // limited to the array.
            const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
            adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        } else if (a->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) adapter.ipv4.push_back(text);
        }
    }
    freeifaddrs(list);
    for (auto& entry : byIndex) adapters.push_back(std::move(entry.second));
    return adapters;
}

std::string SystemProductName() {
    // The second path is tried only if the first cannot be opened; a first file without
    // PRETTY_NAME gives "".
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::string text;
        if (!ReadSmallFile(path, text)) continue;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            // The inner Trim makes the closing quote the last character, as Unquote needs; the
            // outer one removes blanks from inside the quotes.
            if (line.rfind("PRETTY_NAME=", 0) == 0) return Trim(Unquote(Trim(line.substr(12))));
            start = end + 1;
        }
        return std::string();
    }
    return std::string();
}

// A release such as "6.8.0-45-generic" gives 6, 8 and 0. The outputs are written only on success.
bool KernelVersion(int& major, int& minor, int& build) {
    utsname u{};
    if (uname(&u) != 0) return false;
    const char* p = u.release;
    int a = 0, b = 0, c = 0;
    if (!ReadNumber(p, a) || *p++ != '.' || !ReadNumber(p, b)) return false;
    if (*p == '.') {
        ++p;
        if (!ReadNumber(p, c)) c = 0;
    }
    major = a;
    minor = b;
    build = c;
    return true;
}

ProcessOutput RunProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         DWORD timeoutMs, size_t maxBytes) {
    ProcessOutput result;
    if (executable.empty() || executable[0] != '/') return result;

    int pipeFds[2];
    // Close-on-exec keeps the write end out of processes spawned by other threads at the same
    // moment; a stray copy there would delay the end of the output. The copies made for
    // descriptors 1 and 2 do not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const int readFd = pipeFds[0];
    const int writeFd = pipeFds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
    posix_spawn_file_actions_adddup2(&actions, writeFd, 2);
    // The actions run in the order they were added, so this must come after the pipe has been
    // copied to 1 and 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Its own process group, so the time limit reaches whatever it starts; no signal of the
    // parent's mask or handlers carries over.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 makes the child the leader of a new group whose id is its own pid; the watchdog's
    // kill relies on that.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argvText;
    argvText.push_back(executable);
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into argvText, which must not change until the child has been spawned.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    char localeSetting[] = "LC_ALL=C";
    char* environment[] = {localeSetting, nullptr};

    pid_t child = -1;
    const int spawnError =
        posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must give up its write end, or the read loop would never see the end of the
    // output.
    close(writeFd);
    if (spawnError != 0) {
        close(readFd);
        return result;
    }
    result.started = true;

    // The watchdog kills the group at the deadline; the child is reaped only after the
    // watchdog has ended, so its pid cannot have been reused when the kill is sent.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool killed = false;
    const uint64_t deadline = clock::DeadlineAfter(timeoutMs);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!clock::WaitUntil(lock, cv, deadline, [&] { return finished; })) {
            killed = true;
            // A negative pid addresses the whole process group. That also ends background
            // processes which still hold the pipe open and keep the read loop waiting.
            kill(-child, SIGKILL);
        }
    });

    char chunk[1023];
    for (;;) {
        const ssize_t n = read(readFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Bytes after a zero are dropped for this chunk only: "a\0b" read at once adds "a", and
        // the next chunk is added as usual.
        const size_t text = strnlen(chunk, static_cast<size_t>(n));
        // Reading goes on once maxBytes is reached, so the child does not block on a full pipe.
        if (result.output.size() < maxBytes) {
            result.output.append(chunk, std::min(text, maxBytes - result.output.size()));
        }
    }
    close(readFd);
    // A command may close its output and go on running: the limit holds until it has ended.
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, which keeps its pid, and so the group id, reserved
    // until the watchdog is done.
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The watchdog has been joined, so the flag can be read without the mutex.
    result.timedOut = killed;
    // A command killed at the limit or ended by a signal keeps the exit code -1.
    if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace win

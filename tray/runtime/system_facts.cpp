/*
 * Gathers facts about the machine from the platform layer and turns each into text or numbers,
 * with a default where nothing is found. The system version and the hardware address are kept in
 * function statics, each behind its own mutex, so threads may ask at the same time. The disk
 * serial, IP address and screen size are looked up anew on each call. The serial has a second
 * source, a command whose output is parsed here.
 */
#include "tray/runtime/system_facts.h"

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/win/monitors.h"
#include "platform/win/sysinfo.h"

namespace {

constexpr const char kUnknownSystem[] = "unknown OperatingSystem.";
constexpr const char kSerialCommand[] = "/usr/bin/lsblk";
constexpr win::DWORD kSerialCommandLimitMs = 10000;
constexpr size_t kSerialCommandMaxOutput = 64 * 1024;

bool IsAlnum(char c) {
    // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

void GetOsVersionText(std::string& name, std::string& version) {
    static std::mutex m;
    static bool known = false;
    static int major = 0, minor = 0, build = 0;
    static std::string systemName;
    std::lock_guard<std::mutex> lock(m);
    if (!known) {
        known = win::KernelVersion(major, minor, build);
        systemName = win::SystemProductName();
        // A failed query may have filled some of the numbers; clearing them makes the version
        // "0.0.0" rather than a mixture.
        if (!known) major = minor = build = 0;
    }
    name = systemName.empty() ? kUnknownSystem : systemName;
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, build);
    version = text;
}

bool IsUsableDiskSerial(const std::string& serial) {
    if (serial.empty()) return false;
    for (char c : serial) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    // The length test must come first, because index 19 exists only from 20 characters on.
    return IsAlnum(serial[0]) || (serial.size() >= 20 && IsAlnum(serial[19]));
}

std::string ParseSerialCommandOutput(const std::string& output) {
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = output.substr(start, end - start);
        if (line.find("SerialNumber") != std::string::npos) continue;
        const size_t last = line.find_last_not_of(" \r\n\t");
        // A line of nothing but blanks has no last character to keep, so it is erased from 0 and
        // the search goes on.
        line.erase(last == std::string::npos ? 0 : last + 1);
        if (!line.empty()) return line;
    }
    return std::string();
}

std::string GetDiskSerial() {
    const std::string serial = win::FirstDiskSerial();
    if (IsUsableDiskSerial(serial)) return serial;
    const win::ProcessOutput out = win::RunProcess(kSerialCommand, {"-dn", "-o", "SERIAL"},
                                                   kSerialCommandLimitMs, kSerialCommandMaxOutput);
    return ParseSerialCommandOutput(out.output);
}

std::string GetMacText() {
    static std::mutex m;
    static std::string kept;
    std::lock_guard<std::mutex> lock(m);
    // Only a found address is kept; while there is none, the next call lists the adapters again.
    if (!kept.empty()) return kept;
    for (const win::NetworkAdapter& a : win::ListNetworkAdapters()) {
        if (a.hardwareAddress.size() != 6) continue;
        const auto& b = a.hardwareAddress;
        // Six pairs of digits, five dashes and the closing zero make 18.
        char text[18];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        kept = text;
        break;
    }
    return kept;
}

std::string GetIpText() {
    for (const win::NetworkAdapter& a : win::ListNetworkAdapters()) {
        if (!a.ipv4.empty()) return a.ipv4.front();
    }
    return std::string();
}

void GetScreenSize(int& width, int& height) {
    width = win::GetSystemMetrics(win::SM_CXSCREEN);
    height = win::GetSystemMetrics(win::SM_CYSCREEN);
}

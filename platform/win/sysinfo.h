// Machine facts the programs ask the system for: the first disk's serial number, the network
// adapters, the system's name and version, and a command whose output is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace win {

// Serial number of the first disk: the kernel's whole disks that sit on a device (no loop,
// RAM, zram or mapper disks) and are not removable, in name order (shorter names first, so
// "sdb" comes before "sdaa"). The serial is udev's ID_SERIAL_SHORT (else ID_SERIAL), else the
// kernel's own serial text (device/serial, serial, the SCSI unit-serial page). The text is
// the system's, trimmed of white space; "" when the first disk has none.
std::string FirstDiskSerial();
// The same with other roots in place of "/sys/block" and "/run/udev/data".
std::string FirstDiskSerialBelow(const std::string& sysBlock, const std::string& udevData);

struct NetworkAdapter {
    std::string name;
    std::vector<uint8_t> hardwareAddress;  // empty when the adapter has none
    std::vector<std::string> ipv4;         // dotted texts, in the system's order
};
// Every adapter but loopback ones, in interface-index order.
std::vector<NetworkAdapter> ListNetworkAdapters();

// The distribution's name (PRETTY_NAME of os-release); "" when there is none.
std::string SystemProductName();
// The running kernel's first three version numbers (a missing third one counts as 0); false
// when the release text does not start with two numbers.
bool KernelVersion(int& major, int& minor, int& build);

struct ProcessOutput {
    bool started = false;
    bool timedOut = false;  // killed at the time limit
    int exitCode = -1;      // -1 when it did not exit by itself
    std::string output;     // standard output and standard error, as they came
};
// Runs an executable given by its absolute path with fixed arguments (no shell, no search
// path, a minimal environment), no standard input and both output streams on one pipe, and
// waits until the output ends. The time limit follows the platform clock; at it the command
// and everything it started are killed. Each chunk read is kept up to its first NUL byte (the
// output is text), and at most `maxBytes` are kept; the child is always reaped.
ProcessOutput RunProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         DWORD timeoutMs, size_t maxBytes);

}  // namespace win

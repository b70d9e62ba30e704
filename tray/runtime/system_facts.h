// Facts about the machine that identify the installation towards the service: the disk
// serial (the device id of signed requests and statistics), the system's name and version,
// the network card's address, the IP address and the screen size. None of them fails: a
// fact that cannot be determined gives its default.
#pragma once

#include <string>

// The system's name (the distribution's, "unknown OperatingSystem." when it has none) and the
// kernel's version as "major.minor.build" ("0.0.0" until it can be read). Read once per
// process, again on later calls for as long as the version could not be read.
void GetOsVersionText(std::string& name, std::string& version);

// The first disk's serial number; when the system gives none that can be used, the first
// serial that "/usr/bin/lsblk -dn -o SERIAL" prints (the command is killed after 10 s).
// "" when neither gives one. Blocks while the command runs.
std::string GetDiskSerial();
// A serial of the system's disk queries counts when it is printable text whose first or
// twentieth character is a letter or digit.
bool IsUsableDiskSerial(const std::string& serial);
// The serial in a disk-serial command's output: lines end with a line feed (a last piece
// without one is ignored); lines holding "SerialNumber" are skipped; trailing blanks, tabs,
// carriage returns and line feeds are removed; the first line left non-empty is the serial
// (leading blanks stay).
std::string ParseSerialCommandOutput(const std::string& output);

// Hardware address of the first adapter with a 6-byte address, "%02X-%02X-%02X-%02X-%02X-%02X";
// kept for the process after the first success. "" when there is none.
std::string GetMacText();
// The first IPv4 address of the first adapter that has one; "" when there is none.
std::string GetIpText();
// Width and height of the primary screen in pixels.
void GetScreenSize(int& width, int& height);

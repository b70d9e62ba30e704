/*
 * Tests the machine facts in two ways. Parsing and checking of serials run on fixed tables, while
 * the facts of the machine at hand are tested for their form, since their values differ from one
 * machine to the next. The screen test sets its own monitors and puts the former ones back,
 * because that layout is shared by the whole process.
 */
#include "tray/runtime/system_facts.h"

#include <gtest/gtest.h>

#include "platform/win/desktop.h"

#include <cctype>

#include "platform/win/sysinfo.h"

namespace {

// Whether `text` is `count` runs of digits (hex digits when `hex`) joined by `separator`,
// each run `width` long (any length when 0).
bool IsJoinedNumbers(const std::string& text, size_t count, char separator, bool hex, size_t width) {
    size_t runs = 0, length = 0;
    // Runs one step past the end, so that the end closes the last run as a separator would.
    // "6.1.0" gives three runs; an empty text, or a separator at either end, leaves a run of
    // length 0 and fails.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            if (length == 0 || (width && length != width)) return false;
            ++runs;
            length = 0;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // Lower-case hex digits are refused, because the hardware address is printed with %02X.
        if (!(hex ? std::isdigit(c) || (c >= 'A' && c <= 'F') : std::isdigit(c))) return false;
        ++length;
    }
    return runs == count;
}

}  // namespace

TEST(SystemFacts, SerialCommandOutputGivesTheFirstSerialLine) {
    struct Case {
        std::string output, serial;
    } cases[] = {
        {"SerialNumber  \r\n  WD-123  \r\n", "  WD-123"},
        {"SerialNumber\r\nWD-123", ""},  // the last piece has no line feed
        {"\n\n  \t\r\nS4EW\t \r\nOTHER\n", "S4EW"},
        {"a SerialNumber b\nX\n", "X"},
        {"", ""},
        {"\n", ""},
    };
    // In the first row the heading is skipped and the next line loses its trailing blanks and
    // carriage return but keeps the two leading ones.
    for (const auto& c : cases) EXPECT_EQ(ParseSerialCommandOutput(c.output), c.serial) << c.output;
}

TEST(SystemFacts, DiskSerialsMustBePrintableAndStartWell) {
    struct Case {
        std::string serial;
        bool usable;
    } cases[] = {
        {"WD-123", true},
        {"9X", true},
        {"", false},
        {" WD-123", false},
        {"-----", false},
        {std::string(19, ' ') + "Z", true},  // the twentieth character counts too
        {std::string(18, ' ') + "Z", false},
        {"AB\r\nX-Injected: 1", false},
        {"AB\xC3\xA9", false},
    };
    // Nineteen blanks put the Z at index 19, which counts; with eighteen the text has 19
    // characters and there is no twentieth to test.
    for (const auto& c : cases) EXPECT_EQ(IsUsableDiskSerial(c.serial), c.usable) << c.serial;
}

TEST(SystemFacts, TheSerialCommandRunsHere) {
    const win::ProcessOutput out = win::RunProcess("/usr/bin/lsblk", {"-dn", "-o", "SERIAL"}, 10000, 65536);
    // Without a started process the checks below would say nothing about the command, so the test
    // stops here.
    ASSERT_TRUE(out.started);
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.exitCode, 0) << out.output;
    const std::string serial = ParseSerialCommandOutput(out.output);
    std::printf("lsblk gives \"%s\"\n", serial.c_str());
    EXPECT_EQ(serial.find_first_of("\r\n\t"), std::string::npos);
}

TEST(SystemFacts, ThisMachinesFactsHaveTheirForm) {
    std::string name, version;
    GetOsVersionText(name, version);
    const std::string disk = GetDiskSerial();
    const std::string mac = GetMacText();
    const std::string ip = GetIpText();
    std::printf("system \"%s\" %s, disk \"%s\", mac \"%s\", ip \"%s\"\n", name.c_str(), version.c_str(),
                disk.c_str(), mac.c_str(), ip.c_str());

    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find("Windows"), std::string::npos);
    EXPECT_TRUE(IsJoinedNumbers(version, 3, '.', false, 0)) << version;
    // The all-zero version is the default for a failed query, so this demands that the kernel
    // version was really read.
    EXPECT_NE(version, "0.0.0");
    EXPECT_TRUE(disk.empty() || disk.find_first_of("\r\n") == std::string::npos);
    EXPECT_TRUE(mac.empty() || IsJoinedNumbers(mac, 6, '-', true, 2)) << mac;
    EXPECT_EQ(GetMacText(), mac);
    EXPECT_TRUE(ip.empty() || IsJoinedNumbers(ip, 4, '.', false, 0)) << ip;
    // Searching backwards from position 0 can match only at the start, so this refuses a loopback
    // address; an empty text passes.
    EXPECT_NE(ip.rfind("127.", 0), 0u);

    std::string name2, version2;
    GetOsVersionText(name2, version2);
    EXPECT_EQ(name2, name);
    EXPECT_EQ(version2, version);
}

TEST(SystemFacts, ScreenSizeIsThePrimaryScreens) {
    int width = 0, height = 0;
    GetScreenSize(width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    const auto saved = win::desktop::Monitors();
    // The first monitor is 1440 high with a work area of 1400, and the second extends the desktop
    // to 4480. The expected 2560 by 1440 is thus neither the work area nor the whole desktop.
    win::desktop::SetMonitors({{win::RECT{0, 0, 2560, 1440}, win::RECT{0, 0, 2560, 1400}},
                               {win::RECT{2560, 0, 4480, 1080}, win::RECT{2560, 0, 4480, 1080}}});
    GetScreenSize(width, height);
    EXPECT_EQ(width, 2560);
    EXPECT_EQ(height, 1440);
    // The checks above do not end the test when they fail, so the saved layout is restored in that
    // case too.
    win::desktop::SetMonitors(saved);
}

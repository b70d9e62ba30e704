/*
 * Tests the machine queries in two ways. The serial lookup runs on small device trees built in a
 * temporary folder, which makes the choice of disk and source predictable. The other queries and
 * RunProcess use the real machine, so the tests check the form of the machine's facts and the
 * exact output of simple commands.
 */
#include "platform/win/sysinfo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include "testing/temp_program_folder.h"

namespace fs = std::filesystem;
using testing_support::TempProgramFolder;

namespace {

// A block-device tree: disk name -> attribute files below it ("device/" entries make it sit
// on a device); udev records by "maj:min".
struct FakeDisks {
    explicit FakeDisks(const fs::path& root) : block(root / "block"), udev(root / "udev") {
        fs::create_directories(block);
        fs::create_directories(udev);
    }
    void Disk(const std::string& name, const std::map<std::string, std::string>& files) {
        fs::create_directories(block / name);
        for (const auto& [relative, bytes] : files) {
            // For an entry such as "device/" the parent is the device folder itself. It gets
            // created, and the write that follows does nothing because the path is a folder.
            const fs::path p = block / name / relative;
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << bytes;
        }
    }
    // Takes the numbers without a line break, as in "8:0", and adds the "b" that the lookup puts
    // in front.
    void Udev(const std::string& dev, const std::string& record) {
        std::ofstream(udev / ("b" + dev)) << record;
    }
    std::string Serial() const { return win::FirstDiskSerialBelow(block.string(), udev.string()); }

    fs::path block, udev;
};

}  // namespace

TEST(SysInfo, FirstDiskSerialTakesTheFirstFixedDiskAndItsBestSource) {
    TempProgramFolder prog;
    // The lengths are given because the literals contain zeros. The fourth byte, 6, is the length
    // of "PG80X1"; the two zeros after it are padding that must not reach the result.
    const std::string page80 = std::string("\0\x80\0\x06", 4) + "PG80X1" + std::string("\0\0", 2);
    // A case lists disks with their attribute files, udev records by device number, and the serial
    // expected. In the oversized record, the 200000-byte line runs past the 65536 bytes that are
    // read, so "LATE" is not seen; if it were, it would replace "BIG1", because the last match
    // wins.
    struct Case {
        const char* what;
        std::map<std::string, std::map<std::string, std::string>> disks;
        std::map<std::string, std::string> udev;
        std::string serial;
    } cases[] = {
        {"udev's short serial first",
         {{"sda", {{"device/serial", "KERNEL1"}, {"dev", "8:0\n"}}}},
         {{"8:0", "S:disk/by-id/x\nE:ID_SERIAL=Maker_Model_WD-123\nE:ID_SERIAL_SHORT=WD-123\n"}},
         "WD-123"},
        {"udev's long serial without a short one",
         {{"sda", {{"device/", ""}, {"dev", "8:0"}}}},
         {{"8:0", "E:ID_SERIAL=Maker_Model_77\n"}},
         "Maker_Model_77"},
        {"the kernel's text, trimmed",
         {{"nvme0n1", {{"device/serial", "  S4EWNX0R123456     \n"}}}},
         {},
         "S4EWNX0R123456"},
        {"a virtio disk's own serial",
         {{"vda", {{"device/", ""}, {"serial", "14166500120065693"}}}},
         {},
         "14166500120065693"},
        {"the SCSI unit-serial page", {{"sda", {{"device/vpd_pg80", page80}}}}, {}, "PG80X1"},
        {"virtual and removable disks do not count",
         {{"loop0", {{"serial", "LOOP"}}},
          {"sda", {{"device/serial", "USB"}, {"removable", "1\n"}}},
          {"sdb", {{"device/serial", "FIXED"}, {"removable", "0\n"}}}},
         {},
         "FIXED"},
        {"shorter names first, then by name",
         {{"sdaa", {{"device/serial", "AA"}}},
          {"sdb", {{"device/serial", "B"}}},
          {"sdc", {{"device/serial", "C"}}}},
         {},
         "B"},
        {"only the first disk is asked",
         {{"sda", {{"device/", ""}}}, {"sdb", {{"device/serial", "SECOND"}}}},
         {},
         ""},
        {"a record beyond the read limit is cut, not read on and on",
         {{"sda", {{"device/", ""}, {"dev", "8:0"}}}},
         {{"8:0", "E:ID_SERIAL_SHORT=BIG1\nE:X=" + std::string(200000, 'x') + "\nE:ID_SERIAL_SHORT=LATE\n"}},
         "BIG1"},
        {"no disks", {}, {}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder for each case keeps the disks of one from showing up in the next.
        FakeDisks tree(prog.root() / std::to_string(n++));
        for (const auto& [name, files] : c.disks) tree.Disk(name, files);
        for (const auto& [dev, record] : c.udev) tree.Udev(dev, record);
        EXPECT_EQ(tree.Serial(), c.serial) << c.what;
    }
    // A root that does not exist gives an empty serial, not an exception.
    EXPECT_EQ(win::FirstDiskSerialBelow((prog.root() / "missing").string(), "/nonexistent"), "");
}

// The values differ between machines, so only their form is checked, and they are printed for
// whoever reads the log.
TEST(SysInfo, ThisMachinesFacts) {
    int major = -1, minor = -1, build = -1;
    ASSERT_TRUE(win::KernelVersion(major, minor, build));
    EXPECT_GT(major, 0);
    EXPECT_GE(minor, 0);
    EXPECT_GE(build, 0);
    const std::string name = win::SystemProductName();
    // A quote left in the name would mean that the os-release value was not unquoted.
    EXPECT_EQ(name.find('"'), std::string::npos);
    const std::string disk = win::FirstDiskSerial();
    std::printf("kernel %d.%d.%d, system \"%s\", first disk serial \"%s\"\n", major, minor, build,
                name.c_str(), disk.c_str());
    for (const win::NetworkAdapter& a : win::ListNetworkAdapters()) {
        EXPECT_NE(a.name, "lo");
        EXPECT_FALSE(a.name.empty());
        // rfind with position 0 tests the prefix, so this rejects loopback addresses.
        for (const std::string& ip : a.ipv4) EXPECT_NE(ip.rfind("127.", 0), 0u) << a.name;
        std::printf("adapter %s: %zu-byte address, %zu IPv4\n", a.name.c_str(), a.hardwareAddress.size(),
                    a.ipv4.size());
    }
}

TEST(SysInfo, RunProcessReadsBothStreamsAsText) {
    const win::ProcessOutput out = win::RunProcess(
        "/bin/sh", {"-c", "printf 'one\\n'; printf 'two\\n' >&2; printf 'a\\0b'; exit 3"}, 10000, 1 << 20);
    ASSERT_TRUE(out.started);
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.exitCode, 3);
    // The pipe may deliver the writes in one chunk or several; the text ends at a NUL within one.
    EXPECT_EQ(out.output.substr(0, 8), "one\ntwo\n");
    EXPECT_EQ(out.output.find('\0'), std::string::npos);
    // The "b" follows the zero byte in the same write, so it is cut off with it.
    EXPECT_EQ(out.output.find('b'), std::string::npos);

    // Ten bytes are five "y" lines. The exit code 0 shows that the rest of the 100000 bytes was
    // still drained: had the reader closed the pipe early, head would have failed.
    const win::ProcessOutput bounded = win::RunProcess("/bin/sh", {"-c", "yes | head -c 100000"}, 10000, 10);
    EXPECT_EQ(bounded.output, "y\ny\ny\ny\ny\n");
    EXPECT_EQ(bounded.exitCode, 0);

    // No shell is involved: the argument reaches the program as it stands.
    EXPECT_EQ(win::RunProcess("/bin/echo", {"$HOME;", "*"}, 10000, 100).output, "$HOME; *\n");
    // Nothing of the parent's environment but the locale setting.
    EXPECT_EQ(win::RunProcess("/usr/bin/env", {}, 10000, 1000).output, "LC_ALL=C\n");
}

// The first path is absolute and fails only when it is spawned; the relative and the empty name
// are turned away before a pipe is made.
TEST(SysInfo, RunProcessStartsOnlyAbsoluteExistingPrograms) {
    EXPECT_FALSE(win::RunProcess("/nonexistent/lsblk", {}, 1000, 100).started);
    EXPECT_FALSE(win::RunProcess("sh", {"-c", "true"}, 1000, 100).started);
    EXPECT_FALSE(win::RunProcess("", {}, 1000, 100).started);
}

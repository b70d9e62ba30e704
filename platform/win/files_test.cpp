#include "platform/win/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using win::DWORD;
using win::UINT;

using testing_support::TempProgramFolder;

TEST(Files, NativePathMapsProgramAndDrivePaths) {
    TempProgramFolder prog;
    const std::string bin = prog.bin().string();
    struct Case {
        std::wstring in;
        std::string out;
    } cases[] = {
        {prog.binW() + L"\\Data\\\\Common\\tray.ini", bin + "/Data/Common/tray.ini"},
        {prog.binW() + L"//Data//Common", bin + "/Data/Common"},
        {L".//Config//domain_url_config_v1.xml", bin + "/Config/domain_url_config_v1.xml"},
        {L"Config\\urlcore.xml", bin + "/Config/urlcore.xml"},
        {L"c:\\VeskstationLog\\\\config.ini", prog.drive('c').string() + "/VeskstationLog/config.ini"},
        {L"C:\\VeskstationLog\\", prog.drive('c').string() + "/VeskstationLog"},
        {L"/abs/path//x", "/abs/path/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(win::NativePath(c.in), c.out);
    EXPECT_EQ(win::NormalizePath(L"a//b\\\\c/d"), L"a\\b\\c\\d");
}

TEST(Files, FoldersAttributesAndModulePath) {
    TempProgramFolder prog;
    std::wstring dir = prog.binW() + L"\\Data";
    EXPECT_EQ(win::GetFileAttributesW(dir.c_str()), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(win::CreateDirectoryW((dir + L"\\a\\b").c_str(), nullptr));  // one level only
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(win::CreateDirectoryW(dir.c_str(), nullptr));
    EXPECT_FALSE(win::CreateDirectoryW(dir.c_str(), nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(win::GetFileAttributesW(dir.c_str()) & win::FILE_ATTRIBUTE_DIRECTORY, win::FILE_ATTRIBUTE_DIRECTORY);

    prog.Write("Data/x.txt", "hi");
    FILE* f = win::_wfopen((dir + L"\\x.txt").c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char buf[4] = {};
    EXPECT_EQ(fread(buf, 1, 3, f), 2u);
    fclose(f);
    EXPECT_EQ(win::GetFileAttributesW((dir + L"\\x.txt").c_str()), win::FILE_ATTRIBUTE_NORMAL);

    wchar_t module[win::MAX_PATH];
    DWORD n = win::GetModuleFileNameW(nullptr, module, win::MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::wstring(module).rfind(prog.binW() + L"/", 0), 0u);
    EXPECT_EQ(std::wstring(module).substr(prog.binW().size() + 1), win::ProgramFileName());
}

TEST(Files, PrivateFileMustBeClosedToOthers) {
    TempProgramFolder prog;
    namespace fs = std::filesystem;
    fs::path file = prog.Write("Config/secret", "abc");
    const std::wstring path = L"Config\\secret";
    std::string bytes = "stale";
    using S = win::PrivateFileStatus;
    struct Case {
        fs::perms perms;
        S status;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, S::Ok},
        {fs::perms::owner_read, S::Ok},
        {fs::perms::owner_read | fs::perms::group_read, S::NotPrivate},
        {fs::perms::owner_read | fs::perms::others_read, S::NotPrivate},
        {fs::perms::owner_read | fs::perms::group_write, S::NotPrivate},
    };
    for (const auto& c : cases) {
        fs::permissions(file, c.perms);
        EXPECT_EQ(win::ReadPrivateFile(path, 16, bytes), c.status);
        EXPECT_EQ(bytes, c.status == S::Ok ? "abc" : "");
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(win::ReadPrivateFile(path, 2, bytes), S::TooLarge);
    EXPECT_EQ(win::ReadPrivateFile(L"Config\\none", 16, bytes), S::Missing);
    fs::create_directories(prog.bin() / "Config" / "dir");
    fs::permissions(prog.bin() / "Config" / "dir", fs::perms::owner_all);
    EXPECT_EQ(win::ReadPrivateFile(L"Config\\dir", 16, bytes), S::NotPrivate);
}

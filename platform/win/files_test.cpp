/*
 * Checks path translation, attributes, searches, file handles and private files against real files
 * on disk. Each test starts with its own TempProgramFolder and builds its paths from it, partly
 * absolute and partly relative to the program folder. Failures are checked by return value and
 * often by GetLastError too, which must be read before another call changes it. Within a test the
 * order of steps matters, since later checks use files and folders that earlier ones made or
 * expected to be missing.
 */
#include "platform/win/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/kernel.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using win::DWORD;
using win::UINT;

using testing_support::TempProgramFolder;

TEST(Files, NativePathMapsProgramAndDrivePaths) {
    TempProgramFolder prog;
    const std::string bin = prog.bin().string();
    // The rows cover runs of either separator, a leading ".", plain relative paths, a dropped
    // trailing separator and a native absolute path. "c:" and "C:" must both land in the folder of
    // drive c.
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
    // This and the nested create need "Data" to be missing still, so they come before the call
    // that makes it.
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
    // Three bytes are asked of a two-byte file, so a result of 2 shows that nothing was added to
    // the content.
    EXPECT_EQ(fread(buf, 1, 3, f), 2u);
    fclose(f);
    // Compared as a whole and not by mask: a writable plain file must carry no other attribute.
    EXPECT_EQ(win::GetFileAttributesW((dir + L"\\x.txt").c_str()), win::FILE_ATTRIBUTE_NORMAL);

    wchar_t module[win::MAX_PATH];
    DWORD n = win::GetModuleFileNameW(nullptr, module, win::MAX_PATH);
    ASSERT_GT(n, 0u);
    // The programs cut the module path at its last backslash to find their folder.
    const std::wstring folder = win::NormalizePath(prog.binW());
    EXPECT_EQ(std::wstring(module), folder + L"\\" + win::ProgramFileName());
    // Round trip: the backslash form has to lead back to the same native file.
    EXPECT_EQ(win::NativePath(module), prog.bin().string() + "/" + win::WideToUtf8Strict(win::ProgramFileName()));
}

TEST(Files, FullPathNamesResolveInTheProgramsNotation) {
    TempProgramFolder prog;
    const std::wstring bin = win::NormalizePath(prog.binW());
    // The rows drop a "." level, leave and re-enter bin through "..", stop a surplus ".." at the
    // drive root, and keep a trailing separator, which leaves no file part.
    struct Case {
        std::wstring in, out, file;
    } cases[] = {
        {L"Data\\Common\\.\\tray.ini", bin + L"\\Data\\Common\\tray.ini", L"tray.ini"},
        {prog.binW() + L"\\..\\bin\\x", bin + L"\\x", L"x"},
        {L"C:\\a\\..\\..\\b", L"C:\\b", L"b"},
        {L"c:/VeskstationLog/", L"c:\\VeskstationLog\\", L""},
    };
    for (const auto& c : cases) {
        wchar_t buf[win::MAX_PATH];
        wchar_t* file = nullptr;
        DWORD n = win::GetFullPathNameW(c.in.c_str(), win::MAX_PATH, buf, &file);
        EXPECT_EQ(std::wstring(buf), c.out);
        EXPECT_EQ(n, c.out.size());
        // A null file part is compared as an empty string, which is what the row with the trailing
        // separator expects.
        EXPECT_EQ(file ? std::wstring(file) : std::wstring(), c.file);
    }
    wchar_t small[4];
    // "C:\abc\def" has 10 characters, and the NUL makes 11.
    EXPECT_EQ(win::GetFullPathNameW(L"C:\\abc\\def", 4, small, nullptr), 11u);  // the size needed
}

TEST(Files, SearchesMatchCaseInsensitivelyInNameOrder) {
    TempProgramFolder prog;
    // The names differ in case, and the last path makes "sub.xml" a folder, so that a search for
    // "*.xml" meets files and a folder together.
    for (const char* f : {"containers/b.XML", "containers/A.xml", "containers/c.txt", "containers/sub.xml/x"}) {
        prog.Write(std::string("themes/") + f, "x");
    }
    auto list = [](const std::wstring& pattern) {
        std::vector<std::wstring> names;
        win::WIN32_FIND_DATAW fd;
        win::HANDLE h = win::FindFirstFileW(pattern.c_str(), &fd);
        if (h == win::INVALID_HANDLE_VALUE) return names;
        // The loop tests at its end because FindFirstFileW has already delivered the first entry.
        do {
            names.push_back(fd.cFileName);
            if (fd.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) names.back() += L"/";
        } while (win::FindNextFileW(h, &fd));
        // Shows that the loop stopped at the end of the list and not on some other failure.
        EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
        EXPECT_TRUE(win::FindClose(h));
        return names;
    };
    const std::wstring dir = prog.binW() + L"\\themes\\containers\\";
    EXPECT_EQ(list(dir + L"*.xml"), (std::vector<std::wstring>{L"A.xml", L"b.XML", L"sub.xml/"}));
    // "?" stands for exactly one character, so "sub.xml" drops out here.
    EXPECT_EQ(list(dir + L"?.X?L"), (std::vector<std::wstring>{L"A.xml", L"b.XML"}));
    EXPECT_EQ(list(dir + L"*.*").size(), 6u);  // with "." and ".."
    // No wildcard and a relative folder: the search must return the name as stored on disk, not as
    // typed.
    EXPECT_EQ(list(L"themes\\containers\\C.TXT"), std::vector<std::wstring>{L"c.txt"});
    win::WIN32_FIND_DATAW fd;
    EXPECT_EQ(win::FindFirstFileW((dir + L"*.png").c_str(), &fd), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    // A missing folder and a folder without a match give different error codes.
    EXPECT_EQ(win::FindFirstFileW((dir + L"none\\*").c_str(), &fd), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
}

TEST(Files, HandlesReadWriteAndReportWhatExisted) {
    TempProgramFolder prog;
    const std::wstring path = prog.binW() + L"\\Data\\spill.tmp";
    // "Data" does not exist yet, and CREATE_ALWAYS makes the file but not its folder. The Write of
    // old.txt below brings the folder into being.
    EXPECT_EQ(win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    prog.Write("Data/old.txt", "old");
    win::HANDLE w = win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
    // The CREATE_ALWAYS call just before has made the file, so CREATE_NEW must refuse it even
    // while w is open.
    ASSERT_EQ(win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW, 0, nullptr),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
    ASSERT_NE(w, win::INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(win::WriteFile(w, "payload", 7, &n, nullptr));
    EXPECT_EQ(n, 7u);
    win::CloseHandle(w);

    win::HANDLE r = win::CreateFileW(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                     win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(r, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetFileSize(r, nullptr), 7u);
    char buf[16] = {};
    // Asks for 16 bytes where 7 exist: a short read at the end of the file is still a success.
    EXPECT_TRUE(win::ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "payload");
    EXPECT_TRUE(win::ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);  // at the end
    win::CloseHandle(r);
    // The closed handle is no longer found, so the call fails.
    EXPECT_EQ(win::GetFileSize(r, nullptr), win::INVALID_FILE_SIZE);

    win::HANDLE again = win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
    // Read before GetFileSize, which resets the last error when it succeeds. The size of 0 then
    // shows that CREATE_ALWAYS emptied the file.
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(win::GetFileSize(again, nullptr), 0u);
    win::CloseHandle(again);
    const std::wstring folder = prog.binW() + L"\\Data";
    EXPECT_EQ(win::CreateFileW(folder.c_str(), win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr),
              win::INVALID_HANDLE_VALUE);
}

TEST(Files, PrivateFileMustBeClosedToOthers) {
    TempProgramFolder prog;
    namespace fs = std::filesystem;
    fs::path file = prog.Write("Config/secret", "abc");
    const std::wstring path = L"Config\\secret";
    // Starts non-empty, so that leftovers in the output would be noticed.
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
        // The refused rows follow successful ones, so an empty result proves that the earlier
        // "abc" was cleared.
        EXPECT_EQ(bytes, c.status == S::Ok ? "abc" : "");
    }
    // The last row left the file open to group writes, which would be reported as NotPrivate
    // before the size is looked at.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(win::ReadPrivateFile(path, 2, bytes), S::TooLarge);
    EXPECT_EQ(win::ReadPrivateFile(L"Config\\none", 16, bytes), S::Missing);
    fs::create_directories(prog.bin() / "Config" / "dir");
    // With owner-only permissions the mode test passes, so the refusal can only come from its not
    // being a regular file.
    fs::permissions(prog.bin() / "Config" / "dir", fs::perms::owner_all);
    EXPECT_EQ(win::ReadPrivateFile(L"Config\\dir", 16, bytes), S::NotPrivate);
}

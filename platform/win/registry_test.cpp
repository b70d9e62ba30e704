/*
 * Exercises the registry calls against the per-user root, both through live handles and through
 * what ends up on disk. The first test checks types, sizes, name matching and error codes on one
 * key. The second lets a child process write and exit, then reads the values back and looks into
 * the registry file below the configuration folder. The third writes to the Run key and follows
 * the desktop entry that appears and disappears with the value.
 */
#include "platform/win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/codepage.h"
#include "platform/win/kernel.h"
#include "platform/win/process.h"
#include "testing/temp_program_folder.h"

using namespace win;
using testing_support::TempProgramFolder;
namespace fs = std::filesystem;

namespace {

// XDG_CONFIG_HOME must be set before this is called, because a path cannot be built from a null
// pointer.
fs::path ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }

// The length is in bytes and counts the terminating zero, so a text of two characters is stored as
// three wide characters.
LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::string Read(const fs::path& p) { return TempProgramFolder::Read(p); }

TEST(Registry, TypedValuesWithWindowsErrors) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VeskTest\\Typed", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // Holds only if the key does not exist when the test starts.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    DWORD x = 0xFFFFFFFFu;
    EXPECT_EQ(RegSetValueExW(key, L"BallSnapSide", 0, REG_DWORD, reinterpret_cast<BYTE*>(&x), 4), ERROR_SUCCESS);
    // A REG_DWORD must be exactly four bytes; two are refused.
    EXPECT_EQ(RegSetValueExW(key, L"Short", 0, REG_DWORD, reinterpret_cast<BYTE*>(&x), 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetText(key, L"Name", L"精灵"), ERROR_SUCCESS);

    DWORD type = 0, value = 0, size = sizeof value;
    // The value was stored as "BallSnapSide"; finding it in lower case shows that value names
    // ignore case.
    EXPECT_EQ(RegQueryValueExW(key, L"ballsnapside", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(static_cast<int32_t>(value), -1);
    // A text read where a number is expected: the type tells, the data does not fit.
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_MORE_DATA);
    EXPECT_EQ(type, REG_SZ);
    // On ERROR_MORE_DATA the size reports what is needed: two characters and the terminating zero.
    EXPECT_EQ(size, 3 * sizeof(wchar_t));
    wchar_t text[8] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, L"精灵");
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\vesktest\\TYPED", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // Access belongs to the handle, not the key: this one was opened with KEY_READ, so the write
    // fails although the other handle may write.
    EXPECT_EQ(SetText(readOnly, L"Name", L"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key, L"NAME"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"Name"), ERROR_FILE_NOT_FOUND);
    // The value was deleted through the other handle, so both handles must see the same key and
    // not a snapshot.
    EXPECT_EQ(RegQueryValueExW(readOnly, L"Name", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    HKEY none = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\VeskTest\\Nothing", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\VeskTest", 0, KEY_READ, &none), ERROR_SUCCESS);  // a parent
    EXPECT_EQ(RegCloseKey(none), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST(Registry, ValuesAndTheirTypesSurviveARestartOfTheProcess) {
    // Another process writes and ends; this one reads what it left, from the file alone.
    TempProgramFolder prog;
    // The helper program has to lie in the same folder as the running test binary.
    const std::wstring child = Utf8ToWideStrict(
        (fs::read_symlink("/proc/self/exe").parent_path() / "vesk_win_test_child").string());
    // A named string rather than a literal, because CreateProcessW takes a writable command line.
    std::wstring cmd = L"child registry-write";
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessW(child.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    // Starts at 1 so that a code which was not filled in cannot pass for success.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\VeskTest\\Ball", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, x = 0, size = sizeof x;
    EXPECT_EQ(RegQueryValueExW(key, L"BallX", nullptr, &type, reinterpret_cast<BYTE*>(&x), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(x, 1702u);
    wchar_t text[64] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, L"Label", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Quotes, a backslash and non-ASCII characters must come through the file's text form
    // unchanged.
    EXPECT_STREQ(text, L"精灵 \"球\" C:\\path");
    RegCloseKey(key);
    // 1702 is 0x6a6, written as eight hexadecimal digits.
    EXPECT_NE(Read(ConfigHome() / "vesk/registry.reg").find("\"BallX\"=dword:000006a6"), std::string::npos);
}

TEST(Registry, TheRunValueIsAnAutostartEntry) {
    TempProgramFolder prog;
    fs::create_directories(prog.bin() / "my $apps");
    prog.Write("my $apps/VeskTray", "");
    HKEY run = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &run, nullptr),
              ERROR_SUCCESS);
    // The folder name holds a space and a dollar sign and the argument a percent sign, which a
    // desktop entry has to quote or escape.
    const std::wstring value = L"\"" + prog.binW() + L"\\my $apps\\VeskTray.exe\" -x 100%";
    ASSERT_EQ(SetText(run, L"VeskTray", value), ERROR_SUCCESS);
    const fs::path entry = ConfigHome() / "autostart/VeskTray.desktop";
    const std::string body = Read(entry);
    EXPECT_NE(body.find("[Desktop Entry]\nType=Application\nName=VeskTray\n"), std::string::npos);
    // The path has forward slashes and no ".exe". The dollar sign carries two backslashes, one for
    // the quoted argument and one for the entry's own string escaping, and the percent sign is
    // doubled because a single one starts a field code.
    EXPECT_NE(body.find("\nExec=\"" + prog.bin().string() + "/my \\\\$apps/VeskTray\" -x 100%%\n"), std::string::npos)
        << body;

    // A name that would leave the folder makes no entry; the value itself is kept.
    EXPECT_EQ(SetText(run, L"../escape", value), ERROR_SUCCESS);
    // From the autostart folder, "../escape" would land here, one level up.
    EXPECT_FALSE(fs::exists(ConfigHome() / "escape.desktop"));
    EXPECT_EQ(RegDeleteValueW(run, L"../escape"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteValueW(run, L"VeskTray"), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(entry));
    RegCloseKey(run);
}

}  // namespace

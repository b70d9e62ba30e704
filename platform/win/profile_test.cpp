/*
 * These tests run the profile calls against real files in a temporary program folder. The reading
 * test writes one file holding the awkward forms of values and looks them up through a small
 * helper. The writing test goes the other way: it changes files through the API and compares the
 * exact bytes on disk, so line ends, blank lines and the order of sections count as much as the
 * values.
 */
#include "platform/win/profile.h"

#include <gtest/gtest.h>

#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using win::DWORD;
using win::UINT;

using testing_support::TempProgramFolder;

namespace {
// The buffer starts full of '#' and is cut to the returned count, so a count that is too high
// shows up as NUL or '#' characters in the result.
std::wstring Get(const wchar_t* s, const wchar_t* k, const wchar_t* def, const std::wstring& file, DWORD size = 64) {
    std::wstring buf(size, L'#');
    DWORD n = win::GetPrivateProfileStringW(s, k, def, buf.data(), size, file.c_str());
    return buf.substr(0, n);
}
}  // namespace

TEST(Profile, ReadsWithWindowsRules) {
    TempProgramFolder prog;
    prog.Write("a.ini",
               "\xEF\xBB\xBF; comment\r\n"
               "[Switch]\r\n"
               "  CloseDown = 1  \r\n"
               "quoted=\"  spaced  \"\r\n"
               "single='x'\r\n"
               "num=42abc\r\n"
               "neg=-7\r\n"
               "hex=0x1F\r\n"
               "word=abc\r\n"
               "empty=\r\n"
               "name=\xE4\xB8\xAD\r\n"
               "[other]\r\n"
               "closedown=9\r\n");
    std::wstring f = prog.binW() + L"\\a.ini";
    EXPECT_EQ(Get(L"switch", L"closedown", L"d", f), L"1");
    EXPECT_EQ(Get(L"SWITCH", L"quoted", L"", f), L"  spaced  ");
    EXPECT_EQ(Get(L"switch", L"single", L"", f), L"x");
    EXPECT_EQ(Get(L"switch", L"name", L"", f), L"\x4E2D");
    EXPECT_EQ(Get(L"switch", L"missing", L"dflt  ", f), L"dflt");
    EXPECT_EQ(Get(L"nosection", L"closedown", L"d", f), L"d");
    EXPECT_EQ(Get(L"switch", L"quoted", L"", f, 5), L"  sp");  // cut: size - 1 characters

    struct IntCase {
        const wchar_t* key;
        int def;
        int want;
    } ints[] = {{L"closedown", 5, 1}, {L"num", 5, 42},  {L"neg", 5, -7}, {L"hex", 5, 31},
                {L"word", 5, 0},      {L"empty", 5, 5}, {L"none", 5, 5}};
    // The result is a UINT; the cast to int turns the wrapped value of "neg" back into -7.
    for (auto& c : ints)
        EXPECT_EQ(static_cast<int>(win::GetPrivateProfileIntW(L"Switch", c.key, c.def, f.c_str())), c.want) << c.key;

    wchar_t list[64];
    DWORD n = win::GetPrivateProfileStringW(nullptr, nullptr, L"", list, 64, f.c_str());
    // 13 is 7 for "Switch" and its NUL plus 6 for "other" and its NUL. The length is passed
    // because a string built from the bare pointer would end at the first NUL.
    EXPECT_EQ(std::wstring(list, n), std::wstring(L"Switch\0other\0", 13));
}

TEST(Profile, WritesKeepOtherLinesAndCreateWhatIsMissing) {
    TempProgramFolder prog;
    std::wstring f = prog.binW() + L"\\Data\\tray.ini";
    std::filesystem::create_directories(prog.bin() / "Data");
    // A missing file and section are created.
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"switch", L"closedown", L"0", f.c_str()));
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"switch", L"startup", L"1", f.c_str()));
    EXPECT_EQ(TempProgramFolder::Read(prog.bin() / "Data/tray.ini"), "[switch]\r\nclosedown=0\r\nstartup=1\r\n");

    // This file ends its lines with a bare \n, and the lines added below must do the same, whereas
    // the newly created file above got \r\n.
    prog.Write("Data/tray.ini", "; keep me\n[switch]\nclosedown=0\n\n[jump]\npage=1\n");
    // The section header keeps its spelling [switch], while the rewritten line takes the caller's
    // spelling of the key.
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"SWITCH", L"CloseDown", L"1", f.c_str()));
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"switch", L"startup", L"\x4E2D", f.c_str()));
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"jump", L"page", nullptr, f.c_str()));
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"new", L"k", L"v", f.c_str()));
    EXPECT_EQ(TempProgramFolder::Read(prog.bin() / "Data/tray.ini"),
              "; keep me\n[switch]\nCloseDown=1\nstartup=\xE4\xB8\xAD\n\n[jump]\n[new]\nk=v\n");
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"jump", nullptr, nullptr, f.c_str()));
    EXPECT_EQ(TempProgramFolder::Read(prog.bin() / "Data/tray.ini"),
              "; keep me\n[switch]\nCloseDown=1\nstartup=\xE4\xB8\xAD\n\n[new]\nk=v\n");
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(prog.bin() / "Data")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A folder that does not exist makes the write fail.
    EXPECT_FALSE(win::WritePrivateProfileStringW(L"s", L"k", L"v", (prog.binW() + L"\\nope\\x.ini").c_str()));
}

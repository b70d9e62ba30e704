/*
 * Runs the path functions on real folders and checks the outcome with std::filesystem. Each test
 * that touches the disk makes its own TempProgramFolder before the first call, because the
 * functions take their base from the program folder or the current directory. Returned paths go
 * through Native before they are compared, so those comparisons judge where a path leads and not
 * how its separators are written.
 */
#include "tray/runtime/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "testing/temp_program_folder.h"

namespace fs = std::filesystem;
using testing_support::TempProgramFolder;

namespace {

fs::path Native(const std::wstring& path) {
    return fs::path(win::NativePath(path));
}

// Lists folders only, relative to the root. Comparing the whole set catches an extra folder as
// well as a missing one.
std::set<std::string> FoldersBelow(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

}  // namespace

TEST(Paths, ProgramFolderForms) {
    TempProgramFolder prog;
    EXPECT_EQ(Native(GetAppDir()), prog.bin());
    const std::wstring doubled = GetAppDirWithSeparator();
    EXPECT_EQ(Native(doubled), prog.bin());
    // Native accepts either spelling, so the separators are checked on the raw text: no slash, and
    // a doubled backslash before and after "bin" and at the end.
    EXPECT_EQ(doubled.find(L'/'), std::wstring::npos);
    EXPECT_EQ(doubled.substr(doubled.size() - 2), L"\\\\");
    EXPECT_NE(doubled.find(L"\\\\bin\\\\"), std::wstring::npos);
}

TEST(Paths, DataFoldersAreCreatedWhereThePathsPoint) {
    TempProgramFolder prog;
    // This call has to come first: it creates "Data", which GetUserFilePath needs, as that makes
    // only "File" below it.
    EXPECT_EQ(Native(GetCommonDataFilePath(L"tray.ini")), prog.bin() / "Data" / "Common" / "tray.ini");
    EXPECT_TRUE(fs::is_directory(prog.bin() / "Data" / "Common"));

    EXPECT_EQ(Native(GetUserFilePath(L"a.png")), prog.bin() / "Data" / "File" / "a.png");
    EXPECT_TRUE(fs::is_directory(prog.bin() / "Data" / "File"));

    // These two start from the current directory and not from the executable's path; both must
    // lead to the same folder.
    EXPECT_EQ(Native(GetSetIniPath()), prog.bin() / "Data" / "Common" / "set.ini");
    EXPECT_EQ(Native(GetCurrentCommonDir()), prog.bin() / "Data" / "Common");
}

TEST(Paths, CreatingBuildersMakeOneLevelOnly) {
    TempProgramFolder prog;
    // Without "Data" neither "Data\File" nor "Data\Common" is made by these two.
    GetUserFilePath(L"x");
    GetSetIniPath();
    EXPECT_FALSE(fs::exists(prog.bin() / "Data"));
}

TEST(Paths, UserFolderRefusesIdsThatLeaveDataCommon) {
    TempProgramFolder prog;
    // In the NUL case the explicit length of 8 keeps the bytes after the NUL in the id; a plain
    // literal would end at "ab" and not test the decoding.
    struct Case {
        std::string id;
        std::string folder;
    } cases[] = {
        {"10086", "10086"},
        {"\xE7\x94\xA8\xE6\x88\xB7", "\xE7\x94\xA8\xE6\x88\xB7"},
        {"", "guest"},
        {".", "guest"},
        {"..", "guest"},
        {"../../etc", "guest"},
        {"..\\x", "guest"},
        {"a/b", "guest"},
        {"c:x", "guest"},
        {"a\tb", "guest"},
        {"a\x7F", "guest"},
        {"\xC2\x85", "guest"},                // C1 control
        {std::string("ab\0/../x", 8), "ab"},  // decoding ends at the NUL
        {"\xC0\xAE\xC0\xAE",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong dots are not dots
        {"...", "..."},
    };
    for (const auto& c : cases) {
        const std::wstring path = GetUserDataFolder(c.id, L"SelfSelectStock_System.data");
        EXPECT_EQ(Native(path), prog.bin() / "Data" / "Common" / c.folder / "SelfSelectStock_System.data")
            << testing::PrintToString(c.id);
        EXPECT_TRUE(fs::is_directory(prog.bin() / "Data" / "Common" / c.folder));
    }
    // The walk reports parents too, so they are listed beside the user folders, and the repeated
    // "guest" collapses to one entry.
    std::set<std::string> want = {"bin", "bin/Data", "bin/Data/Common", "drives"};
    for (const auto& c : cases) want.insert("bin/Data/Common/" + c.folder);
    // This would show a folder that an id such as "../../etc" had made elsewhere under the root.
    EXPECT_EQ(FoldersBelow(prog.root()), want);
}

TEST(Paths, ReadSetIni) {
    TempProgramFolder prog;
    // v253 and v254 sit on either side of the limit: ReadSetIni refuses a count of 254 or more.
    // v300 also exceeds its 256-character buffer.
    prog.Write("Data/Common/set.ini", "[Domain]\r\nCurDoMainChannelNo=3\r\nv253=" + std::string(253, 'a') +
                                          "\r\nv254=" + std::string(254, 'b') +
                                          "\r\nv300=" + std::string(300, 'c') + "\r\nzh=\xE4\xB8\xAD\r\n");
    std::string value = "old";
    EXPECT_TRUE(ReadSetIni("Domain", "CurDoMainChannelNo", value));
    EXPECT_EQ(value, "3");
    EXPECT_TRUE(ReadSetIni("Domain", "zh", value));
    EXPECT_EQ(value, "\xE4\xB8\xAD");
    EXPECT_TRUE(ReadSetIni("Domain", "v253", value));
    EXPECT_EQ(value, std::string(253, 'a'));
    EXPECT_TRUE(ReadSetIni("Domain", "missing", value));
    EXPECT_EQ(value, "");
    // The missing key has just emptied the value, so it gets a new mark to show that the refused
    // reads leave it alone.
    value = "kept";
    EXPECT_FALSE(ReadSetIni("Domain", "v254", value));
    EXPECT_FALSE(ReadSetIni("Domain", "v300", value));
    EXPECT_EQ(value, "kept");
}

TEST(Paths, ProgramFolderTooLongForTheCurrentDirectory) {
    TempProgramFolder prog;
    // The 300-character name makes the directory too long for the 260-character buffer. The
    // failure must then pass up from GetCurrentCommonDir through GetSetIniPath to ReadSetIni.
    win::SetProgramFolder(prog.binW() + L"/" + std::wstring(300, L'd'));
    EXPECT_EQ(GetCurrentCommonDir(), L"");
    EXPECT_EQ(GetSetIniPath(), L"");
    std::string value = "kept";
    EXPECT_FALSE(ReadSetIni("Domain", "CurDoMainChannelNo", value));
    EXPECT_EQ(value, "kept");
}

TEST(Paths, CreateDirectoryChain) {
    TempProgramFolder prog;
    const std::wstring base = prog.binW();
    prog.Write("file.txt", "x");

    // The calls climb from "c" over "b" and "a" to the existing base, then create the three in the
    // opposite order.
    EXPECT_TRUE(CreateDirectoryChain(base + L"\\a\\\\b\\c"));  // parent and grandparent missing
    EXPECT_TRUE(fs::is_directory(prog.bin() / "a" / "b" / "c"));
    EXPECT_TRUE(CreateDirectoryChain(base + L"\\t\\u\\\\"));  // trailing separators
    EXPECT_TRUE(fs::is_directory(prog.bin() / "t" / "u"));
    EXPECT_TRUE(CreateDirectoryChain(base + L"\\a\\b\\c"));   // exists already
    EXPECT_TRUE(CreateDirectoryChain(base + L"\\file.txt"));  // an existing file counts
    EXPECT_TRUE(fs::is_regular_file(prog.bin() / "file.txt"));

    EXPECT_FALSE(CreateDirectoryChain(L""));
    // "file.txt" passes as an existing parent, so the false comes from the system refusing to make
    // a folder below a file.
    EXPECT_FALSE(CreateDirectoryChain(base + L"\\file.txt\\sub"));  // parent is a file
    EXPECT_FALSE(CreateDirectoryChain(L"nosuchrelative"));          // no parent to build on
    // The last name alone has 260 characters, so the length test ends the call before any parent
    // is looked at.
    EXPECT_FALSE(CreateDirectoryChain(base + L"\\" + std::wstring(260, L'x')));
    EXPECT_TRUE(CreateDirectoryChain(L"\\"));

    EXPECT_FALSE(MakeDirectory(L""));
    // MakeDirectory tells whether it created the folder, so an existing one gives false here but
    // true from CreateDirectoryChain.
    EXPECT_FALSE(MakeDirectory(base + L"\\a"));  // exists
    EXPECT_TRUE(MakeDirectory(base + L"\\one"));
}

TEST(Paths, FileNameOfPath) {
    struct Case {
        std::string in, out;
    } cases[] = {{"C:\\src\\tray\\log.cpp", "log.cpp"},
                 {"/home/u/src/local_files.cpp", "local_files.cpp"},
                 {"a/b\\c", "c"},
                 {"plain.cpp", "plain.cpp"},
                 {"dir/", ""},
                 {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOfPath(c.in), c.out);
        // The wide overload runs on the same table, with input and expectation both converted, so
        // the two overloads must agree.
        EXPECT_EQ(FileNameOfPath(win::Utf8ToWideStrict(c.in)), win::Utf8ToWideStrict(c.out));
    }
}

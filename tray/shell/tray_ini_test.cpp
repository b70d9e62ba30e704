/*
 * Checks the switches file by its exact text as well as through the class's own reads, and the
 * login start by reading the registry directly. The file lives in a temporary program folder that
 * each test gets anew, but the Run value lies outside it, so the fixture removes that value before
 * and after each test. Most file tests write chosen lines first and then look at how they are read
 * or rewritten.
 */
#include "tray/shell/tray_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "testing/temp_program_folder.h"

namespace fs = std::filesystem;
using testing_support::TempProgramFolder;

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run value "VeskTray" with its type and size in bytes; nullopt when there is none.
struct RunValue {
    std::wstring text;
    win::DWORD type = 0;
    win::DWORD size = 0;
};

// Gives nullopt both when the key can't be opened and when the value can't be read.
std::optional<RunValue> ReadRunValue() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kRunKey, 0, win::KEY_READ, &key) != 0) return std::nullopt;
    wchar_t buffer[600] = {};
    RunValue value;
    // Goes in as the buffer's capacity in bytes and comes back as the size of the stored data,
    // which the tests compare with the text's length.
    value.size = sizeof buffer;
    const auto status = win::RegQueryValueExW(key, L"VeskTray", nullptr, &value.type,
                                              reinterpret_cast<win::BYTE*>(buffer), &value.size);
    win::RegCloseKey(key);
    if (status != 0) return std::nullopt;
    value.text = buffer;
    return value;
}

void DeleteRunValue() {
    SetStartWithLogin(false);
}

class TrayIniTest : public ::testing::Test {
protected:
    TrayIniTest() { DeleteRunValue(); }
    ~TrayIniTest() override { DeleteRunValue(); }

    fs::path IniFile() const { return prog.bin() / "Data" / "Common" / "tray.ini"; }
    // Replaces the whole file under the section's heading, with bare line feeds.
    void WriteIni(const std::string& lines) const {
        prog.Write("Data/Common/tray.ini", "[switch]\n" + lines);
    }
    std::string IniText() const { return TempProgramFolder::Read(IniFile()); }

    TempProgramFolder prog;
};

TEST_F(TrayIniTest, FirstAccessCreatesTheFileWithTheLoginStartOn) {
    ASSERT_FALSE(fs::exists(IniFile()));
    TrayIni ini;
    EXPECT_EQ(win::NativePath(ini.Path()), IniFile().string());
    // The exact text shows that both defaults are written, in this order, and nothing else.
    EXPECT_EQ(IniText(), "[switch]\r\nclosedown=0\r\nstartup=1\r\n");
    EXPECT_EQ(ini.ReadInt(L"startup"), 1);
    EXPECT_EQ(ini.ReadInt(L"firstshow"), 0);

    // An existing file is left as it is.
    ini.WriteInt(L"startup", 0);
    TrayIni again;
    EXPECT_EQ(again.ReadInt(L"startup"), 0);
    EXPECT_EQ(again.ReadInt(L"closedown"), 0);
}

TEST_F(TrayIniTest, SwitchTextIsOnUnlessExactlyZero) {
    struct Case {
        const char* line;  // null: no key
        bool defaultValue;
        bool expected;
    };
    // Rows whose result differs from their default show that the text decided: "0" turns a true
    // default off, "yes" turns a false one on.
    const Case cases[] = {
        {nullptr, true, true}, {nullptr, false, false}, {"", true, true},     {"", false, false},
        {"0", true, false},    {"1", false, true},      {"00", true, true},   {"false", true, true},
        {"off", true, true},   {"yes", false, true},    {" 0 ", true, false},  // values are trimmed
    };
    for (const Case& c : cases) {
        WriteIni(c.line ? std::string("ballsound=") + c.line + "\n" : "");
        EXPECT_EQ(TrayIni().ReadSwitch(L"ballsound", c.defaultValue), c.expected)
            << (c.line ? c.line : "(missing)") << " default " << c.defaultValue;
    }
}

TEST_F(TrayIniTest, IntegersAndTextsAsWritten) {
    TrayIni ini;
    EXPECT_TRUE(ini.WriteInt(L"jumppid", -42));
    EXPECT_TRUE(ini.WriteString(L"jumpurl", L"https://example.test/a?b=\u4e2d"));
    EXPECT_NE(IniText().find("jumppid=-42\r\n"), std::string::npos) << IniText();
    EXPECT_EQ(ini.ReadInt(L"jumppid"), -42);
    EXPECT_EQ(ini.ReadString(L"jumpurl", "x"), "https://example.test/a?b=\xe4\xb8\xad");
    EXPECT_EQ(ini.ReadString(L"jumpkey", "fallback"), "fallback");
    // The key now exists but is empty, and reads like the missing key above.
    ini.WriteString(L"jumpkey", L"");
    EXPECT_EQ(ini.ReadString(L"jumpkey", "fallback"), "fallback");

    // "yes" is no integer: the start-up read gives 0 while the switch reads on.
    WriteIni("startup=yes\n");
    EXPECT_EQ(ini.ReadInt(L"startup"), 0);
    EXPECT_TRUE(ini.ReadSwitch(L"startup", false));
}

TEST_F(TrayIniTest, BallSettingsLoadAndSave) {
    BallSettings fresh;
    EXPECT_TRUE(fresh.notify && fresh.sound && fresh.snap && !fresh.startup);

    // "off" is not "0", so snap loads as on, and Save() below turns that line into ballsnap=1.
    WriteIni("ballnotify=0\nballsnap=off\n");
    BallSettings loaded;
    loaded.Load();
    EXPECT_FALSE(loaded.notify);
    EXPECT_TRUE(loaded.sound);  // missing
    EXPECT_TRUE(loaded.snap);
    EXPECT_FALSE(loaded.startup);  // missing

    loaded.sound = false;
    loaded.startup = true;
    loaded.Save();
    // Keys already present keep their places and are rewritten there; the two new ones follow in
    // the order Save() writes them. The file's bare line feeds are kept.
    EXPECT_EQ(IniText(), "[switch]\nballnotify=0\nballsnap=1\nballsound=0\nstartup=1\n");
    EXPECT_TRUE(ReadRunValue().has_value());
}

TEST_F(TrayIniTest, RunValueHoldsTheQuotedProgramPathAndGoesWithTheSwitch) {
    wchar_t module[260] = {};
    win::GetModuleFileNameW(nullptr, module, 260);

    ApplyStartupSwitch(true);
    auto value = ReadRunValue();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, win::REG_SZ);
    EXPECT_EQ(value->text, L"\"" + std::wstring(module) + L"\"");
    // The stored size is in bytes, so the character count is multiplied.
    EXPECT_EQ(value->size, (value->text.size() + 1) * sizeof(wchar_t));  // with its terminating zero
    EXPECT_EQ(TrayIni().ReadInt(L"startup"), 1);

    // A value removed by another tool comes back at the next start while the switch is on.
    DeleteRunValue();
    ApplyStartupSwitch(TrayIni().ReadInt(L"startup") != 0);
    EXPECT_TRUE(ReadRunValue().has_value());

    // "yes" starts as off: the value goes and the switch is rewritten as 0.
    WriteIni("startup=yes\n");
    // The integer read gives 0 for "yes", so off is applied, although ReadSwitch would call the
    // same text on.
    ApplyStartupSwitch(TrayIni().ReadInt(L"startup") != 0);
    EXPECT_FALSE(ReadRunValue().has_value());
    EXPECT_EQ(TrayIni().ReadInt(L"startup"), 0);

    // Removing what is not there is no error.
    ApplyStartupSwitch(false);
    EXPECT_FALSE(ReadRunValue().has_value());
}

TEST_F(TrayIniTest, ProgramPathTooLongForTheValueLeavesItAlone) {
    // A value has to exist first; otherwise leaving it alone would look the same as never writing
    // one.
    ApplyStartupSwitch(true);
    const auto before = ReadRunValue();
    ASSERT_TRUE(before.has_value());
    const std::wstring folder = win::ProgramFolder();
    // The folder alone has 5 + 300 = 305 characters, more than the 260 that SetStartWithLogin has
    // room for, so it must return before touching the registry.
    win::SetProgramFolder(L"\\tmp\\" + std::wstring(300, L'd'));
    SetStartWithLogin(true);
    // Restored before the assertions, so that a failing one can't leave the long folder to later
    // tests.
    win::SetProgramFolder(folder);
    const auto after = ReadRunValue();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->text, before->text);
}

}  // namespace

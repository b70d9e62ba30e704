/*
 * Runs the path, lookup and launch functions against a temporary program folder and the list of
 * running processes. Small shell scripts take the place of the client; each leaves a marker file
 * in its working folder, so a marker shows both which client ran and where it was started.
 */
#include "tray/shell/station_launch.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

#include "platform/win/files.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::TempProgramFolder;

// A client stand-in beside the program: it leaves a file named after itself in its working folder.
void WriteClient(const TempProgramFolder& prog, const std::string& name) {
    const std::filesystem::path path =
        prog.Write(name, "#!/bin/sh\necho started > \"$PWD/" + name + ".started\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Waits for the marker instead of testing once, because a launch can return before the new process
// has written it.
bool Started(const TempProgramFolder& prog, const std::string& name) {
    return testing_support::WaitFor(
        [&] { return std::filesystem::exists(prog.bin() / (name + ".started")); });
}

TEST(StationLaunch, PathsBesideTheProgramFitIn520Characters) {
    TempProgramFolder prog;
    wchar_t path[kBesideExePathSize];
    ASSERT_TRUE(GetPathBesideExe(L"VeskStation.exe", path));
    EXPECT_EQ(std::wstring(path), prog.binW() + L"\\VeskStation.exe");
    EXPECT_FALSE(GetPathBesideExe(L"", path));
    EXPECT_FALSE(GetPathBesideExe(nullptr, path));
    // Longest name that still fits: with a folder of 100 characters, 519 less 101 leaves 418, and
    // one character more is refused.
    const size_t room = kBesideExePathSize - 1 - (prog.binW().size() + 1);
    EXPECT_TRUE(GetPathBesideExe(std::wstring(room, L'a').c_str(), path));
    EXPECT_FALSE(GetPathBesideExe(std::wstring(room + 1, L'a').c_str(), path));
    // The last successful call filled `path`, so this shows that a failure empties it.
    EXPECT_EQ(path[0], 0);
}

TEST(StationLaunch, ProcessesAreFoundByTheirExecutableNameInAnyCase) {
    std::wstring own = win::ProgramFileName();
    if (own.size() < 4 || own.substr(own.size() - 4) != L".exe") own += L".exe";
    // The test's own process is sure to be running; changing the case makes the match depend on
    // case folding.
    for (auto& c : own) c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_NE(FindProcessIdByName(own.c_str()), 0u);
    EXPECT_EQ(FindProcessIdByName(L"NoSuchProgramAnywhere.exe"), 0u);
    EXPECT_EQ(FindProcessIdByName(L""), 0u);
    EXPECT_EQ(FindProcessIdByName(nullptr), 0u);
}

TEST(StationLaunch, TheAdvClientIsPreferredAndStartsInTheProgramFolder) {
    TempProgramFolder prog;
    // Non-zero to begin with, so the 0 checked below must have been written by LaunchStation.
    win::DWORD pid = 1;
    EXPECT_FALSE(LaunchStation(&pid));  // neither is installed
    EXPECT_EQ(pid, 0u);
    EXPECT_FALSE(StartProgram(L"VeskStation.exe", &pid));
    EXPECT_FALSE(StartProgram(L"", &pid));

    WriteClient(prog, "VeskStation");
    std::filesystem::create_directories(prog.bin() / "VeskStationADV.exe");  // a folder is no program
    ASSERT_TRUE(LaunchStation(&pid));
    EXPECT_NE(pid, 0u);
    EXPECT_TRUE(Started(prog, "VeskStation"));

    std::filesystem::remove(prog.bin() / "VeskStationADV.exe");
    // The old marker has to go, or the last check could not show that the plain client stayed
    // unstarted.
    std::filesystem::remove(prog.bin() / "VeskStation.started");
    WriteClient(prog, "VeskStationADV");
    ASSERT_TRUE(LaunchStation());
    EXPECT_TRUE(Started(prog, "VeskStationADV"));
    EXPECT_FALSE(std::filesystem::exists(prog.bin() / "VeskStation.started"));
}

}  // namespace

/*
 * Tests the process calls against real processes: a helper program, forked children and /proc
 * itself. The helper is steered through files: the test waits for "started", reads from it the
 * folder and arguments the helper saw, and creates "release" to let it end. Conditions that depend
 * on another process are awaited with WaitFor, while those that must already hold are checked at
 * once. The last test covers splitting and quoting and starts no process.
 */
#include "platform/win/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/kernel.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using namespace win;
using testing_support::TempProgramFolder;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

// Found beside the test executable, so the tests do not depend on the folder they are run from.
fs::path ChildProgram() { return fs::read_symlink("/proc/self/exe").parent_path() / "vesk_win_test_child"; }

// The ids of running processes listed under `name` (compared as the programs do, ignoring case).
std::vector<DWORD> FindByName(const std::wstring& name) {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e;
    // dwSize needs no setting because the structure's default initialiser fills it in.
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        if (wcscasecmp(e.szExeFile, name.c_str()) == 0) ids.push_back(e.th32ProcessID);
    }
    CloseHandle(snap);
    return ids;
}

// A zombie keeps its /proc folder, so this turns true only after the process has been reaped, not
// merely ended.
bool Gone(DWORD pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream f(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

TEST(Processes, AChildStartsInItsFolderIsFoundByNameEndsAndIsReaped) {
    TempProgramFolder prog;
    // The client stand-in is built without ".exe"; the programs start and look for "VeskStation.exe".
    fs::copy_file(ChildProgram(), prog.bin() / "VeskStation");
    const fs::path box = prog.root() / "box with space";
    fs::create_directories(box);
    const std::wstring exe = prog.binW() + L"\\VeskStation.exe";
    EXPECT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES);
    // The command line reads: quoted program, hold, quoted folder, say\"hi. It covers a path with
    // a space and an escaped quote, which must arrive as say"hi.
    std::wstring cmd = L"\"" + exe + L"\" hold \"" + Utf8ToWideStrict(box.string()) + L"\" say\\\"hi";
    STARTUPINFOW si;
    PROCESS_INFORMATION pi;
    const std::wstring cwd = Utf8ToWideStrict(prog.root().string());
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(box / "started"); }));
    auto lines = Lines(box / "started");
    // One line for the working folder and three for the arguments after the program name.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], prog.root().string());
    EXPECT_EQ(lines[1], "hold");
    EXPECT_EQ(lines[2], box.string());
    EXPECT_EQ(lines[3], "say\"hi");

    // Station tests running beside this one may list their own VeskStation too.
    const auto listed = FindByName(L"veskstation.EXE");
    EXPECT_NE(std::find(listed.begin(), listed.end(), pi.dwProcessId), listed.end());
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Opened while the child runs, since a reaped process can no longer be opened by its id.
    HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, nullptr);

    std::ofstream(box / "release").put('x');
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    // A zero timeout is enough: this handle shares its state with pi.hProcess, whose end has just
    // been seen.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    // The real exit code through an opened handle shows that OpenProcess found the child's own
    // record; a foreign process would report 0.
    EXPECT_EQ(code, 7u);
    // No waiting is needed, as the handle becomes signalled only after waitpid has collected the
    // child.
    EXPECT_TRUE(Gone(pi.dwProcessId));  // reaped, no zombie left
    const auto after = FindByName(L"VeskStation.exe");
    EXPECT_EQ(std::find(after.begin(), after.end(), pi.dwProcessId), after.end());
    for (HANDLE h : {pi.hProcess, pi.hThread, opened}) CloseHandle(h);
}

TEST(Processes, AChildWhoseHandlesAreClosedIsStillReaped) {
    TempProgramFolder prog;
    const std::wstring exe = Utf8ToWideStrict(ChildProgram().string());
    // The word "child" only fills the program's place; the executable comes from the application
    // name, and the helper's first argument is hold.
    std::wstring cmd = L"child hold \"" + Utf8ToWideStrict(prog.root().string()) + L"\"";
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(prog.root() / "started"); }));
    EXPECT_EQ(Lines(prog.root() / "started")[0], prog.bin().string());  // no folder given: the program folder
    std::ofstream(prog.root() / "release").put('x');
    // With both handles closed nobody waits on the child, so only the watcher thread can reap it.
    EXPECT_TRUE(WaitFor([&] { return Gone(pi.dwProcessId); }));
}

TEST(Processes, SnapshotListsOwnProcessButNoZombie) {
    // Other runs of this test program may be listed beside this one.
    auto self = FindByName(Utf8ToWideStrict(fs::read_symlink("/proc/self/exe").filename().string()) + L".exe");
    EXPECT_NE(std::find(self.begin(), self.end(), GetCurrentProcessId()), self.end());
    // A plain fork bypasses CreateProcessW, so the watcher does not know this child and it stays a
    // zombie until the waitpid below. _exit keeps the copy from running the test program's exit
    // handlers.
    pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream f("/proc/" + std::to_string(zombie) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), {});
        // The state letter follows the name's closing parenthesis, so ") Z" marks the moment the
        // child has become a zombie.
        return s.find(") Z") != std::string::npos;
    }));
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        EXPECT_NE(e.th32ProcessID, static_cast<DWORD>(zombie));
    }
    // Checked before CloseHandle, so that the value is still the one left by the call that ended
    // the loop.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseHandle(snap);
    waitpid(zombie, nullptr, 0);
}

// A snapshot lists this login session's processes only: a program of the same name running in
// another session (its own runtime folder) is not ours to find or activate.
TEST(Processes, SnapshotListsOnlyThisSessionsProcesses) {
    auto start = [](const char* runtime) {
        pid_t pid = fork();
        if (pid == 0) {
            // Set before execl, because /proc shows the environment a program was started with,
            // and that is what the snapshot reads.
            if (runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    TempProgramFolder prog;
    const pid_t ours = start(nullptr);
    const pid_t theirs = start(prog.root().c_str());
    // Until execl has run, the child is still listed under the test program's name, so the test
    // waits for the new one.
    ASSERT_TRUE(WaitFor([&] {
        auto ids = FindByName(L"sleep.exe");
        return std::find(ids.begin(), ids.end(), static_cast<DWORD>(ours)) != ids.end();
    }));
    auto ids = FindByName(L"sleep.exe");
    EXPECT_EQ(std::find(ids.begin(), ids.end(), static_cast<DWORD>(theirs)), ids.end());
    for (pid_t pid : {ours, theirs}) {
        // Ends the 30 second sleep early; waitpid then clears the zombie, as the watcher does not
        // know these children.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST(Processes, MissingProgramsFoldersAndProcessesFail) {
    TempProgramFolder prog;
    const std::wstring missing = prog.binW() + L"\\NotThere.exe";
    EXPECT_FALSE(CreateProcessW(missing.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The program must exist in this case, because CreateProcessW checks it before the folder and
    // would otherwise report the other error.
    const std::wstring exe = Utf8ToWideStrict(ChildProgram().string());
    EXPECT_FALSE(CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, L"\\no\\such\\folder", nullptr,
                                nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x3FFFFF), nullptr);
}

TEST(CommandLine, SplitsAsWindowsProgramsDoAndQuotesBack) {
    // Written without C++ escapes, the third line is p "a\"b" c\\"d e" f\g: an escaped quote, a
    // pair of backslashes before an opening quote, and a backslash that stays literal. The fourth
    // has an empty argument and a doubled quote inside quotes.
    struct Case {
        std::wstring line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"\"C:\\Program Files\\Vesk\\VeskTray.exe\" -frompc", {L"C:\\Program Files\\Vesk\\VeskTray.exe", L"-frompc"}},
        {L"a\\b.exe  x\t\"y z\"", {L"a\\b.exe", L"x", L"y z"}},
        {L"p \"a\\\"b\" c\\\\\"d e\" f\\g", {L"p", L"a\"b", L"c\\d e", L"f\\g"}},
        {L"p \"\" \"x\"\"y\"", {L"p", L"", L"x\"y"}},
        {L"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << WideToUtf8Strict(c.line);
    // The first argument is read without escapes, so a plain program word takes that place and is
    // removed again before the comparison.
    std::wstring line = L"p";
    const std::vector<std::wstring> tricky = {L"", L"a b", L"end\\", L"q\"uote", L"x\\\\\"y", L"plain"};
    for (const auto& a : tricky) line += L" " + QuoteArgument(a);
    auto back = SplitCommandLine(line);
    back.erase(back.begin());
    EXPECT_EQ(back, tricky);
    EXPECT_NE(std::wstring(GetCommandLineW()).find(L"vesk_win"), std::wstring::npos);
}

}  // namespace

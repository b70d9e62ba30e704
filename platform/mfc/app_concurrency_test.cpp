// The end of the user's login reaches a real application process as SIGTERM.
#include "platform/mfc/app.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/kernel.h"
#include "platform/win/process.h"
#include "testing/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that does not exist yet gives an empty list, so the caller can poll before the child has
// created its log.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, so a longer line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Starts the child, waits until its dialog is up, ends the login and returns its exit code.
win::DWORD RunUntilTerminated(const fs::path& log, const std::wstring& arguments) {
    // The child program is looked up beside the running test binary, so the working directory does
    // not matter.
    const fs::path child = fs::read_symlink("/proc/self/exe").parent_path() / "vesk_mfc_test_child";
    // Both paths are quoted here, but the arguments are appended as they are, so a caller must
    // quote its own where needed.
    std::wstring line = win::QuoteArgument(win::Utf8ToWideStrict(child.string())) + L" " +
                        win::QuoteArgument(win::Utf8ToWideStrict(log.string())) + L" " + arguments;
    win::STARTUPINFOW si;
    win::PROCESS_INFORMATION pi;
    EXPECT_TRUE(
        win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // The signal goes out only after the log says ready, which puts start-up lines before session
    // lines.
    EXPECT_TRUE(testing_support::WaitFor([&] { return Contains(Lines(log), "ready"); }));
    EXPECT_EQ(kill(static_cast<pid_t>(pi.dwProcessId), SIGTERM), 0);
    // A child that hangs for 20 seconds is recorded as a failure and killed. The second wait makes
    // sure it has ended before its exit code is read and the caller's folder goes.
    if (win::WaitForSingleObject(pi.hProcess, 20000) != win::WAIT_OBJECT_0) {
        ADD_FAILURE() << "the child did not end";
        kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
        win::WaitForSingleObject(pi.hProcess, win::INFINITE);
    }
    win::DWORD code = 0;
    win::GetExitCodeProcess(pi.hProcess, &code);
    win::CloseHandle(pi.hProcess);
    win::CloseHandle(pi.hThread);
    return code;
}

TEST(MfcSessionEnd, SigtermEndsTheLoopThroughTheWindowsAndExitInstance) {
    testing_support::TempProgramFolder folder;
    const fs::path log = folder.root() / "child.log";
    EXPECT_EQ(RunUntilTerminated(log, L"-frompc"), 7u);  // ExitInstance's code: a clean end
    // The 1 is the TRUE that EndSession passes with WM_ENDSESSION. The window is asked, told and
    // only then destroyed, and ExitInstance comes last.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"init frompc", "ready", "queryendsession", "endsession 1",
                                                    "destroy", "exit"}));
}

TEST(MfcSessionEnd, AModalDialogGivesWayToTheEndOfTheLogin) {
    testing_support::TempProgramFolder folder;
    const fs::path log = folder.root() / "child.log";
    EXPECT_EQ(RunUntilTerminated(log, L"--modal"), 7u);
    // The dialog's line stands before queryendsession, so the modal loop has to return before the
    // main window is asked.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"init", "ready", "about 2", "queryendsession",
                                                    "endsession 1", "destroy", "exit"}));
}

}  // namespace

// Processes of the user: start (with a working folder), find by executable name, wait for and
// reap. Process handles are waitable (WaitForSingleObject) and signalled when the process ends.
//
// Names follow the ".exe" rule: a process whose executable has no ".exe" is listed with ".exe"
// appended, and starting "X.exe" starts the file "X" when "X.exe" does not exist, so the
// programs' Windows names find and start the executables built here.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

namespace win {

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_DIRECTORY = 267;

struct STARTUPINFOW {
    DWORD cb = sizeof(STARTUPINFOW);
    LPWSTR lpReserved = nullptr;
    LPWSTR lpDesktop = nullptr;
    LPWSTR lpTitle = nullptr;
    DWORD dwX = 0, dwY = 0, dwXSize = 0, dwYSize = 0, dwXCountChars = 0, dwYCountChars = 0, dwFillAttribute = 0;
    DWORD dwFlags = 0;
    WORD wShowWindow = 0;
    WORD cbReserved2 = 0;
    BYTE* lpReserved2 = nullptr;
    HANDLE hStdInput = nullptr;
    HANDLE hStdOutput = nullptr;
    HANDLE hStdError = nullptr;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// The application name is the program (a null one: the command line's first argument); the
// command line's further arguments are split as Windows programs split theirs. A null working
// folder is the program folder. Only the parent's environment is passed (environment must be
// null); handles are not inherited. The child is reaped when it ends, whether or not its handles
// are still open; its exit code stays readable through them.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment, LPCWSTR currentDirectory,
                    STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInformation);
// Any process of the user, for waiting (SYNCHRONIZE) and its exit code; fails for no such process.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// STILL_ACTIVE while the process runs; the exit status after (128 + the signal for a killed
// one; 0 for a process that is not our child).
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

struct PROCESSENTRY32W {
    DWORD dwSize = sizeof(PROCESSENTRY32W);
    DWORD cntUsage = 0;
    DWORD th32ProcessID = 0;
    ULONG_PTR th32DefaultHeapID = 0;
    DWORD th32ModuleID = 0;
    DWORD cntThreads = 0;
    DWORD th32ParentProcessID = 0;
    LONG pcPriClassBase = 0;
    DWORD dwFlags = 0;
    WCHAR szExeFile[MAX_PATH] = {};
};

// The user's running processes (zombies left out) in ascending id order, named by their full
// executable file name (not the kernel's 15-character name).
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// The command line of this process, quoted so that SplitCommandLine gives its arguments back.
LPWSTR GetCommandLineW();
// Splits a command line as Windows programs do: white space separates, double quotes group,
// backslashes escape a quote only when they precede one; the first argument ends at the next
// white space or closing quote, without escapes.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
// One argument, quoted when needed so that SplitCommandLine reads it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

}  // namespace win

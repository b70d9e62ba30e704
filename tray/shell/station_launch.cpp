/*
 * Builds full paths beside the running program and uses them to start the station client, and
 * looks processes up by executable name in a system snapshot. LaunchStation tests which executable
 * is present and hands its bare name to StartProgram, which builds the path again through
 * GetPathBesideExe. No state is kept between calls. Finding and launching are separate steps:
 * LaunchStation starts a process without looking for one that already runs.
 */
#include "tray/shell/station_launch.h"

#include <cwctype>
#include <string>

#include "platform/win/files.h"
#include "platform/win/kernel.h"
#include "platform/win/process.h"

namespace {

bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(*a) != std::towlower(*b)) return false;
    }
    // At least one string has ended here, so equality means both have; a name that is only a
    // prefix of the other does not match.
    return *a == *b;
}

// An existing file (not a folder) beside the program.
bool ExistsBesideExe(const wchar_t* name) {
    wchar_t path[kBesideExePathSize];
    if (!GetPathBesideExe(name, path)) return false;
    const win::DWORD attributes = win::GetFileAttributesW(path);
    return attributes != win::INVALID_FILE_ATTRIBUTES && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool GetPathBesideExe(const wchar_t* name, wchar_t (&out)[kBesideExePathSize]) {
    out[0] = 0;
    if (!name || !*name) return false;
    wchar_t module[win::MAX_PATH];
    const win::DWORD length = win::GetModuleFileNameW(nullptr, module, win::MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it is refused like a failed call.
    if (length == 0 || length >= win::MAX_PATH) return false;
    std::wstring folder(module, length);
    const size_t slash = folder.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    folder.resize(slash + 1);
    wchar_t full[kBesideExePathSize];
    const win::DWORD fullLength = win::GetFullPathNameW(folder.c_str(), kBesideExePathSize, full, nullptr);
    // When the buffer is too small the call returns the size it needs, hence the upper check
    // before `full` is read.
    if (fullLength == 0 || fullLength >= kBesideExePathSize) return false;
    std::wstring path(full, fullLength);
    if (path.back() != L'\\') path += L'\\';
    path += name;
    // The terminator needs one place: 519 characters fit, 520 do not.
    if (path.size() >= kBesideExePathSize) return false;
    path.copy(out, path.size());
    out[path.size()] = 0;
    return true;
}

win::DWORD FindProcessIdByName(const wchar_t* name) {
    if (!name || !*name) return 0;
    win::HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
    if (!snapshot || snapshot == win::INVALID_HANDLE_VALUE) return 0;
    win::DWORD found = 0;
    win::PROCESSENTRY32W entry;
    for (bool more = win::Process32FirstW(snapshot, &entry); more;
         more = win::Process32NextW(snapshot, &entry)) {
        if (SameNameIgnoringCase(entry.szExeFile, name)) {
            found = entry.th32ProcessID;
            break;
        }
    }
    // Reached after a match as well as after the last entry, because the loop breaks instead of
    // returning.
    win::CloseHandle(snapshot);
    return found;
}

win::DWORD FindStationProcessId() {
    const win::DWORD adv = FindProcessIdByName(kStationAdvExe);
    return adv ? adv : FindProcessIdByName(kStationExe);
}

bool StartProgram(const wchar_t* name, win::DWORD* processId) {
    if (processId) *processId = 0;
    if (!name || !*name) return false;
    wchar_t path[kBesideExePathSize];
    if (!GetPathBesideExe(name, path)) return false;
    std::wstring folder(path);
    // Keeps the trailing backslash; GetPathBesideExe has put one before the name, so the search
    // succeeds.
    folder.resize(folder.rfind(L'\\') + 1);
    win::STARTUPINFOW startup;
    win::PROCESS_INFORMATION process;
    if (!win::CreateProcessW(path, nullptr, nullptr, nullptr, false, 0, nullptr, folder.c_str(), &startup,
                             &process)) {
        return false;
    }
    if (processId) *processId = process.dwProcessId;
    // Closing the handles does not end the new process; the caller is left with its id only.
    win::CloseHandle(process.hThread);
    win::CloseHandle(process.hProcess);
    return true;
}

bool LaunchStation(win::DWORD* processId) {
    if (processId) *processId = 0;
    if (ExistsBesideExe(kStationAdvExe)) return StartProgram(kStationAdvExe, processId);
    if (ExistsBesideExe(kStationExe)) return StartProgram(kStationExe, processId);
    return false;
}

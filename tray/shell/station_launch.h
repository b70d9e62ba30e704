// Finding and starting the main client, whose executables lie in the tray program's own folder
// ("VeskStationADV.exe" preferred to "VeskStation.exe" wherever both are looked for).
#pragma once

#include <cstddef>

#include "platform/win/types.h"

constexpr wchar_t kStationAdvExe[] = L"VeskStationADV.exe";
constexpr wchar_t kStationExe[] = L"VeskStation.exe";
constexpr size_t kBesideExePathSize = 520;

// Full path of `name` in the folder of the running program; false for an empty name or a path
// that does not fit in 520 characters.
bool GetPathBesideExe(const wchar_t* name, wchar_t (&out)[kBesideExePathSize]);
// First running process whose executable name equals `name`, case-insensitively; 0 when none.
win::DWORD FindProcessIdByName(const wchar_t* name);
// The client's process: the ADV executable first; 0 when neither runs.
win::DWORD FindStationProcessId();
// Starts the executable beside the running program, in its folder; `processId` (optional) gets
// the new process's id, 0 on failure.
bool StartProgram(const wchar_t* name, win::DWORD* processId = nullptr);
// Starts the client, the ADV executable when it is present; false when neither is.
bool LaunchStation(win::DWORD* processId = nullptr);

// Process, thread and machine identity, and the thread's last error.
#pragma once

#include <string>

#include "platform/win/types.h"

namespace win {

DWORD GetLastError();
void SetLastError(DWORD error);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// The one clock (platform/win/clock.h) in microseconds.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The host name of this machine (up to its first dot). `size` is in characters, in and out.
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
std::wstring ComputerName();

// The process environment. Returns the value's length without its NUL when it fits `size`
// characters, else the size needed with the NUL; 0 and ERROR_ENVVAR_NOT_FOUND when unset.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);

}  // namespace win

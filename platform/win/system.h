// Process, thread and machine identity, and the thread's last error.
#pragma once

#include <string>

#include "platform/win/types.h"

namespace win {

DWORD GetLastError();
void SetLastError(DWORD error);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The host name of this machine (up to its first dot). `size` is in characters, in and out.
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
std::wstring ComputerName();

}  // namespace win

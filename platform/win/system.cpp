#include "platform/win/system.h"

#include <cstring>

#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/window_table.h"

namespace win {

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD GetCurrentThreadId() { return detail::CurrentThreadId(); }
DWORD GetCurrentProcessId() { return detail::CurrentProcessId(); }

std::wstring ComputerName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return L"";
    if (char* dot = std::strchr(host, '.')) *dot = '\0';
    return Utf8ToWideStrict(host);
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring name = ComputerName();
    if (!buffer || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::wmemcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

}  // namespace win

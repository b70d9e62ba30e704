/*
 * Answers questions about the process, its threads, the machine's name and the environment, using
 * POSIX calls for the host name and environment and converting text between UTF-8 and wide
 * strings. Some failures leave a code in a last error kept per thread; success does not reset it.
 * The calls that fill a text buffer report the size needed when it does not fit, so a caller can
 * ask first and copy with a second call.
 */
#include "platform/win/system.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <unistd.h>

#include "platform/win/clock.h"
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

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    counter->QuadPart = static_cast<LONGLONG>(clock::NowMicros());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // NowMicros counts microseconds, so one second is 1000000 counts; the two functions have to
    // agree on the unit.
    frequency->QuadPart = 1000000;
    return TRUE;
}

std::wstring ComputerName() {
    char host[256] = {};
    // The last byte is kept out of the call and stays zero, so the name ends in a NUL even if it
    // is cut.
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
    // The size passed in includes the NUL, the size handed back on success does not: for a name of
    // 4 characters, 4 fails and asks for 5, while 5 succeeds and gives 4.
    if (!buffer || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::wmemcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    const char* raw = name && *name ? std::getenv(WideToUtf8Strict(name).c_str()) : nullptr;
    if (!raw) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::wstring value = Utf8ToWideStrict(raw);
    if (!buffer || size < value.size() + 1) return static_cast<DWORD>(value.size() + 1);
    std::wmemcpy(buffer, value.c_str(), value.size() + 1);
    // A variable set to an empty value also gives 0 here and leaves the last error alone, so a
    // caller must clear it beforehand to tell this from an unset one.
    return static_cast<DWORD>(value.size());
}

}  // namespace win

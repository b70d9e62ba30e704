// Profile (INI) files with Windows semantics: sections and keys compare case-insensitively,
// values are trimmed and lose one pair of enclosing quotes, writes keep every other line of
// the file, create a missing file or section, and replace the file atomically. Files are
// UTF-8 (a UTF-8 or UTF-16 byte-order mark is understood on reading).
#pragma once

#include "platform/win/types.h"

namespace win {

// A null section lists the section names, a null key the section's key names (each NUL
// terminated, the list ends with a second NUL). Returns the characters copied without the
// final NUL; a value cut short returns size - 1 (a list size - 2).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The value's leading decimal digits (an optional sign, or "0x" and hex digits); a value
// with no digits gives 0; a missing key or an empty value gives the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// A null key removes the section, a null value removes the key.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

inline DWORD GetPrivateProfileString(LPCWSTR s, LPCWSTR k, LPCWSTR d, LPWSTR b, DWORD n, LPCWSTR f) {
    return GetPrivateProfileStringW(s, k, d, b, n, f);
}
inline UINT GetPrivateProfileInt(LPCWSTR s, LPCWSTR k, INT d, LPCWSTR f) { return GetPrivateProfileIntW(s, k, d, f); }
inline BOOL WritePrivateProfileString(LPCWSTR s, LPCWSTR k, LPCWSTR v, LPCWSTR f) {
    return WritePrivateProfileStringW(s, k, v, f);
}

}  // namespace win

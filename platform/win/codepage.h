// Code page conversions and GUIDs, as the system provides them.
//
// std::wstring holds Unicode code points (32-bit wchar_t). UTF-8 is decoded strictly: an
// overlong, surrogate, out-of-range or truncated sequence gives one U+FFFD per maximal
// ill-formed subpart, and nothing is read past the input. The ANSI code page is GBK (936).
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Windows semantics: a source length of -1 converts up to and including the terminating NUL;
// a destination length of 0 asks for the needed length; 0 is returned on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest,
                        int destLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest,
                        int destLength, LPCSTR defaultChar, BOOL* usedDefault);

// Whole-text forms used across the layer (the text is taken whole, NULs included).
std::wstring Utf8ToWideStrict(std::string_view utf8);
std::string WideToUtf8Strict(std::wstring_view wide);
// The same coders writing into a buffer of the longest result: `out` has room for utf8.size()
// units, or for 4 * wide.size() bytes. They return the units or bytes written. With
// keepSurrogates a surrogate code point encodes as its own three-byte sequence instead of
// U+FFFD.
size_t Utf8ToWideStrictInto(std::string_view utf8, wchar_t* out);
size_t WideToUtf8StrictInto(std::wstring_view wide, char* out, bool keepSurrogates = false);
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

// A random (version 4) GUID from the system's random source.
HRESULT CoCreateGuid(GUID* out);

}  // namespace win

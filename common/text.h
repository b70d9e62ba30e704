// Text conversions and encodings shared by the tray program and the data component.
//
// Business code keeps UTF-8 in std::string; window texts and paths are std::wstring, which
// holds Unicode code points (32-bit wchar_t). UTF-8 is decoded strictly: nothing is read past
// the input, and each overlong or ill-formed subpart gives one U+FFFD. For texts that hold
// UTF-16 units (data files, frames) see common/utf16.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Conversions through the system's code pages. Each input is taken up to its first NUL.
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);
std::string Utf8FromWide(std::wstring wide);
std::string WideTextToUtf8(const wchar_t* wide);  // null gives ""
// ANSI (GBK) to UTF-8; an invalid byte becomes U+FFFD and the conversion goes on.
std::string AnsiToUtf8(const std::string& ansi);

// The program's own coder, without a system call. A decoded or encoded U+0000 ends the text.
// A code point above U+FFFF encodes as four bytes; a lone surrogate code point as its own
// three-byte sequence; a value beyond U+10FFFF as U+FFFD.
std::wstring Utf8ToUnicode(const std::string& utf8);
std::string UnicodeToUtf8(const std::wstring& text);

// application/x-www-form-urlencoded: letters, digits and "-_.~" stay, a blank becomes "+",
// every other byte "%XX" (upper-case hex). A null source gives false and an empty output.
bool FormEncode(const char* source, std::string& out);
// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks. Always true.
bool Base64Encode(const std::string& in, std::string& out);
// A fresh GUID as 32 lower-case hex digits, no braces or dashes.
std::string MakeGuidText();

// Bounded copy into a fixed field of `size` bytes, always NUL-terminated. Nothing happens
// when either pointer is null or the size is 0.
void SafeStrCopy(char* dest, size_t size, const char* source);

// The text as the inside of a JSON string: '"', '\' and control characters escaped, every
// other byte (UTF-8 included) as it is.
std::string JsonEscape(const std::string& text);

// Replaces every occurrence of `pattern`; inserted text is not searched again. An empty
// pattern leaves the text as it is.
void ReplaceAll(std::wstring& text, const std::wstring& pattern, const std::wstring& replacement);
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

// Number texts of the quote displays.
// "12345" with 2 decimals gives "123.45"; "5" with 3 gives "0.005".
std::wstring FormatScaledNumber(const std::wstring& digits, unsigned decimals);
// Change of `current` against `base` as a percentage with two decimals, rounded half away
// from zero ("1.20%", "-0.50%"); "--" when the base is 0.
std::wstring FormatChangePercent(int64_t base, int64_t current);
// A value in hundredths of a percent: 1234 gives "12.34%", -5 gives "-0.05%".
std::wstring FormatPercentHundredths(int64_t hundredths);

/*
 * Converts text between code pages, wide strings and UTF-8, encodes it for forms, Base64 and JSON,
 * and formats quote numbers. The conversions first cut their input at the NUL; one group then goes
 * through two helpers around the system calls, while Utf8ToUnicode and UnicodeToUtf8 use the
 * strict coder. Results are built in buffers sized for the worst case and shrunk to the length
 * reported. The functions keep no state between calls, and the number formatters work on integers
 * alone, so no floating-point rounding enters.
 */
#include "common/text.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/win/codepage.h"

namespace {

// The text up to its first NUL, as the system conversions take it.
std::string_view UpToNul(const std::string& s) {
    return std::string_view(s.data(), std::strlen(s.c_str()));
}
std::wstring_view UpToNul(const std::wstring& s) {
    return std::wstring_view(s.data(), std::wcslen(s.c_str()));
}

// One call with room for the longest result: a UTF-8 or GBK byte never gives more than one
// code point, and a code point never more than four UTF-8 bytes.
std::wstring SystemToWide(win::UINT codePage, std::string_view in) {
    // The system call takes its lengths as int, so a larger input gives an empty result instead of
    // a wrapped length.
    if (in.empty() || in.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
    const int n = static_cast<int>(in.size());
    std::wstring out(in.size(), L'\0');
    const int got = win::MultiByteToWideChar(codePage, 0, in.data(), n, out.data(), n);
    // A result of 0 or less means the call failed, and the caller then sees an empty text.
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

std::string WideToSystemUtf8(std::wstring_view in) {
    // The limit is a quarter of INT_MAX because the output capacity, n * 4, must fit an int as
    // well.
    if (in.empty() || in.size() > static_cast<size_t>(INT_MAX / 4)) return std::string();
    const int n = static_cast<int>(in.size());
    std::string out(in.size() * 4, '\0');
    const int got =
        win::WideCharToMultiByte(win::CP_UTF8, 0, in.data(), n, out.data(), n * 4, nullptr, nullptr);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

template <class Text>
void ReplaceAllIn(Text& text, const Text& pattern, const Text& replacement) {
    if (pattern.empty()) return;  // every position would match, forever
    size_t pos = text.find(pattern);
    while (pos != Text::npos) {
        text.replace(pos, pattern.size(), replacement);
        // The search resumes behind the inserted text. Replacing "a" by "aa" in "aXa" first gives
        // "aaXa" and goes on at index 2, so the loop ends even when the replacement contains the
        // pattern.
        pos = text.find(pattern, pos + replacement.size());
    }
}

std::wstring DecimalDigits(unsigned __int128 v) {
    std::wstring digits;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return digits;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& utf8) {
    return SystemToWide(win::CP_UTF8, UpToNul(utf8));
}

std::string WideToUtf8(const std::wstring& wide) {
    return WideToSystemUtf8(UpToNul(wide));
}

std::string Utf8FromWide(std::wstring wide) {
    return WideToSystemUtf8(UpToNul(wide));
}

std::string WideTextToUtf8(const wchar_t* wide) {
    if (!wide) return std::string();
    return WideToSystemUtf8(std::wstring_view(wide));
}

std::string AnsiToUtf8(const std::string& ansi) {
    const std::wstring wide = SystemToWide(win::CP_ACP, UpToNul(ansi));
    if (wide.empty()) return std::string();
    return WideToSystemUtf8(wide);
}

std::wstring Utf8ToUnicode(const std::string& utf8) {
    try {
        // The strict decoder gives U+0000 only for a NUL byte, so stopping there is the same
        // as ending the result at its first NUL.
        return win::Utf8ToWideStrict(UpToNul(utf8));
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

std::string UnicodeToUtf8(const std::wstring& text) {
    try {
        // Unlike the layer's encoding, each surrogate code point keeps its own three-byte
        // sequence.
        const std::wstring_view in = UpToNul(text);
        // Four bytes for each code point is the most the encoder can write, and it gets no
        // capacity argument, so this size must not be reduced.
        std::string out(in.size() * 4, '\0');
        out.resize(win::WideToUtf8StrictInto(in, out.data(), true));
        return out;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

bool FormEncode(const char* source, std::string& out) {
    // Cleared before the source is read, so the source must not point into this string's own
    // buffer.
    out.clear();
    if (!source) return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* p = source; *p; ++p) {
        // Taken as unsigned so that b >> 4 stays within 0 to 15 for bytes from 0x80 up; a negative
        // char would index outside kHex.
        const auto b = static_cast<unsigned char>(*p);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '_' || b == '.' || b == '~') {
            out.push_back(static_cast<char>(b));
        } else if (b == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return true;
}

bool Base64Encode(const std::string& in, std::string& out) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The result is built apart and moved at the end, so a caller may pass the same string as
    // input and output.
    std::string result;
    // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    result.reserve((in.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        result.push_back(kAlphabet[(v >> 18) & 0x3F]);
        result.push_back(kAlphabet[(v >> 12) & 0x3F]);
        result.push_back(kAlphabet[(v >> 6) & 0x3F]);
        result.push_back(kAlphabet[v & 0x3F]);
    }
    const size_t rest = in.size() - i;
    // One or two bytes remain, and the missing ones count as zero bits. "fo" gives the six-bit
    // values 25, 38 and 60, hence "Zm8", and one "=" fills the group.
    if (rest > 0) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
        result.push_back(kAlphabet[(v >> 18) & 0x3F]);
        result.push_back(kAlphabet[(v >> 12) & 0x3F]);
        result.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
        result.push_back('=');
    }
    out = std::move(result);
    return true;
}

std::string MakeGuidText() {
    win::GUID g;
    win::CoCreateGuid(&g);
    // 8 + 4 + 4 digits and eight bytes of two digits make 32, plus the NUL.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    std::string text(buf);
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void SafeStrCopy(char* dest, size_t size, const char* source) {
    if (!dest || !source || size == 0) return;
    // Reads at most size bytes, so a source that fills a field of that size without a NUL is
    // accepted.
    const size_t n = strnlen(source, size);
    if (n < size) {
        std::memcpy(dest, source, n + 1);
    } else {
        std::memcpy(dest, source, size - 1);
        dest[size - 1] = '\0';
    }
}

std::string JsonEscape(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // The unsigned loop variable keeps UTF-8 bytes from 0x80 up out of the control-character test
    // below; as negative values they would be escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

void ReplaceAll(std::wstring& text, const std::wstring& pattern, const std::wstring& replacement) {
    ReplaceAllIn(text, pattern, replacement);
}

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
    ReplaceAllIn(text, pattern, replacement);
}

std::wstring FormatScaledNumber(const std::wstring& digits, unsigned decimals) {
    if (digits.empty() || decimals == 0) return digits;
    // Zeros fill the gap between point and digits: "5" with 3 decimals needs two of them, while
    // "123" with 3 needs none and gives "0.123".
    if (decimals >= digits.size()) return L"0." + std::wstring(decimals - digits.size(), L'0') + digits;
    std::wstring out = digits;
    out.insert(out.size() - decimals, 1, L'.');
    return out;
}

std::wstring FormatChangePercent(int64_t base, int64_t current) {
    if (base == 0) return L"--";
    // 128 bits: the difference times 10000 does not fit 64 bits for quotes far apart.
    const __int128 b = base;
    __int128 d = (static_cast<__int128>(current) - b) * 10000;
    // Half the base is added in the direction of the change before dividing. From 20000 to 20001,
    // d is 10000, becomes 20000 and divides to 1, shown as "0.01%".
    d = d < 0 ? d - b / 2 : d + b / 2;
    __int128 t = d / b;  // truncates toward zero
    // The sign is taken after rounding, so a fall that rounds to nothing, such as 30000 to 29999,
    // shows "0.00%" without a minus.
    std::wstring sign;
    if (t < 0) {
        sign = L"-";
        t = -t;
    }
    const auto u = static_cast<unsigned __int128>(t);
    const auto cents = static_cast<unsigned>(u % 100);
    return sign + DecimalDigits(u / 100) + L"." + (cents < 10 ? L"0" : L"") + std::to_wstring(cents) + L"%";
}

std::wstring FormatPercentHundredths(int64_t hundredths) {
    // Negated as unsigned, because the magnitude of INT64_MIN does not fit int64_t.
    const uint64_t magnitude =
        hundredths < 0 ? uint64_t(0) - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    std::wstring digits = DecimalDigits(magnitude);
    // Three digits guarantee one before the point: 5 becomes "005", then "0.05%".
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), L'0');
    digits.insert(digits.size() - 2, 1, L'.');
    return (hundredths < 0 ? L"-" : L"") + digits + L"%";
}

/*
 * Translates between UTF-16 units and code points, replacing whatever the target cannot hold; the
 * UTF-8 functions chain the strict coder with these two loops, so replacement rules live in one
 * place.
 */
#include "common/utf16.h"

#include "platform/win/codepage.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::wstring Utf16ToWide(const std::u16string& utf16) {
    std::wstring out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // The length test must come before the look at the next unit, as a high surrogate may be
        // last.
        if (IsHigh(u) && i + 1 < utf16.size() && IsLow(utf16[i + 1])) {
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            out.push_back(static_cast<wchar_t>(c));
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::u16string WideToUtf16(const std::wstring& wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        auto c = static_cast<char32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            c -= 0x10000;
            // The reverse: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200 give
            // 0xD83D and 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
    return win::WideToUtf8Strict(Utf16ToWide(utf16));
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
    return WideToUtf16(win::Utf8ToWideStrict(utf8));
}

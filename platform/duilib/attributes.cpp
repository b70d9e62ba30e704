/*
 * Turns attribute text into numbers, rectangles, sizes, colours and name/value pairs. The integer
 * parsers share ParseInts, which gathers its values first and writes the output once the whole
 * text is accepted. ForEachAttribute hands over each pair as soon as it is read, so the pairs
 * before a malformed entry have already been applied when it returns false.
 */
#include "platform/duilib/attributes.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace DuiLib::detail {

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Integers separated by commas; exactly `count` of them.
bool ParseInts(LPCTSTR text, int count, int* out) {
    if (!text) return false;
    std::vector<int> values;
    const wchar_t* p = text;
    for (;;) {
        while (IsBlank(*p)) ++p;
        wchar_t* end = nullptr;
        errno = 0;
        const long v = std::wcstol(p, &end, 10);
        // No digits at this place, as in "1,,2" or after a trailing comma, is an error. Values are
        // held to half the int range, so the sum of any two still fits an int.
        if (end == p || errno == ERANGE || v < INT_MIN / 2 || v > INT_MAX / 2) return false;
        values.push_back(static_cast<int>(v));
        p = end;
        while (IsBlank(*p)) ++p;
        if (*p == L'\0') break;
        if (*p != L',') return false;
        ++p;
    }
    if (static_cast<int>(values.size()) != count) return false;
    for (int i = 0; i < count; ++i) out[i] = values[static_cast<size_t>(i)];
    return true;
}

}  // namespace

bool ParseInt(LPCTSTR text, int* out) {
    return ParseInts(text, 1, out);
}

bool ParseRect(LPCTSTR text, RECT* out) {
    int v[4];
    if (!ParseInts(text, 4, v)) return false;
    *out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(LPCTSTR text, SIZE* out) {
    int v[2];
    if (!ParseInts(text, 2, v)) return false;
    *out = SIZE{v[0], v[1]};
    return true;
}

bool ParseColor(LPCTSTR text, DWORD* out) {
    if (!text) return false;
    const wchar_t* p = text;
    while (IsBlank(*p)) ++p;
    if (*p == L'#') {
        ++p;
    } else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        p += 2;
    }
    DWORD value = 0;
    int digits = 0;
    for (; std::iswxdigit(static_cast<wint_t>(*p)); ++p, ++digits) {
        // A ninth digit is refused before it could shift the first one out of the 32 bits.
        if (digits == 8) return false;
        const wchar_t c = *p;
        // Setting bit 0x20 folds letters to lower case: "B" (0x42) becomes "b" (0x62), which gives
        // 11.
        const DWORD d = c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
        value = (value << 4) | d;
    }
    while (IsBlank(*p)) ++p;
    // Short forms such as "#FFF" are refused. Six digits get full alpha, so "#102030" gives
    // 0xFF102030.
    if (*p != L'\0' || (digits != 6 && digits != 8)) return false;
    *out = digits == 6 ? (0xFF000000u | value) : value;
    return true;
}

bool ParseBool(LPCTSTR text) {
    return EqualsNoCase(text, L"true");
}

bool ForEachAttribute(LPCTSTR list,
                      const std::function<void(const std::wstring&, const std::wstring&)>& apply) {
    if (!list) return true;
    const wchar_t* p = list;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == L'\0') return true;
        const wchar_t* nameStart = p;
        while (*p && !IsBlank(*p) && *p != L'=') ++p;
        if (p == nameStart) return false;
        std::wstring name(nameStart, static_cast<size_t>(p - nameStart));
        while (IsBlank(*p)) ++p;
        if (*p != L'=') return false;
        ++p;
        while (IsBlank(*p)) ++p;
        if (*p != L'"' && *p != L'\'') return false;
        // The value runs to the next quote of the same kind, so the other kind may stand inside
        // it; there is no escape character.
        const wchar_t quote = *p++;
        const wchar_t* valueStart = p;
        while (*p && *p != quote) ++p;
        if (*p != quote) return false;
        std::wstring value(valueStart, static_cast<size_t>(p - valueStart));
        ++p;
        apply(name, value);
    }
}

}  // namespace DuiLib::detail

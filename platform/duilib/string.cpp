/*
 * A wide string kept in a std::wstring, with int lengths and positions and -1 for "not found".
 * Null text arguments are handled instead of being dereferenced, mostly as empty text. Assignment
 * and appending go through Assign and Append, and Left and Right through Mid, so the limits are
 * enforced in few places.
 */
#include "platform/duilib/string.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace DuiLib {

CDuiString::CDuiString(const wchar_t* text, int length) {
    Assign(text, length);
}

// Any index outside the text, the length itself included, gives a null character.
wchar_t CDuiString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? s_[static_cast<size_t>(index)] : L'\0';
}

// A negative length takes the whole text; otherwise it is an upper limit: "abcd" with 2 gives
// "ab", "ab" with 10 stays "ab". The text must be null-terminated even with a length, since it is
// measured first.
void CDuiString::Assign(const wchar_t* text, int length) {
    if (!text) {
        s_.clear();
    } else if (length < 0) {
        s_ = text;
    } else {
        s_.assign(text, std::wcslen(text) < static_cast<size_t>(length) ? std::wcslen(text)
                                                                        : static_cast<size_t>(length));
    }
}

void CDuiString::Append(const wchar_t* text) {
    if (text) s_ += text;
}

CDuiString& CDuiString::operator=(const wchar_t* text) {
    Assign(text);
    return *this;
}

CDuiString& CDuiString::operator+=(const wchar_t* text) {
    Append(text);
    return *this;
}

CDuiString& CDuiString::operator+=(wchar_t ch) {
    s_ += ch;
    return *this;
}

CDuiString operator+(const CDuiString& a, const wchar_t* b) {
    CDuiString r(a);
    r.Append(b);
    return r;
}

CDuiString operator+(const wchar_t* a, const CDuiString& b) {
    CDuiString r(a);
    r.Append(b.GetData());
    return r;
}

CDuiString operator+(const CDuiString& a, const CDuiString& b) {
    return CDuiString(a.str() + b.str());
}

int CDuiString::Compare(const wchar_t* text) const {
    return s_.compare(text ? text : L"");
}

// Orders by lower-cased characters, with null as empty text. A shorter text comes first because
// its terminator is the smallest value: "ab" against "ABC" gives -1. The difference is tested
// before the end, so neither pointer runs past its terminator. The case mapping follows the C
// locale.
int CompareNoCase(const wchar_t* a, const wchar_t* b) {
    if (!a) a = L"";
    if (!b) b = L"";
    for (;; ++a, ++b) {
        const wint_t ca = std::towlower(static_cast<wint_t>(*a));
        const wint_t cb = std::towlower(static_cast<wint_t>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

int CDuiString::CompareNoCase(const wchar_t* text) const {
    return DuiLib::CompareNoCase(s_.c_str(), text);
}

void CDuiString::MakeUpper() {
    for (wchar_t& c : s_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

void CDuiString::MakeLower() {
    for (wchar_t& c : s_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

CDuiString CDuiString::Left(int length) const {
    return Mid(0, length);
}

CDuiString CDuiString::Mid(int pos, int length) const {
    const int size = GetLength();
    pos = std::clamp(pos, 0, size);
    // Compared by subtraction, because pos + length could overflow an int. A negative or too large
    // length means up to the end: Mid(3, 10) of "hello" is "lo".
    if (length < 0 || length > size - pos) length = size - pos;
    return CDuiString(s_.substr(static_cast<size_t>(pos), static_cast<size_t>(length)));
}

CDuiString CDuiString::Right(int length) const {
    length = std::clamp(length, 0, GetLength());
    return Mid(GetLength() - length, length);
}

int CDuiString::Find(wchar_t ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    const size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(const wchar_t* text, int start) const {
    // A start equal to the length is allowed; an empty text is found there, at the very end.
    if (!text || start < 0 || start > GetLength()) return -1;
    const size_t at = s_.find(text, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(wchar_t ch) const {
    const size_t at = s_.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
    // An empty text would match at every position and the loop would not end.
    if (!from || !*from) return 0;
    // Copies, because `from` or `to` may point into this string, whose buffer changes during the
    // loop.
    const std::wstring f(from), t(to ? to : L"");
    int count = 0;
    // The search goes on behind the inserted text, so a replacement containing `from` is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa" and counts 2.
    for (size_t at = s_.find(f); at != std::wstring::npos; at = s_.find(f, at + t.size())) {
        s_.replace(at, f.size(), t);
        ++count;
    }
    return count;
}

int CDuiString::Format(const wchar_t* format, ...) {
    if (!format) {
        s_.clear();
        return 0;
    }
    // The buffer grows fourfold from 256 up to 1048576 characters, seven attempts at most. The
    // string itself is written only after formatting, so an argument may point to its old text.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        // Started anew on every attempt, since vswprintf uses up the argument list.
        va_start(args, format);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (n >= 0) {
            s_.assign(buffer.data(), static_cast<size_t>(n));
            return n;
        }
        // vswprintf reports -1 both for a short buffer and for a bad conversion; stop growing
        // at a size no formatted line of the kit reaches.
        if (buffer.size() >= (size_t{1} << 20)) {
            s_.clear();
            return 0;
        }
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace DuiLib

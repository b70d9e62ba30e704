// The kit's text type: a wide string with the operations the kit and its users call.
// Positions and lengths count wchar_t units (code points here).
#pragma once

#include <string>

namespace DuiLib {

using TCHAR = wchar_t;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;

class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* text) : s_(text ? text : L"") {}
    CDuiString(const wchar_t* text, int length);
    CDuiString(std::wstring text) : s_(std::move(text)) {}
    explicit CDuiString(wchar_t ch) : s_(1, ch) {}

    const wchar_t* GetData() const { return s_.c_str(); }
    operator const wchar_t*() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    // L'\0' outside the text.
    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }

    // A length of -1 takes the text up to its NUL.
    void Assign(const wchar_t* text, int length = -1);
    void Append(const wchar_t* text);
    CDuiString& operator=(const wchar_t* text);
    CDuiString& operator+=(const wchar_t* text);
    CDuiString& operator+=(wchar_t ch);
    friend CDuiString operator+(const CDuiString& a, const wchar_t* b);
    friend CDuiString operator+(const wchar_t* a, const CDuiString& b);
    friend CDuiString operator+(const CDuiString& a, const CDuiString& b);

    bool operator==(const CDuiString& o) const { return s_ == o.s_; }
    bool operator==(const wchar_t* o) const { return s_ == (o ? o : L""); }
    bool operator!=(const CDuiString& o) const { return !(*this == o); }
    bool operator!=(const wchar_t* o) const { return !(*this == o); }
    bool operator<(const CDuiString& o) const { return s_ < o.s_; }

    int Compare(const wchar_t* text) const;
    // Compares without regard to letter case.
    int CompareNoCase(const wchar_t* text) const;
    void MakeUpper();
    void MakeLower();

    CDuiString Left(int length) const;
    CDuiString Mid(int pos, int length = -1) const;
    CDuiString Right(int length) const;
    // -1 when not found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    // Returns how many places were replaced.
    int Replace(const wchar_t* from, const wchar_t* to);

    // printf-style (wide: %ls for wide texts); returns the new length.
    int Format(const wchar_t* format, ...);

private:
    std::wstring s_;
};

// Case-insensitive comparison of two texts; null counts as empty.
int CompareNoCase(const wchar_t* a, const wchar_t* b);
inline bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
    return CompareNoCase(a, b) == 0;
}

}  // namespace DuiLib

// The framework's text type, with the string resources of the module.
#pragma once

#include <string>

#include "platform/win/types.h"

namespace mfc {

using win::BOOL;
using win::UINT;

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : s_(text ? text : L"") {}
    CString(std::wstring text) : s_(std::move(text)) {}

    // The string resource `id`; FALSE (and an empty text) when the module has none.
    BOOL LoadString(UINT id);

    bool IsEmpty() const { return s_.empty(); }
    int GetLength() const { return static_cast<int>(s_.size()); }
    void Empty() { s_.clear(); }
    const wchar_t* GetString() const { return s_.c_str(); }
    operator const wchar_t*() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }

    CString& operator=(const wchar_t* text) {
        s_ = text ? text : L"";
        return *this;
    }
    CString& operator+=(const wchar_t* text) {
        if (text) s_ += text;
        return *this;
    }
    bool operator==(const wchar_t* text) const { return s_ == (text ? text : L""); }
    bool operator==(const CString& o) const { return s_ == o.s_; }

private:
    std::wstring s_;
};

}  // namespace mfc

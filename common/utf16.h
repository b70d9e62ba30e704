// UTF-16 at the boundaries where files and frames hold UTF-16 units (the main client's data
// files, inter-process frames). Inside the programs std::wstring holds code points.
//
// Surrogate pairs are joined and split; a lone surrogate unit, or a code point that UTF-16
// cannot carry (a surrogate code point, a value beyond U+10FFFF), becomes U+FFFD. UTF-8 is
// decoded strictly (see common/text.h). Texts are taken whole: NUL units stay.
#pragma once

#include <string>

std::wstring Utf16ToWide(const std::u16string& utf16);
std::u16string WideToUtf16(const std::wstring& wide);
std::string Utf16ToUtf8(const std::u16string& utf16);
std::u16string Utf8ToUtf16(const std::string& utf8);

#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/win/system.h"

TEST(Codepage, Utf8DecodingIsStrict) {
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"", L""},
        {"a\xE4\xB8\xAD", L"a\x4E2D"},
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},  // one code point, not a pair
        {"\xC0\xAE", L"\xFFFD\xFFFD"},                            // overlong "." stays rejected
        {"\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},                  // overlong three-byte form
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},                  // encoded surrogate
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},        // above U+10FFFF
        {"\xE4\xB8", L"\xFFFD"},                                  // truncated: one subpart
        {"\xE4\xB8x", L"\xFFFDx"},
        {"\xFF", L"\xFFFD"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::Utf8ToWideStrict(c.in), c.out) << c.in;
    }
}

TEST(Codepage, WideToUtf8ReplacesWhatIsNotAScalar) {
    EXPECT_EQ(win::WideToUtf8Strict(std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
    EXPECT_EQ(win::WideToUtf8Strict(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(win::WideToUtf8Strict(L"\x7FF\x800"), "\xDF\xBF\xE0\xA0\x80");
}

TEST(Codepage, WindowsCallSemantics) {
    const char* text = "\xE4\xB8\xAD\xE6\x96\x87";
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, -1, nullptr, 0), 3);  // with the NUL
    wchar_t buf[3];
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, -1, buf, 2), 0);      // too small
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, 6, buf, 3), 2);
    EXPECT_EQ(buf[0], 0x4E2D);
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, "\xC0\xAE", 2, buf, 3), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
    char out[8];
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, L"\x4E2D", 1, out, 8, nullptr, nullptr), 3);
}

TEST(Codepage, AnsiIsGbk) {
    // "中文" in GBK, then an invalid lead byte in the middle and a truncated pair at the end.
    EXPECT_EQ(win::AnsiToWide("\xD6\xD0\xCE\xC4"), L"\x4E2D\x6587");
    EXPECT_EQ(win::AnsiToWide("a\xFF" "b"), L"a\xFFFD" L"b");
    EXPECT_EQ(win::AnsiToWide("a\xD6"), L"a\xFFFD");
    EXPECT_EQ(win::WideToAnsi(L"\x4E2D\x6587"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(win::WideToAnsi(std::wstring(1, wchar_t(0x1F600))), "?");
}

TEST(Codepage, GuidsAreRandomVersion4) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 16; ++i) {
        win::GUID g;
        ASSERT_EQ(win::CoCreateGuid(&g), win::S_OK);
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g.Data1);
    }
    EXPECT_GT(seen.size(), 14u);
}

#include "common/utf16.h"

#include <gtest/gtest.h>

TEST(Utf16, PairsJoinAndSplit) {
    const std::u16string units = u"a\u4E2D\xD83D\xDE00";
    const std::wstring wide = {L'a', wchar_t(0x4E2D), wchar_t(0x1F600)};
    const std::string utf8 = "a\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToWide(units), wide);
    EXPECT_EQ(WideToUtf16(wide), units);
    EXPECT_EQ(Utf16ToUtf8(units), utf8);
    EXPECT_EQ(Utf8ToUtf16(utf8), units);
    EXPECT_EQ(WideToUtf16({wchar_t(0x10FFFF)}), u"\xDBFF\xDFFF");
}

TEST(Utf16, LoneSurrogatesAndUnencodableValuesBecomeReplacement) {
    struct Case {
        std::u16string in;
        std::wstring out;
    } cases[] = {
        {u"\xD83D", {wchar_t(0xFFFD)}},  // high at the end
        {u"\xD83D"
         u"x",
         {wchar_t(0xFFFD), L'x'}},                              // high before a non-surrogate
        {u"\xDE00\xD83D", {wchar_t(0xFFFD), wchar_t(0xFFFD)}},  // wrong order
        {u"\xD83D\xD83D\xDE00", {wchar_t(0xFFFD), wchar_t(0x1F600)}},
        {std::u16string(u"a\0b", 3), std::wstring(L"a\0b", 3)},  // taken whole
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16ToWide(c.in), c.out);
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");

    // A surrogate code point must not turn into a unit that pairs with its neighbour.
    EXPECT_EQ(WideToUtf16({wchar_t(0xD83D), wchar_t(0xDE00)}), u"\xFFFD\xFFFD");
    EXPECT_EQ(WideToUtf16({wchar_t(0x110000)}), u"\xFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAE\xE4\xB8"), u"\xFFFD\xFFFD\xFFFD");  // strict decoding
}

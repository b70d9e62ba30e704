/*
 * Checks conversions, encoders, the bounded copy, replacement and number texts, mainly through
 * tables of input and expected output. Expected bytes are written as escapes, so the source file's
 * own encoding plays no part. Several tests fill the output beforehand to prove that old content
 * disappears. The decoding table feeds the same cases to two separate decoders, which ties their
 * handling of malformed input together.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Takes numbers so that the tables can hold surrogates and values beyond U+10FFFF as single wide
// characters.
std::wstring W(std::initializer_list<uint32_t> codePoints) {
    std::wstring s;
    for (uint32_t c : codePoints) s.push_back(static_cast<wchar_t>(c));
    return s;
}

}  // namespace

// Both decoders (the system conversion and the program's own coder) give the same code points.
TEST(Text, Utf8DecodingTable) {
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"\xEF\xBC\x8C", W({0xFF0C})},
        {"\xDF\xBF", W({0x7FF})},
        {"\xE4\xB8\xAD", W({0x4E2D})},
        {"\xF0\x9F\x98\x80", W({0x1F600})},                         // one code point, not a pair
        {std::string("a\0b", 3), L"a"},                             // ends at the NUL
        {"\xC0\xAE", W({0xFFFD, 0xFFFD})},                          // overlong "." is never "."
        {"\xE0\x80\xAF", W({0xFFFD, 0xFFFD, 0xFFFD})},              // overlong three-byte "/"
        {"\xED\xA0\xBD", W({0xFFFD, 0xFFFD, 0xFFFD})},              // encoded surrogate
        {"\xF4\x90\x80\x80", W({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},  // beyond U+10FFFF
        {"\xE4\xB8", W({0xFFFD})},                                  // cut short at the end
        {"x\xF0\x9F\x98", W({'x', 0xFFFD})},
        {std::string("\xE4\xB8") + "a", W({0xFFFD, 'a'})},  // cut short by an ASCII byte
        {"\x80\xBF", W({0xFFFD, 0xFFFD})},                  // stray continuation bytes
        {std::string("\xF8\xFF") + "a", W({0xFFFD, 0xFFFD, 'a'})},
    };
    // The number of U+FFFD matters as much as their presence: a truncated but well-begun sequence
    // gives one, while an overlong one gives one for each byte.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUnicode(c.in), c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(Utf8ToWide(c.in), c.out) << testing::PrintToString(c.in);
    }
}

TEST(Text, UnicodeToUtf8Table) {
    struct Case {
        std::wstring in;
        std::string out;
    } cases[] = {
        {L"", ""},
        {W({0x4E2D}), "\xE4\xB8\xAD"},
        {W({0x7F, 0x80, 0x7FF, 0x800}), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {W({0x1F600}), "\xF0\x9F\x98\x80"},
        {W({0xD83D, 0xDE00}), "\xED\xA0\xBD\xED\xB8\x80"},  // surrogate code points stay apart
        {W({0x110000}), "\xEF\xBF\xBD"},
        {std::wstring(L"a\0b", 3), "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(UnicodeToUtf8(c.in), c.out) << testing::PrintToString(c.out);
}

TEST(Text, SystemWideToUtf8Forms) {
    // One code point of three UTF-8 bytes and one of four, so the larger size is exercised too.
    const std::wstring zhong = W({0x4E2D, 0x1F600});
    const std::string utf8 = "\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(WideToUtf8(zhong), utf8);
    EXPECT_EQ(Utf8FromWide(zhong), utf8);
    EXPECT_EQ(WideTextToUtf8(zhong.c_str()), utf8);
    EXPECT_EQ(WideTextToUtf8(nullptr), "");
    EXPECT_EQ(Utf8FromWide(L""), "");
    EXPECT_EQ(WideToUtf8(std::wstring(L"a\0b", 3)), "a");
    // Here the two encoders differ: the system path replaces a lone surrogate, while UnicodeToUtf8
    // keeps it as three bytes.
    EXPECT_EQ(WideToUtf8(W({0xD800})), "\xEF\xBF\xBD");  // not a scalar value
}

TEST(Text, AnsiIsGbk) {
    EXPECT_EQ(AnsiToUtf8("\xD6\xD0\xCE\xC4"), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(AnsiToUtf8("plain ascii"), "plain ascii");
    // 0xFF starts no GBK pair, so it is replaced alone and must not swallow the "b" behind it.
    EXPECT_EQ(AnsiToUtf8(std::string("a\xFF") + "b"), std::string("a\xEF\xBF\xBD") + "b");  // go on after it
    EXPECT_EQ(AnsiToUtf8("a\xD6"), "a\xEF\xBF\xBD");  // lead byte cut off
    EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(Text, JsonEscapeOnlyWhatJsonNeeds) {
    EXPECT_EQ(JsonEscape("a\"b\\c\n\x01\xE4\xB8\xAD"), "a\\\"b\\\\c\\n\\u0001\xE4\xB8\xAD");
}

TEST(Text, FormEncode) {
    // The old content must vanish on success, and again below when a null source makes the call
    // fail.
    std::string out = "stale";
    EXPECT_TRUE(FormEncode("a b&c=d", out));
    EXPECT_EQ(out, "a+b%26c%3Dd");
    EXPECT_TRUE(FormEncode("AZaz09-_.~", out));
    EXPECT_EQ(out, "AZaz09-_.~");
    EXPECT_TRUE(FormEncode("\xE4\xB8\xAD/+%", out));
    EXPECT_EQ(out, "%E4%B8%AD%2F%2B%25");
    EXPECT_TRUE(FormEncode("", out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(FormEncode(nullptr, out));
    EXPECT_EQ(out, "");
}

TEST(Text, Base64Rfc4648Vectors) {
    // The lengths cover all three remainders modulo 3. "\xFB\xFF" splits into 62, 63 and 60, which
    // reaches the last two letters of the alphabet, "+" and "/".
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xFB\xFF", "+/8="},
                 {std::string("\0\0\0", 3), "AAAA"}};
    for (const auto& c : cases) {
        std::string out = "previous";
        EXPECT_TRUE(Base64Encode(c.in, out));
        EXPECT_EQ(out, c.out);
    }
}

TEST(Text, GuidTextIsFreshLowerHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string g = MakeGuidText();
        ASSERT_EQ(g.size(), 32u);
        EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(Text, SafeStrCopyBoundsAndTerminates) {
    // The field is filled with 'x' before each copy, so a missing terminator would show as extra
    // characters.
    char field[32];
    std::memset(field, 'x', sizeof field);
    const std::string s31(31, 'a');
    SafeStrCopy(field, sizeof field, s31.c_str());
    EXPECT_EQ(std::string(field), s31);

    std::memset(field, 'x', sizeof field);
    SafeStrCopy(field, sizeof field, std::string(40, 'b').c_str());
    EXPECT_EQ(std::string(field), std::string(31, 'b'));
    EXPECT_EQ(field[31], '\0');

    // With room for one byte, nothing but the terminator fits.
    char one[1] = {'x'};
    SafeStrCopy(one, 1, "abc");
    EXPECT_EQ(one[0], '\0');

    // This array has no NUL of its own, so the final check passes the length 4 explicitly.
    char untouched[4] = {'k', 'e', 'e', 'p'};
    SafeStrCopy(untouched, 0, "abc");
    SafeStrCopy(nullptr, 4, "abc");
    SafeStrCopy(untouched, 4, nullptr);
    EXPECT_EQ(std::string(untouched, 4), "keep");
}

TEST(Text, ReplaceAll) {
    std::string path = "a/b//c/";
    ReplaceAll(path, "/", "\\");
    EXPECT_EQ(path, "a\\b\\\\c\\");

    std::string grow = "aXa";
    ReplaceAll(grow, "a", "aa");  // inserted text is not searched again
    EXPECT_EQ(grow, "aaXaa");

    std::string same = "abc";
    ReplaceAll(same, "", "z");
    EXPECT_EQ(same, "abc");

    // Matches do not overlap and are not rescanned, so each "--" shrinks to one "-".
    std::wstring wide = L"x--y--";
    ReplaceAll(wide, L"--", L"-");
    EXPECT_EQ(wide, L"x-y-");
}

TEST(Text, QuoteNumberTexts) {
    // The rows cover fewer digits than decimals, exactly as many, and more, besides no decimals
    // and an empty text.
    struct Scaled {
        std::wstring digits;
        unsigned decimals;
        std::wstring out;
    } scaled[] = {{L"12345", 2, L"123.45"}, {L"5", 3, L"0.005"}, {L"123", 3, L"0.123"},
                  {L"123", 0, L"123"},      {L"", 2, L""},       {L"1234", 1, L"123.4"}};
    for (const auto& c : scaled) EXPECT_EQ(FormatScaledNumber(c.digits, c.decimals), c.out) << c.digits;

    // For 6 to 7 the scaled difference is 10000; adding 3 and dividing by 6 gives 1667, hence
    // "16.67%". The INT64 rows need the 128-bit arithmetic, since even the plain difference of the
    // extremes overflows 64 bits.
    struct Change {
        int64_t base, current;
        std::wstring out;
    } changes[] = {
        {1000, 1012, L"1.20%"},
        {1000, 995, L"-0.50%"},
        {6, 7, L"16.67%"},
        {0, 5, L"--"},
        {1000, 1000, L"0.00%"},
        {3, 2, L"-33.33%"},
        {20000, 20001, L"0.01%"},
        {20000, 19999, L"-0.01%"},            // halves round away from zero
        {INT64_MAX, INT64_MIN, L"-200.00%"},  // no overflow on the way
        {1, INT64_MAX, L"922337203685477580600.00%"},
    };
    for (const auto& c : changes)
        EXPECT_EQ(FormatChangePercent(c.base, c.current), c.out) << c.base << " " << c.current;

    // Values below 100 in magnitude test the zero padding, and INT64_MIN tests the negation that
    // has no signed 64-bit result.
    struct Hundredths {
        int64_t v;
        std::wstring out;
    } hundredths[] = {{1234, L"12.34%"},
                      {5, L"0.05%"},
                      {-5, L"-0.05%"},
                      {0, L"0.00%"},
                      {-1234, L"-12.34%"},
                      {100, L"1.00%"},
                      {INT64_MIN, L"-92233720368547758.08%"}};
    for (const auto& c : hundredths) EXPECT_EQ(FormatPercentHundredths(c.v), c.out) << c.v;
}

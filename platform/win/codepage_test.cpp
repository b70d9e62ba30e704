/*
 * Tests the code page conversions and GUID creation. UTF-8 decoding is checked against fixed cases
 * and, on random mixes of awkward pieces, against a slow table-driven decoder kept here as the
 * reference. Encoding is checked by a round trip through the decoder. The remaining tests cover
 * the length and error rules of the Windows-style calls, GBK with faulty bytes, and the fixed bits
 * of a GUID. The random tests use fixed seeds, so a failing round number can be reproduced.
 */
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/win/system.h"

// The number of U+FFFD matters as much as their presence: a second byte outside its lead's range
// ends the subpart at once, so ED A0 80 gives three, while the truncated E4 B8 gives one.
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

namespace {

// Unicode's well-formed byte sequences (Table 3-7), read one maximal subpart at a time: the
// reference the coder's fast paths must agree with.
std::wstring ReferenceDecode(const std::string& in) {
    struct Row {
        unsigned char lo0, hi0, lo1, hi1;
        int length;
    };
    // Each row holds the lead byte range, the second byte range and the length. E0, ED, F0 and F4
    // have rows of their own because their second byte is limited further.
    static const Row kRows[] = {
        {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    while (i < in.size()) {
        const Row* row = nullptr;
        // The lead ranges do not overlap, so at most one row matches; C0, C1, F5 and up, and stray
        // continuation bytes match none.
        for (const Row& r : kRows) {
            if (p[i] >= r.lo0 && p[i] <= r.hi0) row = &r;
        }
        if (!row) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        // The shift leaves the payload bits of the lead: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        uint32_t c = row->length == 1 ? p[i] : p[i] & (0x7F >> row->length);
        int k = 1;
        for (; k < row->length && i + k < in.size(); ++k) {
            const unsigned char lo = k == 1 ? row->lo1 : 0x80, hi = k == 1 ? row->hi1 : 0xBF;
            if (p[i + k] < lo || p[i + k] > hi) break;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // k is the number of bytes accepted. Falling short of the row's length means a faulty or
        // cut-off sequence, which becomes one U+FFFD, and the scan resumes at the byte that did
        // not fit.
        out += k == row->length ? static_cast<wchar_t>(c) : L'\xFFFD';
        i += k;
    }
    return out;
}

}  // namespace

TEST(Codepage, Utf8DecodingAgreesWithTheWellFormedTableOnMixedInput) {
    // Pieces that meet the fast paths and their edges: ASCII runs across eight-byte words,
    // common two- and three-byte forms, E0/ED/F0/F4 limits, truncations and stray bytes.
    const std::string pieces[] = {"a",
                                  "abcdefgh",
                                  "0123456789abcdef",
                                  "\xC3\xA9",
                                  "\xE4\xB8\xAD",
                                  "\xE0\xA0\x80",
                                  "\xE0\x9F\x80",
                                  "\xED\x9F\xBF",
                                  "\xED\xA0\x80",
                                  "\xF0\x9F\x98\x80",
                                  "\xF0\x8F\xBF",
                                  "\xF4\x8F\xBF\xBF",
                                  "\xF4\x90\x80\x80",
                                  "\xE4\xB8",
                                  "\xC3",
                                  "\x80",
                                  "\xBF\xBF",
                                  "\xC0\xAF",
                                  "\xFE",
                                  std::string(1, '\0')};
    std::mt19937 rng(23);
    for (int round = 0; round < 3000; ++round) {
        std::string in;
        const int count = static_cast<int>(rng() % 12);
        // Joining pieces at random shifts them against the eight-byte steps and puts truncated
        // ones directly before bytes that may or may not continue them.
        for (int k = 0; k < count; ++k) in += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(win::Utf8ToWideStrict(in), ReferenceDecode(in)) << "round " << round;
        // One unit more than the input has bytes, so the call below takes the path that decodes
        // straight into the destination, and data() has storage even for empty input.
        std::vector<wchar_t> buffer(in.size() + 1);
        const int got = win::MultiByteToWideChar(win::CP_UTF8, 0, in.data(), static_cast<int>(in.size()),
                                                 buffer.data(), static_cast<int>(buffer.size()));
        ASSERT_EQ(std::wstring(buffer.data(), static_cast<size_t>(got)), ReferenceDecode(in))
            << "round " << round;
    }
}

TEST(Codepage, Utf8EncodingRoundTripsScalarsAndReplacesTheRest) {
    std::mt19937 rng(5);
    // One range for each encoded length, then one beyond Unicode. Picking the range first gives
    // short forms the same chance as long ones; a draw over all 32-bit values would hardly ever
    // hit them.
    const uint32_t ranges[][2] = {
        {0, 0x7F}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}, {0x110000, 0xFFFFFFFF}};
    for (int round = 0; round < 2000; ++round) {
        std::wstring in, expected;
        for (int k = static_cast<int>(rng() % 10); k > 0; --k) {
            const auto& r = ranges[rng() % std::size(ranges)];
            // Both ends of the range can be drawn, hence the + 1.
            const uint32_t c = r[0] + static_cast<uint32_t>(rng() % (uint64_t(r[1]) - r[0] + 1));
            in += static_cast<wchar_t>(c);
            expected += c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? L'\xFFFD' : static_cast<wchar_t>(c);
        }
        const std::string utf8 = win::WideToUtf8Strict(in);
        // Surrogates and values beyond U+10FFFF come back as U+FFFD, so the trip is compared with
        // expected and not with the input.
        ASSERT_EQ(win::Utf8ToWideStrict(utf8), expected) << "round " << round;
        std::string kept(in.size() * 4, '\0');
        kept.resize(win::WideToUtf8StrictInto(in, kept.data(), true));
        ASSERT_EQ(kept.size(), utf8.size()) << "round " << round;  // a kept surrogate is three bytes too
    }
}

TEST(Codepage, WideToUtf8ReplacesWhatIsNotAScalar) {
    EXPECT_EQ(win::WideToUtf8Strict(std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
    EXPECT_EQ(win::WideToUtf8Strict(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    // The two sides of the step from two to three bytes: U+07FF is DF BF and U+0800 is E0 A0 80.
    EXPECT_EQ(win::WideToUtf8Strict(L"\x7FF\x800"), "\xDF\xBF\xE0\xA0\x80");
}

TEST(Codepage, WindowsCallSemantics) {
    const char* text = "\xE4\xB8\xAD\xE6\x96\x87";
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, -1, nullptr, 0), 3);  // with the NUL
    wchar_t buf[3];
    // Three units are needed and two are offered, so the call fails instead of cutting the text.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, -1, buf, 2), 0);  // too small
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, 6, buf, 3), 2);
    EXPECT_EQ(buf[0], 0x4E2D);
    // C0 AE decodes to two U+FFFD, which encode to six bytes; the mismatch with the two input
    // bytes is what reveals the fault.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, "\xC0\xAE", 2, buf, 3), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
    char out[8];
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, L"\x4E2D", 1, out, 8, nullptr, nullptr), 3);
}

TEST(Codepage, AnsiIsGbk) {
    // "中文" in GBK, then an invalid lead byte in the middle and a truncated pair at the end.
    EXPECT_EQ(win::AnsiToWide("\xD6\xD0\xCE\xC4"), L"\x4E2D\x6587");
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(win::AnsiToWide("a\xFF"
                              "b"),
              L"a\xFFFD"
              L"b");
    // D6 opens a two-byte character, so at the end of the text it is an incomplete pair.
    EXPECT_EQ(win::AnsiToWide("a\xD6"), L"a\xFFFD");
    EXPECT_EQ(win::WideToAnsi(L"\x4E2D\x6587"), "\xD6\xD0\xCE\xC4");
    // This code point has no GBK form, and one unit gives one question mark.
    EXPECT_EQ(win::WideToAnsi(std::wstring(1, wchar_t(0x1F600))), "?");
}

TEST(Codepage, GuidsAreRandomVersion4) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 16; ++i) {
        win::GUID g;
        ASSERT_EQ(win::CoCreateGuid(&g), win::S_OK);
        // The version is the top digit of Data3; the variant is the top two bits of Data4[0],
        // which must be 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g.Data1);
    }
    // Allows one repeated Data1 among the 16, since random values may collide.
    EXPECT_GT(seen.size(), 14u);
}

/*
 * Runs the JSON readers over one document holding a value of each interesting kind, then checks
 * the missing-double bit pattern and strict UTF-8 decoding. The table uses 99 as the default, a
 * number that none of the values holds, so a refused value cannot be mistaken for a converted one.
 */
#include "platform/datamgr/json_parse_utils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include <json/reader.h>

namespace {

Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// A NaN is unequal even to itself, so the tests compare bit patterns.
uint64_t Bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

TEST(QZJsonParseUtils, ReadersTakeTheirKindAndDefaultOtherwise) {
    // The member big exceeds both 32-bit ranges (2147483647 and 4294967295) but fits 64 bits.
    const Json::Value doc =
        Parse(R"({"i":-7,"u":7,"big":5000000000,"r":2.9,"t":true,"s":"12","o":{},"a":[1]})");
    // On a const value, indexing an absent member gives a null value and inserts nothing.
    const Json::Value& missing = doc["none"];  // null
    struct Case {
        const char* member;
        int asInt;
        unsigned asUInt;
        int64_t asInt64;
        bool asBool;
    };
    const Case cases[] = {
        {"i", -7, 99, -7, true},  // a negative number does not fit unsigned
        {"u", 7, 7, 7, true},        {"big", 99, 99, 5000000000, true},
        {"r", 2, 2, 2, true},                                   // reals are cut toward zero
        {"t", 1, 1, 1, true},        {"s", 99, 99, 99, false},  // a number in quotes is not read
        {"o", 99, 99, 99, false},    {"a", 99, 99, 99, false},
        {"none", 99, 99, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const Json::Value& v = doc.get(c.member, missing);
        EXPECT_EQ(QZJsonParseUtils::ParseIntData(v, 99), c.asInt);
        EXPECT_EQ(QZJsonParseUtils::ParseUIntData(v, 99), c.asUInt);
        EXPECT_EQ(QZJsonParseUtils::ParseInt64Data(v, 99), c.asInt64);
        // Called without a default, so false here stands for both a refused value and a real
        // false.
        EXPECT_EQ(QZJsonParseUtils::ParseBoolData(v), c.asBool);
    }
    EXPECT_EQ(QZJsonParseUtils::ParseUInt64Data(doc["big"]), 5000000000u);
    // -7 has no unsigned form, so this reader falls back to its fixed 0.
    EXPECT_EQ(QZJsonParseUtils::ParseUInt64Data(doc["i"]), 0u);
    EXPECT_FLOAT_EQ(QZJsonParseUtils::ParseFloatData(doc["r"]), 2.9f);
    EXPECT_EQ(QZJsonParseUtils::ParseFloatData(missing), 0.0f);
    EXPECT_EQ(QZJsonParseUtils::ParseStringData(doc["s"]), "12");
    EXPECT_EQ(QZJsonParseUtils::ParseStringData(doc["i"]), "");
    EXPECT_EQ(QZJsonParseUtils::ParseStringData(missing), "");
}

TEST(QZJsonParseUtils, MissingDoubleIsTheNegativeQuietNaN) {
    const Json::Value doc = Parse(R"({"d":1.5,"s":"x"})");
    EXPECT_EQ(QZJsonParseUtils::ParseDoubleData(doc["d"]), 1.5);
    EXPECT_EQ(Bits(QZJsonParseUtils::ParseDoubleData(Json::Value())), 0xFFF8000000000000ull);
    EXPECT_EQ(Bits(QZJsonParseUtils::ParseDoubleData(doc["s"])), 0xFFF8000000000000ull);
    EXPECT_EQ(QZJsonParseUtils::ParseDoubleData(Json::Value(), -1.0), -1.0);
    // The library's usual quiet NaN has the sign bit clear, which keeps the missing value
    // distinguishable by its bits.
    EXPECT_NE(Bits(std::numeric_limits<double>::quiet_NaN()), 0xFFF8000000000000ull);
}

TEST(QZJsonParseUtils, WideTextsAreDecodedStrictly) {
    // The bytes are the UTF-8 forms of U+4E2D (three bytes) and U+1F600 (four bytes).
    const Json::Value doc = Parse("{\"n\":\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"}");
    EXPECT_EQ(QZJsonParseUtils::ParseStringWData(doc["n"]), std::wstring(L"\u4E2D\U0001F600"));
    // A lax decoder would read these two bytes as a slash; the strict one replaces each byte with
    // U+FFFD.
    Json::Value bad("\xC0\xAF");  // overlong
    EXPECT_EQ(QZJsonParseUtils::ParseStringWData(bad), std::wstring(L"\uFFFD\uFFFD"));
}

}  // namespace

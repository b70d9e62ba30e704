/*
 * Checks the getters against one constant document that holds a member of each kind and values at
 * the edges of the integer ranges, then checks member lookup and text parsing on documents of
 * their own. Defaults such as -9 and 2.5 are chosen to differ from what a conversion would give,
 * so a default can be told from a converted value.
 */
#include "tray/runtime/json_getters.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// Uses jsoncpp's reader directly, so the getter tests do not depend on JsonParseText, which is
// tested further down.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

const Json::Value kDoc = Parse(R"({
    "text": "abc", "zh": "\u4e2d\ud83d\ude00", "quoted": "5", "twelve": 12, "real": 3.7, "neg_real": -3.7,
    "yes": true, "no": false, "one": 1, "minus": -1, "arr": [1], "obj": {"a": 1}, "nul": null,
    "big": 4294967296, "huge_real": 1e30, "max_u64": 18446744073709551615
})");

}  // namespace

TEST(JsonGetters, MissingAndNullMembersGiveDefaults) {
    for (const char* name : {"missing", "nul"}) {
        // kDoc is const, so looking up "missing" gives a null value and inserts nothing.
        const Json::Value& v = kDoc[name];
        EXPECT_EQ(JsonGetString(v), "");
        EXPECT_EQ(JsonGetWString(v), L"");
        EXPECT_EQ(JsonGetDouble(v, 2.5), 2.5);
        EXPECT_EQ(JsonGetInt(v, -9), -9);
        EXPECT_EQ(JsonGetUInt(v), 0u);
        EXPECT_EQ(JsonGetInt64(v), 0);
        EXPECT_EQ(JsonGetUInt64(v), 0u);
        EXPECT_FALSE(JsonGetBool(v));
    }
}

TEST(JsonGetters, KindsAndRanges) {
    // Strings only from strings, booleans only from booleans.
    EXPECT_EQ(JsonGetString(kDoc["text"]), "abc");
    EXPECT_EQ(JsonGetString(kDoc["twelve"]), "");
    // The escaped surrogate pair d83d de00 has to become the one character 1F600, which takes a
    // wchar_t of 32 bits.
    EXPECT_EQ(JsonGetWString(kDoc["zh"]), (std::wstring{wchar_t(0x4E2D), wchar_t(0x1F600)}));
    EXPECT_TRUE(JsonGetBool(kDoc["yes"]));
    EXPECT_FALSE(JsonGetBool(kDoc["no"]));
    EXPECT_FALSE(JsonGetBool(kDoc["one"]));
    EXPECT_FALSE(JsonGetBool(kDoc["text"]));

    // A want of -9 means the default was used. The value of "big" is 2 to the power 32, one more
    // than an unsigned 32-bit integer holds, so it fails for int and unsigned but fits int64.
    struct IntCase {
        const char* name;
        int want;
    } ints[] = {{"quoted", -9}, {"real", 3}, {"neg_real", -3}, {"yes", 1},        {"arr", -9},
                {"obj", -9},    {"big", -9}, {"twelve", 12},   {"huge_real", -9}, {"minus", -1}};
    for (const auto& c : ints) EXPECT_EQ(JsonGetInt(kDoc[c.name], -9), c.want) << c.name;

    EXPECT_EQ(JsonGetUInt(kDoc["minus"]), 0u);
    EXPECT_EQ(JsonGetUInt(kDoc["big"]), 0u);
    EXPECT_EQ(JsonGetUInt(kDoc["twelve"]), 12u);
    EXPECT_EQ(JsonGetInt64(kDoc["big"]), 4294967296);
    EXPECT_EQ(JsonGetInt64(kDoc["max_u64"]), 0);
    EXPECT_EQ(JsonGetInt64(kDoc["quoted"]), 0);
    EXPECT_EQ(JsonGetUInt64(kDoc["max_u64"]), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(JsonGetUInt64(kDoc["minus"]), 0u);
    EXPECT_EQ(JsonGetUInt64(kDoc["huge_real"]), 0u);
    EXPECT_EQ(JsonGetDouble(kDoc["real"], 0), 3.7);
    EXPECT_EQ(JsonGetDouble(kDoc["yes"], 0), 1.0);
    EXPECT_EQ(JsonGetDouble(kDoc["quoted"], 0.5), 0.5);
    EXPECT_EQ(JsonGetDouble(kDoc["obj"], 0.5), 0.5);
}

TEST(JsonGetters, MemberOfAnythingButAnObjectIsNull) {
    Json::Value doc;
    ASSERT_TRUE(JsonParseText(R"({"h": {"No": 7}, "n": 3, "a": [1], "s": "x"})", doc));
    EXPECT_EQ(JsonGetUInt64(JsonMember(JsonMember(doc, "h"), "No")), 7u);
    // A number, an array, a string and an absent member: a lookup inside each must give null, so
    // chained lookups need no check between the steps.
    for (const char* name : {"n", "a", "s", "missing"}) {
        EXPECT_TRUE(JsonMember(JsonMember(doc, name), "No").isNull()) << name;
    }
    // jsoncpp's non-const lookup would have added "missing" as a fifth member.
    EXPECT_EQ(doc.size(), 4u);  // looking up adds nothing
}

TEST(JsonGetters, ParseTextFailsCleanly) {
    Json::Value root;
    EXPECT_TRUE(JsonParseText("// note\n{\"a\": 1 /* x */}", root));
    EXPECT_EQ(root["a"].asInt(), 1);
    EXPECT_FALSE(JsonParseText("{\"a\": ", root));
    EXPECT_FALSE(JsonParseText("\xEF\xBB\xBF{}", root));  // callers strip a byte-order mark first
    // Deeper than the reader allows: it throws inside, the call reports failure.
    EXPECT_FALSE(JsonParseText(std::string(100000, '['), root));
}

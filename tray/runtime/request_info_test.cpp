/*
 * Checks the request helpers against fixed results: the digest that keys a request, the reading of
 * JSON objects and their texts, the conversion of milliseconds to a clock time, the filling of two
 * texts into a format and the conversion to UTF-8. Most tests walk a table and stream the input on
 * failure, so a broken row can be told from its neighbours. The clock test depends on the
 * process's TZ variable, which a scope object sets and puts back.
 */
#include "tray/runtime/request_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A fixed zone for the scope (eight hours east of UTC, no daylight saving).
class ScopedZone {
public:
    ScopedZone() {
        const char* old = std::getenv("TZ");
        // The text is copied before setenv runs, because setenv may change the storage that
        // getenv's pointer refers to. The flag keeps an unset TZ apart from an empty one.
        if (old) old_ = old;
        hadOld_ = old != nullptr;
        // POSIX counts offsets west of Greenwich as positive, so -8 lies eight hours ahead of UTC.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    ~ScopedZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(RequestInfo, RequestKeyNamesTheSubscriberAndTheKind) {
    auto key = [](std::shared_ptr<DataCoreRequest> request, const std::string& text) {
        auto info = std::make_shared<ParamReqInfo>();
        info->request = std::move(request);
        info->MakeRequestKey(text);
        return info->requestKey;
    };
    auto request = [](int32_t workspace, int32_t value, int64_t subscriber) {
        auto r = std::make_shared<DataCoreRequest>();
        r->workspaceId = workspace;
        r->workspaceValue = value;
        r->subscriberKey = subscriber;
        return r;
    };
    EXPECT_EQ(key(nullptr, "1001"), "4b9c0ceaf000a623615410b6396eef5b");  // MD5 of "0:0:0:1001"
    EXPECT_EQ(key(request(0, 0, 0), "1001"), key(nullptr, "1001"));
    EXPECT_EQ(key(request(12, 3, 9876543210123), "2001"), "b7493163f2a3ade9b79db5b244c2b3c4");
    EXPECT_EQ(key(request(12, 3, -1), "2001"), "9c1981a9412814078fe85885e8d545c7");
    EXPECT_EQ(key(request(12, 3, 5), "2001"), key(request(12, 3, 5), "2001"));
    EXPECT_NE(key(request(12, 3, 5), "2001"), key(request(12, 3, 6), "2001"));
    EXPECT_NE(key(request(12, 3, 5), "2001"), key(request(12, 3, 5), "1001"));

    // Senders rely on these two defaults.
    const ParamReqInfo fresh;
    EXPECT_TRUE(fresh.encodeFlag);
    EXPECT_EQ(fresh.signKind, 4);
}

TEST(RequestInfo, JsonToObjectTakesObjectsAndTheirTexts) {
    Json::Value object(Json::objectValue);
    object["a"] = 1;
    struct Case {
        Json::Value in;
        bool ok;
        const char* out;  // the output afterwards, compact; null: not defined
    } cases[] = {
        {object, true, "{\"a\":1}"},
        {Json::Value("{\"b\": [1, 2]}"), true, "{\"b\":[1,2]}"},
        {Json::Value("{}"), true, "{}"},
        {Json::Value("[1, 2]"), false, "[1,2]"},  // parsed, but not an object
        {Json::Value("{\"b\": "), false, nullptr},
        {Json::Value(7), false, "\"untouched\""},
        {Json::Value(Json::arrayValue), false, "\"untouched\""},
        {Json::Value(), false, "\"untouched\""},
    };
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    for (const auto& c : cases) {
        // The marker shows whether a refused input wrote to the output: the text "[1, 2]" replaces
        // it with the parsed array, while the number 7 leaves it alone.
        Json::Value out("untouched");
        EXPECT_EQ(JsonToObject(c.in, out), c.ok) << Json::writeString(compact, c.in);
        if (c.out) {
            EXPECT_EQ(Json::writeString(compact, out), c.out) << Json::writeString(compact, c.in);
        }
    }
}

TEST(RequestInfo, MsTimeToHourMinuteGivesTheLocalTime) {
    ScopedZone zone;
    struct Case {
        std::string text;
        std::wstring time;
    } cases[] = {
        {"1700000000000", L"06:13"},  // 2023-11-14 22:13:20 UTC
        {"1700000039999", L"06:13"},
        {"999", L"08:00"},
        {"0", L""},
        {"", L""},
        {"17000000000a0", L""},
        {"-1700000000000", L""},
        {" 1700000000000", L""},
        {"9223372036854775808", L""},  // beyond 64 bits
        {"99999999999999999999999", L""},
    };
    // 22:13:20 UTC is 06:13:20 the next day in this zone. 39999 ms later it is 06:13:59.999, so
    // the minute is cut, not rounded. "999" is a valid time within the first second of 1970,
    // whereas "0" counts as no time.
    for (const auto& c : cases) EXPECT_EQ(MsTimeToHourMinute(c.text), c.time) << c.text;
}

TEST(RequestInfo, FormatToStringFillsOnlyTheTwoTexts) {
    struct Case {
        std::string format, out;
    } cases[] = {
        {"https://x.com/live?room=%s&period=%s", "https://x.com/live?room=R1&period=P2"},
        {"%s", "R1"},
        {"100%% %s", "100% R1"},
        {"%s %s %s %n %d %x %", "R1 P2 %s %n %d %x %"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatToString(c.format, "R1", "P2"), c.out) << c.format;
    const std::string big(100000, 'x');
    // The two characters of %s give way to 100000, and the two brackets remain: 100002, so no
    // fixed buffer cuts the result.
    EXPECT_EQ(FormatToString("[%s]", big, "").size(), big.size() + 2);
}

TEST(RequestInfo, WideToUtf8String) {
    EXPECT_EQ(WideToUtf8String(L""), "");
    // One, three and four bytes are expected; the last character must not come out as two
    // surrogates of three bytes each.
    EXPECT_EQ(WideToUtf8String(L"a\u4e2d\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

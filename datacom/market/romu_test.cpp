/*
 * Checks what the two requests submit (method, URL, parameters, body, signing kind) and what the
 * two parse methods make of an answer. Send yields the description a request was submitted with,
 * and Packaged yields the response that a parse method filled from a given body. The cases sit
 * mostly at the edges: types outside the key table, days of 0 or less, missing members, and bodies
 * that are not objects or not JSON.
 */
#include "datacom/market/romu.h"

#include <gtest/gtest.h>

#include <mutex>

#include "datacom/core/host_testing.h"
#include "datacom/market/market_testing.h"
#include "platform/win/files.h"

namespace {

using market_testing::Pairs;
using market_testing::Submitted;

struct RomuTest : market_testing::ScreeningTest {
    static QZROMUMgr* Family() {
        // This Family hides the base template of the same name, so the base one has to be named
        // with its class; unqualified, the name would find this function, which takes no template
        // argument.
        return market_testing::ScreeningTest::Family<QZROMUMgr>(QZBusinessManager::Slot_ROMU);
    }
};

TEST_F(RomuTest, EntryRequestSendsTheKeyAndAPositiveDay) {
    struct Case {
        const char* name;
        bool withParams;
        int32_t type;
        int64_t day;
        // Each pair holds the value first and the parameter name second.
        Pairs params;
    };
    // Days 0 and -1 must both drop tradingDay, and type 7 is the first one past the table, which
    // still sends dataKey but empty. The last row passes no record at all, so its type and day are
    // not used and the defaults decide the result.
    const Case cases[] = {
        {"type 4, day 0", true, 4, 0, {{"tkvr_indicator_aiSelect", "dataKey"}}},
        {"type 4, day -1", true, 4, -1, {{"tkvr_indicator_aiSelect", "dataKey"}}},
        {"type 1, a day", true, 1, 1704153600, {{"peakscout", "dataKey"}, {"1704153600", "tradingDay"}}},
        {"type outside the table", true, 7, 0, {{"", "dataKey"}}},
        {"no parameter record", false, 0, 0, {{"", "dataKey"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZROMUEntryRequest params;
        params.type = c.type;
        params.tradingDay = c.day;
        const std::optional<Submitted> s = Send(REQ_ROMU_ENTRY, c.withParams ? &params : nullptr);
        // Stops the test when nothing was submitted, because the lines below dereference the
        // optional.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/romu/entry");
        EXPECT_EQ(s->params, c.params);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
        EXPECT_TRUE(s->body.empty());
    }
}

TEST_F(RomuTest, ScannedRequestPostsAJsonBody) {
    QZROMUScannedRequest params;
    // tradingDay keeps its default 0 here and must still appear in the body.
    params.type = 7;
    std::optional<Submitted> s = Send(REQ_ROMU_SCANNED, &params);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->method, "POST");
    EXPECT_EQ(s->url, "http://127.0.0.1:1/romu/scanned");
    EXPECT_EQ(s->body, R"({"dataKey":"","tradingDay":0})");
    EXPECT_EQ(s->signKind, ReqContent_JsonBody);
    EXPECT_EQ(s->contentKind, 0);
    EXPECT_TRUE(s->params.empty());

    params.type = 3;
    params.tradingDay = -5;
    s = Send(REQ_ROMU_SCANNED, &params);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->body, R"({"dataKey":"oskvane_aiSelect","tradingDay":-5})");
}

TEST_F(RomuTest, EntryAnswersFillWhatTheyCarry) {
    auto answer = [&](const std::string& body) { return Packaged(Family(), &QZROMUMgr::ParseEntry, body); };

    // tradingDay and updateTime are left out of this answer, so both must read as 0.
    QZROMUEntryResponse* r =
        answer(R"({"data":{"dataKey":"kelvoro_aiSelect","status":"ready_scanned","aiList":[]}})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->info->dataKeyType, 6);
    EXPECT_EQ(r->info->status, 4);
    EXPECT_EQ(r->info->tradingDay, 0);
    EXPECT_EQ(r->info->updateTime, 0);
    EXPECT_TRUE(r->info->aiList.empty());

    struct Mapping {
        const char* dataKey;
        const char* status;
        int32_t key, state;
    };
    // The last two rows pin the exact comparison: a capital letter or a trailing space turns a
    // known text into 0.
    for (const Mapping& m :
         {Mapping{"peakscout", "intraday", 1, 1}, Mapping{"department_vux_aiSelect", "pool_empty", 5, 5},
          Mapping{"Peakscout", "Intraday", 0, 0}, Mapping{"peakscout ", "pending ", 0, 0}}) {
        SCOPED_TRACE(m.dataKey);
        // The texts are spliced into the JSON unescaped, so a row must not contain a quote or a
        // backslash.
        r = answer(std::string(R"({"data":{"dataKey":")") + m.dataKey + R"(","status":")" + m.status +
                   R"("}})");
        ASSERT_TRUE(r && r->info);
        EXPECT_EQ(r->info->dataKeyType, m.key);
        EXPECT_EQ(r->info->status, m.state);
    }

    // One full stock, one bare number and one stock with a 32-character code. All three must keep
    // their place in the list, so a bad element neither shortens it nor shifts the ones after it.
    r = answer(
        R"({"data":{"tradingDay":20240102,"updateTime":7,"aiList":[)"
        R"({"symbol":"600000","market":"sh","name":"浦发银行","analysisDetails":"放量","currentTime":5},)"
        R"(3,)"
        R"({"symbol":"12345678901234567890123456789012","market":"sz"}]}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->info->tradingDay, 20240102);
    EXPECT_EQ(r->info->updateTime, 7);
    ASSERT_EQ(r->info->aiList.size(), 3u);
    const QZROMUAiStock& first = r->info->aiList[0];
    EXPECT_EQ(first.stock, StockID(1, "600000"));
    EXPECT_EQ(first.name, L"浦发银行");
    EXPECT_EQ(first.analysisDetails, L"放量");
    EXPECT_EQ(first.currentTime, 5);
    EXPECT_EQ(r->info->aiList[1].stock, StockID());  // not an object: a default element
    EXPECT_EQ(r->info->aiList[1].name, L"");
    EXPECT_EQ(r->info->aiList[2].stock.market, 0);
    EXPECT_EQ(std::string(r->info->aiList[2].stock.code), "");  // 32 characters are never stored

    // The bodies fall into three groups: an object or array sets the request, text that is not
    // JSON leaves it null, and only an object under "data" creates info, even an empty one.
    for (const char* body : {R"({"data":{}})", R"({"data":null})", R"({"code":0})", "[1]", "not json", ""}) {
        SCOPED_TRACE(body);
        r = answer(body);
        ASSERT_NE(r, nullptr);
        // For the empty body this reads the terminating zero, which is valid and matches neither
        // bracket.
        const bool object = body[0] == '{';
        EXPECT_EQ(r->request != nullptr, object || body[0] == '[');
        EXPECT_EQ(r->info != nullptr, std::string(body) == R"({"data":{}})");
        if (r->info) {
            EXPECT_EQ(r->info->dataKeyType, 0);
            EXPECT_TRUE(r->info->aiList.empty());
        }
    }
}

TEST_F(RomuTest, ScannedSucceedsOnlyForCodeZero) {
    struct Case {
        const char* body;
        bool success;
    };
    // {} succeeds because a missing code counts as 0, while [] fails because it is not an object.
    // The last row shows that a code nested in "data" is ignored in favour of the top-level one.
    const Case cases[] = {{"{}", true},
                          {R"({"code":0})", true},
                          {R"({"code":1})", false},
                          {R"({"code":-1})", false},
                          {"[]", false},
                          {"not json", false},
                          {R"({"data":{"code":0},"code":2})", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(Family(), &QZROMUMgr::ParseScanned, c.body);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->success, c.success);
    }
}

// DataKeyName is static, so no fixture is needed.
TEST(RomuKeys, KeyTable) {
    EXPECT_STREQ(QZROMUMgr::DataKeyName(2), "peakscout_aiSelect");
    EXPECT_STREQ(QZROMUMgr::DataKeyName(0), "");
    EXPECT_STREQ(QZROMUMgr::DataKeyName(-1), "");
}

}  // namespace

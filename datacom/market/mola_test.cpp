/*
 * Checks both directions of the stock-pool service: what is posted for a given parameter record,
 * and what the parsers make of a given answer text. Outgoing cases pass a record, or none, through
 * Send and compare the submitted method, URL and parameters with literal expectations. Incoming
 * cases pass a JSON text through Packaged together with a parser of the same manager and inspect
 * the response it fills. Expected parameters are written value first, then name.
 */
#include "datacom/market/mola.h"

#include <gtest/gtest.h>

#include "datacom/market/market_testing.h"

namespace {

using datacom_testing::Day;
using market_testing::IsMissingNumber;
using market_testing::Pairs;

// Ties the shared fixture to this manager's slot, so a test names only a body and reads the typed
// response.
struct MolaTest : market_testing::ScreeningTest {
    QZMOLAMgr* Mgr() { return Family<QZMOLAMgr>(QZBusinessManager::Slot_MOLA); }

    QZMOLAGetStockPoolResponse* Pool(const std::string& body) {
        return Packaged(Mgr(), &QZMOLAMgr::ParseGetStockPool, body);
    }
    QZMOLAGetLatestStockPoolTimeResponse* Latest(const std::string& body) {
        return Packaged(Mgr(), &QZMOLAMgr::ParseGetLatestStockPoolTime, body);
    }
};

// Three records cover the rules for optional parameters: every field set, edge values that still
// count as set, and values outside the accepted ones.
TEST_F(MolaTest, StockPoolPostsTheSetParameters) {
    ASSERT_FALSE(QZTimeTD().isValid());  // so a default record sends no dates
    QZMOLAGetStockPoolRequest all;
    all.identifier = "pool&1";
    all.tradeDay = Day("2024-01-02");
    all.dayPeriod = 5;
    all.sortColumn = 4;
    all.sortDirection = 2;
    // The search text holds non-ASCII characters, a space and an equals sign, and the identifier
    // an ampersand; both are expected back unchanged, as plain text before any URL escaping.
    all.searchKeywords = "银行 a=b";
    all.stockPoolUseType = 1;
    all.startDate = Day("2023-12-01");
    all.endDate = Day("2024-02-29");
    all.dateLimit = 7;
    all.page = 3;
    all.rows = 50;
    // Zero is a real value for the fields whose unset mark is -1, so dayPeriod 0 must arrive as
    // "0". Page 0 is likewise not replaced by the default 1, and sort column 9 is the last with a
    // name.
    QZMOLAGetStockPoolRequest zeros;
    zeros.dayPeriod = 0;
    zeros.stockPoolUseType = 0;
    zeros.dateLimit = 0;
    zeros.page = 0;
    zeros.sortColumn = 9;
    zeros.sortDirection = 1;
    // None of these values may be sent: -2 and -7 count as unset just as -1 does, column 10 lies
    // past the last name, and direction 3 is neither 1 nor 2. The record must therefore send
    // exactly what a missing one sends.
    QZMOLAGetStockPoolRequest outside;
    outside.dayPeriod = -2;
    outside.stockPoolUseType = -7;
    outside.dateLimit = -1;
    outside.sortColumn = 10;
    outside.sortDirection = 3;

    // What a default record sends: the empty identifier, page 1, 20 rows, and calculateFlag, which
    // has no field in the record and is expected in every case.
    const Pairs head = {{"", "identifier"}, {"1", "page"}, {"20", "rows"}, {"1", "calculateFlag"}};
    struct Case {
        const char* name;
        QZMOLAGetStockPoolRequest* params;
        Pairs sent;
    };
    const Case cases[] = {
        {"no record", nullptr, head},
        {"every parameter",
         &all,
         {{"pool&1", "identifier"},
          {"3", "page"},
          {"50", "rows"},
          {"1", "calculateFlag"},
          {"2024-01-02", "tradeDayStr"},
          {"5", "dayPeriod"},
          {"hsl", "sortColumn"},
          {"desc", "sortDirection"},
          {"银行 a=b", "searchKeywords"},
          {"1", "stockPoolUseType"},
          {"2023-12-01", "startDate"},
          {"2024-02-29", "endDate"},
          {"7", "dateLimit"}}},
        {"zeros are sent",
         &zeros,
         {{"", "identifier"},
          {"0", "page"},
          {"20", "rows"},
          {"1", "calculateFlag"},
          {"0", "dayPeriod"},
          {"limitUpNum", "sortColumn"},
          {"asc", "sortDirection"},
          {"0", "stockPoolUseType"},
          {"0", "dateLimit"}}},
        {"negatives and values outside the tables", &outside, head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A request that was not submitted becomes an empty Submitted, so the comparisons below
        // fail one by one instead of reading an empty optional.
        const market_testing::Submitted s =
            Send(REQ_MOLA_GETSTOCKPOOL, c.params).value_or(market_testing::Submitted{});
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.url, "http://127.0.0.1:1/mola/getStockPool");
        EXPECT_EQ(s.params, c.sent);
        EXPECT_EQ(s.signKind, ReqContent_Params);
        EXPECT_EQ(s.contentKind, 0);
        EXPECT_TRUE(s.body.empty());
    }
    EXPECT_STREQ(QZMOLAMgr::SortColumnName(1), "tradeDate");
    EXPECT_EQ(QZMOLAMgr::SortColumnName(0), nullptr);
}

TEST_F(MolaTest, LatestTimeAlwaysSendsTheIdentifier) {
    QZMOLAGetLatestStockPoolTimeRequest named;
    named.identifier = "kx01";
    // The first element spells out the pair type because it cannot be deduced from the bare braces
    // of the second. With no record the identifier is still sent, as an empty text.
    for (auto [params, sent] :
         {std::pair<QZMOLAGetLatestStockPoolTimeRequest*, Pairs>{nullptr, {{"", "identifier"}}},
          {&named, {{"kx01", "identifier"}}}}) {
        const market_testing::Submitted s =
            Send(REQ_MOLA_GETLATESTSTOCKPOOLTIME, params).value_or(market_testing::Submitted{});
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.url, "http://127.0.0.1:1/mola/getLatestStockPoolTime");
        EXPECT_EQ(s.params, sent);
        EXPECT_EQ(s.signKind, ReqContent_Params);
        EXPECT_TRUE(s.body.empty());
    }
}

// The items array mixes a full object, a bare text and an object with few keys. All three must
// produce an item, so that index 2 of the answer stays index 2 of the list.
TEST_F(MolaTest, StockPoolAnswerFillsTheItems) {
    QZMOLAGetStockPoolResponse* r = Pool(
        R"({"resCode":"0","resMessage":"成功","resObject":{"total":41,"totalPage":3,"pageSize":20,"items":[)"
        R"({"tradeDate":"2024-01-02","exchangeId":"SH","instrumentId":"600000","instrumentName":"浦发银行",)"
        R"("sectorMarket":"主板","secondaryIndustrySectorCode":"BK01","secondaryIndustrySectorName":"银行",)"
        R"("identifier":"p1","createTime":"2024-01-02 09:30:05","createTimestamp":1704159005000,)"
        R"("signal":"买","trailSignal":"持","marketIndicatorIdentifier":"m1","totalIncomeRate":0.5,)"
        R"("winRate":0.75,"tradeNum":8,"tradeDayNum":20,"holdingPeriod":3,"winNum":6,)"
        R"("averageIncomeRate":0.0625,"showOptimize":true,"limitUpNum":2},)"
        R"("x",)"
        R"({"exchangeId":"sz","instrumentId":"12345678901234567890123456789012"}]}})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->resCode, "0");
    EXPECT_EQ(r->resMessage, L"成功");
    EXPECT_EQ(r->info->total, 41u);
    EXPECT_EQ(r->info->totalPage, 3u);
    EXPECT_EQ(r->info->pageSize, 20u);
    ASSERT_EQ(r->info->items.size(), 3u);
    const QZMOLAPoolItem& a = r->info->items[0];
    EXPECT_EQ(a.tradeDate, Day("2024-01-02"));
    EXPECT_EQ(a.exchangeId, "SH");
    EXPECT_EQ(a.instrumentId, "600000");
    EXPECT_EQ(a.instrumentName, L"浦发银行");
    EXPECT_EQ(a.stock, StockID(1, "600000"));
    EXPECT_EQ(a.sectorMarket, L"主板");
    EXPECT_EQ(a.secondaryIndustrySectorCode, "BK01");
    EXPECT_EQ(a.secondaryIndustrySectorName, L"银行");
    EXPECT_EQ(a.identifier, "p1");
    EXPECT_EQ(a.createTime.toDate("%04d-%02d-%02d %02d:%02d:%02d", ""), "2024-01-02 09:30:05");
    EXPECT_EQ(a.createTimestamp, 1704159005000);  // kept in milliseconds
    EXPECT_EQ(a.signal, L"买");
    EXPECT_EQ(a.trailSignal, L"持");
    EXPECT_EQ(a.marketIndicatorIdentifier, "m1");
    // 0.5, 0.75 and 0.0625 are exact binary fractions, so plain equality holds without a
    // tolerance.
    EXPECT_EQ(a.totalIncomeRate, 0.5);
    EXPECT_EQ(a.winRate, 0.75);
    EXPECT_EQ(a.tradeNum, 8u);
    EXPECT_EQ(a.tradeDayNum, 20u);
    EXPECT_EQ(a.holdingPeriod, 3u);
    EXPECT_EQ(a.winNum, 6u);
    EXPECT_EQ(a.averageIncomeRate, 0.0625);
    EXPECT_TRUE(a.showOptimize);
    EXPECT_EQ(a.limitUpNum, 2u);
    const QZMOLAPoolItem& b = r->info->items[1];  // not an object: default
    EXPECT_TRUE(IsMissingNumber(b.totalIncomeRate) && IsMissingNumber(b.winRate) &&
                IsMissingNumber(b.averageIncomeRate));
    EXPECT_FALSE(b.tradeDate.isValid());
    EXPECT_EQ(b.stock, StockID());
    const QZMOLAPoolItem& c = r->info->items[2];
    EXPECT_EQ(c.stock.market, 0);
    EXPECT_STREQ(c.stock.code, "");  // 32 characters are never stored
    EXPECT_FALSE(c.createTime.isValid());
    EXPECT_TRUE(IsMissingNumber(c.winRate));

    struct Case {
        const char* body;
        bool request, info;
        const char* code;
    };
    // The service's code does not decide whether info exists; the type of resObject does. With E1
    // and null there is no info, while an empty object gives an info with no items. An array root
    // still sets the request, but a text that is not JSON sets neither.
    const Case cases[] = {
        {R"({"resCode":"E1","resMessage":"x","resObject":null})", true, false, "E1"},
        {R"({"resCode":"0","resObject":{"items":[]}})", true, true, "0"},
        {R"({"resCode":7,"resObject":{}})", true, true, ""},  // a number is not read as text
        {R"(["resCode"])", true, false, ""},
        {"not json", false, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        r = Pool(k.body);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->request != nullptr, k.request);
        EXPECT_EQ(r->info != nullptr, k.info);
        EXPECT_EQ(r->resCode, k.code);
        if (r->info) {
            EXPECT_TRUE(r->info->items.empty());
        }
    }
}

TEST_F(MolaTest, LatestTimeAnswerNeedsADateText) {
    QZMOLAGetLatestStockPoolTimeResponse* r =
        Latest(R"({"resCode":"0","resMessage":"ok","resObject":"2024-03-08"})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->resCode, "0");
    EXPECT_EQ(r->resMessage, L"ok");
    EXPECT_EQ(r->info->latestTime, Day("2024-03-08"));

    // A missing key, an empty text and an object all leave info null, though the code and message
    // are still passed on.
    for (const char* body :
         {R"({"resCode":"9","resMessage":"none"})", R"({"resCode":"9","resMessage":"none","resObject":""})",
          R"({"resCode":"9","resMessage":"none","resObject":{"d":"2024-03-08"}})"}) {
        SCOPED_TRACE(body);
        r = Latest(body);
        ASSERT_TRUE(r && r->request);
        EXPECT_EQ(r->resCode, "9");
        EXPECT_EQ(r->resMessage, L"none");
        EXPECT_EQ(r->info, nullptr);
    }
    // A text that is not a date still makes the info, with no time in it.
    r = Latest(R"({"resObject":"soon"})");
    ASSERT_TRUE(r && r->info);
    EXPECT_FALSE(r->info->latestTime.isValid());
}

}  // namespace

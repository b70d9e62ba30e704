/*
 * Checks the theme requests and answers, above all the difference between the two editions.
 * Outgoing tests pass a record or null through Send, under the MEVO switch where it matters, and
 * compare method, URL, parameters and body. Incoming tests hand a JSON text to a parser through
 * Packaged and look at the response; they leave the switch alone, since they name the parser
 * directly. Where both forms share a payload, one set of expectations runs over both responses.
 */
#include "datacom/market/pixu.h"

#include "datacom/market/market_testing.h"

namespace {

using market_testing::IsMissingNumber;
using market_testing::Pairs;
using market_testing::ThemesTest;

// This is 2024-01-02 00:00:00 in universal time; the answers below that give milliseconds write it
// as 1704153600999.
constexpr int64_t kDay = 1704153600;  // a trading day in seconds

// The member initializer runs for each test, since the framework builds a new fixture object every
// time.
struct PixuTest : ThemesTest {
    QZPIXUMgr* family = Family<QZPIXUMgr>(QZBusinessManager::Slot_PIXU);
};

TEST_F(PixuTest, ListIsAGetOrAPostByEdition) {
    QZPIXUListRequest ask;
    ask.tradingDay.Reset(kDay);

    auto s = Send(REQ_PIXU_LIST, &ask);  // GET: the host's day is not sent
    ASSERT_TRUE(s);
    EXPECT_EQ(s->method, "GET");
    EXPECT_EQ(s->url, "http://127.0.0.1:1/pixu/list");
    EXPECT_TRUE(s->params.empty());
    EXPECT_TRUE(s->body.empty());

    // The switch is static and read by the handler at each Send, so the same record now takes the
    // POST path.
    QZBaseData::SetMEVO(true);
    s = Send(REQ_PIXU_LIST, &ask);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->method, "POST");
    EXPECT_EQ(s->url, "http://127.0.0.1:1/pixu/list");
    EXPECT_EQ(s->body, R"({"tradingDay":"1704153600"})");
    EXPECT_EQ(s->signKind, ReqContent_Params);
    EXPECT_TRUE(s->params.empty());
    QZPIXUListRequest noDay;
    for (void* params : {static_cast<void*>(nullptr), static_cast<void*>(&noDay)}) {
        s = Send(REQ_PIXU_LIST, params);  // no valid day: an empty object
        ASSERT_TRUE(s);
        EXPECT_EQ(s->body, "{}");
    }
}

TEST_F(PixuTest, DetailSendsTheThemeAndTheDayOnlyWhenPosted) {
    QZPIXUDetailRequest ask;
    ask.stock = StockID(1, "881001");
    ask.limit = 30;
    ask.tradingDay.Reset(kDay);
    struct Case {
        const char* name;
        bool mevo;
        void* params;
        const char* method;
        Pairs sent;
    };
    // The first two rows pass the same record, day included, and only the POST sends the day. With
    // no record the default limit of 10 is still sent, and market code 0 is named "sz".
    const Case cases[] = {
        {"GET", false, &ask, "GET", {{"sh", "market"}, {"881001", "symbol"}, {"30", "limit"}}},
        {"POST",
         true,
         &ask,
         "POST",
         {{"sh", "market"}, {"881001", "symbol"}, {"30", "limit"}, {"1704153600", "tradingDay"}}},
        {"GET, no record", false, nullptr, "GET", {{"sz", "market"}, {"", "symbol"}, {"10", "limit"}}},
        {"POST, no record", true, nullptr, "POST", {{"sz", "market"}, {"", "symbol"}, {"10", "limit"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every pass, because the rows switch back and forth between the editions.
        QZBaseData::SetMEVO(c.mevo);
        auto s = Send(REQ_PIXU_DETAIL, c.params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, c.method);
        EXPECT_EQ(s->url, "http://127.0.0.1:1/pixu/detail");
        EXPECT_EQ(s->params, c.sent);
        // The handler sets this only for the POST; the GET rows expect the same value without it.
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_TRUE(s->body.empty());
    }
}

TEST_F(PixuTest, ConstituentPostsTheThemeAsJson) {
    QZBaseData::SetMEVO(true);  // not read by this request
    QZPIXUConstituentRequest ask;
    ask.stock = StockID(0, "399001");
    auto s = Send(REQ_PIXU_CONSTITUENT, &ask);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->method, "POST");
    EXPECT_EQ(s->url, "http://127.0.0.1:1/pixu/constituent");
    // With no valid day the key is absent, not null or empty.
    EXPECT_EQ(s->body, R"({"market":"sz","symbol":"399001"})");
    EXPECT_EQ(s->signKind, ReqContent_Params);
    EXPECT_TRUE(s->params.empty());

    ask.tradingDay.Reset(kDay);
    s = Send(REQ_PIXU_CONSTITUENT, &ask);
    EXPECT_EQ(s->body, R"({"market":"sz","symbol":"399001","tradingDay":1704153600})");

    ask.stock = StockID(1, R"(a"b\)");  // a code from the host cannot end the string
    s = Send(REQ_PIXU_CONSTITUENT, &ask);
    EXPECT_EQ(s->body, R"({"market":"sh","symbol":"a\"b\\","tradingDay":1704153600})");
    // Reading the body back shows that the escaped text is still well-formed JSON.
    Json::Value parsed;
    EXPECT_TRUE(Json::Reader().parse(s->body, parsed));
}

TEST_F(PixuTest, PeakScoutAsksForTheWholePool) {
    // Its contents must not matter: both passes expect the same three parameters.
    QZPIXUDetailRequest ignored;
    for (void* params : {static_cast<void*>(nullptr), static_cast<void*>(&ignored)}) {
        auto s = Send(REQ_PIXU_PEAKSCOUT, params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/pixu/peakScout");
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ(s->params, (Pairs{{"1", "pageNo"}, {"1000", "pageSize"}, {"sh,sz,bj", "symbolType"}}));
    }
}

TEST_F(PixuTest, ListAnswersOfBothForms) {
    // Shared by both forms; only the payload key and the unit of the day differ. The three
    // elements are a full object, a number, and an object whose 32-character code is too long to
    // store.
    const std::string items =
        R"("list":[{"market":"sh","symbol":"881001","score":7.5,"level":2,"day29WindLevel":3,)"
        R"("currWindLevel":4,"day29CountHype":5,"currCountHype":1,"isNew":1},)"
        R"(3,{"market":"sz","symbol":"12345678901234567890123456789012","currCountHype":2,"isNew":2}])";
    auto* get =
        Packaged(family, &QZPIXUMgr::ParseListGet, R"({"data":{"tradingDay":1704153600999,)" + items + "}}");
    auto* post = Packaged(family, &QZPIXUMgr::ParseListPost,
                          R"({"resObject":{"tradingDay":1704153600,)" + items + "}}");
    for (QZPIXUListResponse* r : {get, post}) {
        ASSERT_TRUE(r && r->info);
        EXPECT_EQ(r->info->tradingDay.toTimeStamp(), kDay);  // GET: ms, remainder dropped; POST: as read
        ASSERT_EQ(r->info->list.size(), 3u);
        const QZPIXUListItem& a = r->info->list[0];
        EXPECT_EQ(a.stock, StockID(1, "881001"));
        EXPECT_EQ(a.score, 7.5);
        EXPECT_EQ(a.level, 2);
        EXPECT_EQ(a.day29WindLevel, 3u);
        EXPECT_EQ(a.currWindLevel, 4u);
        EXPECT_EQ(a.day29CountHype, 5u);
        EXPECT_TRUE(a.currCountHype);
        EXPECT_TRUE(a.isNew);
        EXPECT_EQ(r->info->list[1].stock, StockID());  // not an object: keeps its place
        EXPECT_TRUE(IsMissingNumber(r->info->list[1].score));
        const QZPIXUListItem& c = r->info->list[2];
        EXPECT_EQ(c.stock.market, 0);
        EXPECT_STREQ(c.stock.code, "");
        EXPECT_TRUE(IsMissingNumber(c.score));
        // The answer holds 2 for both flags, and only 1 is read as true.
        EXPECT_FALSE(c.currCountHype);
        EXPECT_FALSE(c.isNew);
    }
    // The other form's payload name, a payload of the wrong type, a root that is not an object.
    struct Case {
        const char* body;
        bool info;
    };
    // The GET parser looks only under data, so the first body gives an info with no items although
    // its list has one element. An array as data ends the same way, while an array root or an
    // empty text gives no info.
    for (const Case& c : {Case{R"({"resObject":{"list":[{}]}})", true}, Case{R"({"data":[1]})", true},
                          Case{"[]", false}, Case{"", false}}) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(family, &QZPIXUMgr::ParseListGet, c.body);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->info != nullptr, c.info);
        if (c.info) {
            EXPECT_TRUE(r->info->list.empty());
        }
    }
}

TEST_F(PixuTest, DetailAnswersAlwaysCarryTheRequest) {
    QZPIXUDetailRequest ask;
    ask.limit = 7;
    const std::string payload =
        R"({"day29WindLevel":1,"currWindLevel":2,"day29CountHype":3,"currCountHype":1,)"
        R"("upLimitInfo":[{"tradingDay":1704153600999,"countUpLimit":9},"x"]})";
    // Passing ask shows that the response carries the asked limit of 7, not the default 10.
    auto* get = Packaged(family, &QZPIXUMgr::ParseDetailGet, R"({"data":)" + payload + "}", &ask);
    auto* post = Packaged(family, &QZPIXUMgr::ParseDetailPost, R"({"resObject":)" + payload + "}", &ask);
    for (QZPIXUDetailResponse* r : {get, post}) {
        ASSERT_TRUE(r && r->request && r->info);
        EXPECT_EQ(r->request->limit, 7u);
        EXPECT_EQ(r->info->day29WindLevel, 1u);
        EXPECT_EQ(r->info->currWindLevel, 2u);
        EXPECT_EQ(r->info->day29CountHype, 3u);
        EXPECT_TRUE(r->info->currCountHype);
        ASSERT_EQ(r->info->upLimitInfo.size(), 2u);
        EXPECT_EQ(r->info->upLimitInfo[0].tradingDay.toTimeStamp(), kDay);  // divided in both forms
        EXPECT_EQ(r->info->upLimitInfo[0].countUpLimit, 9u);
        EXPECT_FALSE(r->info->upLimitInfo[1].tradingDay.isValid());
        EXPECT_EQ(r->info->upLimitInfo[1].countUpLimit, 0u);
    }
    auto* r =
        Packaged(family, &QZPIXUMgr::ParseDetailGet, R"({"data":{"currCountHype":2,"upLimitInfo":[]}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_FALSE(r->info->currCountHype);
    EXPECT_TRUE(r->info->upLimitInfo.empty());
    // The request comes back even here, though the root is an array and no info is made.
    r = Packaged(family, &QZPIXUMgr::ParseDetailPost, "[1]");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->request);
    EXPECT_FALSE(r->info);
}

TEST_F(PixuTest, ConstituentAndPoolAnswersKeepTheirIndexes) {
    // The second element is null; it must still take index 1, so the list has the length of the
    // answer.
    auto* c = Packaged(family, &QZPIXUMgr::ParseConstituent,
                       R"({"resObject":[{"market":"sh","stockCode":"600000","stockName":"浦发银行",)"
                       R"("tradeDate":"2024-01-02","doublePurple":-1,"continueLimitUpBoardNum":3,)"
                       R"("leaderStockTagStatus":2},null]})");
    ASSERT_TRUE(c && c->request && c->info);
    ASSERT_EQ(c->info->list.size(), 2u);
    const QZPIXUConstituentItem& m = c->info->list[0];
    EXPECT_EQ(m.stock, StockID(1, "600000"));
    EXPECT_EQ(m.stockName, L"浦发银行");
    EXPECT_EQ(m.tradeDate.toTimeStamp(), kDay);  // 2024-01-02 read as universal time
    EXPECT_EQ(m.doublePurple, -1);
    EXPECT_EQ(m.continueLimitUpBoardNum, 3u);
    EXPECT_EQ(m.leaderStockTagStatus, 2);
    EXPECT_EQ(c->info->list[1].stock, StockID());
    EXPECT_FALSE(c->info->list[1].tradeDate.isValid());
    // An array without elements and an object in its place both give an info with an empty list;
    // the root alone decides whether there is an info.
    for (const char* body : {R"({"resObject":[]})", R"({"resObject":{"a":1}})"}) {
        SCOPED_TRACE(body);
        c = Packaged(family, &QZPIXUMgr::ParseConstituent, body);
        ASSERT_TRUE(c && c->request && c->info);
        EXPECT_TRUE(c->info->list.empty());
    }
    c = Packaged(family, &QZPIXUMgr::ParseConstituent, "7");
    ASSERT_TRUE(c && c->request);
    EXPECT_FALSE(c->info);

    // The number 5 keeps index 0 as a default stock, and "bj" gives market code 3.
    auto* p = Packaged(family, &QZPIXUMgr::ParsePeakScoutPool,
                       R"({"data":{"poolList":[5,{"market":"bj","symbol":"830001"}]}})");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->poolList, (std::vector<StockID>{StockID(), StockID(3, "830001")}));
    // This response has no info pointer, so an empty pool, a wrong data type and an array root all
    // look alike: an empty list.
    for (const char* body : {R"({"data":{"poolList":[]}})", R"({"data":[1]})", R"([{"data":1}])"}) {
        SCOPED_TRACE(body);
        p = Packaged(family, &QZPIXUMgr::ParsePeakScoutPool, body);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->poolList.empty());
    }
}

}  // namespace

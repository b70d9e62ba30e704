/*
 * Checks both sides of the manager held in Slot_BEXO: the requests it submits and the records it
 * builds from answers. The request tests fill a host record, pass it to Send under a request id
 * and compare the captured method, URL, parameter pairs and signing kind; a null record shows the
 * defaults. The parse tests hand a literal JSON body and a parse method to Packaged, then test the
 * response's pointers before they read through them. A double absent from the answer is expected
 * as NaN, so it stays distinct from a real zero.
 */
#include "datacom/market/bexo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "datacom/market/market_testing.h"

namespace {

using datacom_testing::Day;
using market_testing::Pairs;

// The parse methods given to Packaged are members of QZBEXOMgr, so the slot's manager is fetched
// as that type.
struct BexoTest : market_testing::FamilyTest {
    QZBEXOMgr* mgr() { return Family<QZBEXOMgr>(QZBusinessManager::Slot_BEXO); }
};

// Runs one request id over records that differ in their optional fields, then once with no record
// at all. The trade date and the type go out in each case; the other parameters depend on the
// values.
TEST_F(BexoTest, DailyListSendsOnlyWhatIsSet) {
    struct Case {
        const char* name;
        int32_t type, filterSt;
        uint8_t market;
        const char* code;
        const char* keyword;
        // Expected parameters, value first and name second: {"2", "type"} stands for type=2.
        Pairs params;
    };
    // The rows separate the conditions. filterSt is sent for 1 and 2 but not for 0 or -1; market
    // is sent for 1 as "sh" and for 3 as "bj" but not for 0, even beside a code; type is sent
    // whatever its sign, as -3 shows.
    const Case cases[] = {
        {"zero stock", 2, 0, 0, "", "", {{"2024-03-05", "tradeDate"}, {"2", "type"}}},
        {"filterSt 1", 2, 1, 0, "", "", {{"2024-03-05", "tradeDate"}, {"2", "type"}, {"1", "filterSt"}}},
        {"filterSt -1", 2, -1, 0, "", "", {{"2024-03-05", "tradeDate"}, {"2", "type"}}},
        {"market and code",
         0,
         0,
         1,
         "600000",
         "",
         {{"2024-03-05", "tradeDate"}, {"0", "type"}, {"600000", "stockCode"}, {"sh", "market"}}},
        {"code, market 0",
         0,
         0,
         0,
         "000001",
         "",
         {{"2024-03-05", "tradeDate"}, {"0", "type"}, {"000001", "stockCode"}}},
        {"market, no code",
         -3,
         0,
         3,
         "",
         "",
         {{"2024-03-05", "tradeDate"}, {"-3", "type"}, {"bj", "market"}}},
        {"keyword",
         1,
         2,
         0,
         "",
         "机构 & co",
         {{"2024-03-05", "tradeDate"}, {"1", "type"}, {"2", "filterSt"}, {"机构 & co", "keyword"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, so a field set by one row cannot reach the next.
        QZBEXOGetDailyListRequest params;
        params.tradeDate = Day("2024-03-05");
        params.type = c.type;
        params.filterSt = c.filterSt;
        params.stock = StockID(c.market, c.code);
        params.keyword = c.keyword;
        const auto s = Send(REQ_BEXO_LIST, &params);
        // Ends the test when nothing was submitted, because the checks below dereference the
        // result.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/bexo/list");
        // The keyword row expects its space and ampersand unchanged, so these pairs hold the
        // values before any URL escaping.
        EXPECT_EQ(s->params, c.params);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
        EXPECT_TRUE(s->body.empty());
    }
    // Without a record: the text of no date, and type 0.
    const auto s = Send(REQ_BEXO_LIST);
    ASSERT_TRUE(s);
    // The parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping, so the commas inside would split the macro's arguments.
    EXPECT_EQ(s->params, (Pairs{{"", "tradeDate"}, {"0", "type"}}));
}

// Sends the three remaining request ids with and without a record. Without one the fixed
// parameters still go out, as mainId 0, or as an empty tradeDate with limitDay 0, while the
// latest-date request has none in either case.
TEST_F(BexoTest, OtherRequestsAndTheirParameters) {
    QZBEXOGetDetailRequest detail;
    detail.mainId = -5;
    detail.stock = StockID(1, "600000");  // carried, not sent
    QZBEXOGetActiveStockListRequest active;
    active.tradeDate = Day("2023-12-29");
    active.limitDay = 5;
    // Copied from the filled record so that the two rows differ in the code alone: the "code" pair
    // appears only when the field is set.
    QZBEXOGetActiveStockListRequest withCode = active;
    withCode.code = "300750";
    QZBEXOGetLatestTradeDateRequest latest;
    struct Case {
        int id;
        // Untyped, so the compiler cannot check a row: the id must be paired with the record type
        // its handler reads.
        void* params;
        const char* url;
        Pairs sent;
    };
    const Case cases[] = {
        {REQ_BEXO_LATESTTRADEDATE, &latest, "http://127.0.0.1:1/bexo/latestTradeDate", {}},
        {REQ_BEXO_LATESTTRADEDATE, nullptr, "http://127.0.0.1:1/bexo/latestTradeDate", {}},
        {REQ_BEXO_GETDETAIL, &detail, "http://127.0.0.1:1/bexo/getDetail", {{"-5", "mainId"}}},
        {REQ_BEXO_GETDETAIL, nullptr, "http://127.0.0.1:1/bexo/getDetail", {{"0", "mainId"}}},
        {REQ_BEXO_ACTIVESTOCKLIST,
         &active,
         "http://127.0.0.1:1/bexo/activeStockList",
         {{"2023-12-29", "tradeDate"}, {"5", "limitDay"}}},
        {REQ_BEXO_ACTIVESTOCKLIST,
         &withCode,
         "http://127.0.0.1:1/bexo/activeStockList",
         {{"2023-12-29", "tradeDate"}, {"5", "limitDay"}, {"300750", "code"}}},
        {REQ_BEXO_ACTIVESTOCKLIST,
         nullptr,
         "http://127.0.0.1:1/bexo/activeStockList",
         {{"", "tradeDate"}, {"0", "limitDay"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto s = Send(c.id, c.params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, c.url);
        EXPECT_EQ(s->params, c.sent);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
    }
}

// Reads a full entry, a text standing where an entry belongs, and an entry with few members. All
// three positions must survive, so that list[i] still matches element i of the answer.
TEST_F(BexoTest, DailyListEntries) {
    // The adjacent raw literals join into one string, and the line breaks between them are not
    // part of the JSON.
    const std::string body =
        R"({"resCode":"0","resMessage":"成功","resObject":[)"
        R"({"id":7,"code":"600000","market":"sh","name":"浦发银行","date":"2024-03-05","buyAmount":12.5,)"
        R"("sellAmount":3,"netBuyAmount":9.5,"netBuyRatio":0.1,"jgBuyAmount":1,"jgSellAmount":2,"jgSellNum":4,)"
        R"("doublePurple":1,"mainCost":8.25,"lhbNum":3,"message":"涨停",)"
        R"("labels":"游资买,abc,,机构强买"},)"
        R"("not an entry",)"
        R"({"code":"000001","market":"sz","labels":"游资卖, 席位买"}]})";
    QZBEXOGetDailyListRequest params;
    // Differs from the default type 0, so finding 9 in the response shows that the caller's record
    // was carried through.
    params.type = 9;
    auto* r = Packaged(mgr(), &QZBEXOMgr::ParseDailyList, body, &params);
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->request->type, 9);
    EXPECT_EQ(r->resCode, "0");
    EXPECT_EQ(r->resMessage, L"成功");
    ASSERT_EQ(r->info->list.size(), 3u);

    const QZBEXODailyListItem& a = r->info->list[0];
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.stock, StockID(1, "600000"));
    EXPECT_EQ(a.name, L"浦发银行");
    // Entry dates are read as UTC, so the expected value is built the same way. Day gives local
    // time and would not serve here.
    QZTimeTD utc;
    utc.Reset("2024-03-05", "%04d-%02d-%02d", TIMETD_UTC);
    EXPECT_EQ(a.date, utc);
    EXPECT_EQ(a.buyAmount, 12.5);
    EXPECT_EQ(a.sellAmount, 3);
    EXPECT_EQ(a.netBuyAmount, 9.5);
    EXPECT_EQ(a.netBuyRatio, 0.1);
    EXPECT_EQ(a.jgBuyAmount, 1);
    EXPECT_EQ(a.jgSellAmount, 2);
    EXPECT_EQ(a.jgBuyNum, 0);  // missing
    EXPECT_EQ(a.jgSellNum, 4);
    EXPECT_EQ(a.doublePurple, 1);
    EXPECT_EQ(a.mainCost, 8.25);
    EXPECT_EQ(a.lhbNum, 3);
    EXPECT_EQ(a.message, L"涨停");
    // The text splits at its commas into four pieces, "游资买", "abc", an empty one and "机构强买". Only
    // the two found in the tag table remain, in their order.
    ASSERT_EQ(a.labels.size(), 2u);
    EXPECT_EQ(a.labels[0].text, L"游资买");
    EXPECT_EQ(a.labels[0].kind, 1);
    EXPECT_EQ(a.labels[1].text, L"机构强买");
    EXPECT_EQ(a.labels[1].kind, 1);

    const QZBEXODailyListItem& b = r->info->list[1];  // not an object: a default item
    EXPECT_EQ(b.stock, StockID());
    EXPECT_FALSE(b.date.isValid());
    // Compared by bits, because NaN equals nothing, itself included. The pattern also fixes the
    // sign bit, which std::isnan would not tell apart.
    EXPECT_EQ(std::bit_cast<uint64_t>(b.buyAmount), 0xFFF8000000000000ull);

    const QZBEXODailyListItem& c = r->info->list[2];
    // "sz" gives market 0, the same number a default StockID has, so it is the code that proves
    // this entry was read.
    EXPECT_EQ(c.stock, StockID(0, "000001"));
    EXPECT_FALSE(c.date.isValid());  // no date text
    EXPECT_EQ(std::bit_cast<uint64_t>(c.buyAmount), 0xFFF8000000000000ull);
    ASSERT_EQ(c.labels.size(), 1u);  // " 席位买" is not trimmed
    EXPECT_EQ(c.labels[0].text, L"游资卖");
    EXPECT_EQ(c.labels[0].kind, 2);
}

// Of the eight elements, the four with transactionType 1 go to the buy list and the two with 2 to
// the sell list. The bare 7 and type 3 reach neither. Each list is ordered by its own amount,
// whatever the order in the answer.
TEST_F(BexoTest, SeatsAreSplitAndSortedGreatestFirst) {
    const std::string body =
        R"({"resObject":[)"
        R"({"transactionType":1,"businessDepartment":"甲","businessDepartmentCode":"A1","buyAmount":10,)"
        R"("tagList":["一线",5,null]},)"
        R"({"transactionType":2,"sellAmount":4},)"
        R"(7,)"
        R"({"transactionType":1,"buyAmount":30},)"
        R"({"transactionType":3,"buyAmount":99},)"
        R"({"transactionType":1},)"
        R"({"transactionType":1,"buyAmount":20},)"
        R"({"transactionType":2,"sellAmount":6}]})";
    auto* r = Packaged(mgr(), &QZBEXOMgr::ParseDetail, body);
    ASSERT_TRUE(r && r->info);
    ASSERT_EQ(r->info->buyList.size(), 4u);
    EXPECT_EQ(r->info->buyList[0].buyAmount, 30);
    EXPECT_EQ(r->info->buyList[1].buyAmount, 20);
    EXPECT_EQ(r->info->buyList[2].buyAmount, 10);
    // NaN compares false with any number, so the ordering has to rank it explicitly. A bare
    // greater-than would not give std::sort the strict weak ordering it requires.
    EXPECT_TRUE(std::isnan(r->info->buyList[3].buyAmount));  // no amount: last
    // The first element of the answer, with amount 10, stands at index 2 after sorting, behind 30
    // and 20.
    const QZBEXOSeat& seat = r->info->buyList[2];
    EXPECT_EQ(seat.businessDepartment, L"甲");
    EXPECT_EQ(seat.businessDepartmentCode, "A1");
    EXPECT_TRUE(std::isnan(seat.sellAmount));
    EXPECT_EQ(seat.tagList, (std::vector<std::wstring>{L"一线", L"", L""}));  // the reader reads texts only
    ASSERT_EQ(r->info->sellList.size(), 2u);
    EXPECT_EQ(r->info->sellList[0].sellAmount, 6);
    EXPECT_EQ(r->info->sellList[1].sellAmount, 4);
}

// Covers two answer shapes: an array of stocks, where null keeps its place as a default item, and
// a "resObject" that is itself the date text.
TEST_F(BexoTest, ActiveStocksAndLatestTradeDate) {
    auto* a = Packaged(
        mgr(), &QZBEXOMgr::ParseActiveStockList,
        R"({"resObject":[null,{"code":"300750","market":"sz","name":"宁德","upDown":1.5,)"
        R"("doublePurple":2,"seatNetBuy":1,"institutionNetBuy":2,"overbought":3,"strongBuy":4,)"
        R"("weakBuy":5,"hugeBuy":6,"explosiveBuy":7,"consecutiveBuy":8,"dominantBuy":9,"control":10,)"
        R"("hotMoney":11,"industry":"电池"}]})");
    ASSERT_TRUE(a && a->info);
    ASSERT_EQ(a->info->list.size(), 2u);
    EXPECT_EQ(a->info->list[0].stock, StockID());
    EXPECT_TRUE(std::isnan(a->info->list[0].upDown));
    const QZBEXOActiveStockItem& s = a->info->list[1];
    EXPECT_EQ(s.stock, StockID(0, "300750"));
    EXPECT_EQ(s.name, L"宁德");
    EXPECT_EQ(s.doublePurple, 2);
    // The twelve expected amounts all differ, so two members read from each other's JSON names
    // would show. The index streamed below tells which one failed.
    const double amounts[] = {s.upDown,         s.seatNetBuy,  s.institutionNetBuy, s.overbought,
                              s.strongBuy,      s.weakBuy,     s.hugeBuy,           s.explosiveBuy,
                              s.consecutiveBuy, s.dominantBuy, s.control,           s.hotMoney};
    const double expected[] = {1.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (size_t i = 0; i < std::size(amounts); ++i) EXPECT_EQ(amounts[i], expected[i]) << i;
    // The body has no such member, so the value is the NaN of an absent number.
    EXPECT_TRUE(std::isnan(s.institutionHotMoney));
    EXPECT_EQ(s.industry, L"电池");

    struct DateCase {
        const char* body;
        bool valid;
    };
    // Each element names DateCase because a range-for cannot deduce a type from bare nested
    // braces. The bodies are a date text, an empty text, a number and no member; only the first
    // yields a date.
    for (const DateCase& c : {DateCase{R"({"resObject":"2024-03-05","resCode":"0"})", true},
                              DateCase{R"({"resObject":""})", false},
                              DateCase{R"({"resObject":20240305})", false}, DateCase{R"({})", false}}) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(mgr(), &QZBEXOMgr::ParseLatestTradeDate, c.body);
        // The response carries a request record even though none was passed in.
        ASSERT_TRUE(r && r->request);
        EXPECT_EQ(r->tradeDate.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(r->tradeDate, Day("2024-03-05"));  // local, unlike list entries
        }
    }
}

// The shapes of "resObject" and of the whole answer that leave no list, or an empty one.
TEST_F(BexoTest, AnswersWithoutAList) {
    // The request pointer is expected wherever the body is valid JSON, even an array root. The
    // info pointer needs "resObject" to be an array, and an empty one is enough.
    struct Case {
        const char* body;
        bool request, info;
    };
    const Case cases[] = {
        {R"({"resObject":[]})", true, true},
        {R"({"resObject":{}})", true, false},
        {R"({"resObject":null})", true, false},
        {R"({"resCode":"1"})", true, false},
        {"[1,2]", true, false},
        {"not json", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* list = Packaged(mgr(), &QZBEXOMgr::ParseDailyList, c.body);
        // A response object comes back even for text that is not JSON; only its two pointers tell
        // how far the parse came.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->request != nullptr, c.request);
        EXPECT_EQ(list->info != nullptr, c.info);
        if (list->info) {
            EXPECT_TRUE(list->info->list.empty());
        }
        // The same body goes through the other parse methods, since the rule about "resObject"
        // holds for each of them.
        auto* detail = Packaged(mgr(), &QZBEXOMgr::ParseDetail, c.body);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->info != nullptr, c.info);
        if (detail->info) {
            EXPECT_TRUE(detail->info->buyList.empty() && detail->info->sellList.empty());
        }
        auto* active = Packaged(mgr(), &QZBEXOMgr::ParseActiveStockList, c.body);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->info != nullptr, c.info);
    }
}

// TagKindOf is static, so no fixture is needed. Two texts give kind 2 and twelve give kind 1. The
// last four give 0 because the whole text must match: a full-width digit, a leading space or one
// extra character is enough to miss.
TEST(BexoTags, TagTable) {
    struct Case {
        const wchar_t* text;
        int kind;
    };
    const Case cases[] = {
        {L"游资卖", 2}, {L"席位卖", 2},   {L"游资买", 1},   {L"席位买", 1},   {L"巨买", 1},   {L"爆买", 1},
        {L"独大", 1},   {L"机构超买", 1}, {L"机构强买", 1}, {L"机构弱买", 1}, {L"控盘", 1},   {L"3日", 1},
        {L"连买", 1},   {L"席位合力", 1}, {L"３日", 0},     {L" 巨买", 0},    {L"巨买买", 0}, {L"", 0}};
    for (const Case& c : cases) EXPECT_EQ(QZBEXOMgr::TagKindOf(c.text), c.kind) << c.kind;
}

}  // namespace

/*
 * Checks both directions of the strategy pool object: the parameters its two requests send, and
 * the records its two parsers build from an answer. The request tests hand a parameter record, or
 * null, to Send and compare the captured method, address and ordered parameters. The parser tests
 * give a body to Packaged together with a member function of the manager and read the response
 * that comes back. Bodies of the wrong shape are covered as closely as good ones, because the
 * records are expected to keep defaults where reading stops.
 */
#include "datacom/strategy/zir.h"

#include <gtest/gtest.h>

#include <bit>

#include "datacom/strategy/strategy_testing.h"

namespace {

using strategy_testing::IsMissingNumber;
using strategy_testing::Pairs;

// GoogleTest builds a new fixture for each test, so the lookup of mgr by its slot runs again
// before every test body.
struct ZirTest : strategy_testing::StrategyTest {
    QZZIRMgr* mgr = Family<QZZIRMgr>(QZBusinessManager::Slot_ZIR);
};

TEST_F(ZirTest, PoolQuerySendsTheCourseAlways) {
    QZZIRPoolQueryRequest course{"c-1"};
    // The second pair passes no record at all; course_id must then still be present, with empty
    // text.
    for (auto [params, value] : {std::pair<void*, const char*>{&course, "c-1"}, {nullptr, ""}}) {
        SCOPED_TRACE(value);
        const auto s = Send(REQ_ZIR_POOLQUERY, params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/zir/query");
        // Pairs hold the value first and the parameter name second, the reverse of the usual
        // order.
        EXPECT_EQ(s->params, (Pairs{{value, "course_id"}}));
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
    }
}

TEST_F(ZirTest, PoolListParameters) {
    // Sets the two sorting fields only, so the other parameters of such a record show the
    // defaults: page 1, 30 rows, onlyOptional "0".
    auto record = [](int32_t field, int32_t type) {
        QZZIRPoolListRequest r;
        r.sortField = field;
        r.sortType = type;
        return r;
    };
    QZZIRPoolListRequest full = record(12, 1);
    full.pageNo = 3;
    // The largest 32-bit value proves the size is printed as unsigned; a signed conversion would
    // send "-1".
    full.pageSize = 4294967295u;
    full.onlyOptional = true;
    // The ampersand is expected unchanged in the captured parameters, so no escaping has been
    // applied at that point.
    full.strategyCode = "S&1";
    full.tradingDay = QZTimeTD(1704153600);
    // Values at and just past the ends of the tables: column 1 is the first valid one, 0 and 13
    // lie outside, and directions 2 and -1 match neither "asc" nor "desc". A value outside drops
    // its parameter instead of sending empty text.
    QZZIRPoolListRequest first = record(1, 0), outside = record(13, 2), none = record(0, -1);
    struct Case {
        const char* name;
        // Points at the records above, which must therefore outlive the array of cases.
        void* params;
        Pairs sent;
    };
    // The expected lists fix the order as well as the content: sorting first, then strategyCode,
    // paging, onlyOptional, and tradingDay last when it is valid.
    const Case cases[] = {
        {"no record",
         nullptr,
         {{"desc", "sortType"},
          {"", "strategyCode"},
          {"1", "pageNo"},
          {"30", "pageSize"},
          {"0", "onlyOptional"}}},
        {"every field",
         &full,
         {{"ddx", "sortField"},
          {"asc", "sortType"},
          {"S&1", "strategyCode"},
          {"3", "pageNo"},
          {"4294967295", "pageSize"},
          {"1", "onlyOptional"},
          {"1704153600000", "tradingDay"}}},
        {"first column",
         &first,
         {{"pxChangeRate", "sortField"},
          {"desc", "sortType"},
          {"", "strategyCode"},
          {"1", "pageNo"},
          {"30", "pageSize"},
          {"0", "onlyOptional"}}},
        {"outside the tables",
         &outside,
         {{"", "strategyCode"}, {"1", "pageNo"}, {"30", "pageSize"}, {"0", "onlyOptional"}}},
        {"column 0",
         &none,
         {{"", "strategyCode"}, {"1", "pageNo"}, {"30", "pageSize"}, {"0", "onlyOptional"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = Send(REQ_ZIR_POOLLIST, c.params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/zir/list");
        EXPECT_EQ(s->params, c.sent);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
    }
    EXPECT_STREQ(QZZIRMgr::SortFieldName(8), "industry");
    // A negative column must give null too, so a check of the upper end alone would not be enough.
    EXPECT_EQ(QZZIRMgr::SortFieldName(-1), nullptr);
}

TEST_F(ZirTest, PoolConfiguration) {
    // The body mixes complete, partial and malformed entries: seven colours of which some are
    // unusable, one full signal type, and one whose operate_types is a plain number.
    auto* r = Packaged(mgr, &QZZIRMgr::ParsePoolQuery,
                       R"({"data":{"cover_img":"c.png","course_id":"c-1","pool_name":"池","status":2,)"
                       R"("strategy_code":"S1","update_us":"u",)"
                       R"("category":{"id":"k","name":"类","colors":["#FF8000","#ff8000","#FF80","",)"
                       R"("#000001","#12345G",5]},)"
                       R"("signal_types":[{"id":"t1","name":"突破","order":3,"code":"B","checked":true,)"
                       R"("operate_types":[{"id":"o1","name":"买"}],)"
                       R"("list_types":[{"id":"l1","radix":2,"sort":true,"unit":"%"}]},)"
                       R"({"operate_types":5}]}})");
    ASSERT_TRUE(r && r->info);
    const QZZIRPoolQueryInfo& info = *r->info;
    EXPECT_EQ(info.cover_img, L"c.png");
    EXPECT_EQ(info.course_id, "c-1");
    EXPECT_EQ(info.pool_name, L"池");
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.strategy_code, "S1");
    EXPECT_EQ(info.update_us, "u");
    EXPECT_EQ(info.disclaimer, L"");
    EXPECT_EQ(info.category.id, "k");
    EXPECT_EQ(info.category.name, L"类");

    struct Color {
        int red, green, blue;
    };
    // One expected colour for each text, in order. Case does not matter, the short "#FF80", the
    // empty text and the number 5 give black, and "#12345G" gives blue 5 because the last pair is
    // read up to the G.
    const Color colors[] = {{255, 128, 0}, {255, 128, 0},   {0, 0, 0}, {0, 0, 0},
                            {0, 0, 1},     {0x12, 0x34, 5}, {0, 0, 0}};
    // Asserted, not just expected, because the loop below indexes both arrays by the same i.
    ASSERT_EQ(info.category.colors.size(), std::size(colors));
    for (size_t i = 0; i < std::size(colors); ++i) {
        SCOPED_TRACE(i);
        const QZZIRCategoryColor& c = info.category.colors[i];
        EXPECT_EQ(c.red, colors[i].red);
        EXPECT_EQ(c.green, colors[i].green);
        EXPECT_EQ(c.blue, colors[i].blue);
        EXPECT_EQ(c.reserved, 0);
    }

    ASSERT_EQ(info.signal_types.size(), 2u);
    const QZZIRSignalType& t = info.signal_types[0];
    EXPECT_EQ(t.id, "t1");
    EXPECT_EQ(t.name, L"突破");
    EXPECT_EQ(t.order, 3);
    EXPECT_EQ(t.code, "B");
    EXPECT_TRUE(t.checked);
    ASSERT_EQ(t.operate_types.size(), 1u);
    EXPECT_EQ(t.operate_types[0].name, L"买");
    ASSERT_EQ(t.list_types.size(), 1u);
    const QZZIRSignalListType& column = t.list_types[0];
    EXPECT_EQ(column.id, "l1");
    // num_type and color_type are absent from the body, so these two lines check that parsing
    // leaves the defaults 5 and 1 alone.
    EXPECT_EQ(column.num_type, 5);
    EXPECT_EQ(column.color_type, 1);
    EXPECT_EQ(column.radix, 2);
    EXPECT_TRUE(column.sort);
    EXPECT_EQ(column.unit, L"%");
    EXPECT_TRUE(info.signal_types[1].operate_types.empty());  // a plain value counts no elements
}

// Shows how much survives a wrong shape: what was read before the bad value is kept and what
// follows it stays at its default.
TEST_F(ZirTest, PoolConfigurationEndsWhereTheShapeIsWrong) {
    struct Case {
        const char* body;
        bool info;
        const wchar_t* name;  // pool_name read
        size_t types;         // signal types made
        const char* firstType;
    };
    // In the fifth case category is an array, which ends the reading before signal_types, so no
    // type is made although one is sent. In the sixth the vector already has three elements when
    // the number 3 stops the reading, so the third exists with an empty id.
    const Case cases[] = {
        {"not json", false, L"", 0, ""},
        {"[1]", false, L"", 0, ""},
        {R"({"data":7})", true, L"", 0, ""},
        {R"({"data":{"pool_name":"p"}})", true, L"p", 0, ""},
        {R"({"data":{"pool_name":"p","category":[1],"signal_types":[{"id":"a"}]}})", true, L"p", 0, ""},
        {R"({"data":{"signal_types":[{"id":"a"},3,{"id":"c"}]}})", true, L"", 3, "a"},
        {R"({"data":{"signal_types":[{"id":"a","list_types":{"x":{}}}]}})", true, L"", 1, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(mgr, &QZZIRMgr::ParsePoolQuery, c.body);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->info != nullptr, c.info);
        // The cases without info have nothing further to compare, and the lines below would
        // dereference null.
        if (!r->info) continue;
        EXPECT_EQ(r->info->pool_name, c.name);
        ASSERT_EQ(r->info->signal_types.size(), c.types);
        if (c.types) {
            EXPECT_EQ(r->info->signal_types[0].id, c.firstType);
        }
        if (c.types == 3) {
            EXPECT_EQ(r->info->signal_types[2].id, "");  // reading ended at the number
        }
    }
}

TEST_F(ZirTest, PoolStocks) {
    QZZIRPoolListRequest record;
    record.strategyCode = "S9";
    // The times are in milliseconds and the results in seconds: 1704153600999 becomes 1704153600,
    // the last 999 being cut off and not rounded up.
    auto* r = Packaged(mgr, &QZZIRMgr::ParsePoolList,
                       R"({"data":{"count":2,"tradingDay":1704153600999,"list":[)"
                       R"({"symbol":"600000","market":"sh","highPct":1.5,"lastPx":10,"status":1,)"
                       R"("triggerTime":1704160000000},)"
                       R"("x",{"symbol":"000001","market":"sz","status":2}],)"
                       R"("timeList":[{"feedTimeStamp":1704067200000,"isPool":true},null]}})",
                       &record);
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->request->strategyCode, "S9");
    const QZZIRPoolList& list = *r->info;
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.tradingDay.toTimeStamp(), 1704153600);
    // Three elements although count says 2: the text "x" between the two stocks takes a place of
    // its own, so positions match the answer.
    ASSERT_EQ(list.list.size(), 3u);
    // Market "sh" is expected to become market number 1 in the stock id.
    EXPECT_EQ(list.list[0].stock, StockID(1, "600000"));
    EXPECT_EQ(list.list[0].highPct, 1.5);
    EXPECT_EQ(list.list[0].lastPx, 10);
    // highPx was not sent and must carry the missing marker, not 0.
    EXPECT_TRUE(IsMissingNumber(list.list[0].highPx));
    EXPECT_TRUE(list.list[0].status);
    EXPECT_EQ(list.list[0].triggerTime.toTimeStamp(), 1704160000);
    EXPECT_EQ(list.list[1].stock, StockID());  // not an object: a default stock
    EXPECT_TRUE(IsMissingNumber(list.list[1].selectedPrice));
    EXPECT_FALSE(list.list[1].triggerTime.isValid());
    EXPECT_FALSE(list.list[2].status);  // 2 is not 1
    ASSERT_TRUE(list.timeList);
    // The null entry still makes a day, with isPool false and an invalid time.
    ASSERT_EQ(list.timeList->days.size(), 2u);
    EXPECT_TRUE(list.timeList->days[0].isPool);
    EXPECT_EQ(list.timeList->days[0].feedTimeStamp.toTimeStamp(), 1704067200);
    EXPECT_FALSE(list.timeList->days[1].isPool);
    EXPECT_FALSE(list.timeList->days[1].feedTimeStamp.isValid());

    // An empty pool, a "data" that is text, and a root that is an array. Only the last leaves info
    // null, which the test below derives from the first character of the body.
    for (const char* body : {R"({"data":{"list":[],"timeList":[]}})", R"({"data":"x"})", "[]"}) {
        SCOPED_TRACE(body);
        r = Packaged(mgr, &QZZIRMgr::ParsePoolList, body);
        // No record was passed this time, yet the response must still carry a request.
        ASSERT_TRUE(r && r->request);
        ASSERT_EQ(r->info != nullptr, body[0] == '{');
        if (!r->info) continue;
        EXPECT_TRUE(r->info->list.empty());
        EXPECT_FALSE(r->info->timeList);
        EXPECT_EQ(r->info->count, 0);
    }
}

}  // namespace

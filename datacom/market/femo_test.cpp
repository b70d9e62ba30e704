/*
 * Checks the requests that the manager in Slot_FEMO submits and the records its parse methods
 * build. The first test sends a table of ids and host records and compares what was captured. The
 * others feed JSON bodies to one parse method each, mostly through the fixture's helpers, and test
 * the response's pointers before the fields. Much of the checking is about damaged answers: which
 * elements keep their place with defaults, which are dropped, and which end the parse while the
 * values already read remain.
 */
#include "datacom/market/femo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "datacom/market/market_testing.h"

namespace {

using market_testing::IsMissingNumber;
using market_testing::Pairs;

// Each helper ties one parse method to its response type and passes no host record. A test that
// needs a record of its own calls Packaged directly.
struct FemoTest : market_testing::ScreeningTest {
    QZFEMOMgr* Mgr() { return Family<QZFEMOMgr>(QZBusinessManager::Slot_FEMO); }

    QZFEMOTopResponse* Top(const std::string& body) { return Packaged(Mgr(), &QZFEMOMgr::ParseTop, body); }
    QZFEMOIndexResponse* Index(const std::string& body) {
        return Packaged(Mgr(), &QZFEMOMgr::ParseIndex, body);
    }
    QZFEMOCluePoolResponse* CluePool(const std::string& body) {
        return Packaged(Mgr(), &QZFEMOMgr::ParseCluePool, body);
    }
    QZFEMOStockDetailResponse* StockDetail(const std::string& body) {
        return Packaged(Mgr(), &QZFEMOMgr::ParseStockDetail, body);
    }
    QZFEMOStockPoolResponse* StockPool(const std::string& body) {
        return Packaged(Mgr(), &QZFEMOMgr::ParseStockPool, body);
    }
};

// One table covers the five request ids. The records sit at the edges of what the handlers accept,
// so a row shows either a value sent as given, a value cut, or a parameter left out.
TEST_F(FemoTest, RequestsSendTheirKeyAndParameters) {
    QZFEMOTopRequest top;
    QZFEMOIndexRequest index3, indexNegative;
    index3.timePeriod = 3;
    indexNegative.timePeriod = -1;
    QZFEMOCluePoolRequest clueZero;
    clueZero.pageNo = 0;
    // The largest 32-bit unsigned value; it has to arrive as 4294967295 and not as -1.
    clueZero.pageSize = 4294967295u;
    QZFEMOStockDetailRequest detail, detailFull;
    detail.stock = StockID(1, "600000");
    detailFull.stock.market = 3;
    // Fills the whole code array. The expected symbol is 31 sevens, since the last place of the
    // record's copy belongs to the terminator.
    std::memset(detailFull.stock.code, '7', sizeof detailFull.stock.code);  // no NUL in the field
    QZFEMOStockPoolRequest poolLastPx, poolOutside, poolFirst;
    poolLastPx.sortField = 6;
    poolLastPx.sortType = 1;
    poolLastPx.isUser = true;
    poolLastPx.poolType = 2;
    poolLastPx.pageNo = 3;
    poolLastPx.pageSize = 30;
    // One past the end on both counts: columns stop at 8 and directions at 1, so neither parameter
    // may be sent.
    poolOutside.sortField = 9;
    poolOutside.sortType = 2;
    // The lowest valid column together with a direction below the range: sortField is sent and
    // sortType is not, which shows that the two are judged separately.
    poolFirst.sortField = 1;
    poolFirst.sortType = -1;

    // What remains when neither sort parameter is sent. It does not fit the row without a record,
    // because a default sortType of 0 still sends "desc".
    const Pairs poolDefault = {{"0", "poolType"}, {"10", "pageSize"}, {"1", "pageNo"}, {"0", "isUser"}};
    struct Case {
        const char* name;
        int id;
        // Untyped, so a row must pair its id with the record type that the handler reads; the
        // compiler cannot tell.
        void* params;
        const char* key;
        Pairs sent;
    };
    // Pairs are written value first, name second. In the row without a stock record the market is
    // "sz", the name of the default market 0, and the symbol is sent although it is empty.
    const Case cases[] = {
        {"top without a record", REQ_FEMO_TOP, nullptr, "top", {}},
        {"top with a record", REQ_FEMO_TOP, &top, "top", {}},
        {"index 3", REQ_FEMO_INDEX, &index3, "index", {{"3", "timePeriod"}}},
        {"index -1", REQ_FEMO_INDEX, &indexNegative, "index", {{"-1", "timePeriod"}}},
        {"index without a record", REQ_FEMO_INDEX, nullptr, "index", {{"0", "timePeriod"}}},
        {"clue pool without a record",
         REQ_FEMO_CLUEPOOL,
         nullptr,
         "cluePool",
         {{"1", "pageNo"}, {"20", "pageSize"}}},
        {"clue pool page 0 sent as is",
         REQ_FEMO_CLUEPOOL,
         &clueZero,
         "cluePool",
         {{"0", "pageNo"}, {"4294967295", "pageSize"}}},
        {"stock detail",
         REQ_FEMO_STOCKDETAIL,
         &detail,
         "stockDetail",
         {{"sh", "market"}, {"600000", "symbol"}, {"0", "change"}}},
        {"stock detail without a record",
         REQ_FEMO_STOCKDETAIL,
         nullptr,
         "stockDetail",
         {{"sz", "market"}, {"", "symbol"}, {"0", "change"}}},
        {"stock detail, code field full",
         REQ_FEMO_STOCKDETAIL,
         &detailFull,
         "stockDetail",
         {{"bj", "market"}, {std::string(31, '7'), "symbol"}, {"0", "change"}}},
        {"stock pool without a record",
         REQ_FEMO_STOCKPOOL,
         nullptr,
         "stockPool",
         {{"0", "poolType"}, {"10", "pageSize"}, {"1", "pageNo"}, {"0", "isUser"}, {"desc", "sortType"}}},
        {"stock pool lastPx ascending",
         REQ_FEMO_STOCKPOOL,
         &poolLastPx,
         "stockPool",
         {{"2", "poolType"},
          {"30", "pageSize"},
          {"3", "pageNo"},
          {"1", "isUser"},
          {"lastPx", "sortField"},
          {"asc", "sortType"}}},
        {"stock pool outside both tables", REQ_FEMO_STOCKPOOL, &poolOutside, "stockPool", poolDefault},
        {"stock pool first column, direction -1",
         REQ_FEMO_STOCKPOOL,
         &poolFirst,
         "stockPool",
         {{"0", "poolType"},
          {"10", "pageSize"},
          {"1", "pageNo"},
          {"0", "isUser"},
          {"tipsTime", "sortField"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty submission replaces one that was not made, so the case fails on its comparisons
        // and the loop goes on to the next row without dereferencing an empty optional.
        const market_testing::Submitted s = Send(c.id, c.params).value_or(market_testing::Submitted{});
        EXPECT_EQ(s.method, "GET");
        EXPECT_EQ(s.url, std::string("http://127.0.0.1:1/femo/") + c.key);
        EXPECT_EQ(s.params, c.sent);
        EXPECT_EQ(s.signKind, ReqContent_Params);
        EXPECT_EQ(s.contentKind, 0);
        EXPECT_TRUE(s.body.empty());
    }
    // Checks the last valid number and the one just below the range. The text is compared, not the
    // pointer.
    EXPECT_STREQ(QZFEMOMgr::SortFieldName(8), "pxChangeRate");
    EXPECT_EQ(QZFEMOMgr::SortFieldName(0), nullptr);
}

// The three elements are a full item, a number and an item whose symbol is too long. The list must
// still have three entries, so that an index means the same in the answer and in the record.
TEST_F(FemoTest, TopListKeepsEveryIndex) {
    QZFEMOTopResponse* r =
        Top(R"({"data":[{"symbol":"600000","market":"sh","tradDay":1999,"maxRate":0.25,"number":4,)"
            R"("cuesTitle":"业绩预增"},)"
            R"(7,)"
            R"({"symbol":"12345678901234567890123456789012","market":"sh","tradDay":-1999}]})");
    ASSERT_TRUE(r && r->info);
    ASSERT_EQ(r->info->list.size(), 3u);
    const QZFEMOTopItem& first = r->info->list[0];
    EXPECT_EQ(first.stock, StockID(1, "600000"));
    EXPECT_EQ(first.tradDay.toTimeStamp(), 1);  // milliseconds truncated toward zero
    EXPECT_EQ(first.maxRate, 0.25);
    EXPECT_EQ(first.number, 4);
    EXPECT_EQ(first.cuesTitle, L"业绩预增");
    const QZFEMOTopItem& second = r->info->list[1];  // not an object: default
    EXPECT_TRUE(IsMissingNumber(second.maxRate));
    EXPECT_EQ(second.number, 0);
    // A skipped element has no time at all, whereas an object without "tradDay" would read as the
    // valid time 0.
    EXPECT_FALSE(second.tradDay.isValid());
    const QZFEMOTopItem& third = r->info->list[2];
    // The market is kept even though the code beside it is refused.
    EXPECT_EQ(third.stock.market, 1);
    EXPECT_STREQ(third.stock.code, "");  // 32 characters are never stored
    // -1999 milliseconds give -1. Rounding down would have given -2.
    EXPECT_EQ(third.tradDay.toTimeStamp(), -1);
    EXPECT_TRUE(IsMissingNumber(third.maxRate));

    // Only the top answer makes its info for any object root.
    for (const char* body : {"{}", R"({"data":[]})", R"({"data":{"a":1}})"}) {
        SCOPED_TRACE(body);
        r = Top(body);
        ASSERT_TRUE(r && r->info);
        EXPECT_TRUE(r->info->list.empty());
    }
    // An array root, text that is not JSON and an empty body: a response still comes back, but
    // without an info.
    for (const char* body : {"[1]", "not json", ""}) {
        SCOPED_TRACE(body);
        r = Top(body);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->info, nullptr);
    }
}

// Covers the figures, one series that is present and one that is absent. The host record is passed
// in here so that its timePeriod of 5 can be found again in the response.
TEST_F(FemoTest, IndexReadsFiguresAndSeries) {
    QZFEMOIndexRequest params;
    params.timePeriod = 5;
    QZFEMOIndexResponse* r = Packaged(Mgr(), &QZFEMOMgr::ParseIndex,
                                      R"({"data":{"currentEarnings":1.5,"maxUp":-2,"updateTime":86400000,)"
                                      R"("sh300":[{"tradingDay":2000,"cumulativeReturns":0.1},"x"]}})",
                                      &params);
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->request->timePeriod, 5);
    EXPECT_EQ(r->info->currentEarnings, 1.5);
    EXPECT_TRUE(IsMissingNumber(r->info->annualizedReturn));
    EXPECT_EQ(r->info->maxUp, -2.0);
    // 86400000 milliseconds are 86400 seconds, exactly one day.
    EXPECT_EQ(r->info->updateTime.toTimeStamp(), 86400);
    // The body has no "treasure", which leaves the vector empty and does not stop "sh300" from
    // being read.
    EXPECT_TRUE(r->info->treasure.empty());
    ASSERT_EQ(r->info->sh300.size(), 2u);
    EXPECT_EQ(r->info->sh300[0].tradingDay.toTimeStamp(), 2);
    EXPECT_EQ(r->info->sh300[0].cumulativeReturns, 0.1);
    // The text "x" keeps the second place, with an absent number and no time.
    EXPECT_TRUE(IsMissingNumber(r->info->sh300[1].cumulativeReturns));
    EXPECT_FALSE(r->info->sh300[1].tradingDay.isValid());

    // The time of a missing member is the time 0, not "no time".
    r = Index(R"({"data":{}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_TRUE(r->info->updateTime.isValid());
    EXPECT_EQ(r->info->updateTime.toTimeStamp(), 0);

    // Here "data" must be an object. An array, null or an array root leaves the info null while
    // the request is still returned, unlike the top list, which makes its info for any object
    // root.
    for (const char* body : {R"({"data":[1]})", R"({"data":null})", "[]"}) {
        SCOPED_TRACE(body);
        r = Index(body);
        ASSERT_TRUE(r && r->request);
        EXPECT_EQ(r->info, nullptr);
    }
}

// Clues from several card lists end up in one vector, in the order of the answer.
TEST_F(FemoTest, CluePoolGathersTheCardListsInOrder) {
    QZFEMOCluePoolResponse* r = CluePool(R"({"data":{"total":57,"List":[]}})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->info->total, 0);  // an empty list leaves the total unread
    EXPECT_TRUE(r->info->clues.empty());
    EXPECT_FALSE(r->info->poolTime.isValid());

    // Reduces clues to their titles, so one comparison checks both their number and their order.
    auto titles = [](const std::vector<QZFEMOClueItem>& clues) {
        std::vector<std::wstring> out;
        for (const QZFEMOClueItem& c : clues) out.push_back(c.cuesTitle);
        return out;
    };
    r = CluePool(R"({"data":{"total":3,"List":[{"cardList":[{"cuesTitle":"a"},{"cuesTitle":"b"}]},)"
                 R"({"cardList":[{"cuesTitle":"c"}]},{"other":1}]}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->info->total, 3);
    // The lists hold two, one and no cards: a and b from the first, c from the second, and nothing
    // from the element without "cardList".
    EXPECT_EQ(titles(r->info->clues), (std::vector<std::wstring>{L"a", L"b", L"c"}));

    // A list element of another kind ends the parse; what was read stays.
    r = CluePool(R"({"data":{"total":9,"List":[{"cardList":[{"cuesTitle":"a"}]},5,)"
                 R"({"cardList":[{"cuesTitle":"z"}]}]}})");
    ASSERT_TRUE(r && r->info);
    // The total is the number given by the answer, not a count of the clues: here it is 9 although
    // one clue was read. It survives because it is read before the list.
    EXPECT_EQ(r->info->total, 9);
    EXPECT_EQ(titles(r->info->clues), (std::vector<std::wstring>{L"a"}));

    r = CluePool(R"({"data":"x"})");
    ASSERT_TRUE(r && r->request);
    EXPECT_EQ(r->info, nullptr);
}

// Calls the static reader directly, without a response around it. Five elements go in and four
// clues come out, because the number 3 is dropped and the later clues move up.
TEST_F(FemoTest, ClueListReadsEachClue) {
    std::vector<QZFEMOClueItem> clues;
    Json::Value list;
    // Stops here if the literal itself is not valid JSON, so that a typing error is not taken for
    // a fault of the reader.
    ASSERT_TRUE(Json::Reader().parse(
        R"([{"symbol":"000001","market":"sz","feedTime":1500,"maxRate":3.5,"tipsNumber":2,"cuesTitle":"t",)"
        R"("clueType":4,"type":1,"excessDetail":[{"name":"n","value":"v"},8]},)"
        R"(3,)"
        R"({"type":"1"},{"type":2},{}])",
        list));
    QZFEMOMgr::ParseClueList(list, clues);
    ASSERT_EQ(clues.size(), 4u);
    const QZFEMOClueItem& c = clues[0];
    EXPECT_EQ(c.stock, StockID(0, "000001"));
    EXPECT_EQ(c.feedTime.toTimeStamp(), 1);
    EXPECT_EQ(c.maxRate, 3.5);
    EXPECT_EQ(c.tipsNumber, 2);
    EXPECT_EQ(c.cuesTitle, L"t");
    EXPECT_EQ(c.clueType, 4);
    EXPECT_EQ(c.type, L"");  // a number is not read as text
    EXPECT_TRUE(c.typeIsOne);
    // Unlike the clues, the details keep their positions: the number 8 becomes a second entry with
    // empty texts.
    ASSERT_EQ(c.excessDetail.size(), 2u);
    EXPECT_EQ(c.excessDetail[0].name, L"n");
    EXPECT_EQ(c.excessDetail[0].value, L"v");
    EXPECT_EQ(c.excessDetail[1].name, L"");
    // This is the third element of the body, moved up to index 1 by the dropped number.
    EXPECT_EQ(clues[1].type, L"1");
    EXPECT_FALSE(clues[1].typeIsOne);  // a text is not read as a number
    // A number, but not 1.
    EXPECT_FALSE(clues[2].typeIsOne);
    // An absent type reads as the fallback 0, which is not 1 either.
    EXPECT_FALSE(clues[3].typeIsOne);
    EXPECT_TRUE(IsMissingNumber(clues[3].maxRate));

    // A value that is no array returns before the vector is touched, so the four earlier clues
    // remain.
    QZFEMOMgr::ParseClueList(Json::Value(Json::objectValue), clues);  // appends nothing
    EXPECT_EQ(clues.size(), 4u);
}

// One body fills all three parts of the answer; a second one has a card of the wrong kind and
// nothing else.
TEST_F(FemoTest, StockDetailReadsCardRecordAndPool) {
    QZFEMOStockDetailResponse* r =
        StockDetail(R"({"data":{"card":{"maxRate":1.25,"buildUpRate":-0.5,"tipsNumber":6},)"
                    R"("record":[{"tradDay":3000,"price":9.5,"isSelect":true},5,{}],)"
                    R"("pool":[{"cuesTitle":"p"}]}})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->info->maxRate, 1.25);
    EXPECT_EQ(r->info->buildUpRate, -0.5);
    EXPECT_EQ(r->info->tipsNumber, 6);
    EXPECT_EQ(r->info->reserved, 0);
    // The number 5 and the empty object both keep a place in the record list, but with different
    // prices: the first is not read at all, the second is read and lacks the member.
    ASSERT_EQ(r->info->record.size(), 3u);
    EXPECT_EQ(r->info->record[0].tradDay.toTimeStamp(), 3);
    EXPECT_EQ(r->info->record[0].price, 9.5);
    EXPECT_TRUE(r->info->record[0].isSelect);
    EXPECT_EQ(std::bit_cast<uint64_t>(r->info->record[1].price), 0u);  // left default: 0.0
    EXPECT_FALSE(r->info->record[1].isSelect);
    EXPECT_TRUE(IsMissingNumber(r->info->record[2].price));  // read: the reader's NaN
    ASSERT_EQ(r->info->pool.size(), 1u);
    EXPECT_EQ(r->info->pool[0].cuesTitle, L"p");

    // A number in place of the card is skipped and does not throw: the info still exists, with its
    // figures at their defaults and both lists empty.
    r = StockDetail(R"({"data":{"card":7}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_TRUE(IsMissingNumber(r->info->maxRate));
    EXPECT_TRUE(IsMissingNumber(r->info->buildUpRate));
    EXPECT_EQ(r->info->tipsNumber, 0);
    EXPECT_TRUE(r->info->record.empty());
    EXPECT_TRUE(r->info->pool.empty());
}

// The first body ends its parse inside the pool, the second already inside the calendar. Together
// they show how much of an answer is kept in each case.
TEST_F(FemoTest, StockPoolReadsCalendarAndPool) {
    QZFEMOStockPoolResponse* r = StockPool(
        R"({"data":{"total":12,"calendar":[{"poolName":"A"},null],)"
        R"("pool":[{"symbol":"430001","market":"bj","tipsTime":4000,"maxRate":2,"buildUpRate":1,)"
        R"("selectedDay":20240102,"selectedPrice":8.5,"tipsNumber":3},null,"x",{"selectedPrice":1}]}})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->info->total, 12u);
    // A null calendar entry is read like an object without members: it gets its index and an empty
    // name, and the parse goes on.
    ASSERT_EQ(r->info->calendar.size(), 2u);
    EXPECT_EQ(r->info->calendar[0].index, 0);
    EXPECT_EQ(r->info->calendar[0].poolName, L"A");
    EXPECT_EQ(r->info->calendar[1].index, 1);
    EXPECT_EQ(r->info->calendar[1].poolName, L"");
    // Sized from the answer before any element is read, so the count is 4 although the third
    // element stops the reading.
    ASSERT_EQ(r->info->pool.size(), 4u);
    const QZFEMOPoolStock& first = r->info->pool[0];
    EXPECT_EQ(first.stock, StockID(3, "430001"));
    EXPECT_EQ(first.tipsTime.toTimeStamp(), 4);
    EXPECT_EQ(first.maxRate, 2.0);
    EXPECT_EQ(first.buildUpRate, 1.0);
    EXPECT_EQ(first.selectedDay, 20240102u);
    EXPECT_EQ(first.selectedPrice, 8.5);
    EXPECT_EQ(first.tipsNumber, 3u);
    EXPECT_TRUE(IsMissingNumber(r->info->pool[1].selectedPrice));  // null: read with the defaults
    // A null element has been read, so its time is the valid time 0; the last element, which is
    // not reached, has none.
    EXPECT_TRUE(r->info->pool[1].tipsTime.isValid());
    // A text element ends the parse: it and the later elements keep the record defaults.
    EXPECT_EQ(std::bit_cast<uint64_t>(r->info->pool[2].selectedPrice), 0u);
    // The body gives this element a price of 1, yet 0.0 remains, which proves that nothing behind
    // the text was read.
    EXPECT_EQ(std::bit_cast<uint64_t>(r->info->pool[3].selectedPrice), 0u);
    EXPECT_FALSE(r->info->pool[3].tipsTime.isValid());

    // A calendar element of another kind ends the parse there.
    r = StockPool(R"({"data":{"total":4,"calendar":[{"poolName":"A"},3,{"poolName":"C"}],"pool":[{}]}})");
    ASSERT_TRUE(r && r->info);
    // Read before the calendar, so the bad entry does not affect it.
    EXPECT_EQ(r->info->total, 4u);
    ASSERT_EQ(r->info->calendar.size(), 3u);
    // The bad entry has its index because that is written before the name is read.
    EXPECT_EQ(r->info->calendar[1].index, 1);
    // Not its position 2 but the default, since the parse ended one entry earlier.
    EXPECT_EQ(r->info->calendar[2].index, 0);
    EXPECT_EQ(r->info->calendar[2].poolName, L"");
    // The pool comes after the calendar, so its one element was not read and the list was not even
    // sized.
    EXPECT_TRUE(r->info->pool.empty());
}

}  // namespace

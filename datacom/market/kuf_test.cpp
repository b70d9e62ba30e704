/*
 * Checks both halves of the screening manager apart from each other. The request tests send host
 * records through a test host and compare the URL and parameters that were submitted. The parse
 * tests skip the network and hand JSON straight to the Parse members of a plain manager. Much of
 * the input is deliberately odd, such as non-object elements, missing members and wrong kinds of
 * "data", because the difference between no record, a default record and a zero is what the host
 * depends on.
 */
#include "datacom/market/kuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include <json/reader.h>

#include "datacom/core/host_testing.h"
#include "datacom/market/market_testing.h"
#include "platform/win/files.h"

namespace {

using datacom_testing::TestHost;
using market_testing::IsMissingNumber;
using market_testing::Pairs;
using market_testing::Submitted;

// Indexed by request id minus REQ_KUF_TOP, so the order must follow the ids, which have to be
// consecutive.
constexpr const char* kKeys[] = {"top",         "incomeStat", "stockAll",           "stockList",
                                 "stockDetail", "review",     "stockChangeHistory", "estimationChannel"};

using KufRequestTest = market_testing::ScreeningTest;

// The market numbers used below are 0 for "sz", 1 for "sh" and 3 for "bj", as the expected
// parameters show.
StockID Stock(uint8_t market, const char* code) {
    return StockID(market, code);
}

// One table covers the eight requests. Its records pick values at the edges of the accepted
// ranges, so that a parameter sent by mistake fails as clearly as one left out.
TEST_F(KufRequestTest, EachRequestSendsItsKeyAndParameters) {
    QZKUFStockAllRequest selfOnly;
    // The case with this record expects no parameters, since the narrowing is done on the answer
    // and the server is not told about it.
    selfOnly.onlySelfStocks = true;
    // The three periods show that 0 alone is held back; -1 is sent like 3.
    QZKUFIncomeStatRequest period3{3}, periodMinus1{-1}, period0{0};

    QZKUFStockListRequest listed;
    listed.sortField = 9;  // a change-history field
    // Neither 0 nor 1, so no sortType may appear.
    listed.sortType = 2;
    // The largest 32-bit unsigned value, which would come out as -1 if it passed through a signed
    // 32-bit type on its way into the parameter.
    listed.pageNo = 4294967295u;
    // Types 1 and 3 with a gap between them check that the comma depends on what has been written,
    // not on the index: "1,3".
    listed.selectTypes[1] = listed.selectTypes[3] = true;
    // Code 2 and the last code, 7, must give the second and the seventh tag text.
    listed.filterTags[2] = listed.filterTags[7] = true;
    listed.filterLogic = 0;
    listed.onlyOptional = listed.disableReview = true;
    QZKUFStockListRequest sorted;
    // Code 3 is valid in the stock list and gives "returns"; the change history must refuse the
    // same code further down.
    sorted.sortField = 3;
    sorted.sortType = 1;
    sorted.selectTypes[0] = true;  // never read
    sorted.filterLogic = -3;       // any value but 0 asks for "or"

    QZKUFStockChangeHistoryRequest changes;
    // Code 9 gives "lastPx" here, although the stock list above drops it.
    changes.sortField = 9;
    changes.sortType = 1;
    changes.pageNo = 2;
    changes.onlyOptional = true;
    QZKUFStockChangeHistoryRequest listField;
    listField.sortField = 3;
    // A direction below 0 sends nothing, just like the 2 above.
    listField.sortType = -1;

    QZKUFStockDetailRequest detail{Stock(1, "600519")};
    QZKUFReviewRequest review{Stock(0, "000001")};
    // Period 0 is expected among the parameters, because the channel request sends it where the
    // income request would not.
    QZKUFEstimationChannelRequest channel{Stock(3, "830799"), 0};

    // The params pointer is what a host would pass, and null stands for a host without a record.
    // In an expected pair the value comes first and the parameter's name second.
    struct Case {
        const char* name;
        int id;
        void* params;
        Pairs expected;
    };
    // What a stock-list request without a record must send. There is no sortField, as the default
    // field is 0, and no selectTypes, but an empty filterTags is present; the default filterLogic
    // of 1 gives "or".
    const Pairs listDefaults = {{"desc", "sortType"},  {"1", "pageNo"},        {"30", "pageSize"},
                                {"0", "onlyOptional"}, {"0", "disableReview"}, {"or", "filterLogic"},
                                {"", "filterTags"}};
    const Case cases[] = {
        {"top", REQ_KUF_TOP, nullptr, {}},
        {"income, period 0", REQ_KUF_INCOMESTAT, &period0, {}},
        {"income, period 3", REQ_KUF_INCOMESTAT, &period3, {{"3", "timePeriod"}}},
        {"income, period -1", REQ_KUF_INCOMESTAT, &periodMinus1, {{"-1", "timePeriod"}}},
        {"whole pool, self stocks only", REQ_KUF_STOCKALL, &selfOnly, {}},
        {"stock list, no record", REQ_KUF_STOCKLIST, nullptr, listDefaults},
        {"stock list, filters",
         REQ_KUF_STOCKLIST,
         &listed,
         {{"4294967295", "pageNo"},
          {"30", "pageSize"},
          {"1", "onlyOptional"},
          {"1,3", "selectTypes"},
          {"1", "disableReview"},
          {"and", "filterLogic"},
          {"quant_talvikor,quant_sundrak", "filterTags"}}},
        {"stock list, sorted",
         REQ_KUF_STOCKLIST,
         &sorted,
         {{"returns", "sortField"},
          {"asc", "sortType"},
          {"1", "pageNo"},
          {"30", "pageSize"},
          {"0", "onlyOptional"},
          {"0", "disableReview"},
          {"or", "filterLogic"},
          {"", "filterTags"}}},
        {"detail", REQ_KUF_STOCKDETAIL, &detail, {{"sh", "market"}, {"600519", "symbol"}, {"0", "change"}}},
        {"review", REQ_KUF_REVIEW, &review, {{"sz", "market"}, {"000001", "symbol"}}},
        {"review, no record", REQ_KUF_REVIEW, nullptr, {{"sz", "market"}, {"", "symbol"}}},
        {"changes, no record",
         REQ_KUF_STOCKCHANGEHISTORY,
         nullptr,
         {{"desc", "sortType"}, {"1", "pageNo"}, {"30", "pageSize"}, {"0", "onlyOptional"}}},
        {"changes, sorted",
         REQ_KUF_STOCKCHANGEHISTORY,
         &changes,
         {{"lastPx", "sortField"},
          {"asc", "sortType"},
          {"2", "pageNo"},
          {"30", "pageSize"},
          {"1", "onlyOptional"}}},
        {"changes, a stock-list field",
         REQ_KUF_STOCKCHANGEHISTORY,
         &listField,
         {{"1", "pageNo"}, {"30", "pageSize"}, {"0", "onlyOptional"}}},
        {"channel, period 0",
         REQ_KUF_ESTIMATIONCHANNEL,
         &channel,
         {{"bj", "market"}, {"830799", "symbol"}, {"0", "period"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so submissions add up. Comparing with the count before the
        // call shows that this case sent exactly one request.
        const size_t before = SubmittedCount();
        const std::optional<Submitted> sent = Send(c.id, c.params);
        // Has to be an ASSERT, as the next line dereferences the optional, which would be empty
        // had nothing been sent.
        ASSERT_EQ(SubmittedCount(), before + 1);
        const Submitted s = *sent;
        EXPECT_EQ(s.method, "GET");
        // The path ends in the key for the id: the first id gives kuf/top and the fourth
        // kuf/stockList.
        EXPECT_EQ(s.url, std::string("http://127.0.0.1:1/kuf/") + kKeys[c.id - REQ_KUF_TOP]);
        EXPECT_EQ(s.params, c.expected);
        EXPECT_EQ(s.signKind, ReqContent_Params);
        EXPECT_EQ(s.contentKind, 0);
        EXPECT_TRUE(s.body.empty());
    }
}

// Both ways to an empty code are tried: a record with a market but no code, and no record at all,
// which gives a default one.
TEST_F(KufRequestTest, DetailWithoutACodeSendsNothing) {
    QZKUFStockDetailRequest empty{Stock(1, "")};
    // Both casts are needed to give the braced list one element type; a bare nullptr has a type of
    // its own and the loop would not compile.
    for (void* params : {static_cast<void*>(&empty), static_cast<void*>(nullptr)}) {
        EXPECT_FALSE(Send(REQ_KUF_STOCKDETAIL, params));  // bound, though nothing is sent
    }
    EXPECT_EQ(SubmittedCount(), 0u);
    // Pumped before looking, so that an answer waiting for the host would show up in the list
    // checked next.
    host.Pump();
    EXPECT_TRUE(host.received().empty());
}

// --- Parse members, fed directly ---------------------------------------------------------

Json::Value Root(const char* text) {
    Json::Value root;
    // JsonCpp's Reader accepts a root that is not an object or array by default, which lets tests
    // pass texts such as "3".
    Json::Reader().parse(text, root);
    return root;
}

// GoogleTest builds a fresh fixture for each test, and Init is not called, as the Parse members
// need no binding. No data manager exists either until a test creates a TestHost.
struct KufParseTest : ::testing::Test {
    QZKUFMgr mgr;
};

// Feeds one full element, one that is not an object and one with few members, since these take
// three different paths through the list reader.
TEST_F(KufParseTest, TopStocksFollowTheListConvention) {
    auto request = std::make_shared<QZDataComRequest>();
    QZKUFTopResponse r;
    mgr.ParseTop(request, r, Root(R"({"data":{"list":[
                      {"symbol":"600000","market":"sh","buyPrice":9.5,"buyTime":2999,"selectType":2,
                       "selectTypeLabel":"优选","maxPrice":11,"returns":0.12,"consecutiveCount":3,
                       "selectCount":4,"totalCount":5},
                      7,
                      {"symbol":"000002","market":"sz","buyTime":-1500}]}})"));
    ASSERT_TRUE(r.info);
    // The 7 in the middle keeps its place as a default record, so positions in the answer and in
    // the list stay the same.
    ASSERT_EQ(r.info->list.size(), 3u);
    const QZKUFTopStock& a = r.info->list[0];
    EXPECT_EQ(a.stock, Stock(1, "600000"));
    EXPECT_EQ(a.buyPrice, 9.5);
    // 2999 milliseconds are cut to 2 seconds, not rounded to 3.
    EXPECT_EQ(a.buyTime, QZTimeTD(2));
    EXPECT_EQ(a.selectType, 2);
    EXPECT_EQ(a.selectTypeLabel, L"优选");
    EXPECT_EQ(a.maxPrice, 11.0);
    EXPECT_EQ(a.returns, 0.12);
    // Packs three counts into one number so that a swap shows: 3 + 4 * 10 + 5 * 100 = 543.
    EXPECT_EQ(a.consecutiveCount + a.selectCount * 10 + a.totalCount * 100, 543);
    const QZKUFTopStock& b = r.info->list[1];  // not an object
    EXPECT_TRUE(IsMissingNumber(b.buyPrice) && IsMissingNumber(b.maxPrice) && IsMissingNumber(b.returns));
    EXPECT_EQ(b.consecutiveCount + b.selectCount + b.totalCount, 0);
    // The reader did not run for this element, so the time is still unset, which differs from the
    // 0 that an object without the member would give.
    EXPECT_FALSE(b.buyTime.isValid());
    const QZKUFTopStock& c = r.info->list[2];
    EXPECT_TRUE(IsMissingNumber(c.buyPrice));
    EXPECT_EQ(c.buyTime, QZTimeTD(-1));  // truncated toward zero

    // Three ways of carrying no list: "data" of the wrong kind, no "data" at all, and a "list"
    // that is an object. The record must exist and be empty in all three.
    for (const char* body : {R"({"data":[1]})", R"({"code":0})", R"({"data":{"list":{}}})"}) {
        SCOPED_TRACE(body);
        QZKUFTopResponse empty;
        mgr.ParseTop(request, empty, Root(body));
        ASSERT_TRUE(empty.info);
        EXPECT_TRUE(empty.info->list.empty());
    }
    QZKUFTopResponse none;
    // The root is an array, so there is no record at all, not an empty one.
    mgr.ParseTop(request, none, Root("[1]"));
    EXPECT_FALSE(none.info);
}

// Leaves out two figures and one curve on purpose, to show that a gap in one member does not
// affect the others.
TEST_F(KufParseTest, IncomeStatReadsFiguresAndTwoIndependentCurves) {
    auto request = std::make_shared<QZKUFIncomeStatRequest>(QZKUFIncomeStatRequest{3});
    QZKUFIncomeStatResponse r;
    mgr.ParseIncomeStat(request, r,
                        Root(R"({"data":{"updateTime":1700000000999,"currentEarnings":1.5,"maxUp":0,
                             "sh300":[{"tradingDay":86400000,"cumulativeReturns":0.25},"x"]}})"));
    // The very same pointer comes back, so the host can match the answer to what it asked.
    EXPECT_EQ(r.request, request);
    ASSERT_TRUE(r.info);
    EXPECT_EQ(r.info->updateTime, QZTimeTD(1700000000));
    EXPECT_EQ(r.info->currentEarnings, 1.5);
    // A 0 in the answer is a real figure and must not be taken for a missing one, unlike the two
    // absent figures checked next.
    EXPECT_EQ(r.info->maxUp, 0.0);
    EXPECT_TRUE(IsMissingNumber(r.info->annualizedReturn) && IsMissingNumber(r.info->overCumulativeReturns));
    EXPECT_TRUE(r.info->tolvarin.empty());
    // The "x" still counts as a point, with an unset day and a missing return; the absent curve
    // above simply stays empty.
    ASSERT_EQ(r.info->sh300.size(), 2u);
    EXPECT_EQ(r.info->sh300[0].tradingDay, QZTimeTD(86400));
    EXPECT_EQ(r.info->sh300[0].cumulativeReturns, 0.25);
    EXPECT_FALSE(r.info->sh300[1].tradingDay.isValid());
    EXPECT_TRUE(IsMissingNumber(r.info->sh300[1].cumulativeReturns));

    QZKUFIncomeStatResponse bare;
    mgr.ParseIncomeStat(request, bare, Root(R"({"data":"x"})"));
    ASSERT_TRUE(bare.info);
    // With "data" of the wrong kind the time is not read at all and stays invalid.
    EXPECT_FALSE(bare.info->updateTime.isValid());
    EXPECT_TRUE(IsMissingNumber(bare.info->currentEarnings));
    QZKUFIncomeStatResponse none;
    mgr.ParseIncomeStat(request, none, Root("3"));
    // The request is attached even when the root is unusable and no info exists.
    EXPECT_EQ(none.request, request);
    EXPECT_FALSE(none.info);
}

// Holds a null element, which must leave no entry, and 600000 twice with different times, so the
// outcome shows which one is kept.
constexpr const char* kPool = R"({"data":[
    {"symbol":"600000","market":"sh","buyTime":1000},
    {"symbol":"000001","market":"sz","buyTime":2000},
    null,
    {"symbol":"830799","market":"bj","buyTime":3000},
    {"symbol":"600000","market":"sh","buyTime":4000}]})";

std::map<StockID, QZTimeTD> PoolOf(QZKUFMgr& mgr, bool onlySelf) {
    auto request = std::make_shared<QZKUFStockAllRequest>();
    request->onlySelfStocks = onlySelf;
    QZKUFStockAllResponse r;
    mgr.ParseStockAll(request, r, Root(kPool));
    EXPECT_EQ(r.request, request);
    // A missing record turns into an empty map here, which fails the caller's comparison. ASSERT
    // macros are no choice in a function that returns a value, as they expand to a plain return.
    return r.info ? r.info->stocks : std::map<StockID, QZTimeTD>{};
}

QZSelfStockEntry Entry(uint8_t market, const char* code) {
    QZSelfStockEntry e;
    e.market = market;
    // Pads a short code with zeros and writes no terminator when the code fills the field, which
    // suits the fixed-width field the manager reads.
    std::strncpy(e.code, code, sizeof e.code);
    return e;
}

TEST_F(KufParseTest, WholePoolKeepsTheLaterBuyTimeAndNarrowsToSelfGroups) {
    // Five elements come down to three stocks: the null is dropped, and the later 4000 replaces
    // 1000 for 600000, giving 4 seconds.
    const std::map<StockID, QZTimeTD> all = {{Stock(0, "000001"), QZTimeTD(2)},
                                             {Stock(1, "600000"), QZTimeTD(4)},
                                             {Stock(3, "830799"), QZTimeTD(3)}};
    // Must run before the TestHost below is created, because that supplies the data manager whose
    // absence is tested here.
    EXPECT_EQ(PoolOf(mgr, true), all);  // no data manager: nothing is narrowed

    TestHost host;
    // 601318 is in the group but not in the pool, so it must not turn up in the result: narrowing
    // may only remove stocks.
    host.mgr()->SetSelfGroup(SELF_GROUP_USER, L"mine", {Entry(1, "600000"), Entry(1, "601318")});
    // A group without entries must be passed over without ending the search of the others.
    host.mgr()->SetSelfGroup(SELF_GROUP_USER, L"empty", {});
    QZSelfStockEntry unterminated = Entry(0, "");
    // Fills the field to its last byte, so the reader has no NUL to stop at and must supply its
    // own. The resulting text matches no stock in the pool.
    std::memset(unterminated.code, '1', sizeof unterminated.code);
    // 830799 is in the system group alone, so its presence in the result proves that this group is
    // searched too. 600000 is in both groups and must still appear once.
    host.mgr()->SetSelfGroup(SELF_GROUP_SYSTEM, L"default",
                             {Entry(3, "830799"), unterminated, Entry(1, "600000")});
    // With the flag off the pool stays whole although groups now exist.
    EXPECT_EQ(PoolOf(mgr, false), all);
    // 000001 is in no group and drops out; the other two keep the times they had in the pool.
    EXPECT_EQ(PoolOf(mgr, true), (std::map<StockID, QZTimeTD>{{Stock(1, "600000"), QZTimeTD(4)},
                                                              {Stock(3, "830799"), QZTimeTD(3)}}));

    // The host is still alive, so narrowing runs on an empty pool here and must give an empty
    // record, not a missing one.
    for (const char* body : {R"({"data":{}})", R"({"data":5})", R"({"data":[]})"}) {
        SCOPED_TRACE(body);
        auto request = std::make_shared<QZKUFStockAllRequest>();
        request->onlySelfStocks = true;
        QZKUFStockAllResponse r;
        mgr.ParseStockAll(request, r, Root(body));
        ASSERT_TRUE(r.info);
        EXPECT_TRUE(r.info->stocks.empty());
    }
}

TEST_F(KufParseTest, StockListReadsFiguresAndMapsTagTexts) {
    auto request = std::make_shared<QZKUFStockListRequest>();
    QZKUFStockListResponse r;
    mgr.ParseStockList(request, r, Root(R"({"data":{"total":57,"list":[
        {"symbol":"600000","market":"sh","name":"浦发银行","pxChangeRate":-0.5,"buyTime":5000,"maxPct":2,
         "selectCount":6,"review":"稳","reviewUpdateTime":0,
         "tags":[{"name":"a","code":"quant_pelix"},{"name":"b","code":"QUANT_PELIX"},
                 {"name":"c","code":"quant_pelix "},{"name":"d"},3,{"name":"e","code":"quant_tulvo"}]},
        {"symbol":"000001","market":"sz","tags":[]},
        {"tags":{"name":"a","code":"quant_pelix"}}]}})"));
    EXPECT_EQ(r.request, request);
    ASSERT_TRUE(r.info);
    // The total comes from the answer and does not depend on the three elements in the list.
    EXPECT_EQ(r.info->total, 57);
    ASSERT_EQ(r.info->list.size(), 3u);
    const QZKUFListStock& s = r.info->list[0];
    EXPECT_EQ(s.stock, Stock(1, "600000"));
    EXPECT_EQ(s.name, L"浦发银行");
    // The object is there but these members are not, so they read as missing and not as 0.
    EXPECT_TRUE(IsMissingNumber(s.lastPx) && IsMissingNumber(s.buyPrice));
    EXPECT_EQ(s.pxChangeRate, -0.5);
    EXPECT_EQ(s.buyTime, QZTimeTD(5));
    EXPECT_EQ(s.maxPct, 2.0);
    EXPECT_EQ(s.selectCount, 6);
    EXPECT_EQ(s.review, L"稳");
    // A time of 0 in the answer is a valid time, unlike the unset one in a default record.
    EXPECT_EQ(s.reviewUpdateTime, QZTimeTD(0));
    ASSERT_EQ(s.tags.size(), 6u);
    // Expected kinds in the order of the answer. An exact text gives its place in the table, 6 for
    // "quant_pelix" and 1 for "quant_tulvo"; other case, a trailing space and a missing code give
    // 0. The bare 3 keeps its place as a tag without a name.
    const std::pair<const wchar_t*, int> tags[] = {{L"a", 6}, {L"b", 0}, {L"c", 0},
                                                   {L"d", 0}, {L"", 0},  {L"e", 1}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.tags[i].name, tags[i].first);
        EXPECT_EQ(s.tags[i].kind, tags[i].second);
    }
    EXPECT_TRUE(r.info->list[1].tags.empty());
    // Its "tags" is an object with the right members but not an array, so it is not taken for a
    // single tag.
    EXPECT_TRUE(r.info->list[2].tags.empty());
    EXPECT_EQ(r.info->list[2].reviewUpdateTime, QZTimeTD(0));  // a missing time reads as 0

    QZKUFStockListResponse bare;
    mgr.ParseStockList(request, bare, Root(R"({"data":[]})"));
    ASSERT_TRUE(bare.info);
    EXPECT_EQ(bare.info->total, 0);
    EXPECT_TRUE(bare.info->list.empty());
}

// Separates the two defaults of lastPx, which in this record depend on whether the element was an
// object.
TEST_F(KufParseTest, ChangeHistoryReadsTheDirectionAndKeepsZeroForNonObjects) {
    auto request = std::make_shared<QZKUFStockChangeHistoryRequest>();
    QZKUFStockChangeHistoryResponse r;
    mgr.ParseStockChangeHistory(request, r, Root(R"({"data":{"total":4,"list":[
        {"symbol":"600000","market":"sh","name":"x","lastPx":7.25,"selectedType":"sell","time":61000,
         "reportDate":1000},
        {"selectedType":"buy"},{"selectedType":"Sell"},{},"no"]}})"));
    ASSERT_TRUE(r.info);
    // The total says 4 while the list has 5 elements, which proves that it is copied and not
    // counted.
    EXPECT_EQ(r.info->total, 4);
    ASSERT_EQ(r.info->list.size(), 5u);
    const QZKUFChangeRecord& a = r.info->list[0];
    EXPECT_EQ(a.stock, Stock(1, "600000"));
    EXPECT_EQ(a.name, L"x");
    EXPECT_EQ(a.lastPx, 7.25);
    EXPECT_EQ(a.time, QZTimeTD(61));
    EXPECT_EQ(a.reportDate, QZTimeTD(1));
    // Only the first element says exactly "sell"; "Sell" with a capital counts as anything else.
    const int directions[] = {1, 0, 0, 0, 0};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(r.info->list[i].selectedType, directions[i]) << i;
    EXPECT_TRUE(IsMissingNumber(r.info->list[3].lastPx));  // an object without it
    EXPECT_EQ(r.info->list[4].lastPx, 0.0);                // not an object
    // -0.0 compares equal to 0.0, so the sign bit is checked apart from the value.
    EXPECT_FALSE(std::signbit(r.info->list[4].lastPx));
}

TEST_F(KufParseTest, StockDetailCodeDecidesWhetherDataIsRead) {
    // An unclosed fragment shared by the cases, which put their own code in front and add the
    // final brace. Its "selectReturns" holds a count of 99 against the card's 8, to show which of
    // them is used.
    const char* data = R"("data":{"buyTime":3000,"buyPrice":10,"selectType":1,"consecutiveCount":8,
        "review":"好","selectRecords":[{"feedTimestamp":1000,"price":9,"isSelected":true},{},null],
        "selectReturns":[{"buyTime":1000,"sellTime":2000,"consecutiveCount":99,"returns":0.5,
                          "winBenchmark":0.1},{"returns":7}]})";
    struct Case {
        std::string body;
        bool success;
        int32_t code;
        const wchar_t* message;
        bool dataRead;
    };
    // The first case carries full data beside the no-data code, so it shows that the code wins.
    // The last has a successful code but no usable data, so success and dataRead are separate
    // columns.
    const Case cases[] = {
        {std::string(R"({"code":400001,"message":"无数据",)") + data + "}", false, 400001, L"无数据", false},
        {std::string(R"({"code":0,"message":"m",)") + data + "}", true, 0, L"", true},
        {std::string("{") + data + "}", true, 0, L"", true},
        {std::string(R"({"code":500,)") + data + "}", true, 500, L"", true},
        {R"({"code":500,"data":[]})", true, 500, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto request = std::make_shared<QZKUFStockDetailRequest>();
        QZKUFStockDetailResponse r;
        // Preset to the opposite of the expected value, so a parser that left the flag alone would
        // fail.
        r.success = !c.success;
        mgr.ParseStockDetail(request, r, Root(c.body.c_str()));
        EXPECT_EQ(r.request, request);
        ASSERT_TRUE(r.info);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.info->code, c.code);
        EXPECT_EQ(r.info->message, c.message);
        const QZKUFStockDetailInfo& d = *r.info;
        // The card must be untouched down to its nested records, even where the answer held the
        // data.
        if (!c.dataRead) {
            EXPECT_TRUE(IsMissingNumber(d.buyPrice));
            EXPECT_EQ(d.consecutiveCount, 0);
            EXPECT_TRUE(d.selectRecords.empty());
            EXPECT_FALSE(d.selectReturn.buyTime.isValid());
            continue;
        }
        EXPECT_EQ(d.buyTime, QZTimeTD(3));
        EXPECT_EQ(d.buyPrice, 10.0);
        EXPECT_TRUE(IsMissingNumber(d.returns));
        EXPECT_EQ(d.selectType, 1);
        EXPECT_EQ(d.review, L"好");
        // Absent from an object "data", so it reads as 0 and not as unset.
        EXPECT_EQ(d.financialReportTime, QZTimeTD(0));
        ASSERT_EQ(d.selectRecords.size(), 3u);
        EXPECT_EQ(d.selectRecords[0].feedTimestamp, QZTimeTD(1));
        EXPECT_EQ(d.selectRecords[0].price, 9.0);
        EXPECT_TRUE(d.selectRecords[0].isSelected);
        // The null element is kept as a default record at its own position, after the empty
        // object.
        EXPECT_TRUE(IsMissingNumber(d.selectRecords[2].price));
        EXPECT_FALSE(d.selectRecords[2].isSelected);
        EXPECT_EQ(d.selectReturn.buyTime, QZTimeTD(1));
        EXPECT_EQ(d.selectReturn.sellTime, QZTimeTD(2));
        EXPECT_EQ(d.selectReturn.consecutiveCount, 8);  // the card's, not the element's
        // 0.5 comes from the first element; the second one's 7 must be ignored.
        EXPECT_EQ(d.selectReturn.returns, 0.5);
        EXPECT_EQ(d.selectReturn.winBenchmark, 0.1);
    }

    auto request = std::make_shared<QZKUFStockDetailRequest>();
    QZKUFStockDetailResponse r;
    // The first element is not an object and the second is. The parser must not move on to the
    // second, so the return stays missing.
    mgr.ParseStockDetail(request, r, Root(R"({"data":{"selectReturns":[1,{"returns":3}]}})"));
    ASSERT_TRUE(r.info);
    EXPECT_TRUE(IsMissingNumber(r.info->selectReturn.returns));
    EXPECT_FALSE(r.info->selectReturn.sellTime.isValid());

    QZKUFStockDetailResponse none;
    none.success = true;
    mgr.ParseStockDetail(request, none, Root("[]"));
    // Without a usable root the parser stops before it sets the flag, so the earlier value
    // survives.
    EXPECT_TRUE(none.success);
    EXPECT_FALSE(none.info);
}

TEST_F(KufParseTest, ReviewReadsTextAndTime) {
    auto request = std::make_shared<QZKUFReviewRequest>();
    QZKUFReviewResponse r;
    mgr.ParseReview(request, r, Root(R"({"data":{"review":"业绩稳健","reviewUpdateTime":1700000000000}})"));
    EXPECT_EQ(r.request, request);
    ASSERT_TRUE(r.info);
    EXPECT_EQ(r.info->review, L"业绩稳健");
    EXPECT_EQ(r.info->reviewUpdateTime, QZTimeTD(1700000000));
    QZKUFReviewResponse bare;
    mgr.ParseReview(request, bare, Root(R"({"data":null})"));
    ASSERT_TRUE(bare.info);
    // A null "data" is not an object, so the time stays unset instead of becoming 0.
    EXPECT_FALSE(bare.info->reviewUpdateTime.isValid());
}

// First runs through the periods, then checks the prices, whose fallback depends on how much of
// the answer was present.
TEST_F(KufParseTest, EstimationChannelKeepsKnownPeriodsAndReadsPoints) {
    struct Period {
        const char* member;
        int32_t period;
    };
    // The values between and below the known periods must give 0, as must a missing one.
    // 4294967299 is 4294967296 + 3, so its low 32 bits are 3 and it passes as a known period.
    for (const Period& p :
         {Period{R"("period":1,)", 1}, Period{R"("period":3,)", 3}, Period{R"("period":5,)", 5},
          Period{R"("period":2,)", 0}, Period{R"("period":4,)", 0}, Period{R"("period":0,)", 0},
          Period{"", 0}, Period{R"("period":4294967299,)", 3}}) {
        SCOPED_TRACE(p.member);
        auto request = std::make_shared<QZKUFEstimationChannelRequest>();
        QZKUFEstimationChannelResponse r;
        // The trailing "x" member takes up the comma that ends each fragment and keeps the JSON
        // valid when the fragment is empty.
        mgr.ParseEstimationChannel(request, r,
                                   Root((std::string(R"({"data":{)") + p.member + R"("x":0}})").c_str()));
        ASSERT_TRUE(r.info);
        EXPECT_EQ(r.info->period, p.period);
    }

    auto request = std::make_shared<QZKUFEstimationChannelRequest>();
    QZKUFEstimationChannelResponse r;
    mgr.ParseEstimationChannel(request, r, Root(R"({"data":{"symbol":"600519","market":"sh","isEmpty":true,
        "priceMax":1800.5,"pePrice":[{"day":86400000,"price":1700,"pePrice25":1500,"pePrice75":1900},"x"]}})"));
    EXPECT_EQ(r.request, request);
    ASSERT_TRUE(r.info);
    const QZKUFEstimationChannelInfo& c = *r.info;
    EXPECT_EQ(c.stock, Stock(1, "600519"));
    EXPECT_TRUE(c.isEmpty);
    EXPECT_EQ(c.priceMin, 0.0);  // missing from an object "data"
    EXPECT_EQ(c.priceMax, 1800.5);
    ASSERT_EQ(c.pePrice.size(), 2u);
    EXPECT_EQ(c.pePrice[0].day, QZTimeTD(86400));
    EXPECT_EQ(c.pePrice[0].price, 1700.0);
    EXPECT_EQ(c.pePrice[0].pePrice25, 1500.0);
    // The point is an object without this member, so it reads as 0.0; the next point is not an
    // object and has the missing marker in the same field.
    EXPECT_EQ(c.pePrice[0].pePrice50, 0.0);
    EXPECT_EQ(c.pePrice[0].pePrice75, 1900.0);
    const QZKUFPePoint& x = c.pePrice[1];
    EXPECT_TRUE(IsMissingNumber(x.price) && IsMissingNumber(x.pePrice25) && IsMissingNumber(x.pePrice50) &&
                IsMissingNumber(x.pePrice75));

    QZKUFEstimationChannelResponse bare;
    mgr.ParseEstimationChannel(request, bare, Root(R"({"data":1})"));
    ASSERT_TRUE(bare.info);
    // The same price was 0.0 above, where "data" was an object. Here the parser left before
    // reading it, so the record's own default remains.
    EXPECT_TRUE(IsMissingNumber(bare.info->priceMin));
    EXPECT_EQ(bare.info->stock, StockID());
}

}  // namespace

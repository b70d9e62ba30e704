/*
 * Checks both directions of the limit-up queries without a real server. The sending tests pass a
 * host record, or null, through the fixture and compare the method, URL and exact parameter list
 * of the submitted request. The parsing tests hand a JSON body and a parse member to Packaged and
 * inspect the response it returns, including answers with absent, mistyped or malformed parts.
 * Between them they pin down the conventions callers depend on: seconds against milliseconds,
 * missing doubles against zero, and a null info against an empty list.
 */
#include "datacom/market/tuka.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "datacom/market/market_testing.h"

namespace {

using market_testing::Pairs;

// Compares the bits because a NaN is unequal to itself, so == would always fail. std::isnan would
// be too loose: it accepts any NaN, while this demands the exact pattern with the sign and quiet
// bits set and an empty payload.
bool IsMissing(double d) {
    return std::bit_cast<uint64_t>(d) == 0xFFF8000000000000ull;
}

struct TukaTest : market_testing::FamilyTest {
    QZTUKAMgr* mgr() { return Family<QZTUKAMgr>(QZBusinessManager::Slot_TUKA); }

    // Sends one request, checks the parts shared by the whole family and returns the parameters
    // for the caller to compare. Pairs hold the value first and the key second, in sending order,
    // so a reordered parameter fails the test too.
    Pairs SentParams(int id, void* params, const std::string& key) {
        const auto s = Send(id, params);
        if (!s) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns Pairs. The failure must be recorded explicitly, because the empty list
            // returned next would satisfy a test that expects no parameters.
            ADD_FAILURE() << "nothing submitted";
            return {};
        }
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/tuka/" + key);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
        // A GET carries everything in its parameters, so nothing may end up in the body.
        EXPECT_TRUE(s->body.empty());
        return s->params;
    }
};

TEST_F(TukaTest, MonitorParameters) {
    // Starts from a default record and applies one change, so each case below names only the
    // fields that differ from the defaults.
    auto with = [](auto change) {
        QZGOLVMonitorRequest r;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        QZGOLVMonitorRequest record;
        Pairs params;
    };
    // The first entry must remain the defaults case: the null-record check at the end of the test
    // uses cases[0].
    const Case cases[] = {
        {"defaults",
         {},
         {{"1", "boardType"},
          {"pxChangeRate", "sortField"},
          {"0", "sortType"},
          {"1", "pageNum"},
          {"20", "pageSize"}}},
        {"valid day, field 5, type 1",
         with([](auto& r) {
             // Reset takes seconds while the parameter is in milliseconds, hence 2 here and "2000"
             // in the expected list.
             r.tradingDay.Reset(2);
             r.sortField = 5;
             r.sortType = 1;
         }),
         {{"2000", "tradingDay"},
          {"1", "boardType"},
          {"turnoverRatio", "sortField"},
          {"1", "sortType"},
          {"1", "pageNum"},
          {"20", "pageSize"}}},
        {"field 2, type 2, board 0, page size 0",
         with([](auto& r) {
             // Sort field 2 exists but belongs to the limit-up list, so the monitor drops it.
             // Board 0 and sort type 2 are dropped as well, while page size 0 is still sent.
             r.sortField = 2;
             r.sortType = 2;
             r.boardType = 0;
             r.pageSize = 0;
         }),
         {{"1", "pageNum"}, {"0", "pageSize"}}},
        {"field 12, board -3, page -1",
         with([](auto& r) {
             // Field 12 is likewise foreign to the monitor, yet the sort type is still sent
             // without it. Board -3 goes out as it stands, since only 0 means "leave it out".
             r.sortField = 12;
             r.boardType = -3;
             r.pageNum = static_cast<uint32_t>(-1);
         }),
         {{"-3", "boardType"}, {"0", "sortType"}, {"4294967295", "pageNum"}, {"20", "pageSize"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request takes a non-const pointer and the case table is const, so a copy is passed.
        QZGOLVMonitorRequest record = c.record;
        EXPECT_EQ(SentParams(REQ_TUKA_MONITOR, &record, "monitor"), c.params);
    }
    // A null record must behave exactly like a default one, not like an empty parameter list.
    EXPECT_EQ(SentParams(REQ_TUKA_MONITOR, nullptr, "monitor"), cases[0].params);
}

TEST_F(TukaTest, StatListAndRankParameters) {
    // The list starts from sort field 2 and page size 30, unlike the monitor with field 1 and size
    // 20.
    const Pairs statDefaults = {{"1", "boardNum"},
                                {"latestUpTime", "sortField"},
                                {"0", "sortType"},
                                {"1", "pageNum"},
                                {"30", "pageSize"}};
    EXPECT_EQ(SentParams(REQ_TUKA_STATLIST, nullptr, "statList"), statDefaults);
    struct Case {
        int32_t boardNum, sortField;
        Pairs params;
    };
    // The first two rows check the word forms "up" and "more". The others step just outside the
    // limits: board 0 and 7, and field 20 and -1. Field 1 in the third row is a real code, but one
    // only the monitor accepts. The sort type is sent even where the field is dropped.
    const Case cases[] = {
        {6,
         5,
         {{"up", "boardNum"},
          {"turnoverRatio", "sortField"},
          {"0", "sortType"},
          {"1", "pageNum"},
          {"30", "pageSize"}}},
        {5,
         19,
         {{"more", "boardNum"},
          {"t3RedProb", "sortField"},
          {"0", "sortType"},
          {"1", "pageNum"},
          {"30", "pageSize"}}},
        {0, 1, {{"0", "sortType"}, {"1", "pageNum"}, {"30", "pageSize"}}},
        {7, 20, {{"0", "sortType"}, {"1", "pageNum"}, {"30", "pageSize"}}},
        {4, -1, {{"4", "boardNum"}, {"0", "sortType"}, {"1", "pageNum"}, {"30", "pageSize"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardNum);
        QZGOLVStatListRequest record;
        record.boardNum = c.boardNum;
        record.sortField = c.sortField;
        EXPECT_EQ(SentParams(REQ_TUKA_STATLIST, &record, "statList"), c.params);
    }

    // With onlyOptional false the parameter is absent rather than "0", and the rank request has no
    // sorting at all.
    EXPECT_EQ(SentParams(REQ_TUKA_RANK, nullptr, "rank"), (Pairs{{"1", "pageNum"}, {"30", "pageSize"}}));
    QZGOLVRankRequest rank;
    // The value in milliseconds, 1709596800000, no longer fits in 32 bits, so this case also
    // catches a multiplication done in a narrow type.
    rank.tradingDay.Reset(1709596800);
    rank.onlyOptional = true;
    rank.pageNum = 3;
    EXPECT_EQ(
        SentParams(REQ_TUKA_RANK, &rank, "rank"),
        (Pairs{
            {"1709596800000", "tradingDay"}, {"1", "onlyOptional"}, {"3", "pageNum"}, {"30", "pageSize"}}));
}

TEST_F(TukaTest, TradeDayRequestsSendAtMostTheDay) {
    QZTUKATradeDayRequest valid;
    valid.tradingDay.Reset(-7);  // before 1970 still counts as a day
    // Left as constructed, the day is invalid, and the request must go out without any parameter.
    QZTUKATradeDayRequest invalid;
    QZDataComRequest none;
    struct Case {
        int id;
        const char* key;
    };
    // These three requests share one record type and differ only in id and URL key, so one loop
    // covers them with a valid day, an invalid day and a null record.
    for (const Case& c : {Case{REQ_TUKA_MAINPLATE, "mainPlate"}, Case{REQ_TUKA_STATGROUP, "statGroup"},
                          Case{REQ_TUKA_COMPARE, "compare"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SentParams(c.id, &valid, c.key), (Pairs{{"-7000", "tradingDay"}}));
        EXPECT_EQ(SentParams(c.id, &invalid, c.key), Pairs{});
        EXPECT_EQ(SentParams(c.id, nullptr, c.key), Pairs{});
    }
    EXPECT_EQ(SentParams(REQ_TUKA_CALENDAR, &none, "calendar"), Pairs{});
}

TEST(TukaSortFields, EachRequestAcceptsItsSubset) {
    // Ordered by code, so the text for code n is at index n - 1: code 5 is "turnoverRatio" at
    // index 4.
    const char* const texts[] = {"pxChangeRate",     "latestUpTime",    "lastPx",         "min5Chgpct",
                                 "turnoverRatio",    "businessBalance", "volRatio",       "netTurnover",
                                 "boardNumToday",    "boardNumDay5",    "boardNumDay10",  "firstUpTime",
                                 "limitAmount",      "upLimitStrength", "limitAmountMax", "dragonNetIn",
                                 "circulationValue", "t1RedProb",       "t3RedProb"};
    const std::string monitor = "1,3,4,5,6,7,8,9,10,11";
    const std::string statList = "2,5,6,8,12,13,14,15,16,17,18,19";
    // Both the list and the code are wrapped in commas so that only whole numbers match. Without
    // them, code 1 would be found inside "12" in the limit-up list's subset.
    auto listed = [](const std::string& list, int code) {
        return ("," + list + ",").find("," + std::to_string(code) + ",") != std::string::npos;
    };
    // Runs one past the valid range at the top and two below it at the bottom, so the codes -1, 0
    // and 20 must be refused by both requests.
    for (int code = -1; code <= 20; ++code) {
        SCOPED_TRACE(code);
        const char* text = code >= 1 && code <= 19 ? texts[code - 1] : nullptr;
        const char* m = QZTUKAMgr::MonitorSortFieldText(code);
        const char* s = QZTUKAMgr::StatListSortFieldText(code);
        // Null is turned into "" before comparing, because building a std::string from a null
        // pointer is undefined. The text pointer is null only for codes outside 1 to 19, which
        // neither list contains, so it is never used then.
        EXPECT_EQ(m ? std::string(m) : "", listed(monitor, code) ? text : "");
        EXPECT_EQ(s ? std::string(s) : "", listed(statList, code) ? text : "");
    }
}

TEST_F(TukaTest, Calendar) {
    // The body mixes an exact second, a fraction, a negative fraction and two elements that are
    // not numbers. All five must keep their place in the result.
    auto* r = Packaged(mgr(), &QZTUKAMgr::ParseCalendar, R"({"data":[1000,2500,-1500,"x",null]})");
    ASSERT_TRUE(r && r->info);
    ASSERT_EQ(r->info->days.size(), 5u);
    EXPECT_EQ(r->info->days[0].toTimeStamp(), 1);
    EXPECT_EQ(r->info->days[1].toTimeStamp(), 2);
    EXPECT_EQ(r->info->days[2].toTimeStamp(), -1);  // toward zero
    // The text "x" and the null both become time 0 instead of being skipped or left invalid.
    for (size_t i : {3, 4}) {
        EXPECT_TRUE(r->info->days[i].isValid());  // reset with 0
        EXPECT_EQ(r->info->days[i].toTimeStamp(), 0);
    }
    // An empty array, an object, an absent "data", an array as the root and a body that is not
    // JSON all end alike: a response is delivered, but its info is null.
    for (const char* body : {R"({"data":[]})", R"({"data":{}})", R"({})", "[1000]", "not json"}) {
        SCOPED_TRACE(body);
        r = Packaged(mgr(), &QZTUKAMgr::ParseCalendar, body);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->info, nullptr);
    }
}

TEST_F(TukaTest, Monitor) {
    // The page number is changed from its default to show that the response carries the sent
    // record, not a fresh one.
    QZGOLVMonitorRequest params;
    params.pageNum = 4;
    auto* r = Packaged(
        mgr(), &QZTUKAMgr::ParseMonitor,
        R"({"data":{"before940":true,"total":2,"poolCount":{"upHead":1,"upPrice":2,"upSprint":3,)"
        R"("followUp":4},"list":[{"symbol":"600000","market":"sh","pxChangeRate":0.1,"min5Chgpct":1,)"
        R"("turnoverRatio":2,"businessBalance":3,"volRatio":4,"netTurnover":5,"boardNumToday":1,)"
        R"("boardNumDay5":2,"boardNumDay10":3,"boardTimeToday":[93000000,94500999]},null]}})",
        &params);
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->request->pageNum, 4u);
    const QZGOLVMonitorInfo& info = *r->info;
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_EQ(info.upHead, 1u);
    EXPECT_EQ(info.upPrice, 2u);
    EXPECT_EQ(info.upSprint, 3u);
    EXPECT_EQ(info.followUp, 4u);
    EXPECT_TRUE(info.before940);
    EXPECT_EQ(info.total, 2u);
    ASSERT_EQ(info.list.size(), 2u);
    const QZGOLVMonitorItem& a = info.list[0];
    EXPECT_EQ(a.stock, StockID(1, "600000"));
    // "lastPx" is left out of the body on purpose, so the marker must survive while its neighbours
    // are filled.
    EXPECT_TRUE(IsMissing(a.lastPx));
    EXPECT_EQ(a.pxChangeRate, 0.1);
    EXPECT_EQ(a.min5Chgpct, 1);
    EXPECT_EQ(a.turnoverRatio, 2);
    EXPECT_EQ(a.businessBalance, 3);
    EXPECT_EQ(a.volRatio, 4);
    EXPECT_EQ(a.netTurnover, 5);
    EXPECT_EQ(a.boardNumToday, 1u);
    EXPECT_EQ(a.boardNumDay5, 2u);
    EXPECT_EQ(a.boardNumDay10, 3u);
    ASSERT_EQ(a.boardTimeToday.size(), 2u);
    EXPECT_EQ(a.boardTimeToday[1].toTimeStamp(), 94500);
    EXPECT_EQ(info.list[1].stock, StockID());  // null element: default
    EXPECT_TRUE(info.list[1].boardTimeToday.empty());

    // The pool object is tried as absent and as a plain number. Neither may stop the reading of
    // "total" and "list", which come after it in the body.
    for (const char* pool : {"", R"("poolCount":5,)"}) {
        SCOPED_TRACE(pool);
        r = Packaged(mgr(), &QZTUKAMgr::ParseMonitor,
                     std::string(R"({"data":{)") + pool + R"("total":9,"list":[{}]}})");
        ASSERT_TRUE(r && r->info);
        EXPECT_EQ(r->info->upHead + r->info->upPrice + r->info->upSprint + r->info->followUp, 0u);
        EXPECT_EQ(r->info->total, 9u);
        EXPECT_EQ(r->info->list.size(), 1u);
    }
}

TEST_F(TukaTest, MainPlateAndRank) {
    QZTUKATradeDayRequest day;
    day.tradingDay.Reset(86400);
    auto* plates = Packaged(mgr(), &QZTUKAMgr::ParseMainPlate,
                            R"({"data":{"gnUpCount":5,"gnDownCount":6,"gnFlatCount":7,"plateCard":[)"
                            R"({"symbol":"BK0001","market":"sh","upCount":3}]}})",
                            &day);
    ASSERT_TRUE(plates && plates->info);
    EXPECT_EQ(plates->tradingDay, day.tradingDay);
    EXPECT_EQ(plates->info->gnUpCount, 5u);
    EXPECT_EQ(plates->info->gnDownCount, 6u);
    EXPECT_EQ(plates->info->gnFlatCount, 7u);
    ASSERT_EQ(plates->info->plateCard.size(), 1u);
    EXPECT_EQ(plates->info->plateCard[0].stock, StockID(1, "BK0001"));
    EXPECT_EQ(plates->info->plateCard[0].upCount, 3u);
    // An empty plate list still yields an info with its counts, whereas an empty calendar array
    // yields none.
    plates = Packaged(mgr(), &QZTUKAMgr::ParseMainPlate, R"({"data":{"gnUpCount":1,"plateCard":[]}})", &day);
    ASSERT_TRUE(plates && plates->info);
    EXPECT_TRUE(plates->info->plateCard.empty());
    EXPECT_EQ(plates->info->gnUpCount, 1u);
    plates = Packaged(mgr(), &QZTUKAMgr::ParseMainPlate, "not json", &day);
    ASSERT_NE(plates, nullptr);
    EXPECT_FALSE(plates->tradingDay.isValid());  // the parse member never ran
    EXPECT_EQ(plates->info, nullptr);

    // No request record is passed here, yet the response must still hold a non-null one.
    auto* rank =
        Packaged(mgr(), &QZTUKAMgr::ParseRank,
                 R"({"data":{"total":6,"list":[)"
                 R"({"symbol":"600000","market":"sh","time":5000,"reason":"并购","todayNo":2,"color":1},)"
                 R"({"color":-1},{"color":0},{"color":7},)"
                 R"({"symbol":"12345678901234567890123456789012","market":"xx"}]}})");
    ASSERT_TRUE(rank && rank->request && rank->info);
    EXPECT_EQ(rank->info->total, 6u);
    ASSERT_EQ(rank->info->list.size(), 5u);
    const QZGOLVRankItem& first = rank->info->list[0];
    EXPECT_EQ(first.stock, StockID(1, "600000"));
    EXPECT_EQ(first.time.toTimeStamp(), 5);
    EXPECT_EQ(first.reason, L"并购");
    EXPECT_EQ(first.todayNo, 2);
    // The answer's 1 stays 1, -1 becomes 2, and both 0 and the unknown 7 fall back to 0.
    const int colors[] = {1, 2, 0, 0};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rank->info->list[i].color, colors[i]) << i;
    EXPECT_EQ(rank->info->list[1].time.toTimeStamp(), 0);  // a missing time is reset with 0
    // The last element pairs the unknown market "xx" with a code of 32 characters; it keeps its
    // place in the list but names no stock.
    EXPECT_EQ(rank->info->list[4].stock.market, 255);
    EXPECT_STREQ(rank->info->list[4].stock.code, "");  // 32 characters are never stored
}

TEST_F(TukaTest, StatGroup) {
    QZTUKATradeDayRequest day;
    day.tradingDay.Reset(1000);
    auto* r = Packaged(mgr(), &QZTUKAMgr::ParseStatGroup,
                       R"({"data":{"countUpLimit":60,"board1":40,"board2":{"stockNum":12,"upPromotion":0.3},)"
                       R"("board3":7,"boardMore":{"stockNum":2}}})",
                       &day);
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->tradingDay, day.tradingDay);
    EXPECT_EQ(r->info->countUpLimit, 60u);
    // Index 1 takes the bare number 40, index 2 the object's 12, and index 5 the 2 from
    // "boardMore". Index 3 stays 0 because "board3" is a number where an object is needed, and
    // index 4 because "board4" is absent.
    const uint32_t counts[7] = {0, 40, 12, 0, 0, 2, 0};
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r->info->groups[i].stockNum, counts[i]);
        // Only "board2" supplies a rate; "boardMore" has a count but no "upPromotion", so index 5
        // must show it as missing.
        if (i == 2) {
            EXPECT_EQ(r->info->groups[i].upPromotion, 0.3);
        } else {
            EXPECT_TRUE(IsMissing(r->info->groups[i].upPromotion));
        }
    }
    // "board1" as an object is still read as a number, never as a group.
    r = Packaged(mgr(), &QZTUKAMgr::ParseStatGroup, R"({"data":{"board1":{"stockNum":5,"upPromotion":1}}})",
                 &day);
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->info->groups[1].stockNum, 0u);
    EXPECT_TRUE(IsMissing(r->info->groups[1].upPromotion));
}

TEST_F(TukaTest, StatList) {
    // The four elements are a full object, an empty object, a number and another object, so the
    // effect of the number on what comes after it can be seen.
    auto* r = Packaged(
        mgr(), &QZTUKAMgr::ParseStatList,
        R"({"data":{"total":3,"stockList":[{"symbol":"000001","market":"sz","firstUpTime":1500,)"
        R"("limitAmount":1,"upLimitStrength":2,"netTurnover":3,"latestUpTime":2999,"limitAmountMax":4,)"
        R"("dragonNetIn":5,"turnoverRatio":6,"circulationValue":7,"countContLimit":8,"t1RedProb":9,)"
        R"("t3RedProb":10,"isDragon":true,"upLimitType":"一字","upReason":"题材","reason":"公告",)"
        R"("aiInterpUpdate":-1999},{},7,{"symbol":"600000"}]}})");
    ASSERT_TRUE(r && r->request && r->info);
    // The answer claims 3 but lists 4 elements; both figures are kept as they came.
    EXPECT_EQ(r->info->total, 3u);
    ASSERT_EQ(r->info->stockList.size(), 4u);
    const QZGOLVStatListItem& a = r->info->stockList[0];
    EXPECT_EQ(a.stock, StockID(0, "000001"));
    // The three times are cut toward zero: 1500 gives 1, 2999 gives 2 and -1999 gives -1.
    EXPECT_EQ(a.firstUpTime.toTimeStamp(), 1);
    EXPECT_EQ(a.latestUpTime.toTimeStamp(), 2);
    EXPECT_EQ(a.aiInterpUpdate.toTimeStamp(), -1);
    const double doubles[] = {a.limitAmount,   a.netTurnover,      a.limitAmountMax, a.dragonNetIn,
                              a.turnoverRatio, a.circulationValue, a.t1RedProb,      a.t3RedProb};
    // In the body the numbers 1 to 10 run through the fields in order; 2 and 8 are absent here
    // because they belong to the integer fields checked below.
    const double expected[] = {1, 3, 4, 5, 6, 7, 9, 10};
    for (size_t i = 0; i < std::size(doubles); ++i) EXPECT_EQ(doubles[i], expected[i]) << i;
    EXPECT_EQ(a.upLimitStrength, 2);
    EXPECT_EQ(a.countContLimit, 8);
    EXPECT_TRUE(a.isDragon);
    EXPECT_EQ(a.upLimitType, L"一字");
    EXPECT_EQ(a.upReason, L"题材");
    EXPECT_EQ(a.reason, L"公告");

    const QZGOLVStatListItem& b = r->info->stockList[1];  // an empty object
    EXPECT_FALSE(b.isDragon);
    // A valid time 0 shows that the element was read and merely lacked the key. The invalid time
    // at index 2 shows an element that was never filled.
    EXPECT_TRUE(b.firstUpTime.isValid());  // reset with 0
    EXPECT_EQ(b.firstUpTime.toTimeStamp(), 0);
    EXPECT_TRUE(IsMissing(b.limitAmount));
    // The number element ends the reading; what follows keeps its default.
    EXPECT_FALSE(r->info->stockList[2].firstUpTime.isValid());
    EXPECT_EQ(r->info->stockList[3].stock, StockID());

    // A list that is absent, empty or an object still leaves an info with its total, so callers
    // must not take a non-null info as proof of entries.
    for (const char* list : {"", R"(,"stockList":[])", R"(,"stockList":{})"}) {
        SCOPED_TRACE(list);
        r = Packaged(mgr(), &QZTUKAMgr::ParseStatList, std::string(R"({"data":{"total":4)") + list + "}}");
        ASSERT_TRUE(r && r->info);
        EXPECT_EQ(r->info->total, 4u);
        EXPECT_TRUE(r->info->stockList.empty());
    }
}

TEST_F(TukaTest, Compare) {
    QZTUKATradeDayRequest day;
    day.tradingDay.Reset(3);
    // "todayUpRate" and "nextDayProfit" are left out of the body to check both defaults: the first
    // must show the missing marker, the second 0.
    auto* r = Packaged(
        mgr(), &QZTUKAMgr::ParseCompare,
        R"({"data":{"todayUpLimit":1,"todayContUp":2,"todayBoardMax":3,"todayDrawDownNum":4,)"
        R"("todayDrawDownRate":0.5,"yestUpLimit":6,"yestUpRate":0.7,"todayDownLimit":8,)"
        R"("yestDownLimit":9,"preUpLimitTodayRate":1.5,"preContTodayRate":2.5,"preBreakTodayRate":3.5}})",
        &day);
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->tradingDay, day.tradingDay);
    const QZGOLVCompareInfo& c = *r->info;
    const int ints[] = {c.todayUpLimit, c.todayContUp,    c.todayBoardMax, c.todayDrawDownNum,
                        c.yestUpLimit,  c.todayDownLimit, c.yestDownLimit, c.nextDayProfit};
    const int expectedInts[] = {1, 2, 3, 4, 6, 8, 9, 0};
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(ints[i], expectedInts[i]) << i;
    EXPECT_EQ(c.todayDrawDownRate, 0.5);
    EXPECT_TRUE(IsMissing(c.todayUpRate));
    EXPECT_EQ(c.yestUpRate, 0.7);
    EXPECT_EQ(c.preUpLimitTodayRate, 1.5);
    EXPECT_EQ(c.preContTodayRate, 2.5);
    EXPECT_EQ(c.preBreakTodayRate, 3.5);

    // These bodies are all well-formed JSON, so the parse member does run and sets the day. A body
    // that is not JSON leaves even the day invalid, as the main plate test shows.
    for (const char* body : {R"({"data":[]})", R"({"data":null})", "[]"}) {
        SCOPED_TRACE(body);
        r = Packaged(mgr(), &QZTUKAMgr::ParseCompare, body, &day);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->info, nullptr);
        EXPECT_EQ(r->tradingDay, day.tradingDay);  // linked before the shape is looked at
    }
}

}  // namespace

/*
 * Checks the screener from both ends: what each request id sends, and what each parser makes of an
 * answer. Send drives the handlers through their request ids and returns the request for
 * inspection, while Packaged feeds a JSON body to a parse method and returns the response.
 * Parameters are compared as ordered lists of value and name, so the order of the AddParam calls
 * in the handler is part of what is checked.
 */
#include "datacom/market/kude.h"

#include "datacom/market/market_testing.h"

namespace {

using market_testing::IsMissingNumber;
using market_testing::Pairs;
using market_testing::ThemesTest;

// GoogleTest builds a new fixture for each test, so family is looked up afresh every time. Only
// the parser tests use it; the sending tests go by request id.
struct KudeTest : ThemesTest {
    QZKUDEMgr* family = Family<QZKUDEMgr>(QZBusinessManager::Slot_KUDE);
};

// Each pair holds the value first and the parameter name second.
const Pairs kEmptyGroups = {
    {"[]", "kalMir"}, {"[]", "zhuLiDongXiang"}, {"[]", "duoKongShort"}, {"[]", "duoKongMiddle"}};

// What a record sends: its leading parameters, "hongSignal" "[]", then `plateHot` and the
// four other groups empty.
Pairs Sent(Pairs head, const char* plateHot = nullptr) {
    // The order follows OnStockPoolRequest: "hongSignal", the optional heat range, then the other
    // groups. A parameter moved there must move here too.
    head.emplace_back("[]", "hongSignal");
    if (plateHot) head.emplace_back(plateHot, "plateHot");
    head.insert(head.end(), kEmptyGroups.begin(), kEmptyGroups.end());
    return head;
}

// Covers the sort and bound choices by table, then a request without a record, then codes that
// need conversion or escaping.
TEST_F(KudeTest, StockPoolTurnsTheFilterIntoParameters) {
    struct Case {
        const char* name;
        int32_t sortField, sortType;
        double min, max;
        Pairs sent;
    };
    // Stands for an unset bound in the table. The columns give the minimum first, while the
    // expected JSON puts "max" first.
    const double nan = QZJsonParseUtils::kMissingDouble;
    const Case cases[] = {
        {"plate heat column, ascending", 3, 1, 20, 80,
         Sent({{"plateHot", "sortField"},
               {"asc", "sortType"},
               {"2", "pageNo"},
               {"50", "pageSize"},
               {"1", "onlyOptional"}},
              R"({"max": 80.000000, "min": 20.000000})")},
        {"no column, no order", 4, 2, 3.5, nan,
         Sent({{"2", "pageNo"}, {"50", "pageSize"}, {"1", "onlyOptional"}}, R"({"min": 3.500000})")},
        {"column 0, a negative maximum", 0, 0, nan, -1,
         Sent({{"desc", "sortType"}, {"2", "pageNo"}, {"50", "pageSize"}, {"1", "onlyOptional"}},
              R"({"max": -1.000000})")},
        {"first column, no bounds", 1, 0, nan, nan,
         Sent({{"hongSignalCount", "sortField"},
               {"desc", "sortType"},
               {"2", "pageNo"},
               {"50", "pageSize"},
               {"1", "onlyOptional"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZKUDEStockPoolRequest ask;
        ask.sortField = c.sortField;
        ask.sortType = c.sortType;
        // Paging and the optional flag stay fixed across the cases, so differences in the sent
        // list come from the sort fields and bounds alone.
        ask.pageNo = 2;
        ask.pageSize = 50;
        ask.onlyOptional = true;
        ask.plateHotMin = c.min;
        ask.plateHotMax = c.max;
        auto s = Send(REQ_KUDE_STOCKPOOL, &ask);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "POST");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/kude/stockPool");
        // Vector equality also fails on a surplus parameter, which proves that an unknown column
        // or order is left out and not sent blank.
        EXPECT_EQ(s->params, c.sent);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 1);
        EXPECT_TRUE(s->body.empty());
    }

    auto s = Send(REQ_KUDE_STOCKPOOL, nullptr);  // defaults: bounds NaN, not 0
    ASSERT_TRUE(s);
    EXPECT_EQ(s->params,
              Sent({{"desc", "sortType"}, {"0", "pageNo"}, {"0", "pageSize"}, {"0", "onlyOptional"}}));

    QZKUDEStockPoolRequest ask;
    ask.hongSignal = {L"A", L"红"};
    ask.duoKongMiddle = {L"x\"y"};
    s = Send(REQ_KUDE_STOCKPOOL, &ask);
    // Nine parameters: "sortType", two for paging, "onlyOptional", then five code groups. With no
    // column and no heat range, "hongSignal" lands at index 4 and "duoKongMiddle" at 8. Asserting
    // the size first keeps the indexing below in range.
    ASSERT_TRUE(s && s->params.size() == 9u);
    EXPECT_EQ(s->params[4],
              (std::pair<std::string, std::string>{R"([{"code": "A"}, {"code": "红"}])", "hongSignal"}));
    // The quote inside the code must arrive escaped, or it would end the JSON string early.
    EXPECT_EQ(s->params[8], (std::pair<std::string, std::string>{R"([{"code": "x\"y"}])", "duoKongMiddle"}));
}

TEST_F(KudeTest, FilterOptionsSendNothingOfTheHost) {
    // A record of the other request's type, with a page number set: the handler must send the same
    // bare request as for a null pointer.
    QZKUDEStockPoolRequest ignored;
    ignored.pageNo = 9;
    for (void* params : {static_cast<void*>(nullptr), static_cast<void*>(&ignored)}) {
        auto s = Send(REQ_KUDE_FILTEROPTIONS, params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/kude/filterOptions");
        EXPECT_TRUE(s->params.empty());
        EXPECT_TRUE(s->body.empty());
        EXPECT_EQ(s->contentKind, 0);
    }
}

TEST(KudeCodeList, CodesBecomeCodeObjects) {
    EXPECT_EQ(BuildCodeListJson({}), "[]");
    EXPECT_EQ(BuildCodeListJson({L"A"}), R"([{"code": "A"}])");
    EXPECT_EQ(BuildCodeListJson({L"A", L"B"}), R"([{"code": "A"}, {"code": "B"}])");
    // U+1F600 lies outside the basic plane, so it takes two units where wchar_t is 16 bits wide.
    // It must still come out as one four-byte UTF-8 sequence.
    EXPECT_EQ(BuildCodeListJson({L"多\U0001F600"}), "[{\"code\": \"多\xF0\x9F\x98\x80\"}]");
}

TEST_F(KudeTest, FilterOptionsFillEachGroup) {
    // The adjacent raw strings join into one JSON body.
    auto* r = Packaged(family, &QZKUDEMgr::ParseFilterOptions,
                       R"({"data":{"plateHot":{"min":-2.5,"max":90},)"
                       R"("hongSignal":[{"code":"h1","name":"红一","choose":true},7,{"code":"h3"}],)"
                       R"("kalMir":[],"zhuLiDongXiang":{"code":"z"},"duoKongShort":[{"name":"短"}]}})");
    ASSERT_TRUE(r && r->info);
    const QZKUDEFilterOptionsInfo& info = *r->info;
    EXPECT_EQ(info.plateHotMin, -2.5);
    EXPECT_EQ(info.plateHotMax, 90);
    ASSERT_EQ(info.hongSignal.size(), 3u);
    EXPECT_EQ(info.hongSignal[0].code, L"h1");
    EXPECT_EQ(info.hongSignal[0].name, L"红一");
    EXPECT_TRUE(info.hongSignal[0].choose);
    EXPECT_EQ(info.hongSignal[1].code, L"");  // not an object: keeps its place
    EXPECT_FALSE(info.hongSignal[1].choose);
    EXPECT_EQ(info.hongSignal[2].code, L"h3");
    EXPECT_FALSE(info.hongSignal[2].choose);
    // Three ways to end up empty: "kalMir" is an empty array, "zhuLiDongXiang" an object instead
    // of an array, and "duoKongMiddle" is absent.
    EXPECT_TRUE(info.kalMir.empty());
    EXPECT_TRUE(info.zhuLiDongXiang.empty());
    ASSERT_EQ(info.duoKongShort.size(), 1u);
    EXPECT_EQ(info.duoKongShort[0].name, L"短");
    EXPECT_TRUE(info.duoKongMiddle.empty());

    struct Case {
        const char* body;
        bool info;
        size_t hongSignal;
    };
    // Each row gives the body, whether info is expected, and the number of "hongSignal" options.
    // The last root is an array, so parsing stops before info exists.
    const Case cases[] = {
        {R"({"data":{"hongSignal":[{}]}})", true, 1},               // no plate heat: both bounds NaN
        {R"({"data":{"plateHot":5,"hongSignal":[{}]}})", true, 0},  // ends the parse at the bounds
        {R"({"data":"x"})", true, 0},
        {R"([{"data":{}}])", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        r = Packaged(family, &QZKUDEMgr::ParseFilterOptions, c.body);
        // A response arrives even when the parser stops early or throws; only its info tells the
        // cases apart.
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->info != nullptr, c.info);
        if (!c.info) continue;
        EXPECT_TRUE(IsMissingNumber(r->info->plateHotMin));
        EXPECT_TRUE(IsMissingNumber(r->info->plateHotMax));
        EXPECT_EQ(r->info->hongSignal.size(), c.hongSignal);
    }
}

TEST_F(KudeTest, StockPoolPagesKeepTheirIndexes) {
    // Page 3 serves as a marker: finding it in the response shows that the request record came
    // back with the answer.
    QZKUDEStockPoolRequest ask;
    ask.pageNo = 3;
    auto* r =
        Packaged(family, &QZKUDEMgr::ParseStockPool,
                 R"({"data":{"total":120,"stockList":[{"market":"sz","symbol":"000001","name":"平安银行",)"
                 R"("lastPx":10.5,"pxChangeRate":-1.25,"hongSignalCount":4,"lightOne":1,"lightOneColor":-1,)"
                 R"("lightTwo":2,"lightTwoColor":2,"lightThree":3,"lightThreeColor":3,"lightFour":4,)"
                 R"("lightFourColor":4,"lightFive":5,"lightFiveColor":5,"plateHot":66.5,"kalMir":"k",)"
                 R"("zhuLiDongXiang":"流入","duoKongShort":"s","duoKongMiddle":"m","gnPlateCode":"BK1",)"
                 R"("gnPlateName":"银行"},"x",)"
                 R"({"market":"sh","symbol":"12345678901234567890123456789012","name":"长"}]}})",
                 &ask);
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->request->pageNo, 3u);
    EXPECT_EQ(r->info->total, 120u);
    ASSERT_EQ(r->info->stockList.size(), 3u);
    const QZKUDEStockPoolItem& a = r->info->stockList[0];
    // Market "sz" reads as 0 and "sh", further down, as 1.
    EXPECT_EQ(a.stock, StockID(0, "000001"));
    EXPECT_EQ(a.name, L"平安银行");
    EXPECT_EQ(a.lastPx, 10.5);
    EXPECT_EQ(a.pxChangeRate, -1.25);
    EXPECT_EQ(a.hongSignalCount, 4u);
    // Five different values, so lights stored in each other's fields would show up.
    EXPECT_EQ((std::vector<uint32_t>{a.lightOne, a.lightTwo, a.lightThree, a.lightFour, a.lightFive}),
              (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ((std::vector<int32_t>{a.lightOneColor, a.lightTwoColor, a.lightThreeColor, a.lightFourColor,
                                    a.lightFiveColor}),
              (std::vector<int32_t>{-1, 2, 3, 4, 5}));
    EXPECT_EQ(a.plateHot, 66.5);
    EXPECT_EQ((std::vector<std::wstring>{a.kalMir, a.zhuLiDongXiang, a.duoKongShort, a.duoKongMiddle,
                                         a.gnPlateCode, a.gnPlateName}),
              (std::vector<std::wstring>{L"k", L"流入", L"s", L"m", L"BK1", L"银行"}));
    // Item 1 comes from the bare string "x", item 2 from an object without these fields; both must
    // hold the defaults. The string keeps its slot, so the third stock stays at index 2.
    for (const QZKUDEStockPoolItem* d : {&r->info->stockList[1], &r->info->stockList[2]}) {
        EXPECT_TRUE(IsMissingNumber(d->lastPx));
        EXPECT_TRUE(IsMissingNumber(d->plateHot));
        EXPECT_EQ(d->lightThreeColor, 0);
        EXPECT_EQ(d->gnPlateName, L"");
    }
    EXPECT_EQ(r->info->stockList[2].stock.market, 1);  // too long a code: the market only
    EXPECT_STREQ(r->info->stockList[2].stock.code, "");
    EXPECT_EQ(r->info->stockList[2].name, L"长");

    // The total is kept even when the page lists no stocks.
    r = Packaged(family, &QZKUDEMgr::ParseStockPool, R"({"data":{"total":7,"stockList":[]}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->info->total, 7u);
    EXPECT_TRUE(r->info->stockList.empty());
    r = Packaged(family, &QZKUDEMgr::ParseStockPool, R"({"data":null})");
    // A null "data" still yields both request and info, with the total at its default of 0.
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->info->total, 0u);
    // The total sits inside an array root, so nothing of it is read and both pointers stay null.
    r = Packaged(family, &QZKUDEMgr::ParseStockPool, R"([{"data":{"total":1}}])");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->request);
    EXPECT_FALSE(r->info);
}

}  // namespace

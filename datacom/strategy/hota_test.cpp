/*
 * Checks the strategy portfolio manager from both ends: what each request puts on the wire, and
 * what each parser makes of an answer. The sending test runs a table of cases through Send and
 * compares the captured request field by field. The parsing tests hand JSON text and a Parse
 * method to Packaged and inspect the response it returns. Much of the input is deliberately odd,
 * with stray numbers, wrong container types and absent members, to pin down which defaults remain
 * and when info stays null.
 */
#include "datacom/strategy/hota.h"

#include <gtest/gtest.h>

#include <bit>

#include "datacom/strategy/strategy_testing.h"

namespace {

using strategy_testing::IsMissingNumber;
using strategy_testing::Pairs;

// GoogleTest builds a new fixture for each test, so mgr is looked up afresh every time.
struct HotaTest : strategy_testing::StrategyTest {
    QZHOTAMgr* mgr = Family<QZHOTAMgr>(QZBusinessManager::Slot_HOTA);
};

TEST_F(HotaTest, RequestsAreAlwaysSent) {
    QZHOTAGetAssetDistributionRequest course{"K-9"};
    // Values that differ from the defaults, so a case that ignored its record would fail: -2 and 7
    // against the default 1.
    QZHOTAFinanceIPORequest tp{-2};
    QZHOTAStrategyLatestRequest content{7};
    // One expected request. In params_sent the value stands before the parameter name, as in K-9
    // followed by courseNo.
    struct Case {
        const char* name;
        int id;
        void* params;
        const char* method;
        const char* url;
        Pairs params_sent;
        const char* body;
        int32_t signKind;
    };
    // Each request appears with and without a record. The cases without one show the defaults
    // going out: an empty courseNo, Tp 1 and contentType 1. The body is compared exactly,
    // including its closing newline.
    const Case cases[] = {
        {"asset",
         REQ_HOTA_ASSETDISTRIBUTION,
         &course,
         "GET",
         "http://127.0.0.1:1/hota/asset",
         {{"K-9", "courseNo"}},
         "",
         ReqContent_Params},
        {"asset, no record",
         REQ_HOTA_ASSETDISTRIBUTION,
         nullptr,
         "GET",
         "http://127.0.0.1:1/hota/asset",
         {{"", "courseNo"}},
         "",
         ReqContent_Params},
        {"ipo, no record",
         REQ_HOTA_FINANCEIPO,
         nullptr,
         "POST info",
         "http://127.0.0.1:1/hota/ipo",
         {},
         "{\"Tp\":1}\n",
         ReqContent_InfoCenter},
        {"ipo",
         REQ_HOTA_FINANCEIPO,
         &tp,
         "POST info",
         "http://127.0.0.1:1/hota/ipo",
         {},
         "{\"Tp\":-2}\n",
         ReqContent_InfoCenter},
        {"latest, no record",
         REQ_HOTA_STRATEGYLATEST,
         nullptr,
         "GET",
         "http://127.0.0.1:1/hota/latest",
         {{"5", "materialServiceType"}, {"4", "materialType"}, {"1", "contentType"}},
         "",
         ReqContent_Params},
        {"latest",
         REQ_HOTA_STRATEGYLATEST,
         &content,
         "GET",
         "http://127.0.0.1:1/hota/latest",
         {{"5", "materialServiceType"}, {"4", "materialType"}, {"7", "contentType"}},
         "",
         ReqContent_Params},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since every case shares the same checks.
        SCOPED_TRACE(c.name);
        const auto s = Send(c.id, c.params);
        // Has to be an ASSERT because the checks below dereference s; a failure ends the whole
        // test, so later cases do not run.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, c.method);
        EXPECT_EQ(s->url, c.url);
        EXPECT_EQ(s->params, c.params_sent);
        EXPECT_EQ(s->body, c.body);
        EXPECT_EQ(s->signKind, c.signKind);
        EXPECT_EQ(s->contentKind, 0);
    }
}

TEST_F(HotaTest, AssetDistribution) {
    // There is no "asset" object here, so the scalar fields must keep their defaults while the
    // industry list is still read.
    auto* r = Packaged(mgr, &QZHOTAMgr::ParseAssetDistribution,
                       R"({"code":0,"message":"好","data":{"industry":[{"sortNum":2,"ratio":0.5},3]}})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->code, 0);
    EXPECT_EQ(r->message, L"好");
    EXPECT_EQ(r->info->planCode, "");
    EXPECT_TRUE(IsMissingNumber(r->info->totalHold));
    EXPECT_TRUE(IsMissingNumber(r->info->generalRatio));
    EXPECT_FALSE(r->info->hasAssetConfig);
    // The stray 3 is not dropped: it yields a second item with default values, so list positions
    // match the answer.
    ASSERT_EQ(r->info->industry.size(), 2u);
    EXPECT_EQ(r->info->industry[0].sortNum, 2);
    EXPECT_EQ(r->info->industry[0].plateName, L"");
    EXPECT_EQ(r->info->industry[0].ratio, 0.5);
    EXPECT_EQ(r->info->industry[1].sortNum, 0);
    EXPECT_TRUE(IsMissingNumber(r->info->industry[1].ratio));

    r = Packaged(mgr, &QZHOTAMgr::ParseAssetDistribution,
                 R"({"data":{"asset":{"planCode":"P1","totalHold":10,"stockRatio":0.6,"etfRatio":0.1,)"
                 R"("ipoRatio":0.05,"generalRatio":0.25,"hasAssetConfig":true},)"
                 R"("industry":[{"plateCode":"BK01","plateName":"银行"}]}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->info->planCode, "P1");
    EXPECT_EQ(r->info->totalHold, 10);
    EXPECT_EQ(r->info->stockRatio, 0.6);
    EXPECT_EQ(r->info->etfRatio, 0.1);
    EXPECT_EQ(r->info->ipoRatio, 0.05);
    EXPECT_EQ(r->info->generalRatio, 0.25);
    EXPECT_TRUE(r->info->hasAssetConfig);
    ASSERT_EQ(r->info->industry.size(), 1u);
    EXPECT_EQ(r->info->industry[0].plateCode, "BK01");
    EXPECT_EQ(r->info->industry[0].plateName, L"银行");

    // An array where an object is expected gives no info, yet code and message must survive for
    // the caller.
    r = Packaged(mgr, &QZHOTAMgr::ParseAssetDistribution, R"({"code":-3,"message":"no","data":[]})");
    ASSERT_TRUE(r && r->request);
    EXPECT_EQ(r->code, -3);
    EXPECT_EQ(r->message, L"no");
    EXPECT_FALSE(r->info);
}

TEST_F(HotaTest, FinanceIPO) {
    // Both spellings are present with different values, so reading the wrong one shows up as 1
    // instead of 7. The empty "Data" array still gives an info record.
    auto* r = Packaged(mgr, &QZHOTAMgr::ParseFinanceIPO,
                       R"({"Code":7,"Msg":"ok","code":1,"message":"x","Data":[],"Expire":300})");
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->code, 7);  // the upper-case members only
    EXPECT_EQ(r->message, L"ok");
    EXPECT_TRUE(r->info->data.empty());
    EXPECT_EQ(r->info->expire, 300);

    // An object in place of the "Data" array leaves info null, unlike the empty array above.
    r = Packaged(mgr, &QZHOTAMgr::ParseFinanceIPO, R"({"Code":0,"Data":{"CompanyCode":"1"}})");
    ASSERT_TRUE(r && r->request);
    EXPECT_FALSE(r->info);

    // Covers three kinds of unusable date: null, 0 and a negative number. Each must end up invalid
    // rather than as a time near the epoch.
    r = Packaged(mgr, &QZHOTAMgr::ParseFinanceIPO,
                 R"({"Data":[{"CompanyCode":"301001","CompanyName":"新股","OnlineStartDate":1704153600,)"
                 R"("OnlineEndDate":null,"LotRatePubDate":0,"ListDate":-5,"IssuePrice":12.5,"TagNum":2,)"
                 R"("Exch":"SZ","MarketID":1,"ProspectusURL":"https://p/1","Tag":"注册制"},"x"]})");
    ASSERT_TRUE(r && r->info);
    EXPECT_EQ(r->info->expire, 0);
    ASSERT_EQ(r->info->data.size(), 2u);
    const QZHOTAIPOItem& issue = r->info->data[0];
    EXPECT_EQ(issue.CompanyCode, "301001");
    EXPECT_EQ(issue.CompanyName, L"新股");
    EXPECT_EQ(issue.OnlineStartDate.toTimeStamp(), 1704153600);  // seconds, unchanged
    EXPECT_FALSE(issue.OnlineEndDate.isValid());
    EXPECT_FALSE(issue.LotRatePubDate.isValid());
    EXPECT_FALSE(issue.ListDate.isValid());
    EXPECT_EQ(issue.IssuePrice, 12.5);
    EXPECT_TRUE(IsMissingNumber(issue.IssuePE));
    EXPECT_TRUE(IsMissingNumber(issue.LotRateOnline));
    EXPECT_EQ(issue.Tag, L"注册制");
    EXPECT_EQ(issue.TagNum, 2);
    EXPECT_EQ(issue.ProspectusURL, "https://p/1");
    EXPECT_EQ(issue.Exch, "SZ");
    EXPECT_EQ(issue.MarketID, 1);
    // The text "x" in the list still takes a place, as an issue with default fields.
    EXPECT_EQ(r->info->data[1].CompanyCode, "");
    EXPECT_TRUE(IsMissingNumber(r->info->data[1].IssuePrice));
}

// Groups of files become one list. The bare 4, the empty "fileInfo" and the "fileInfo" that is an
// object add nothing, but the 7 inside a proper "fileInfo" array adds a file with an empty name.
// That gives four names: a.md, b, an empty one and c.
TEST_F(HotaTest, StrategyLatestFlattensTheFiles) {
    auto* r = Packaged(mgr, &QZHOTAMgr::ParseStrategyLatest,
                       R"({"code":0,"data":{"files":[)"
                       R"({"fileInfo":[{"fileName":"a.md","fileContent":"# a"},{"fileName":"b"}]},)"
                       R"(4,{"fileInfo":[]},{"fileInfo":{"fileName":"skip"}},)"
                       R"({"fileInfo":[7,{"fileName":"c","fileContent":"c"}]}]}})");
    ASSERT_TRUE(r && r->info);
    std::vector<std::wstring> names;
    for (const QZHOTAFileItem& f : r->info->files) names.push_back(f.fileName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.md", L"b", L"", L"c"}));
    EXPECT_EQ(r->info->files[0].fileContent, "# a");
    EXPECT_EQ(r->info->files[1].fileContent, "");

    // Three unusable answers. The object with text as data still reports code 2; the bare array
    // keeps code 0 but has its request attached; the text that is not JSON has no request either.
    // The first character of the body tells the cases apart below.
    for (const char* body : {R"({"code":2,"data":"x"})", "[]", "not json"}) {
        SCOPED_TRACE(body);
        r = Packaged(mgr, &QZHOTAMgr::ParseStrategyLatest, body);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->info);
        EXPECT_EQ(r->code, body[0] == '{' ? 2 : 0);
        EXPECT_EQ(r->request != nullptr, body[0] != 'n');
    }
}

}  // namespace

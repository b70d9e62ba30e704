/*
 * Checks the fund member family from both ends: what is sent for a host record, and what the
 * parser makes of a reply. The sending tests pass a record through the fixture and look at the
 * submitted transfer, while the parsing test feeds JSON text straight to the parse method.
 */
#include "datacom/market/mefu.h"

#include "datacom/market/market_testing.h"

namespace {

using market_testing::IsMissingNumber;
using market_testing::Pairs;
using market_testing::ThemesTest;

struct MefuTest : ThemesTest {
    QZMEFUMgr* family = Family<QZMEFUMgr>(QZBusinessManager::Slot_MEFU);
};

// Market 1 with code 510300 has to go out as SH and 510300. The expected pairs hold the value
// first and the parameter name second.
TEST_F(MefuTest, MemberListAsksForTheFund) {
    struct Case {
        const char* name;
        int32_t compliance;
        Pairs sent;
    };
    // The -1 row shows that the parameter depends on being nonzero, not on being positive.
    const Case cases[] = {
        {"no compliance", 0, {{"SH", "market"}, {"510300", "symbol"}}},
        {"compliance -1", -1, {{"SH", "market"}, {"510300", "symbol"}, {"-1", "compliance"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZMEFUEtfMemberListRequest ask;
        ask.stock = StockID(1, "510300");
        ask.compliance = c.compliance;
        auto s = Send(REQ_MEFU_ETFMEMBERLIST, &ask);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/mefu/etfMemberList");
        EXPECT_EQ(s->params, c.sent);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
    }
}

// Covers both early returns of the handler: a null record and a record with an empty code. Market
// and compliance are filled in so that the missing code alone is what stops the second one.
TEST_F(MefuTest, NoFundNoRequest) {
    QZMEFUEtfMemberListRequest ask;
    ask.stock.market = 1;
    ask.compliance = 3;
    for (void* params : {static_cast<void*>(nullptr), static_cast<void*>(&ask)}) {
        EXPECT_FALSE(Send(REQ_MEFU_ETFMEMBERLIST, params));
    }
    host.Pump();
    EXPECT_TRUE(host.received().empty());
}

// The second array element is the bare number 2, so it must come back as a default member at index
// 1.
TEST_F(MefuTest, MembersKeepTheirIndexesAndTheFirstReportDate) {
    QZMEFUEtfMemberListRequest ask;
    ask.compliance = 5;
    auto* r = Packaged(family, &QZMEFUMgr::ParseEtfMemberList,
                       R"({"data":[{"symbol":"600519","market":"sh","serialNumber":1,"secuAbbr":"贵州茅台",)"
                       R"("lastPx":1700.5,"reportDate":1704153600999,"pxChangeRate":0.5},2]})",
                       &ask);
    ASSERT_TRUE(r && r->request && r->info);
    EXPECT_EQ(r->request->compliance, 5);
    ASSERT_EQ(r->info->members.size(), 2u);
    const QZMEFUEtfMember& a = r->info->members[0];
    EXPECT_EQ(a.stock, StockID(1, "600519"));
    EXPECT_EQ(a.serialNumber, 1);
    EXPECT_EQ(a.secuAbbr, L"贵州茅台");
    // The JSON has no ratioInNV, and an absent number must read as missing rather than as 0.
    EXPECT_TRUE(IsMissingNumber(a.ratioInNV));
    EXPECT_EQ(a.lastPx, 1700.5);
    EXPECT_EQ(a.reportDate.toTimeStamp(), 1704153600);  // the 999 ms are dropped
    EXPECT_EQ(a.pxChangeRate, 0.5);
    const QZMEFUEtfMember& b = r->info->members[1];
    EXPECT_EQ(b.stock, StockID());
    EXPECT_EQ(b.serialNumber, 0);
    EXPECT_TRUE(IsMissingNumber(b.lastPx) && IsMissingNumber(b.pxChangeRate) && IsMissingNumber(b.ratioInNV));
    EXPECT_FALSE(b.reportDate.isValid());
    // The list takes its date from member 0; member 1 has none.
    EXPECT_EQ(r->info->reportDate.toTimeStamp(), 1704153600);

    struct Case {
        const char* body;
        bool set;
    };
    // An object root sets both pointers even when data is empty or is not an array. An array root
    // sets neither, although its element looks like a member.
    for (const Case& c : {Case{R"({"data":[]})", true}, Case{R"({"data":{"a":1}})", true},
                          Case{R"([{"symbol":"1"}])", false}, Case{"", false}}) {
        SCOPED_TRACE(c.body);
        r = Packaged(family, &QZMEFUMgr::ParseEtfMemberList, c.body);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->request != nullptr, c.set);
        ASSERT_EQ(r->info != nullptr, c.set);
        if (c.set) {
            EXPECT_TRUE(r->info->members.empty());
            EXPECT_FALSE(r->info->reportDate.isValid());
        }
    }
}

}  // namespace

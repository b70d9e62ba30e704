/*
 * Checks the rank request and the reading of its answer, each as a table of cases run through the
 * shared fixture.
 */
#include "datacom/market/narp.h"

#include <limits>

#include "datacom/market/market_testing.h"

namespace {

using market_testing::Pairs;
using market_testing::ThemesTest;

constexpr int32_t kNoRank = std::numeric_limits<int32_t>::min();

TEST_F(ThemesTest, HotDetailAsksForTheStocksRank) {
    QZNARPHotDetailRequest ask;
    ask.stock = StockID(1, "600000");
    struct Case {
        const char* name;
        void* params;
        Pairs sent;
    };
    // Without a record the manager works from a default stock, whose market code 0 is named "sz"
    // and whose code is empty.
    const Case cases[] = {
        {"a Shanghai stock", &ask, {{"sh", "market"}, {"600000", "symbol"}}},
        {"no record", nullptr, {{"sz", "market"}, {"", "symbol"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Send(REQ_NARP_HOTDETAIL, c.params);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, "http://127.0.0.1:1/narp/hotDetail");
        EXPECT_EQ(s->params, c.sent);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
        EXPECT_TRUE(s->body.empty());
    }
}

TEST_F(ThemesTest, HotDetailReadsTheRank) {
    auto* family = Family<QZNARPMgr>(QZBusinessManager::Slot_NARP);
    struct Case {
        const char* body;
        bool info;
        int32_t rank;
    };
    // An object root makes an info even when data is absent or of another type; rank then stays
    // kNoRank. For the last two bodies info is null, so their rank of 0 is not compared.
    const Case cases[] = {
        {R"({"data":{"rank":15}})", true, 15},
        {R"({"data":{}})", true, kNoRank},
        {R"({"data":3})", true, kNoRank},
        {R"({"code":0})", true, kNoRank},
        {"[1, 2]", false, 0},
        {"not json", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(family, &QZNARPMgr::ParseHotDetail, c.body);
        ASSERT_NE(r, nullptr);
        // An assertion, not an expectation: the rank below is read through this pointer.
        ASSERT_EQ(r->info != nullptr, c.info);
        if (c.info) {
            EXPECT_EQ(r->info->rank, c.rank);
        }
    }
}

}  // namespace

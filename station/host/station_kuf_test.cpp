// Quality screening end to end: the station, the plug-in, the host's data manager and the
// loopback HTTP server.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "datacom/core/request_framework.h"
#include "datacom/market/kuf.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_program_runner.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// Sends quality-screening requests through the plug-in to a scripted HTTP server and compares the
// URL sent, the record handed back and its printed form. SetUp loads the plug-in with a table
// naming the two routes, so a test sets its server reply before it sends. One test asks through
// the station in this process; another shuts that station down and runs the station program on the
// same folder. The argument test builds parameter records directly and uses neither the fixture
// nor the server.
struct KufEndToEnd : station_testing::EndToEndTest {
    void SetUp() override { LoadPlugin(ServerUrlTable({{"kuf", {"stockList", "stockDetail"}}})); }
    // Method and sign kind of each submission.
    std::vector<std::string> Methods() {
        std::vector<std::string> methods;
        // One string per submission, so comparing the whole vector checks the number of
        // submissions as well as their contents.
        for (const station_testing::Submitted& s : Submissions())
            methods.push_back(s.method + " " + std::to_string(s.signKind));
        return methods;
    }
};

TEST_F(KufEndToEnd, StockListPageComesBackParsed) {
    server.Route("/kuf/stockList",
                 HttpReply::Text(200,
                                 R"({"code":0,"data":{"total":57,"list":[)"
                                 R"({"symbol":"600519","market":"sh","name":"贵州茅台","lastPx":1700.5,)"
                                 R"("tags":[{"name":"成长","code":"quant_pelix"}]},)"
                                 R"({"symbol":"000001","market":"sz","name":"平安银行"}]}})",
                                 "application/json"));
    QZKUFStockListRequest params;
    // Sort field 4 goes out as the name buyTime; the sort direction is not set here and goes out
    // as desc.
    params.sortField = 4;
    params.pageNo = 2;
    // Both flag arrays are indexed by the number itself: selectTypes[2] becomes selectTypes=2, and
    // filterTags[6] becomes the code quant_pelix. The answer maps that code back, which is why the
    // first stock prints tags=6.
    params.selectTypes[2] = true;
    params.filterTags[6] = true;
    ASSERT_TRUE(station.SendRequest(REQ_KUF_STOCKLIST, &params));
    // A stock detail without a code goes nowhere and is never answered.
    ASSERT_TRUE(station.SendRequest(REQ_KUF_STOCKDETAIL, nullptr));
    // Waits for one answer although two requests were accepted; the detail request yields none, so
    // a wait for two could not succeed.
    ASSERT_TRUE(station.WaitForNotifications(1));

    ASSERT_EQ(server.RequestCount(), 1u);
    const auto r = server.Requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(
        r.target,
        "/kuf/stockList?sortField=buyTime&sortType=desc&pageNo=2&pageSize=30&onlyOptional=0&selectTypes=2"
        "&disableReview=0&filterLogic=or&filterTags=quant_pelix");
    ASSERT_EQ(station.Notifications().size(), 1u);
    const StationNotification& n = station.Notifications()[0];
    EXPECT_EQ(n.requestId, static_cast<uint32_t>(REQ_KUF_STOCKLIST));
    // The notification carries a base pointer; the cast gives null for another response type, and
    // the assertion below stops the test before it is dereferenced.
    auto* p = dynamic_cast<CPackager<QZKUFStockListResponse>*>(n.packaged);
    ASSERT_TRUE(p && p->data.request && p->data.info);
    EXPECT_EQ(p->data.request->pageNo, 2u);
    ASSERT_EQ(p->data.info->list.size(), 2u);
    // 1700.5 has an exact binary form, so comparing with plain equality is sound here.
    EXPECT_EQ(p->data.info->list[0].lastPx, 1700.5);
    EXPECT_EQ(DescribeNotification(n.messageId, n.requestId, n.value, n.packaged),
              "message=0x500 request=50009 packaged total=57 stocks=2 [1:600519 贵州茅台 tags=6,] "
              "[0:000001 平安银行 tags=]");
    EXPECT_EQ(Methods(), std::vector<std::string>{"GET 4"});
}

// The station program, as the main client runs: load, ask, print, shut down, unload.
TEST_F(KufEndToEnd, StationProgramPrintsAStockWithoutData) {
    server.Route("/kuf/stockDetail",
                 HttpReply::Text(200, R"({"code":400001,"message":"暂无数据","data":{"buyPrice":3}})"));
    // The program is a second process on the same folder, so this process's station ends first;
    // the server stays up to answer it.
    station.Shutdown();
    int status = 0;
    // Market 1 goes out as sh. The nonzero code makes the answer unsuccessful, and the buyPrice 3
    // sent along with it does not appear: the output says buy=none.
    const std::string output =
        RunStationProgram(folder.bin().string(), "request 50010 market=1 code=600519", &status);
    EXPECT_EQ(output,
              "message=0x500 request=50010 packaged success=false code=400001 message=暂无数据 buy=none@none "
              "records=0 review=\n");
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/kuf/stockDetail?market=sh&symbol=600519&change=0");
}

TEST(KufStationArgs, ParametersFromArguments) {
    const FamilyRequest* list = FindFamilyRequest(REQ_KUF_STOCKLIST);
    ASSERT_TRUE(list && list->makeParams);
    // Lists are comma-separated indexes: "1,3" sets flags 1 and 3 and leaves 2 clear. The page
    // size is not given and keeps its default of 30.
    auto made = list->makeParams({{"selectTypes", "1,3"}, {"filterTags", "7,2"}, {"filterLogic", "0"}});
    ASSERT_TRUE(made);
    const auto& r = *static_cast<QZKUFStockListRequest*>(made.get());
    EXPECT_TRUE(r.selectTypes[1] && !r.selectTypes[2] && r.selectTypes[3]);
    EXPECT_TRUE(r.filterTags[2] && r.filterTags[7] && !r.filterTags[1]);
    EXPECT_EQ(r.filterLogic, 0);
    EXPECT_EQ(r.pageSize, 30u);
    // Each set has a single fault: an index past the accepted 3, an empty list item, a negative
    // number, and text where a number belongs. The builder returns an empty pointer for them, not
    // a partly filled record.
    for (const RequestArgs& bad : {RequestArgs{{"selectTypes", "4"}}, RequestArgs{{"filterTags", "1,,2"}},
                                   RequestArgs{{"pageNo", "-1"}}, RequestArgs{{"sortField", "x"}}}) {
        EXPECT_FALSE(list->makeParams(bad)) << bad.begin()->first;
    }
    const FamilyRequest* detail = FindFamilyRequest(REQ_KUF_STOCKDETAIL);
    ASSERT_TRUE(detail && detail->makeParams);
    // A code of 32 characters and a market of 256, one more than a byte can hold, are refused and
    // not cut down to fit.
    EXPECT_FALSE(detail->makeParams({{"code", std::string(32, '1')}}));
    EXPECT_FALSE(detail->makeParams({{"market", "256"}}));
}

}  // namespace

// Dragon-tiger list and limit-up statistics end to end: the station, the plug-in, the host's
// data manager and the loopback HTTP server.
#include <gtest/gtest.h>

#include <cstdio>

#include "datacom/core/request_framework.h"
#include "datacom/market/bexo.h"
#include "datacom/market/tuka.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_program_runner.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// Sends typed parameter records through a real station and checks both ends of the trip: the
// request line that the loopback server saw and the text printed for the packaged answer. SetUp
// loads the plug-in with a URL table naming the bexo and tuka routes, so each test only has to set
// its replies before sending. Requests and notifications are looked up by index, so a test with
// several requests waits for one answer before it sends the next.
struct MarketEndToEnd : station_testing::EndToEndTest {
    void SetUp() override {
        LoadPlugin(ServerUrlTable({{"bexo", {"list"}}, {"tuka", {"monitor", "statGroup"}}}));
    }
};

TEST_F(MarketEndToEnd, DailyListWithItsTags) {
    // The labels hold two known tags and an unknown one: the expected text gives the first two the
    // numbers 1 and 2 and leaves out x.
    server.Route(
        "/bexo/list",
        HttpReply::Text(200,
                        R"({"resCode":"0","resMessage":"ok","resObject":[)"
                        R"({"id":1,"code":"600000","market":"sh","name":"浦发银行","date":"2024-03-05",)"
                        R"("labels":"游资买,席位卖,x"}]})",
                        "application/json"));
    QZBEXOGetDailyListRequest params;
    params.tradeDate.Reset("2024-03-05", "%04d-%02d-%02d", TIMETD_LOCAL);
    params.type = 1;
    // One StockID fills two query fields: market 1 goes out as market=sh, next to
    // stockCode=600000.
    params.stock = StockID(1, "600000");
    params.filterSt = 1;
    params.keyword = "st";
    ASSERT_TRUE(station.SendRequest(REQ_BEXO_LIST, &params));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(),
              "GET /bexo/list?tradeDate=2024-03-05&type=1&stockCode=600000&market=sh&filterSt=1&keyword=st "
              "HTTP/1.1");
    auto* p = dynamic_cast<CPackager<QZBEXOGetDailyListResponse>*>(station.Notifications()[0].packaged);
    ASSERT_TRUE(p && p->data.request && p->data.info);
    EXPECT_EQ(p->data.request->keyword, "st");
    // The message id is WM_USER (0x400) plus the 0x100 of kDataMessage.
    EXPECT_EQ(
        Printed(0),
        "message=0x500 request=50047 packaged resCode=0 resMessage=ok items=1 [1:600000 浦发银行 游资买/1 "
        "席位卖/2]");
}

TEST_F(MarketEndToEnd, MonitorAndGroupsOfTheTradingDay) {
    // Only two of the four pools are in the reply; the missing ones print as 0, giving
    // pools=2,0,0,1.
    server.Route("/tuka/monitor",
                 HttpReply::Text(200,
                                 R"({"data":{"total":1,"poolCount":{"upHead":2,"followUp":1},)"
                                 R"("list":[{"symbol":"000001","market":"sz","lastPx":11.2}]}})",
                                 "application/json"));
    server.Route("/tuka/statGroup", HttpReply::Text(200, "busy", "text/plain"));
    QZGOLVMonitorRequest monitor;
    monitor.tradingDay.Reset(1709596800);
    // The query expected below has no sortField at all, while boardType, sortType and pageSize
    // appear with the record's defaults.
    monitor.sortField = 12;  // not a monitor field
    monitor.pageNum = 2;
    QZTUKATradeDayRequest day;
    day.tradingDay.Reset(1709596800);
    ASSERT_TRUE(station.SendRequest(REQ_TUKA_MONITOR, &monitor));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_TRUE(station.SendRequest(REQ_TUKA_STATGROUP, &day));
    ASSERT_TRUE(station.WaitForNotifications(2));
    ASSERT_EQ(server.RequestCount(), 2u);
    // Seconds in the record become milliseconds in the query: 1709596800 goes out as
    // 1709596800000.
    EXPECT_EQ(server.Requests()[0].target,
              "/tuka/monitor?tradingDay=1709596800000&boardType=1&sortType=0&pageNum=2&pageSize=20");
    EXPECT_EQ(server.Requests()[1].target, "/tuka/statGroup?tradingDay=1709596800000");
    EXPECT_EQ(Printed(0), "message=0x500 request=50052 packaged pools=2,0,0,1 total=1 items=1 [0:000001]");
    // Not JSON: the window still gets the response, without even the trading day.
    EXPECT_EQ(Printed(1), "message=0x500 request=50055 packaged tradingDay=none info=none");
}

// The station program builds the record from its arguments.
TEST_F(MarketEndToEnd, StationProgramSendsTheArguments) {
    server.Route("/tuka/monitor", HttpReply::Text(200, R"({"data":{"total":0}})"));
    station.Shutdown();
    int status = 0;
    // The values show what the program passes on: tradingDay 2 becomes 2000 ms, sortField 5
    // becomes turnoverRatio, and boardType -3 and pageSize 0 go out as given. Only the omitted
    // sortType and pageNum take defaults.
    const std::string output = RunStationProgram(
        folder.bin().string(), "request 50052 tradingDay=2 boardType=-3 sortField=5 pageSize=0", &status);
    EXPECT_EQ(output, "message=0x500 request=50052 packaged pools=0,0,0,0 total=0 items=0\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(
        server.Requests()[0].target,
        "/tuka/monitor?tradingDay=2000&boardType=-3&sortField=turnoverRatio&sortType=0&pageNum=1&pageSize=0");
}

}  // namespace

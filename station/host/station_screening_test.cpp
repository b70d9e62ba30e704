// The screening-pool families end to end: the station, the plug-in, the host's data manager
// and the loopback HTTP server.
#include <gtest/gtest.h>

#include <cstdio>

#include "datacom/core/request_framework.h"
#include "datacom/market/femo.h"
#include "datacom/market/mola.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_program_runner.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// Asks two stock-pool services for a page, one by GET with a query string and one by POST with a
// form body, and follows the values from the parameter record to the wire and back into the parsed
// response. The table given to the plug-in points both families at the scripted server. Each
// in-process test routes a reply, sends, waits for the notification, then compares the request
// received, the typed result and the printed line. The last test does the same through the station
// program's arguments.
struct ScreeningEndToEnd : station_testing::EndToEndTest {
    void SetUp() override {
        LoadPlugin(ServerUrlTable({{"femo", {"stockPool"}}, {"mola", {"getStockPool"}}}));
    }
};

TEST_F(ScreeningEndToEnd, StockPoolPageIsAskedAndRead) {
    server.Route(
        "/femo/stockPool",
        HttpReply::Text(200,
                        R"({"data":{"total":1,"calendar":[{"poolName":"一月"}],"pool":[)"
                        R"({"symbol":"600000","market":"sh","tipsTime":1704153600000,"maxRate":0.5}]}})",
                        "application/json"));
    QZFEMOStockPoolRequest params;
    // Page 0 is sent as page 1. The correction is made on the request's own copy: the response
    // reports 1 while this record keeps 0.
    params.pageNo = 0;
    // Sort field 2 goes out as maxRate, with desc as the direction when none is set; the page size
    // of 10 is also a default.
    params.sortField = 2;
    ASSERT_TRUE(station.SendRequest(REQ_FEMO_STOCKPOOL, &params));
    ASSERT_TRUE(station.WaitForNotifications(1));

    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(),
              "GET /femo/stockPool?poolType=0&pageSize=10&pageNo=1&isUser=0&sortField=maxRate&sortType=desc "
              "HTTP/1.1");
    auto* result = Result<QZFEMOStockPoolResponse>(0);
    ASSERT_TRUE(result && result->request && result->info);
    EXPECT_EQ(result->request->pageNo, 1u);  // the page number as sent
    EXPECT_EQ(params.pageNo, 0u);            // the host's record is left alone
    ASSERT_EQ(result->info->pool.size(), 1u);
    // The stock id joins two fields of the answer: market sh becomes 1, and the symbol is kept as
    // text.
    EXPECT_EQ(result->info->pool[0].stock, StockID(1, "600000"));
    // The server sends milliseconds and the parsed time counts seconds: 1704153600000 becomes
    // 1704153600.
    EXPECT_EQ(result->info->pool[0].tipsTime.toTimeStamp(), 1704153600);
    EXPECT_EQ(Printed(0),
              "message=0x500 request=50005 packaged pageNo=1 total=1 calendar=1 一月 pool=1 [1:600000 0.5]");
}

TEST_F(ScreeningEndToEnd, SelectionPoolPostsItsParameters) {
    server.Route(
        "/mola/getStockPool",
        HttpReply::Text(200,
                        R"({"resCode":"0","resMessage":"ok","resObject":{"total":1,"totalPage":1,)"
                        R"("items":[{"tradeDate":"2024-01-02","exchangeId":"sz","instrumentId":"000001",)"
                        R"("instrumentName":"平安银行"}]}})",
                        "application/json"));
    QZMOLAGetStockPoolRequest params;
    // The space and ampersand test the form encoding: the value must arrive as a%26b%20c, since a
    // bare ampersand would start a new field. The Chinese keyword is sent as the percent-encoded
    // bytes of its UTF-8 text, three per character.
    params.identifier = "a&b c";
    params.searchKeywords = "银行";
    // Column 3 is sent by name, as newprice. Page 1, 20 rows and calculateFlag 1 are defaults, as
    // nothing here sets them.
    params.sortColumn = 3;
    ASSERT_TRUE(station.SendRequest(REQ_MOLA_GETSTOCKPOOL, &params));
    ASSERT_TRUE(station.WaitForNotifications(1));

    ASSERT_EQ(server.RequestCount(), 1u);
    const auto r = server.Requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/mola/getStockPool");
    EXPECT_EQ(r.body,
              "identifier=a%26b%20c&page=1&rows=20&calculateFlag=1&sortColumn=newprice&searchKeywords=%E9%93%"
              "B6%E8%A1%8C");
    auto* result = Result<QZMOLAGetStockPoolResponse>(0);
    ASSERT_TRUE(result && result->request && result->info);
    // The response hands back the identifier as the caller wrote it, not in its encoded form.
    EXPECT_EQ(result->request->identifier, "a&b c");
    ASSERT_EQ(result->info->items.size(), 1u);
    // This service names the market exchangeId; sz becomes market 0.
    EXPECT_EQ(result->info->items[0].stock, StockID(0, "000001"));
    EXPECT_EQ(Printed(0),
              "message=0x500 request=50045 packaged resCode=0 resMessage=ok total=1 totalPage=1 items=1 "
              "[0:000001 平安银行 2024-01-02]");
}

// The station program builds the record from its arguments and prints the answer.
TEST_F(ScreeningEndToEnd, StationProgramAsksForAPoolPage) {
    // The answer has neither a calendar nor a pool list; both must print as a count of 0 and not
    // make the answer fail.
    server.Route("/femo/stockPool", HttpReply::Text(200, R"({"data":{"total":0}})"));
    station.Shutdown();
    int status = 0;
    // Sort field 7 goes out as tipsNumber, and sort type 1 turns the order to asc. Page 2 is
    // passed on as it is; the page size is not given and stays 10.
    const std::string output = RunStationProgram(
        folder.bin().string(), "request 50005 poolType=4 sortField=7 sortType=1 isUser=1 pageNo=2", &status);
    EXPECT_EQ(output, "message=0x500 request=50005 packaged pageNo=2 total=0 calendar=0 pool=0\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target,
              "/femo/stockPool?poolType=4&pageSize=10&pageNo=2&isUser=1&sortField=tipsNumber&sortType=asc");
}

}  // namespace

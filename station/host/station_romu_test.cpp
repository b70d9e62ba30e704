// AI stock selection end to end: the station, the plug-in, the host's data manager and the
// loopback HTTP server.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "datacom/core/request_framework.h"
#include "datacom/market/romu.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_program_runner.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// Takes two AI stock selection requests through the plug-in: one fetches a strategy's stocks by
// GET, the other posts a small JSON body and reports success or failure. A scripted server
// answers, the station collects notifications in order of arrival, and Result reads the typed
// response at an index. Besides the good answers, the tests cover empty, foreign and failed ones,
// a shutdown while a transfer is running, and the same request made by the station program.
struct RomuEndToEnd : station_testing::EndToEndTest {
    void SetUp() override { LoadPlugin(ServerUrlTable({{"romu", {"entry", "scanned"}}})); }
};

TEST_F(RomuEndToEnd, EntryGetsTheStrategysStocks) {
    server.Route(
        "/romu/entry",
        HttpReply::Text(200,
                        R"({"code":0,"data":{"dataKey":"tkvr_indicator_aiSelect","tradingDay":1704153600000,)"
                        R"("status":"ready_unscanned","updateTime":1704160000000,"aiList":[)"
                        R"({"symbol":"600000","market":"sh","name":"浦发银行","currentTime":1}]}})",
                        "application/json"));
    QZROMUEntryRequest params;
    // Type 4 is sent as the data key tkvr_indicator_aiSelect, and the same key in the answer is
    // turned back into dataKeyType 4.
    params.type = 4;
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_ENTRY, &params));
    // The same record is changed and sent again while the first request may still be running. The
    // first URL must still lack the day, so a pending request may not depend on the caller's
    // record. An unset day is left out of the URL.
    params.tradingDay = 1704153600000;
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_ENTRY, &params));
    ASSERT_TRUE(station.WaitForNotifications(2));

    ASSERT_EQ(server.RequestCount(), 2u);
    std::vector<std::string> targets;
    for (const auto& r : server.Requests()) {
        EXPECT_EQ(r.method, "GET");
        targets.push_back(r.target);
    }
    // The two transfers may reach the server in either order, so the targets are sorted before
    // comparing. The shorter one is a prefix of the longer and sorts first.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "/romu/entry?dataKey=tkvr_indicator_aiSelect",
                           "/romu/entry?dataKey=tkvr_indicator_aiSelect&tradingDay=1704153600000"}));
    // Both requests get the same reply, so the checks hold whichever answer arrived first.
    for (size_t i = 0; i < 2; ++i) {
        const StationNotification& n = station.Notifications()[i];
        EXPECT_EQ(n.messageId, Station::kDataMessage);
        EXPECT_EQ(n.requestId, static_cast<uint32_t>(REQ_ROMU_ENTRY));
        auto* result = Result<QZROMUEntryResponse>(i);
        ASSERT_TRUE(result && result->request && result->info);
        EXPECT_EQ(result->info->dataKeyType, 4);
        // The text ready_unscanned is read as status 3, and market sh becomes 1 in the stock id.
        EXPECT_EQ(result->info->status, 3);
        ASSERT_EQ(result->info->aiList.size(), 1u);
        EXPECT_EQ(result->info->aiList[0].stock, StockID(1, "600000"));
        EXPECT_EQ(DescribeNotification(n.messageId, n.requestId, n.value, n.packaged),
                  "message=0x500 request=50062 packaged dataKeyType=4 tradingDay=1704153600000 status=3 "
                  "updateTime=1704160000000 stocks=1 [1:600000 浦发银行]");
    }
    const auto submitted = Submissions();
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0].signKind, ReqContent_Params);
    EXPECT_EQ(submitted[0].contentKind, 0);
}

TEST_F(RomuEndToEnd, ScannedPostsItsJsonBody) {
    server.Route("/romu/scanned", HttpReply::Text(200, R"({"code":0})", "application/json"));
    QZROMUScannedRequest params;
    // Type 7 gives an empty dataKey in the body, where type 2 in the program test gives
    // peakscout_aiSelect. The unset day is sent as 0 here, while the GET request leaves it out.
    params.type = 7;
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_SCANNED, &params));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto r = server.Requests()[0];
    EXPECT_EQ(r.RequestLine(), "POST /romu/scanned HTTP/1.1");
    EXPECT_EQ(r.body, R"({"dataKey":"","tradingDay":0})");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    auto* result = Result<QZROMUScannedResponse>(0);
    ASSERT_TRUE(result && result->request);
    // The reply holds nothing but code 0, and that is enough for success.
    EXPECT_TRUE(result->success);
    const auto submitted = Submissions();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].signKind, ReqContent_JsonBody);
    EXPECT_EQ(submitted[0].contentKind, 0);
}

TEST_F(RomuEndToEnd, EmptyAndForeignAnswersStillReachTheWindow) {
    // The replies are queued, not tied to a path, so they are used up in this order: no body, HTML
    // in place of JSON, and a 502.
    server.Enqueue(HttpReply::Text(200, ""));
    server.Enqueue(HttpReply::Text(200, "<html>busy</html>", "text/html"));
    // The body alone would read as success; the request must fail because of the status.
    server.Enqueue(HttpReply::Text(502, R"({"code":0})"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(station.SendRequest(REQ_ROMU_SCANNED, nullptr));
        // The argument is the total number of notifications so far, not the number of new ones.
        // Waiting before the next send keeps reply i paired with result i.
        ASSERT_TRUE(station.WaitForNotifications(static_cast<size_t>(i) + 1));
    }
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* result = Result<QZROMUScannedResponse>(i);
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->success);
        // The requests were sent without parameters, so the response has no request record to hand
        // back.
        EXPECT_EQ(result->request, nullptr);
    }
}

TEST_F(RomuEndToEnd, EndingWithARequestInFlight) {
    // The five-second delay keeps the answer from arriving before Shutdown is called.
    server.SetDefault(HttpReply::Text(200, R"({"code":0})").After(std::chrono::seconds(5)));
    ASSERT_TRUE(station.SendRequest(REQ_ROMU_SCANNED, nullptr));
    // Without this wait Shutdown could run before the request reached the server, and nothing
    // would be in flight.
    ASSERT_TRUE(server.WaitForRequests(1));
    station.Shutdown();  // uninitialise, end the transfer, unload
    EXPECT_FALSE(station.PluginLoaded());
    // A transfer cut off by the shutdown is dropped without notifying the window.
    EXPECT_TRUE(station.Notifications().empty());
}

// The station program, as the main client runs: load, ask, print, shut down, unload.
TEST_F(RomuEndToEnd, StationProgramPrintsTheAnswerAndEndsCleanly) {
    server.Route("/romu/scanned", HttpReply::Text(200, R"({"code":0})"));
    station.Shutdown();
    int status = 0;
    // The arguments fill the same record as in the tests above: type 2 selects the data key and
    // tradingDay=9 passes into the body unchanged.
    const std::string output =
        RunStationProgram(folder.bin().string(), "request 50063 type=2 tradingDay=9", &status);
    EXPECT_EQ(output, "message=0x500 request=50063 packaged success=true\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].body, R"({"dataKey":"peakscout_aiSelect","tradingDay":9})");
}

}  // namespace

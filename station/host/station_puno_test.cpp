// Quantitative strategies end to end: the station, the plug-in, the host's data manager and
// the loopback HTTP server.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "datacom/strategy/puno.h"
#include "datacom/strategy/puno_urls_testing.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_program_runner.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// Checks that the strategy list merges report entries from a local config file with courses from
// the server, and that trades and versions are asked at the right URLs. SetUp writes the config
// and grants one permission before it loads the plug-in, so the report entries and the host's
// rights are in place when requests start. Tests then send by request number or ask by name, and
// the last one repeats this through the station program. TearDown shuts the station down.
struct PunoEndToEnd : station_testing::EndToEndTest {
    void SetUp() override {
        // Two report entries, of which the host is given the permission for the first alone. The
        // lists below show P_HELD and not P_LACKED, so an entry without its permission is filtered
        // out.
        folder.Write(
            "Config/punoreport.json",
            R"({"list":[{"type":3,"title":"周报","power":"P_HELD"},{"type":4,"power":"P_LACKED"}]})");
        station.DataMgr()->SetUserPower("P_HELD", QZUserPowerV2{});
        LoadPlugin(puno_testing::PunoUrlTable(ServerBase()));
    }
    // The program test has already called Shutdown by the time this runs, so Shutdown has to
    // tolerate a second call.
    void TearDown() override { station.Shutdown(); }
};

TEST_F(PunoEndToEnd, CourseListReachesTheWindowAndAnswersTheDetailName) {
    // Of the two courses, strategyType 2 is listed as kind 201, while the one with strategyType 0
    // does not appear in the result.
    server.Route(
        "/puno/strategylist",
        HttpReply::Text(200,
                        R"({"data":{"list":[{"courseNo":"AB12","strategyType":2,"courseName":"红利"},)"
                        R"({"courseNo":"592057266ca64eb8b89cffd6adf471af","strategyType":0}]}})",
                        "application/json"));
    ASSERT_TRUE(station.SendRequest(REQ_PUNO_STRATEGYLIST, nullptr));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /puno/strategylist HTTP/1.1");
    const StationNotification& n = station.Notifications()[0];
    // The two entries come from different places: the weekly report from the config file, the
    // course from the server's answer.
    EXPECT_EQ(DescribeNotification(n.messageId, n.requestId, n.value, n.packaged),
              "message=0x500 request=50033 packaged entries=2 [P_HELD kind=3 周报] [AB12 kind=201 红利]");
    {
        const auto submitted = Submissions();
        ASSERT_EQ(submitted.size(), 1u);
        EXPECT_EQ(submitted[0].signKind, ReqContent_Params);
        EXPECT_EQ(submitted[0].contentKind, 0);
    }

    // Only the course number is filled in. The name 红利 in the reply comes from the list fetched
    // above, so the list request has to come first.
    auto detail = std::make_shared<StationPost<QZPUNORequestDetail, QZPUNOBrief>>();
    detail->record.courseNo = "AB12";
    ASSERT_TRUE(station.AskSync("QZPUNORequestDetail", detail));
    EXPECT_EQ(FindFamilySync("QZPUNORequestDetail")->describe(detail), "[AB12 kind=201 红利]");
    // This name gives the report entries alone, so the count is 1 even though a course has been
    // loaded.
    auto reports = FindFamilySync("QZPUNORequest")->makeMessage();
    ASSERT_TRUE(station.AskSync("QZPUNORequest", reports));
    EXPECT_EQ(FindFamilySync("QZPUNORequest")->describe(reports), "entries=1 [P_HELD kind=3 周报]");
}

TEST_F(PunoEndToEnd, EtfTradesGoToTheirPageWithTheStock) {
    server.Route("/puno/etfstrategytrade", HttpReply::Text(200, R"({"data":{"stockGroups":[]}})"));
    QZJWCommonRequest params;
    // Kind 201 leads to the ETF trade page. The course id holds a space and an ampersand, which
    // must be sent as %20 and %26 or the ampersand would split the query. Market 0 goes out as sz.
    params.kind = 201;
    params.courseId = "C 1&";
    params.stock = StockID(0, "159915");
    ASSERT_TRUE(station.SendRequest(REQ_PUNO_STRATEGYTRADE, &params));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target,
              "/puno/etfstrategytrade?course_id=C%201%26&pageNo=1&pageSize=30&supportPositionAdjust=true"
              "&market=sz&symbol=159915");
    const StationNotification& n = station.Notifications()[0];
    // An answer with an empty stockGroups list still reaches the window, as a packaged response
    // without info.
    EXPECT_EQ(DescribeNotification(n.messageId, n.requestId, n.value, n.packaged),
              "message=0x500 request=50037 packaged info=none");
}

// The station program asks the report entries by name (its own data manager grants no
// permission, so no entry remains) and sends a request from its arguments.
TEST_F(PunoEndToEnd, StationProgramAsksByNameAndByArguments) {
    server.Route("/puno/strategyversion",
                 HttpReply::Text(200, R"({"data":[{"id":"v1","versionName":"一"},{"id":"v2"}]})"));
    station.Shutdown();
    const auto run = [&](const std::string& args) {
        int status = 0;
        const std::string output = RunStationProgram(folder.bin().string(), args, &status);
        // A non-fatal check, because the fatal ASSERT macros return without a value and cannot be
        // used in a lambda that returns a string.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        return output;
    };
    EXPECT_EQ(run("sync QZPUNORequest"), "sync=QZPUNORequest answer=true entries=0\n");
    // The second version has no versionName and prints as an empty name after its id. The kind
    // argument does not show up in the URL checked below.
    EXPECT_EQ(run("request 50039 kind=200 strategyCode=S1"),
              "message=0x500 request=50039 packaged versions=2 [v1 一] [v2 ]\n");
    // Two program runs but a single request: asking the report entries by name does not go to the
    // server.
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/puno/strategyversion?strategyCode=S1");
}

}  // namespace

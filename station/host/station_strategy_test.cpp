// The strategy families end to end: the station, the plug-in, the host's data manager and the
// loopback HTTP server.
#include <gtest/gtest.h>

#include "datacom/core/request_framework.h"
#include "datacom/strategy/hota.h"
#include "datacom/strategy/velk.h"
#include "datacom/strategy/zir.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// Puts the plug-in on a URL table whose HTTP keys point at the loopback server, so a test has to
// route a path before it sends the request that fetches it. The velk list key is different: it
// holds a file path, which is why the course list is supplied by writing a file instead of a
// route.
struct StrategyEndToEnd : station_testing::EndToEndTest {
    void SetUp() override {
        LoadPlugin("<root><velk><home>" + server.Url("/velk/home") + "</home><inout>" +
                   server.Url("/velk/inout") +
                   "</inout><list>Config\\courses.json</list></velk>"
                   "<hota><financeIPO>" +
                   server.Url("/hota/ipo") + "</financeIPO></hota><zir><poolList>" + server.Url("/zir/list") +
                   "</poolList></zir></root>");
    }
};

TEST_F(StrategyEndToEnd, CoursePagesAndTheCourseList) {
    // The requests below name course c7, but the server must see course_id=G7: the group text is
    // looked up in the host's data manager, so it has to be set before the first request goes out.
    station.DataMgr()->SetUserGroupText("c7", "G7");
    // One route serves two requests. The home request prints the course name and tag count from
    // this reply, and the holder request prints the holdings from the same JSON.
    server.Route("/velk/home", HttpReply::Text(200,
                                               R"({"data":{"courseName":"趋势","status":0,"quantTags":["a"],)"
                                               R"("holdInfo":{"list":[{"symbol":"600000","market":"sh"}]}}})",
                                               "application/json"));
    server.Route("/velk/inout", HttpReply::Text(200, R"({"data":{"stocks":[{"symbol":"000001","market":"sz",)"
                                                     R"("tradeWay":1,"time":1704153600000}]}})"));
    QZVELKHomeRequest home{"c7"};
    ASSERT_TRUE(station.SendRequest(REQ_VELK_HOME, &home));
    // The argument is the total number of notifications so far, not how many more to wait for.
    // Waiting after each send also fixes the order, so that index 0, 1 and 2 below belong to home,
    // holder and day.
    ASSERT_TRUE(station.WaitForNotifications(1));
    QZVELKHolderRequest holder{"c7"};
    ASSERT_TRUE(station.SendRequest(REQ_VELK_HOLDER, &holder));
    ASSERT_TRUE(station.WaitForNotifications(2));
    // The day is given in seconds and leaves as milliseconds: 1704153600 becomes
    // tradingDay=1704153600000. The reply's time goes the other way and is printed in seconds
    // again.
    QZVELKHisInoutRequest day{"c7", QZTimeTD(1704153600)};
    ASSERT_TRUE(station.SendRequest(REQ_VELK_HISINOUT, &day));
    ASSERT_TRUE(station.WaitForNotifications(3));

    // Three requests for three sends shows that the holder request fetches the home page itself
    // instead of reusing the earlier reply. The assertion also keeps the indexing below in range.
    ASSERT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /velk/home?course_id=G7 HTTP/1.1");
    EXPECT_EQ(server.Requests()[1].RequestLine(), "GET /velk/home?course_id=G7 HTTP/1.1");
    EXPECT_EQ(server.Requests()[2].RequestLine(),
              "GET /velk/inout?course_id=G7&tradingDay=1704153600000 HTTP/1.1");
    EXPECT_EQ(Printed(0), "message=0x500 request=50024 packaged courseName=趋势 status=1 tags=1 fields=0");
    // The market is printed as a number before the symbol: sh gives 1 here, and sz gives 0 in the
    // next line.
    EXPECT_EQ(Printed(1), "message=0x500 request=50025 packaged holdings=1 [1:600000]");
    EXPECT_EQ(Printed(2), "message=0x500 request=50028 packaged stocks=1 [0:000001 way=1 time=1704153600]");

    // Written after the plug-in was loaded, so the list has to be read when it is asked for. The
    // table spells the path with a backslash, and it must still lead to this file.
    folder.Write("Config/courses.json",
                 R"({"list":[{"title":"甲","power":"p1"},{"title":"乙","power":"p2"}]})");
    QZUserPowerV2 power;
    power.powerTime = 1700000000;
    // Only p2 is granted, so the second course prints hasPower=1 and the first, which needs p1,
    // prints hasPower=0.
    station.DataMgr()->SetUserPower("p2", power);
    const FamilySync* sync = FindFamilySync("QZVELKRequest");
    ASSERT_NE(sync, nullptr);
    // The family's own factory makes the message, since a name is answered only for the message
    // type it was registered with. The answer is left in this same message, which describe then
    // prints.
    auto message = sync->makeMessage();
    ASSERT_TRUE(station.AskSync("QZVELKRequest", message));
    EXPECT_EQ(sync->describe(message), "courses=2 [甲 p1 hasPower=0] [乙 p2 hasPower=1]");
}

TEST_F(StrategyEndToEnd, NewShareIssuesFromTheInformationCentre) {
    server.Route("/hota/ipo", HttpReply::Text(200,
                                              R"({"Code":0,"Msg":"ok","Expire":60,"Data":[)"
                                              R"({"CompanyCode":"301001","ListDate":1704153600}]})",
                                              "application/json"));
    // This request takes no parameters, so null is accepted and the body is the fixed JSON checked
    // below, including its trailing newline.
    ASSERT_TRUE(station.SendRequest(REQ_HOTA_FINANCEIPO, nullptr));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto r = server.Requests()[0];
    EXPECT_EQ(r.RequestLine(), "POST /hota/ipo HTTP/1.1");
    EXPECT_EQ(r.body, "{\"Tp\":1}\n");
    EXPECT_EQ(
        Printed(0),
        "message=0x500 request=50065 packaged code=0 message=ok expire=60 issues=1 [301001 list=1704153600]");
}

TEST_F(StrategyEndToEnd, SignalPoolPage) {
    server.Route("/zir/list",
                 HttpReply::Text(200, R"({"data":{"count":1,"tradingDay":1704153600000,)"
                                      R"("timeList":[{"isPool":true}],)"
                                      R"("list":[{"symbol":"600519","market":"sh","status":1}]}})"));
    // Only the sort field and the strategy code are set. The descending order, page 1, page size
    // 30 and onlyOptional=0 in the expected request line come from defaults.
    QZZIRPoolListRequest page;
    page.sortField = 7;
    page.strategyCode = "S 1";
    ASSERT_TRUE(station.SendRequest(REQ_ZIR_POOLLIST, &page));
    ASSERT_TRUE(station.WaitForNotifications(1));
    ASSERT_EQ(server.RequestCount(), 1u);
    // Sort field 7 is sent as the name triggerTime, and the space in "S 1" must be escaped as %20
    // to keep the request line in one piece.
    EXPECT_EQ(server.Requests()[0].RequestLine(),
              "GET /zir/list?sortField=triggerTime&sortType=desc&strategyCode=S%201&pageNo=1&pageSize=30"
              "&onlyOptional=0 HTTP/1.1");
    EXPECT_EQ(
        Printed(0),
        "message=0x500 request=50018 packaged count=1 tradingDay=1704153600 days=1 stocks=1 [1:600519 in]");
}

}  // namespace

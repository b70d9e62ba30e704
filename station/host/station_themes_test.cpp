// The popularity, theme-tracking, screener and ETF families end to end: the station, the
// plug-in, the host's data manager and the loopback HTTP server.
#include <gtest/gtest.h>

#include <mutex>

#include "datacom/market/kude.h"
#include "datacom/market/mefu.h"
#include "datacom/market/narp.h"
#include "datacom/market/pixu.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_program_runner.h"
#include "station/host/station_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;
using testing_support::RecordedRequest;

// Each key listed here resolves to "/<group>/<key>" on the loopback server, so the path passed to
// Answer must be spelled the same way.
struct ThemesEndToEnd : station_testing::EndToEndTest {
    void SetUp() override {
        LoadPlugin(ServerUrlTable({{"narp", {"hotDetail"}},
                                   {"pixu", {"list", "detail", "constituent", "peakScout"}},
                                   {"kude", {"filterOptions", "stockPool"}},
                                   {"mefu", {"etfMemberList"}}}));
    }
    void TearDown() override {
        // The edition flag is static and outlives the fixture, so it is put back for the next
        // test, once the station is down. One test has already shut the station down by this
        // point, so Shutdown has to accept a second call.
        station.Shutdown();
        QZBaseData::SetMEVO(false);
    }
    // Returns a copy of the newest request. At least one must have arrived, which holds after an
    // answered AskPrinted.
    RecordedRequest Last() { return server.Requests().back(); }
};

TEST_F(ThemesEndToEnd, PopularityRank) {
    Answer("/narp/hotDetail", R"({"code":0,"data":{"rank":15}})");
    QZNARPHotDetailRequest ask;
    ask.stock = StockID(1, "600000");
    EXPECT_EQ(AskPrinted(REQ_NARP_HOTDETAIL, &ask), "message=0x500 request=50014 packaged rank=15");
    EXPECT_EQ(Last().RequestLine(), "GET /narp/hotDetail?market=sh&symbol=600000 HTTP/1.1");
}

TEST_F(ThemesEndToEnd, ThemeListAndMembersInBothEditions) {
    Answer("/pixu/list", R"({"data":{"tradingDay":1704153600000,"list":[{"market":"sh","symbol":"881001",)"
                         R"("score":8.5,"level":2,"isNew":1}]}})");
    QZPIXUListRequest day;
    // In this edition the day is not sent at all: the request line below has no query. The same
    // object is used again after the switch, where its day does appear in the body.
    day.tradingDay.Reset(1704153600);
    EXPECT_EQ(AskPrinted(REQ_PIXU_LIST, &day),
              "message=0x500 request=50021 packaged tradingDay=1704153600 themes=1 [1:881001 score=8.5 "
              "level=2 new]");
    EXPECT_EQ(Last().RequestLine(), "GET /pixu/list HTTP/1.1");

    // The switch takes effect on the next request without reloading the plug-in. The theme list
    // then goes out as a POST with a JSON body, and its reply is read from "resObject" instead of
    // "data".
    QZBaseData::SetMEVO(true);
    // Replaces the earlier reply for this path. The day is in seconds here and in milliseconds
    // before, and both print as 1704153600.
    Answer("/pixu/list", R"({"resObject":{"tradingDay":1704153600,"list":[]}})");
    EXPECT_EQ(AskPrinted(REQ_PIXU_LIST, &day),
              "message=0x500 request=50021 packaged tradingDay=1704153600 themes=0");
    EXPECT_EQ(Last().RequestLine(), "POST /pixu/list HTTP/1.1");
    EXPECT_EQ(Last().body, R"({"tradingDay":"1704153600"})");
    EXPECT_EQ(Last().Header("Content-Type"), "application/json");

    Answer("/pixu/detail",
           R"({"resObject":{"day29WindLevel":3,"currWindLevel":1,"day29CountHype":4,)"
           R"("currCountHype":1,"upLimitInfo":[{"tradingDay":1704153600000,"countUpLimit":6}]}})");
    QZPIXUDetailRequest detail;
    detail.stock = StockID(1, "881001");
    // Wind shows the 29-day level and then the current one, 3/1. The hype count is 4, and
    // currCountHype of 1 prints as "now".
    EXPECT_EQ(AskPrinted(REQ_PIXU_DETAIL, &detail),
              "message=0x500 request=50022 packaged wind=3/1 hype=4/now days=1 [1704153600 6]");
    EXPECT_EQ(Last().RequestLine(), "POST /pixu/detail HTTP/1.1");
    // Unlike the list, the detail request sends a form-encoded body in this edition. The limit of
    // 10 is not set by the test but added on the way.
    EXPECT_EQ(Last().body, "market=sh&symbol=881001&limit=10");

    Answer("/pixu/constituent", R"({"resObject":[{"market":"sz","stockCode":"000001","stockName":"平安银行",)"
                                R"("continueLimitUpBoardNum":2}]})");
    QZPIXUConstituentRequest members;
    members.stock = StockID(1, "881001");
    EXPECT_EQ(AskPrinted(REQ_PIXU_CONSTITUENT, &members),
              "message=0x500 request=50023 packaged stocks=1 [0:000001 平安银行 boards=2]");
    EXPECT_EQ(Last().body, R"({"market":"sh","symbol":"881001"})");

    // The flag is still on, but this request stays a GET and its reply is still read from "data",
    // so not every theme request follows the switch.
    Answer("/pixu/peakScout", R"({"data":{"poolList":[{"market":"bj","symbol":"830001"}]}})");
    EXPECT_EQ(AskPrinted(REQ_PIXU_PEAKSCOUT), "message=0x500 request=50032 packaged stocks=1 3:830001");
    EXPECT_EQ(Last().RequestLine(),
              "GET /pixu/peakScout?pageNo=1&pageSize=1000&symbolType=sh%2Csz%2Cbj HTTP/1.1");
}

TEST_F(ThemesEndToEnd, ScreenerOptionsAndPool) {
    Answer(
        "/kude/filterOptions",
        R"({"data":{"plateHot":{"min":0,"max":100},"hongSignal":[{"code":"h1","name":"红","choose":true}]}})");
    // Option groups absent from the reply count as empty and print as 0, while choose:true prints
    // as "chosen".
    EXPECT_EQ(AskPrinted(REQ_KUDE_FILTEROPTIONS),
              "message=0x500 request=50015 packaged plateHot=0..100 hongSignal=1 [h1 红 chosen] kalMir=0 "
              "zhuLiDongXiang=0 duoKongShort=0 duoKongMiddle=0");
    EXPECT_EQ(Last().RequestLine(), "GET /kude/filterOptions HTTP/1.1");

    Answer("/kude/stockPool", R"({"data":{"total":1,"stockList":[{"market":"sz","symbol":"000001",)"
                              R"("name":"平安银行","lastPx":10.5,"hongSignalCount":3}]}})");
    QZKUDEStockPoolRequest ask;
    // Sort field 2 is sent as the name pxChangeRate. The numbering belongs to this request: the
    // field is a number here and a name on the wire.
    ask.sortField = 2;
    ask.pageNo = 1;
    ask.pageSize = 20;
    // Each signal becomes an object in a JSON array, so this one is sent as [{"code": "h1"}] with
    // every reserved character and space percent-encoded.
    ask.hongSignal = {L"h1"};
    // Only the lower bound is set, so plateHot carries min alone, written with six decimals as
    // 20.000000, and no max. The filter lists left empty are still sent, as [].
    ask.plateHotMin = 20;
    EXPECT_EQ(AskPrinted(REQ_KUDE_STOCKPOOL, &ask),
              "message=0x500 request=50016 packaged total=1 stocks=1 [0:000001 平安银行 px=10.5 signals=3]");
    const RecordedRequest r = Last();
    EXPECT_EQ(r.RequestLine(), "POST /kude/stockPool HTTP/1.1");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.body,
              "sortField=pxChangeRate&sortType=desc&pageNo=1&pageSize=20&onlyOptional=0"
              "&hongSignal=%5B%7B%22code%22%3A%20%22h1%22%7D%5D&plateHot=%7B%22min%22%3A%2020.000000%7D"
              "&kalMir=%5B%5D&zhuLiDongXiang=%5B%5D&duoKongShort=%5B%5D&duoKongMiddle=%5B%5D");
}

TEST_F(ThemesEndToEnd, EtfMembersThroughTheStationProgram) {
    Answer("/mefu/etfMemberList", R"({"data":[{"symbol":"600519","market":"sh","serialNumber":1,)"
                                  R"("secuAbbr":"贵州茅台","ratioInNV":5.25,"reportDate":1704153600000}]})");
    // The fixture's own station is shut down first, so the request is made by the separate station
    // program alone. That program is given the same folder, whose URL table leads it to this
    // server.
    station.Shutdown();
    int status = 0;
    const std::string output =
        RunStationProgram(folder.bin().string(), "request 50059 market=1 code=510300 compliance=-1", &status);
    // Captured program output, so the final newline is part of the comparison. Market 1 goes out
    // as SH in capitals, and the reply's lowercase sh is printed as 1 again.
    EXPECT_EQ(output,
              "message=0x500 request=50059 packaged reportDate=1704153600 members=1 [1 1:600519 贵州茅台 "
              "ratio=5.25]\n");
    // The exit code has a meaning only if the program ended normally, so that is tested first. The
    // output is attached to the failure message to show what the program printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(Last().RequestLine(), "GET /mefu/etfMemberList?market=SH&symbol=510300&compliance=-1 HTTP/1.1");
}

}  // namespace

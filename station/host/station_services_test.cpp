// The client-service families end to end: the station, the plug-in, the host's data manager
// and the loopback HTTP server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "datacom/services/column.h"
#include "datacom/services/edu_nav.h"
#include "datacom/services/gavvip.h"
#include "datacom/services/joku.h"
#include "datacom/services/pcadv.h"
#include "datacom/services/selfnote.h"
#include "datacom/services/service_urls_testing.h"
#include "datacom/services/woviadv.h"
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

// Runs the client-service requests against a scripted server and checks both what is sent and what
// the window receives. A test sets a reply with Answer, then Ask sends the request and returns the
// index of its notification, which Printed turns into text; Received and ExpectKinds look at the
// sending side. User id, token, version and product are process-wide values, set before the
// plug-in is loaded and cleared after the station has shut down. Tests that run the station
// program end their own station first, and that process does not see these values.
struct ServicesEndToEnd : station_testing::EndToEndTest {
    void SetUp() override {
        // These values come back in the requests below: the token as ukey, the version in the menu
        // request's form, the product and the user id in the note history's JSON.
        QZBaseData::SetUserID("u1001");
        QZBaseData::SetUserToken("tok");
        QZBaseData::SetVersion("8.1.0");
        QZBaseData::SetSysProductID("P7");
        // The server address is worked out per path by the callback. The payment link is a pattern
        // with three slots, and its escaped ampersands must come out as plain ones in the finished
        // link, as the renewal test shows.
        LoadPlugin(
            services_testing::ServiceUrlTable([this](const std::string& path) { return server.Url(path); },
                                              "https://pay.test/r?g=%s&amp;a=%s&amp;b=%s"));
    }
    void TearDown() override {
        // The station goes down first, so the plug-in is no longer running when the user values it
        // works with are emptied.
        station.Shutdown();
        // The values are static and would otherwise carry over into the next test of this process.
        for (auto set : {&QZBaseData::SetUserID, &QZBaseData::SetUserToken, &QZBaseData::SetVersion,
                         &QZBaseData::SetSysProductID})
            set("");
    }

    // The last request the server received for `path`.
    RecordedRequest Received(const std::string& path) {
        // Stays in its default state if no request matches, so a request that was not sent shows
        // up as a failed comparison in the caller. A later match overwrites an earlier one.
        RecordedRequest found;
        for (const RecordedRequest& r : server.Requests()) {
            if (r.Path() == path) found = r;
        }
        return found;
    }
    // Looks at the latest submission alone, so it has to be called right after the request it is
    // meant for.
    void ExpectKinds(const char* method, int32_t signKind, int32_t contentKind) {
        const auto submitted = Submissions();
        // Calling back() on an empty vector is undefined, so a default record takes its place and
        // the comparisons report the failure.
        const station_testing::Submitted s =
            submitted.empty() ? station_testing::Submitted{} : submitted.back();
        EXPECT_EQ(s.method, method);
        EXPECT_EQ(s.signKind, signKind);
        EXPECT_EQ(s.contentKind, contentKind);
    }
    // The station program's output for `args`, with its exit status.
    std::string RunStation(const std::string& args, int* status) {
        return RunStationProgram(folder.bin().string(), args, status);
    }
};

TEST_F(ServicesEndToEnd, ColumnMenusAndTheCachedTree) {
    // Empties the stored menu tree first, so that a tree left from an earlier run cannot answer
    // the question below.
    CDataComFun::SetInternalData(QZColumnMgr::kCacheKey, nullptr, 0);
    using Post = StationPost<QZColumnDynaRequest, QZColumnDynaResponse>;
    auto before = std::make_shared<Post>();
    EXPECT_FALSE(station.AskSync("QZColumnDynaRequest", before));  // nothing cached yet
    // Even when the answer is false, the message gets a response object, with no menus in it.
    ASSERT_TRUE(before->response);
    EXPECT_TRUE(before->response->menus.empty());
    before.reset();

    Answer("/column/columnInfo",
           R"({"resObject":[{"relName":"早盘","teacherIpColumnPageJumpUrl":"https://a/1","needlogin":0}]})");
    // The index returned by Ask is kept because Printed needs it to find this answer among the
    // notifications.
    const size_t bars = Ask(REQ_COLUMN_COLUMNINFO);
    EXPECT_EQ(Received("/column/columnInfo").RequestLine(), "GET /column/columnInfo HTTP/1.1");
    ExpectKinds("GET", ReqContent_Params, 0);
    EXPECT_EQ(Printed(bars), "message=0x500 request=50030 packaged items=1 [早盘 https://a/1 needlogin=0;]");

    Answer(
        "/column/columndyna",
        R"({"resObject":[{"menuCode":"m1","menuName":"行情","children":[{"menuCode":"m11","showName":"沪深",)"
        R"("children":[{"menuCode":"m111","menuName":"主板"}]},{"menuCode":"m12","menuName":"港股"}]},)"
        R"({"menuCode":"m2","menuName":"资讯"}]})");
    const size_t tree = Ask(REQ_COLUMN_COLUMNDYNA);
    const RecordedRequest post = Received("/column/columndyna");
    EXPECT_EQ(post.method, "POST");
    // The form's one field is the client version set in SetUp.
    EXPECT_EQ(post.body, "version=8.1.0");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    ExpectKinds("POST", ReqContent_Params, 0);
    // The braces hold a menu's children, here nested three levels deep. The entry m11 has a
    // showName in place of a menuName, and its text is taken from there.
    const std::string shape = "menus=2 m1:行情 { m11:沪深 { m111:主板 } m12:港股 } m2:资讯";
    EXPECT_EQ(Printed(tree), "message=0x500 request=50040 packaged " + shape);

    // The answer is cached: asked by name, the same tree, without another exchange.
    auto asked = std::make_shared<Post>();
    ASSERT_TRUE(station.AskSync("QZColumnDynaRequest", asked));
    EXPECT_EQ(FindFamilySync("QZColumnDynaRequest")->describe(asked), shape);
    // The two exchanges are the bar list and the menu tree; the question by name added none.
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(ServicesEndToEnd, EducationNavigationForALoggedInUser) {
    Answer(
        "/education/navlist",
        R"({"code":0,"message":"ok","data":[{"code":"g1","groupName":"入门",)"
        R"("groupLists":[{"code":"e1","name":"K线","url":"https://e/1"}]},{"code":"g2","groupName":"进阶"}]})");
    const size_t i = Ask(REQ_EDUCATION_NAVLIST);
    EXPECT_EQ(Received("/education/navlist").RequestLine(), "GET /education/navlist HTTP/1.1");
    ExpectKinds("GET", ReqContent_Params, 0);
    EXPECT_EQ(Printed(i),
              "message=0x500 request=50031 packaged code=0 message=ok groups=2 [g1:入门 K线=https://e/1] "
              "[g2:进阶]");

    // Without a user the family takes the request and sends nothing, so no answer can come.
    QZBaseData::SetUserID("");
    // A true result means that a family took the request, not that anything was sent.
    EXPECT_TRUE(station.SendRequest(REQ_EDUCATION_NAVLIST, nullptr));
    EXPECT_TRUE(station.SendRequest(REQ_WOVIADV_HOME, nullptr));
    EXPECT_TRUE(station.SendRequest(REQ_JOKU_RENEWQUERY, nullptr));
    // The first exchange is counted off just after its answer was delivered.
    EXPECT_TRUE(testing_support::WaitFor([&] { return station.DataMgr()->PendingTransfers() == 0; }));
    // With no transfer pending any more, a request sent by mistake would already have been counted
    // here.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(station.Notifications().size(), 1u);
}

TEST_F(ServicesEndToEnd, CourseAdvertAndItsCloseReport) {
    Answer("/woviadv/home",
           R"({"data":{"courseNo":"C7","introductionImage":"https://i/7","refId":"r","type":2}})");
    size_t i = Ask(REQ_WOVIADV_HOME);
    EXPECT_EQ(Received("/woviadv/home").RequestLine(), "GET /woviadv/home HTTP/1.1");
    ExpectKinds("GET", ReqContent_Params, 0);
    // The server's type 2 is reduced to a flag and printed as true.
    EXPECT_EQ(Printed(i),
              "message=0x500 request=50019 packaged courseNo=C7 image=https://i/7 refId=r type=true");

    // The close report's window gets the server's code as a plain value, -1 included.
    Answer("/woviadv/close", R"({"code":-1})");
    QZWOVIAdvCloseRequest close;
    // The space and the ampersand have to arrive as %20 and %26 to stay within the one query
    // value.
    close.courseNo = "C 7&8";
    i = Ask(REQ_WOVIADV_CLOSE, &close);
    EXPECT_EQ(Received("/woviadv/close").target, "/woviadv/close?courseNo=C%207%268");
    ExpectKinds("GET", ReqContent_Params, 0);
    // A plain value travels in the notification itself, so there is no packaged object and code
    // reading this answer must not expect one.
    EXPECT_EQ(station.Notifications()[i].packaged, nullptr);
    EXPECT_EQ(Printed(i), "message=0x500 request=50020 value=-1");
    // Without a parameter record the report is still sent, with an empty course number.
    i = Ask(REQ_WOVIADV_CLOSE);
    EXPECT_EQ(Received("/woviadv/close").target, "/woviadv/close?courseNo=");
    EXPECT_EQ(Printed(i), "message=0x500 request=50020 value=-1");
}

TEST_F(ServicesEndToEnd, VipCardUnreadCountAndRedDot) {
    // The level id 1 picks the card with the same level_id, which supplies title, text and link.
    // The rights come as groups, the first of them empty, and are flattened into one list of 2. A
    // right with status 1 is on, and one without a status is off.
    Answer(
        "/gavvip/powerme",
        R"({"data":{"my_level_id":1,"cards":[{"level_id":1,"title":"金卡","desc":"d","data":{"url":"https://v"}}],)"
        R"("rights":[[],[{"name":"研报","status":1},{"name":"诊股"}]]}})");
    Answer("/gavvip/unreadCount", R"({"data":{"unreadCount":4}})");
    Answer("/gavvip/redDot", R"({"data":{"totalUnreadCount":2}})");

    size_t i = Ask(REQ_GAVVIP_POWERME);
    EXPECT_EQ(Received("/gavvip/powerme").RequestLine(), "POST /gavvip/powerme HTTP/1.1");
    EXPECT_EQ(Received("/gavvip/powerme").body, "");
    // The content kind differs within this family: 2 for this request, 0 for the unread count and
    // 3 for the red dot.
    ExpectKinds("POST", ReqContent_Params, 2);
    EXPECT_EQ(Printed(i),
              "message=0x500 request=50042 packaged level=1 title=金卡 desc=d link=https://v rights=2 "
              "[研报 on] [诊股 off]");

    // A record with its default flag sends source=1 along with the token.
    QZGAVVipUnreadCountRequest count;
    i = Ask(REQ_GAVVIP_UNREADCOUNT, &count);
    EXPECT_EQ(Received("/gavvip/unreadCount").body, "ukey=tok&source=1");
    ExpectKinds("POST", ReqContent_Params, 0);
    EXPECT_EQ(Printed(i), "message=0x500 request=50043 packaged unread=4");
    // Setting the flag to 1 removes the source field from the body; it does not add one.
    count.sourceFlag = 1;
    Ask(REQ_GAVVIP_UNREADCOUNT, &count);
    EXPECT_EQ(Received("/gavvip/unreadCount").body, "ukey=tok");

    i = Ask(REQ_GAVVIP_REDDOT);
    EXPECT_EQ(Received("/gavvip/redDot").RequestLine(), "POST /gavvip/redDot HTTP/1.1");
    ExpectKinds("POST", ReqContent_Params, 3);
    // The total of 2 unread items is reduced to a yes or no.
    EXPECT_EQ(Printed(i), "message=0x500 request=50044 packaged redDot=true");
}

TEST_F(ServicesEndToEnd, AdvertDisplayFlagAlsoSynchronously) {
    // The list holds a bare 0 next to the real advert. An element that is not an object is
    // skipped, so one advert is counted. The icon has no jumpUrl and prints an empty link.
    Answer("/pcadv/getDisplay", R"({"resObject":{"displayFlag":1,"displayUrl":"https://ad/1"}})");
    Answer(
        "/pcadv/topMarketEntryList",
        R"({"resObject":{"adList":[{"id":9,"title":"新股","jumpUrl":"u9"},0],"iconList":[{"id":4,"title":"龙虎"}]}})");
    size_t i = Ask(REQ_PCADV_GETDISPLAY);
    EXPECT_EQ(Received("/pcadv/getDisplay").RequestLine(), "GET /pcadv/getDisplay HTTP/1.1");
    ExpectKinds("GET", ReqContent_Params, 0);
    EXPECT_EQ(Printed(i), "message=0x500 request=50060 packaged displayFlag=1 displayUrl=https://ad/1");
    i = Ask(REQ_PCADV_TOPMARKETENTRYLIST);
    EXPECT_EQ(Received("/pcadv/topMarketEntryList").RequestLine(), "GET /pcadv/topMarketEntryList HTTP/1.1");
    ExpectKinds("GET", ReqContent_Params, 0);
    EXPECT_EQ(Printed(i), "message=0x500 request=50061 packaged ads=1 [9 新股 u9] icons=1 [4 龙虎 ]");

    // Asked by name: the GET runs inside the call.
    using Post = StationPost<QZPcAdvDisplayRequest, QZPcAdvDisplayResponse>;
    auto post = std::make_shared<Post>();
    ASSERT_TRUE(station.AskSync("QZPcAdvDisplayRequest", post));
    // The method text ends in "sync" for the exchange made inside the call, which tells it apart
    // from the queued GET above.
    ExpectKinds("GET sync", ReqContent_Params, 0);
    // Both pointers are checked because a response can exist without info, as the failing calls
    // below show.
    ASSERT_TRUE(post->response && post->response->info);
    EXPECT_EQ(post->response->info->displayFlag, 1);
    EXPECT_EQ(post->response->info->displayUrl, L"https://ad/1");
    // Without an object "resObject" the synchronous answer is false with an empty response,
    // where the asynchronous one hands over flag 0.
    Answer("/pcadv/getDisplay", R"({"resObject":null})");
    EXPECT_FALSE(station.AskSync("QZPcAdvDisplayRequest", post));
    // The same message is used again and still held the good answer, so a null info proves that
    // the failed call replaced the old result.
    ASSERT_TRUE(post->response);
    EXPECT_EQ(post->response->info, nullptr);
    i = Ask(REQ_PCADV_GETDISPLAY);
    EXPECT_EQ(Printed(i), "message=0x500 request=50060 packaged displayFlag=0 displayUrl=");
    // A refused request must give the same outcome as an answer without the object: false, and no
    // info.
    server.Route("/pcadv/getDisplay", HttpReply::Text(503, "busy"));
    EXPECT_FALSE(station.AskSync("QZPcAdvDisplayRequest", post));
    EXPECT_EQ(post->response->info, nullptr);
    // The plug-in filled this response, so it is released before Shutdown unloads the plug-in.
    post.reset();

    // The station program asks the name with the family's message and prints the answer.
    Answer("/pcadv/getDisplay", R"({"resObject":{"displayFlag":2,"displayUrl":"https://ad/2"}})");
    station.Shutdown();
    int status = 0;
    EXPECT_EQ(RunStation("sync QZPcAdvDisplayRequest", &status),
              "sync=QZPcAdvDisplayRequest answer=true displayFlag=2 displayUrl=https://ad/2\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ServicesEndToEnd, NoteHistoryFromTheInformationCentre) {
    // The times are already in seconds and are handed on unchanged, unlike the millisecond values
    // in the renewal answer.
    Answer("/selfnote/his", R"({"Data":[1704153600,1704240000]})");
    QZSelfNoteHisRequest stock;
    stock.market = 1;
    // The code is a character buffer in the record, so the text is copied into it together with
    // its terminating zero.
    std::strcpy(stock.code, "600000");
    const size_t i = Ask(REQ_SELFNOTE_HIS, &stock);
    const RecordedRequest r = Received("/selfnote/his");
    EXPECT_EQ(r.RequestLine(), "POST /selfnote/his HTTP/1.1");
    // Market 1 is written as sh. The body ends with a newline, which belongs to what is compared.
    EXPECT_EQ(r.body, "{\"Exch\":\"sh\",\"Inst\":\"600000\",\"ProjectID\":\"P7\",\"Uid\":\"u1001\"}\n");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // This request goes out by a separate way of posting, recorded as "POST info" and with its own
    // sign kind.
    ExpectKinds("POST info", ReqContent_InfoCenter, 0);
    EXPECT_EQ(Printed(i), "message=0x500 request=50029 packaged times=2 1704153600 1704240000");
}

TEST_F(ServicesEndToEnd, RenewalReminder) {
    // The query names the group g1, but the server is sent course numbers. This entry links the
    // two, and the body below therefore carries C001.
    station.DataMgr()->SetUserGroupText("g1", "C001");
    // The remaining time is taken from the answer's own two times: 1704246400000 minus
    // 1704160000000 is 86400000 ms, which gives the 24 hours in the text. The expiry is handed on
    // in seconds, as 1704246400.
    Answer("/joku/renewQuery",
           R"({"code":0,"data":{"renewDTO":{"popularizeGroupNo":"G1","discountGuidePrice":12.5,)"
           R"("renewEndTime":1704246400000,"time":1704160000000}}})");
    QZJOKURenewQueryRequest query;
    query.groupIds = {"g1"};
    query.renewFlag = true;
    // The two page arguments do not appear in the request body; they fill the second and third
    // slots of the payment link, after the group number G1.
    query.firstPageArg = "pc";
    query.secondPageArg = "v8";
    const size_t i = Ask(REQ_JOKU_RENEWQUERY, &query);
    const RecordedRequest r = Received("/joku/renewQuery");
    EXPECT_EQ(r.RequestLine(), "POST /joku/renewQuery HTTP/1.1");
    EXPECT_EQ(r.body, R"({"courseNos":["C001"],"renewFlag":true})");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    ExpectKinds("POST", ReqContent_JsonBody, 0);
    EXPECT_EQ(Printed(i),
              "message=0x500 request=50058 packaged kind=1 text=续费立减 12.5 元，仅剩 24 小时 "
              "expire=1704246400 group=G1 price=12.5 url=https://pay.test/r?g=G1&a=pc&b=v8");
}

// The station program builds each family's parameter record from its arguments.
TEST_F(ServicesEndToEnd, StationProgramBuildsTheParameterRecords) {
    Answer("/woviadv/close", R"({"code":3})");
    Answer("/selfnote/his", R"({"Data":[7]})");
    // Here the data is a bare number and not an object with unreadCount; it is read as the count
    // all the same.
    Answer("/gavvip/unreadCount", R"({"data":2})");
    Answer("/joku/renewQuery", R"({"data":{}})");
    station.Shutdown();
    struct Case {
        const char* args;
        const char* path;
        const char* sent;  // target or body
        const char* output;
    };
    // The program is a process of its own, so the values from SetUp are missing there: ProjectID,
    // Uid and ukey are sent empty. Market 3 is written as bj. The flag sourceFlag=1 again leaves
    // the source field out.
    const Case cases[] = {
        {"request 50020 courseNo=C9", "/woviadv/close", "/woviadv/close?courseNo=C9",
         "message=0x500 request=50020 value=3\n"},
        {"request 50029 market=3 code=830799", "/selfnote/his",
         "{\"Exch\":\"bj\",\"Inst\":\"830799\",\"ProjectID\":\"\",\"Uid\":\"\"}\n",
         "message=0x500 request=50029 packaged times=1 7\n"},
        {"request 50043 sourceFlag=1", "/gavvip/unreadCount",
         "ukey=", "message=0x500 request=50043 packaged unread=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        int status = 0;
        EXPECT_EQ(RunStation(c.args, &status), c.output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const RecordedRequest r = Received(c.path);
        // A GET carries its parameters in the target and a POST in the body, so the method decides
        // which of the two is compared.
        EXPECT_EQ(r.method == "GET" ? r.target : r.body, c.sent);
    }
    int status = 0;
    // The market of 300 is turned down while the record is being built, so the output is the error
    // line with the request number and no answer.
    EXPECT_EQ(RunStation("request 50029 market=300", &status), "VeskStation: bad parameters for 50029\n");

    // The reminder needs a logged-in user, which the program's data manager has not: built here.
    auto params = FindFamilyRequest(REQ_JOKU_RENEWQUERY)
                      ->makeParams({{"groupIds", ",a,,b"}, {"renewFlag", "1"}, {"firstPageArg", "pc"}});
    // The builder returns the record without its type, so the cast has to name the record that
    // belongs to this request number.
    auto* query = static_cast<QZJOKURenewQueryRequest*>(params.get());
    ASSERT_TRUE(query);
    // Empty items in the list are dropped: ",a,,b" leaves a and b in their order.
    EXPECT_EQ(query->groupIds, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(query->renewFlag);
    EXPECT_EQ(query->firstPageArg, "pc");
    // An argument that was not given leaves its field empty, and the builder does not refuse the
    // record for it.
    EXPECT_EQ(query->secondPageArg, "");
}

// Failed and malformed answers still reach every window, with what the family makes of them.
TEST_F(ServicesEndToEnd, FailedAndMalformedAnswersStillReachTheWindow) {
    struct Case {
        int id;
        const char* path;
        const char* result;
    };
    // What a failed answer looks like depends on the family: an empty list, a missing info, a
    // false flag or the plain value 0. The display flag has no info here, although a valid answer
    // with a null resObject gives flag 0.
    const Case cases[] = {
        {REQ_COLUMN_COLUMNINFO, "/column/columnInfo", "packaged items=0"},
        {REQ_COLUMN_COLUMNDYNA, "/column/columndyna", "packaged menus=0"},
        {REQ_EDUCATION_NAVLIST, "/education/navlist", "packaged code=0 message= groups=0"},
        {REQ_WOVIADV_HOME, "/woviadv/home", "packaged course=none"},
        {REQ_WOVIADV_CLOSE, "/woviadv/close", "value=0"},
        {REQ_GAVVIP_POWERME, "/gavvip/powerme", "packaged info=none"},
        {REQ_GAVVIP_UNREADCOUNT, "/gavvip/unreadCount", "packaged info=none"},
        {REQ_GAVVIP_REDDOT, "/gavvip/redDot", "packaged redDot=false"},
        {REQ_PCADV_GETDISPLAY, "/pcadv/getDisplay", "packaged info=none"},
        {REQ_PCADV_TOPMARKETENTRYLIST, "/pcadv/topMarketEntryList", "packaged info=none"},
        {REQ_SELFNOTE_HIS, "/selfnote/his", "packaged info=none"},
        {REQ_JOKU_RENEWQUERY, "/joku/renewQuery", "packaged info=none"},
    };
    // Three kinds of failure: an error status with a readable body, a good status with HTML, and
    // valid JSON that is an array where an object is expected. The code 5 of the first must not
    // get through, so the close report still gives 0.
    for (const HttpReply& reply :
         {HttpReply::Text(502, R"({"code":5})"), HttpReply::Text(200, "<html>busy</html>"),
          HttpReply::Text(200, "[1,2]")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " " + reply.body);
            // A new route for a path takes the place of the one from the round before.
            server.Route(c.path, reply);
            // Ask is finished with one answer before the next request starts, so the index belongs
            // to this case even after many notifications.
            const size_t i = Ask(c.id);
            EXPECT_EQ(Printed(i), "message=0x500 request=" + std::to_string(c.id) + " " + c.result);
        }
    }
    // After 36 exchanges, 3 replies for each of 12 requests, no object handle may be left over; a
    // family that kept one on its failure path would show up here.
    EXPECT_EQ(station.Env()->ObjectHandleCount(), 0u);
}

}  // namespace

/*
 * Checks how a case-stock message becomes a record, in three layers. Plain tests feed script
 * results straight into ParseCaseStockInfo and records into AddToCache. PushMessageTest adds a
 * script file and a manual clock and hands whole push frames to ParsePushMessage.
 * InfomationPushTest runs the object under the business manager with the real push channel: Ask
 * files requests, the websocket server sends frames, and the posted responses are read back. Its
 * start-up wait gives the later tests a known number of texts to count from.
 */
#include "tray/business/infomation_mgr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/temp_program_folder.h"
#include "testing/websocket_server.h"
#include "tray/business/business_testing.h"
#include "tray/channels/push_core.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

using business_test::BusinessTest;
using testing_support::HttpReply;
using testing_support::ManualClock;
using testing_support::TempProgramFolder;

// Passes the message's members through and marks it a case stock unless it says otherwise.
constexpr char kPassThroughScript[] =
    "<root><lypromote><![CDATA[local m = cjson.decode(__json)\n"
    "if m.isCaseStock == nil then m.isCaseStock = 1 end\n"
    "if m.fail then error('rejected') end\n"
    "return cjson.encode(m)]]></lypromote></root>";

// Runs one script result through the parser. The time is preset to "arrival", so a caller can tell
// a time taken from auditTime from one left alone. The kind is checked for accepted results only.
CaseStockInfo Parsed(const std::string& json, bool expectAccepted = true, const QZDataCenter* hub = nullptr) {
    CaseStockInfo record;
    record.timeText = L"arrival";
    int kind = 0;
    EXPECT_EQ(ParseCaseStockInfo(json, kind, record, hub), expectAccepted) << json;
    if (expectAccepted) {
        EXPECT_EQ(kind, 3);
    }
    return record;
}

// The flag must be a boolean or a number that comes to 1: true and 1.5 pass, the text "1" and the
// number 2 do not. An array is refused even when the object in it would pass.
TEST(ParseCaseStockInfo, OnlyResultsMarkedAsCaseStock) {
    for (const char* rejected : {R"({"isCaseStock":"1","title":"t"})", R"({"title":"t"})",
                                 R"({"isCaseStock":2})", R"([{"isCaseStock":1}])", "not json", ""}) {
        Parsed(rejected, false);
    }
    for (const char* accepted :
         {R"({"isCaseStock":1})", R"({"isCaseStock":true})", R"({"isCaseStock":1.5})"}) {
        Parsed(accepted);
    }
}

// The heading is the first non-empty of stockinfo, show_title and title; the brief is briefdesc,
// then show_content. An empty tag counts as missing and falls back to the text between the title's
// 【 and 】, so "【News】今日个股" gives "News". Brackets that are unclosed, empty or in the wrong order
// give no tag.
TEST(ParseCaseStockInfo, HeadingBriefAndTagFallBackInOrder) {
    const struct {
        std::string members;
        std::wstring heading, brief, tag;
    } cases[] = {
        {R"("stockinfo":"S","show_title":"ST","title":"T","briefdesc":"B","show_content":"C","tag":"G")",
         L"S", L"B", L"G"},
        {R"("stockinfo":"","show_title":"ST","title":"T","show_content":"C")", L"ST", L"C", L""},
        {R"("title":"【News】今日个股","tag":"")", L"【News】今日个股", L"", L"News"},
        {R"("title":"【News 今日")", L"【News 今日", L"", L""},
        {R"("title":"【】空")", L"【】空", L"", L""},
        {R"("title":"】反【x】")", L"】反【x】", L"", L""},
    };
    for (const auto& c : cases) {
        const CaseStockInfo r = Parsed(R"({"isCaseStock":1,)" + c.members + "}");
        EXPECT_EQ(r.heading, c.heading) << c.members;
        EXPECT_EQ(r.brief, c.brief) << c.members;
        EXPECT_EQ(r.tag, c.tag) << c.members;
    }
}

TEST(ParseCaseStockInfo, StockTimeAndClickUrl) {
    TempProgramFolder prog;
    prog.Write("Config/market.xml", R"(<root><marketdef><market id="1" code="sh"/></marketdef></root>)");
    QZDataCenter hub;
    hub.Load();
    CaseStockInfo r = Parsed(
        R"({"isCaseStock":1,"stockMarket":"sh","stockCode":"600000","click_url":"vesk://x","auditTime":"1704157200000"})",
        true, &hub);
    EXPECT_EQ(r.stock.market, 1);
    EXPECT_STREQ(r.stock.code, "600000");
    EXPECT_EQ(r.clickUrl, "vesk://x");
    EXPECT_EQ(r.timeText, MsTimeToHourMinute("1704157200000"));
    EXPECT_NE(r.timeText, L"arrival");

    // The market lookup respects case: the table holds "sh", so "SH" gives 255. An auditTime that
    // is not wholly digits leaves the preset time as it was.
    r = Parsed(R"({"isCaseStock":1,"stockMarket":"SH","stockCode":"600000","auditTime":"17x"})", true, &hub);
    EXPECT_EQ(r.stock.market, 255);
    EXPECT_EQ(r.timeText, L"arrival");
}

// Each of these Chinese characters takes three bytes. A course of 198 bytes and the bar make 199,
// so "a" still fits but "平" does not; 190 and the bar leave nine bytes, room for three characters.
// The course itself is not cut: 250 bytes stay whole, with the bar and no title.
TEST(ParseCaseStockInfo, IdTextIsCourseAndTitleCutAtACharacterWithin200Bytes) {
    const std::string course198(198, 'c');
    const std::string course190(190, 'c');
    const struct {
        std::string course, title, id;
    } cases[] = {
        {"C1", "平安银行", "C1|平安银行"},
        {course198, "abc", course198 + "|a"},
        {course198, "平安", course198 + "|"},
        {course190, "平安银行", course190 + "|平安银"},
        {std::string(250, 'c'), "abc", std::string(250, 'c') + "|"},
    };
    for (const auto& c : cases) {
        const CaseStockInfo r =
            Parsed(R"({"isCaseStock":1,"course":")" + c.course + R"(","title":")" + c.title + "\"}");
        EXPECT_EQ(r.idText, c.id) << c.course.size() << " " << c.title;
        EXPECT_LE(r.idText.size(), std::max<size_t>(200, c.course.size() + 1));
    }
    // Titles that differ only in their characters no longer make the same id.
    EXPECT_NE(Parsed(R"({"isCaseStock":1,"course":"c","title":"买入"})").idText,
              Parsed(R"({"isCaseStock":1,"course":"c","title":"卖出"})").idText);
}

CaseStockInfo WithId(const std::string& id) {
    CaseStockInfo r;
    r.idText = id;
    return r;
}

std::vector<std::string> Ids(const std::vector<CaseStockInfo>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.idText);
    return ids;
}

// Six ids against a size of five push out "a". A repeated "d" is dropped without moving to the
// newest place, and the two records without an id then push out "b" and "c".
TEST(InfomationCache, KeepsTheLastFiveAndDropsRepeatedIds) {
    QZInfomationMgr mgr;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) mgr.AddToCache({WithId(id)});
    EXPECT_EQ(Ids(mgr.CachedRecords()), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
    mgr.AddToCache({WithId("d")});
    EXPECT_EQ(Ids(mgr.CachedRecords()), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
    mgr.AddToCache({WithId(""), WithId("")});  // no id: never taken for a repeat
    EXPECT_EQ(Ids(mgr.CachedRecords()), (std::vector<std::string>{"d", "e", "f", "", ""}));
    mgr.AddToCache({});
    EXPECT_EQ(mgr.CachedRecords().size(), 5u);
}

class PushMessageTest : public testing::Test {
protected:
    // The object's Init reads the script file; it also files the handler with the manager.
    void Start(bool withScript = true) {
        if (withScript) prog.Write("Config/promotescript.xml", kPassThroughScript);
        mgr.Init();
    }
    void TearDown() override { mgr.UnInit(); }

    bool ParseFrame(const std::string& frameJson, InfomationResponse& response) {
        Json::Value frame;
        EXPECT_TRUE(JsonParseText(frameJson, frame));
        return mgr.ParsePushMessage(frame, response);
    }

    // The message travels as JSON text inside the JSON frame, so it is quoted and escaped:
    // Frame("[1]") carries the string "[1]", not an array. Extra members must bring their own
    // trailing comma.
    static std::string Frame(const std::string& messageText, const std::string& extra = "") {
        Json::Value text(messageText);
        return R"({"topic":"t",)" + extra + R"("message":)" + Json::FastWriter().write(text) + "}";
    }

    TempProgramFolder prog;
    ManualClock clock;  // 09:00 local
    QZInfomationMgr mgr;
};

// The message has no tag, so "热点" is cut from the title, and no auditTime, so the time is the
// manual clock's. Stockinfo wins over the title as heading, while the title itself is kept whole.
TEST_F(PushMessageTest, MessageTextRunsThroughTheScriptIntoOneCachedRecord) {
    Start();
    InfomationResponse response;
    ASSERT_TRUE(ParseFrame(Frame(R"({"course":"c1","title":"【热点】平安银行","stockinfo":"平安银行 10.5",)"
                                 R"("briefdesc":"简介","stockCode":"000001","click_url":"vesk://case/1"})"),
                           response));
    ASSERT_EQ(response.records.size(), 1u);
    const CaseStockInfo& r = response.records[0];
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.timeText, L"09:00");
    EXPECT_EQ(r.heading, L"平安银行 10.5");
    EXPECT_EQ(r.title, L"【热点】平安银行");
    EXPECT_EQ(r.tag, L"热点");
    EXPECT_EQ(r.brief, L"简介");
    EXPECT_EQ(r.clickUrl, "vesk://case/1");
    EXPECT_EQ(r.idText, "c1|【热点】平安银行");
    EXPECT_EQ(Ids(mgr.CachedRecords()), (std::vector<std::string>{"c1|【热点】平安银行"}));
}

TEST_F(PushMessageTest, UnusableFramesAndFailingScriptsCacheNothing) {
    Start();
    // The record count shows how far a frame got: 0 when it yields no message to work on, 1 when a
    // record was made but refused. The failing script leaves kind 3 because that frame carries a
    // sendType; the rejecting one has none and stays at 0. A message given as an object yields a
    // record, but its title never reaches the heading.
    const struct {
        const char* name;
        std::string frame;
        size_t records;
        int kind;
    } cases[] = {
        {"message not JSON", Frame("not json"), 0, 0},
        {"message an array", Frame("[1]"), 0, 0},
        {"no message", R"({"topic":"t"})", 0, 0},
        {"frame not an object", "[1]", 0, 0},
        {"message an object", R"({"message":{"title":"t"}})", 1, 0},
        {"script fails", Frame(R"({"fail":true})", R"("sendType":"wc_stock_case_push",)"), 1, 3},
        {"script rejects", Frame(R"({"isCaseStock":0,"title":"t"})"), 1, 0},
    };
    for (const auto& c : cases) {
        InfomationResponse response;
        EXPECT_FALSE(ParseFrame(c.frame, response)) << c.name;
        ASSERT_EQ(response.records.size(), c.records) << c.name;
        if (c.records == 1) {
            const CaseStockInfo& r = response.records[0];
            EXPECT_EQ(r.kind, c.kind) << c.name;
            EXPECT_EQ(r.state, 1) << c.name;
            EXPECT_EQ(r.timeText, L"09:00") << c.name;
            EXPECT_TRUE(r.heading.empty()) << c.name;
        }
    }
    EXPECT_TRUE(mgr.CachedRecords().empty());
}

TEST_F(PushMessageTest, WithoutAScriptFileRecordsHoldOnlyKindStateAndTime) {
    Start(false);
    InfomationResponse response;
    EXPECT_FALSE(ParseFrame(Frame(R"({"title":"t"})"), response));
    ASSERT_EQ(response.records.size(), 1u);
    EXPECT_TRUE(response.records[0].heading.empty());
    EXPECT_TRUE(mgr.CachedRecords().empty());
}

// The object with the real push channel, whose address service and websocket server are loopback.
class InfomationPushTest : public BusinessTest {
protected:
    static constexpr const char* kPushTopic = "case_topic_x";

    // The script file, the address route and the factories must be in place before Start, which
    // sets the object and the channel going. After the wait, connection 0 holds three texts, so
    // the fourth is the first one a test causes.
    void SetUp() override {
        prog.Write("Config/promotescript.xml", kPassThroughScript);
        server.Route("/push/url",
                     HttpReply::Text(200, R"({"data":{"wss":")" + ws.Url("/push") + R"(","userId":7}})",
                                     "application/json"));
        factory.objects[2] = [this] {
            auto made = std::make_unique<QZInfomationMgr>();
            mgr = made.get();
            return made;
        };
        factory.push = [](QZDataCenter* hub) { return std::make_unique<PushCore>(hub); };
        Start("<pushcore><requrl>" + Url("/push/url") + "</requrl><usercase>" + kPushTopic +
              "</usercase></pushcore>");
        ASSERT_TRUE(ws.WaitForTexts(0, 3));  // registered, offline topic subscribed
    }

    // All requests share one subscriber key, so workspaceId tells them apart. The tests pass mode
    // 1 to subscribe, 2 for a one-shot request and 3 to unsubscribe.
    std::shared_ptr<InfomationRequest> Ask(const std::string& topic, int mode, int32_t workspace) {
        auto request = std::make_shared<InfomationRequest>();
        request->type = kInfomationRequestType;
        request->topic = topic;
        request->mode = mode;
        request->workspaceId = workspace;
        request->subscriberKey = 1;
        EXPECT_TRUE(manager.DoRequest(request, true));
        return request;
    }
    // The course goes into both parts of the id: Push("c1") gives "c1|【案例】c1". Pushing the same
    // course twice therefore makes a repeat.
    static std::string Push(const std::string& course) {
        Json::Value message;
        message["course"] = course;
        message["title"] = "【案例】" + course;
        message["stockinfo"] = "平安银行";
        Json::Value frame;
        frame["topic"] = kPushTopic;
        frame["sendType"] = "wc_stock_case_push";
        frame["message"] = Json::FastWriter().write(message);
        return Json::FastWriter().write(frame);
    }
    std::string TopicFrame(bool subscribe) const {
        return PushCore::TopicFrame(7, hub_fixtures::HubFiles().userName, kPushTopic, subscribe);
    }
    static std::vector<std::string> Courses(const std::vector<CaseStockInfo>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.idText.substr(0, r.idText.find('|')));
        return out;
    }

    testing_support::WebSocketServer ws;
    QZInfomationMgr* mgr = nullptr;
};

TEST_F(InfomationPushTest, PushesBecomeRecordsAndTheLastFiveAreReplayedToANewSubscriber) {
    auto first = Ask(kCaseStockTopic, 1, 5);
    ASSERT_TRUE(ws.WaitForTexts(0, 4));
    EXPECT_EQ(ws.Connection(0).Texts().back(), TopicFrame(true));  // the configured topic, not the request's

    // Six different ids meet a cache of five, so c1 falls out when c6 arrives. The second c4 still
    // makes a response, hence the wait for seven.
    for (const char* course : {"c1", "c2", "c3", "c4", "c5", "c6", "c4"})
        ASSERT_TRUE(ws.SendText(0, Push(course)));
    ASSERT_TRUE(responses.WaitForResponses(7));
    const auto live = responses.Of<InfomationResponse>();
    ASSERT_EQ(live.size(), 7u);
    for (const auto& r : live) {
        EXPECT_EQ(r->request, first);
        EXPECT_FALSE(r->replay);
        ASSERT_EQ(r->records.size(), 1u);
        EXPECT_EQ(r->records[0].kind, 3);
        EXPECT_EQ(r->records[0].heading, L"平安银行");
        EXPECT_EQ(r->records[0].tag, L"案例");
    }
    // The repeated id was answered but not cached again.
    EXPECT_EQ(Courses(mgr->CachedRecords()), (std::vector<std::string>{"c2", "c3", "c4", "c5", "c6"}));

    // The replay is one response holding all five records, so the count rises from seven to eight,
    // not by five.
    auto second = Ask(kCaseStockTopic, 1, 6);
    ASSERT_TRUE(responses.WaitForResponses(8));
    const auto replay = responses.Of<InfomationResponse>().back();
    EXPECT_EQ(replay->request, second);
    EXPECT_TRUE(replay->replay);
    EXPECT_EQ(Courses(replay->records), (std::vector<std::string>{"c2", "c3", "c4", "c5", "c6"}));
    Ask(kCaseStockTopic, 2, 7);  // a one-shot request: no replay
    Ask("another_topic", 1, 8);  // any topic subscribes the configured one, without a replay

    // One push to four remembered requests makes four responses: 8 + 4 = 12. A replay to workspace
    // 7 or 8 would show up among those last four. The one-shot request is remembered too and gets
    // this push like the others.
    ASSERT_TRUE(ws.SendText(0, Push("c7")));
    ASSERT_TRUE(responses.WaitForResponses(12));
    const auto all = responses.Of<InfomationResponse>();
    ASSERT_EQ(all.size(), 12u);
    std::vector<int32_t> workspaces;
    for (size_t i = 8; i < all.size(); ++i) {
        EXPECT_FALSE(all[i]->replay);
        workspaces.push_back(all[i]->request->workspaceId);
    }
    EXPECT_EQ(workspaces, (std::vector<int32_t>{5, 6, 7, 8}));  // each subscriber its own answer
    EXPECT_EQ(ws.Connection(0).Texts().size(), 4u);             // the topic was subscribed once
    EXPECT_EQ(mgr->Subscriptions().size(), 4u);
}

TEST_F(InfomationPushTest, RemainingSubscriptionsAreRenewedWhenTheMainClientEnds) {
    Ask(kCaseStockTopic, 1, 5);
    auto kept = Ask(kCaseStockTopic, 1, 6);
    Ask(kCaseStockTopic, 3, 5);  // unsubscribes workspace 5; the topic still has a subscriber
    ASSERT_TRUE(ws.WaitForTexts(0, 4));
    ASSERT_EQ(mgr->Subscriptions().size(), 1u);

    manager.PostStationStateChanged(false);  // the push channel starts again and drops every topic
    ASSERT_TRUE(ws.WaitForTexts(1, 4));
    const auto frames = ws.Connection(1).Texts();
    // The first two texts of the new connection are skipped. The other two are compared as a set,
    // so the test does not depend on which topic is subscribed first.
    EXPECT_EQ(
        std::set<std::string>(frames.begin() + 2, frames.end()),
        (std::set<std::string>{TopicFrame(true), PushCore::TopicFrame(7, hub_fixtures::HubFiles().userName,
                                                                      PushCore::kOfflineTopic, true)}));
    EXPECT_EQ(ws.Connection(0).Texts().size(), 4u);  // no unsubscribe was sent on the old one

    // Sent on the new connection, so an answer proves that the renewed subscription works there. A
    // single answer, for workspace 6, shows that workspace 5 was not brought back and that the
    // renewed request replaced the old one instead of joining it.
    ASSERT_TRUE(ws.SendText(1, Push("c1")));
    ASSERT_TRUE(responses.WaitForResponses(1));
    const auto answers = responses.Of<InfomationResponse>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->request->workspaceId, 6);
    EXPECT_EQ(answers[0]->request->mode, 1);
    EXPECT_NE(answers[0]->request, kept);  // a renewed copy
    EXPECT_EQ(mgr->Subscriptions().size(), 1u);
}

}  // namespace

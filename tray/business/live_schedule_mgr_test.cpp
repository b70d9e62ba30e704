/*
 * Tests the schedule parser on its own and then the whole request path. The ParseLiveSchedule
 * tests pass JSON text through Parse and look at the days that come out, with a hub only where
 * jump links matter. LiveScheduleTest runs the object under the business manager against a
 * loopback server and collects two streams: answers given at once through the request's callback,
 * and fresh ones posted later. Each Ask uses up one queued server reply, so the order of the queue
 * is the order of the cases.
 */
#include "tray/business/live_schedule_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_program_folder.h"
#include "tray/business/business_testing.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"

namespace {

using business_test::BusinessTest;
using testing_support::HttpReply;
using testing_support::TempProgramFolder;

constexpr char kJumpPages[] =
    "<jumppage><live>vesk://live?room=%s&amp;x=100%%</live>"
    "<liveperiod>vesk://live?room=%s&amp;period=%s</liveperiod></jumppage>";

void WriteJumpPages(const TempProgramFolder& prog) {
    prog.Write("Config/urlcore.xml", std::string("<root>") + kJumpPages + "</root>");
}

std::vector<LiveDayInfo> Parse(const std::string& dataJson, const QZDataCenter* hub = nullptr) {
    Json::Value data;
    EXPECT_TRUE(JsonParseText(dataJson, data)) << dataJson;
    std::vector<LiveDayInfo> days{LiveDayInfo()};  // replaced, never appended to
    ParseLiveSchedule(data, days, hub);
    return days;
}

std::string Program(const std::string& startTime, int periodStatus, const std::string& extra = "") {
    return R"({"startTime":")" + startTime + R"(","periodStatus":)" + std::to_string(periodStatus) + extra +
           "}";
}

// The programs of two segments are merged and sorted: 14:00 comes first in the input and last in
// the result. The number 7, the text among the segments and the segment whose programs are an
// object are all dropped without harming the rest. The 09:30 program is live, so it gets kind 2
// although its segment is PRE_MARKET.
TEST(ParseLiveSchedule, ProgrammesOfAllSegmentsSortedByStartTimeWithTheirSegmentKind) {
    const auto days = Parse(R"({"days":[{"date":"2024-01-02","weekday":2,"currentSession":"MID_MARKET",
        "programCount":4,"today":true,"sessions":[
        {"sessionType":"PRE_MARKET","programs":[)" +
                            Program("14:00", 0) + "," + Program("09:30", 1) + R"(]},
        {"sessionType":"MID_MARKET","programs":[)" +
                            Program("11:00", 2) + "," + Program("11:00:30", 0) + R"(, 7]},
        "not a segment", {"sessionType":"MID_MARKET","programs":{"a":1}}]}]})");
    ASSERT_EQ(days.size(), 1u);
    const LiveDayInfo& day = days[0];
    EXPECT_EQ(day.date, "2024-01-02");
    EXPECT_EQ(day.weekday, 2);
    EXPECT_EQ(day.currentSession, "MID_MARKET");
    EXPECT_EQ(day.programCount, 4);
    EXPECT_TRUE(day.today);
    std::vector<std::wstring> starts;
    std::vector<int> kinds;
    for (const auto& p : day.programs) {
        starts.push_back(p.startTime);
        kinds.push_back(p.segmentKind);
        EXPECT_TRUE(p.today);
    }
    EXPECT_EQ(starts, (std::vector<std::wstring>{L"09:30", L"11:00", L"11:00:30", L"14:00"}));
    // Live now is kind 2 in any segment; the mid-market segment 1; every other 0.
    EXPECT_EQ(kinds, (std::vector<int>{2, 1, 1, 0}));
}

// Statuses 7 and -1 stand for any value outside the known ones and show the start time alone.
TEST(ParseLiveSchedule, StatusTextsByPeriodStatus) {
    const struct {
        int status;
        std::wstring text;
    } cases[] = {
        {0, L"T1 开播"}, {1, L"直播中"}, {2, L"已结束"}, {3, L"已结束"}, {7, L"T1"}, {-1, L"T1"},
    };
    for (const auto& c : cases) {
        const auto days =
            Parse(R"({"days":[{"sessions":[{"programs":[)" + Program("T1", c.status) + "]}]}]}");
        ASSERT_EQ(days.size(), 1u);
        ASSERT_EQ(days[0].programs.size(), 1u);
        EXPECT_EQ(days[0].programs[0].statusText, c.text) << c.status;
        EXPECT_EQ(days[0].programs[0].periodStatus, c.status);
    }
}

// The numbers are encoded before they enter the template, so the "&" and "%s" in the first room
// number arrive as "%26" and "%25s" and can neither start a new parameter nor act as a
// placeholder. An empty period number picks the room template just as a missing one does.
TEST(ParseLiveSchedule, JumpLinksFromTheTemplatesWithEncodedNumbers) {
    TempProgramFolder prog;
    WriteJumpPages(prog);
    QZDataCenter hub;
    hub.Load();
    const auto days = Parse(R"({"days":[{"sessions":[{"programs":[
        {"startTime":"1","roomNo":"r 1&%s","periodNo":"p/2"},
        {"startTime":"2","roomNo":"R9"},
        {"startTime":"3","roomNo":"R9","periodNo":""}]}]}]})",
                            &hub);
    ASSERT_EQ(days.size(), 1u);
    ASSERT_EQ(days[0].programs.size(), 3u);
    EXPECT_EQ(days[0].programs[0].jumpLink, "vesk://live?room=r+1%26%25s&period=p%2F2");
    EXPECT_EQ(days[0].programs[1].jumpLink, "vesk://live?room=R9&x=100%");
    EXPECT_EQ(days[0].programs[2].jumpLink, "vesk://live?room=R9&x=100%");
    // Parsed without a hub, so there are no templates and the link is empty.
    EXPECT_EQ(Parse(R"({"days":[{"sessions":[{"programs":[{"roomNo":"R9"}]}]}]})")[0].programs[0].jumpLink,
              "");
}

// The hot value 12345678901 and the report time do not fit in 32 bits, so they show that both are
// read as 64-bit numbers. The day has no "today" member, and the program takes over the day's
// false.
TEST(ParseLiveSchedule, ProgrammeFields) {
    const auto days = Parse(R"({"days":[{"sessions":[{"programs":[{"periodNo":"P1","programIntro":"讲解",
        "roomNo":"R1","roomName":"房间","authorId":"A1","authorName":"老师","coverUrl":"https://c/x.png",
        "startTime":"09:30","endTime":"10:30","periodStatus":"1","appointmentFlag":1,
        "reportBeginTime":1704157200000,"hot":12345678901,"hotFlag":true}]}]}]})");
    const LiveProgramInfo& p = days.at(0).programs.at(0);
    EXPECT_EQ(p.periodNo, "P1");
    EXPECT_EQ(p.programIntro, L"讲解");
    EXPECT_EQ(p.roomNo, "R1");
    EXPECT_EQ(p.roomName, L"房间");
    EXPECT_EQ(p.authorId, "A1");
    EXPECT_EQ(p.authorName, L"老师");
    EXPECT_EQ(p.coverUrl, "https://c/x.png");
    EXPECT_EQ(p.endTime, L"10:30");
    EXPECT_EQ(p.periodStatus, 0);  // a number in quotes is not a number
    EXPECT_EQ(p.appointmentFlag, 1);
    EXPECT_EQ(p.reportBeginTime, 1704157200000);
    EXPECT_EQ(p.hot, 12345678901);
    EXPECT_TRUE(p.hotFlag);
    EXPECT_FALSE(p.today);
}

// Days given as an object, or not at all, yield an empty list. Inside an array, entries that are
// not objects are dropped, but a day without usable sessions stays, with no programs.
TEST(ParseLiveSchedule, ShapesThatGiveNoDaysOrNoProgrammes) {
    EXPECT_TRUE(Parse(R"({"days":{"0":{"date":"x"}}})").empty());
    EXPECT_TRUE(Parse(R"({})").empty());
    const auto days = Parse(R"({"days":[1, "x", {"date":"d1","sessions":{"0":{}}}, {"date":"d2"}]})");
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].date, "d1");
    EXPECT_TRUE(days[0].programs.empty());
    EXPECT_TRUE(days[1].programs.empty());
}

// The single program has no period number, so its link comes from the room template.
std::string Answer(const std::string& date, const std::string& start) {
    return R"({"code":0,"message":"ok","data":{"days":[{"date":")" + date +
           R"(","sessions":[{"sessionType":"MID_MARKET","programs":[{"startTime":")" + start +
           R"(","roomNo":"R1"}]}]}]}})";
}

class LiveScheduleTest : public BusinessTest {
protected:
    void SetUp() override {
        factory.objects[5] = [] { return std::make_unique<QZLiveScheduleMgr>(); };
        Start("<live><schedule>" + Url("/live/schedule") + "</schedule></live>" + kJumpPages);
    }

    // Asks as the user interface does (on a worker); the immediate answers are collected.
    void Ask() {
        auto request = std::make_shared<LiveScheduleRequest>();
        request->type = kLiveScheduleRequestType;
        // Runs on a worker thread while the test thread may be reading the list, so both take the
        // mutex.
        request->callback = [this](std::shared_ptr<DataCoreResponse> r) {
            std::lock_guard<std::mutex> g(m);
            immediate.push_back(std::dynamic_pointer_cast<LiveScheduleResponse>(r));
        };
        ASSERT_TRUE(manager.DoRequest(request, false));
    }
    std::vector<std::shared_ptr<LiveScheduleResponse>> Immediate() {
        std::lock_guard<std::mutex> g(m);
        return immediate;
    }
    // Waits until n responses have been posted in all and returns the nth, counted from 1. It
    // gives null if that one never came, which the callers check before using it.
    std::shared_ptr<LiveScheduleResponse> Posted(size_t n) {
        EXPECT_TRUE(responses.WaitForResponses(n));
        const auto posted = responses.Of<LiveScheduleResponse>();
        return posted.size() >= n ? posted[n - 1] : nullptr;
    }

    std::mutex m;
    std::vector<std::shared_ptr<LiveScheduleResponse>> immediate;
};

TEST_F(LiveScheduleTest, KeptScheduleAnswersAtOnceThenTheFreshOneIsPosted) {
    server.Enqueue(HttpReply::Text(200, Answer("d1", "09:30"), "application/json"));
    server.Enqueue(HttpReply::Text(200, Answer("d2", "10:00"), "application/json"));

    Ask();
    // The object keeps a schedule before it posts the response, so once this wait ends the second
    // Ask is sure to find d1 kept.
    const auto first = Posted(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(Immediate().empty());  // nothing kept yet
    ASSERT_TRUE(first->hasSchedule);
    ASSERT_EQ(first->schedule->days.size(), 1u);
    EXPECT_EQ(first->schedule->days[0].date, "d1");
    EXPECT_EQ(first->schedule->days[0].programs.at(0).jumpLink, "vesk://live?room=R1&x=100%");
    EXPECT_TRUE(first->message.empty());

    Ask();
    const auto fresh = Posted(2);
    ASSERT_TRUE(fresh && fresh->hasSchedule);
    EXPECT_EQ(fresh->schedule->days.at(0).date, "d2");
    // The second Ask got d1 at once through its callback, and d2 came later as the second posted
    // response.
    const auto kept = Immediate();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0]->hasSchedule);
    EXPECT_EQ(kept[0]->schedule, first->schedule);  // the very schedule posted before, shared

    // A signed GET without parameters.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/live/schedule");
    // The timestamp changes from run to run, so the expected signature is worked out from the one
    // the request carried.
    const auto timestamp = requests[0].Header("timestamp");
    ASSERT_TRUE(timestamp);
    EXPECT_EQ(requests[0].Header("signature"),
              http_fixtures::OpenSslMd5(std::string(http_fixtures::kSignV1Secret) + *timestamp));
}

TEST_F(LiveScheduleTest, RefusalsAndUnusableAnswersKeepTheEarlierSchedule) {
    server.Enqueue(HttpReply::Text(200, Answer("d1", "09:30"), "application/json"));
    // The refusal carries a day as well, which must be ignored: with code 500 only the message is
    // taken over. The next two replies have accepted codes but no usable days, and the last two
    // cannot be parsed at all.
    server.Enqueue(
        HttpReply::Text(200, R"({"code":500,"message":"服务繁忙","data":{"days":[{"date":"x"}]}})"));
    server.Enqueue(HttpReply::Text(200, R"({"code":200,"data":{"days":{"0":{"date":"x"}}}})"));
    server.Enqueue(HttpReply::Text(200, R"({"code":1,"data":[]})"));
    server.Enqueue(HttpReply::Text(200, "<html>busy</html>"));
    server.Enqueue(HttpReply::CloseWithoutAnswer());

    Ask();
    const auto kept = Posted(1);
    ASSERT_TRUE(kept && kept->hasSchedule);
    const struct {
        const char* name;
        std::wstring message;
    } cases[] = {
        {"code 500", L"服务繁忙"}, {"days not an array", L""}, {"data not an object", L""},
        {"not JSON", L""},         {"no answer", L""},
    };
    // One response has been posted by now, so the first case waits for the second. The first Ask
    // found nothing kept and got no immediate answer, which is why that list is one shorter: two
    // posted, one immediate in the first case, and six and five in the last.
    size_t n = 1;
    for (const auto& c : cases) {
        Ask();
        const auto posted = Posted(++n);
        ASSERT_TRUE(posted) << c.name;
        EXPECT_FALSE(posted->hasSchedule) << c.name;
        EXPECT_FALSE(posted->schedule) << c.name;
        EXPECT_EQ(posted->message, c.message) << c.name;
        const auto immediate = Immediate();
        ASSERT_EQ(immediate.size(), n - 1) << c.name;
        // Comparing pointers proves that the failed answer left the kept schedule in place, not
        // merely one with equal contents.
        EXPECT_EQ(immediate.back()->schedule, kept->schedule) << c.name;
    }
}

}  // namespace

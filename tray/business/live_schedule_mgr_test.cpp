#include "tray/business/live_schedule_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"

namespace {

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
    return R"({"startTime":")" + startTime + R"(","periodStatus":)" + std::to_string(periodStatus) + extra + "}";
}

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

TEST(ParseLiveSchedule, StatusTextsByPeriodStatus) {
    const struct {
        int status;
        std::wstring text;
    } cases[] = {
        {0, L"T1 开播"}, {1, L"直播中"}, {2, L"已结束"}, {3, L"已结束"}, {7, L"T1"}, {-1, L"T1"},
    };
    for (const auto& c : cases) {
        const auto days = Parse(R"({"days":[{"sessions":[{"programs":[)" + Program("T1", c.status) + "]}]}]}");
        ASSERT_EQ(days.size(), 1u);
        ASSERT_EQ(days[0].programs.size(), 1u);
        EXPECT_EQ(days[0].programs[0].statusText, c.text) << c.status;
        EXPECT_EQ(days[0].programs[0].periodStatus, c.status);
    }
}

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
    EXPECT_EQ(Parse(R"({"days":[{"sessions":[{"programs":[{"roomNo":"R9"}]}]}]})")[0].programs[0].jumpLink, "");
}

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

TEST(ParseLiveSchedule, ShapesThatGiveNoDaysOrNoProgrammes) {
    EXPECT_TRUE(Parse(R"({"days":{"0":{"date":"x"}}})").empty());
    EXPECT_TRUE(Parse(R"({})").empty());
    const auto days = Parse(R"({"days":[1, "x", {"date":"d1","sessions":{"0":{}}}, {"date":"d2"}]})");
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].date, "d1");
    EXPECT_TRUE(days[0].programs.empty());
    EXPECT_TRUE(days[1].programs.empty());
}

}  // namespace

/*
 * Checks what the course pages send, how their answers are read, and how the course list comes
 * from a local file. The request test goes through Send and compares the captured URL and
 * parameters, while the answer tests hand a JSON body straight to a parse method. The list tests
 * write the course file into the program folder and ask through the synchronous notification; they
 * share that one path, so they must not run side by side in the same folder. The last two tests
 * use no fixture: one looks at the path rule alone, the other at a host without a data manager.
 */
#include "datacom/strategy/velk.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>

#include <json/reader.h>

#include "datacom/strategy/strategy_testing.h"

namespace {

using strategy_testing::IsMissingNumber;
using strategy_testing::kCourseFile;
using strategy_testing::Pairs;

// The manager is asked for by its slot rather than built here, so the tests need it to be
// installed there.
struct VelkTest : strategy_testing::StrategyTest {
    QZVELKMgr* mgr = Family<QZVELKMgr>(QZBusinessManager::Slot_VELK);

    // Req and Resp are deduced from the method's signature, so passing &QZVELKMgr::ParseRank picks
    // the rank request and response by itself.
    template <class Req, class Resp>
    Resp* Parse(void (QZVELKMgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                const std::string& body) {
        // A default record is enough, because the tests look at whether the response has a request
        // and not at what it holds. The record ends with this call, so its address must not be
        // used afterwards.
        Req record;
        return Packaged(mgr, parse, body, &record);
    }
};

// The first four ids share one URL, and the course id itself is not what goes out: "c7" is
// replaced by its group text "G7".
TEST_F(VelkTest, PageRequestsSendTheCoursesGroupText) {
    // Only "c7" gets a text. The row for "c8" shows that a course without one is still sent, with
    // an empty course_id.
    host.mgr()->SetUserGroupText("c7", "G7");
    QZVELKHomeRequest course{"c7"};
    QZVELKHomeRequest unknown{"c8"};  // the data manager has no text for it
    QZVELKHisInoutRequest day{"c7", QZTimeTD(1704153600)};
    QZVELKHisInoutRequest noDay{"c7", QZTimeTD()};
    // The id itself is empty here, which stops the one-day request. A home request with an unknown
    // but non-empty id still goes out.
    QZVELKHisInoutRequest noCourse{"", QZTimeTD(1704153600)};
    struct Case {
        const char* name;
        int id;
        void* params;
        const char* url;  // null: nothing is sent
        // The value comes first in each pair and the key second: {"G7", "course_id"} stands for
        // course_id=G7.
        Pairs params_sent;
    };
    // The day goes out in milliseconds: the record's 1704153600 seconds times 1000 give
    // 1704153600000.
    const Case cases[] = {
        {"home", REQ_VELK_HOME, &course, "http://127.0.0.1:1/velk/home", {{"G7", "course_id"}}},
        {"holder", REQ_VELK_HOLDER, &course, "http://127.0.0.1:1/velk/home", {{"G7", "course_id"}}},
        {"rank", REQ_VELK_RANK, &course, "http://127.0.0.1:1/velk/home", {{"G7", "course_id"}}},
        {"inout", REQ_VELK_INOUT, &course, "http://127.0.0.1:1/velk/home", {{"G7", "course_id"}}},
        {"unknown course", REQ_VELK_HOME, &unknown, "http://127.0.0.1:1/velk/home", {{"", "course_id"}}},
        {"one day",
         REQ_VELK_HISINOUT,
         &day,
         "http://127.0.0.1:1/velk/inout",
         {{"G7", "course_id"}, {"1704153600000", "tradingDay"}}},
        {"no record", REQ_VELK_HOME, nullptr, nullptr, {}},
        {"day without a time", REQ_VELK_HISINOUT, &noDay, nullptr, {}},
        {"day without a course", REQ_VELK_HISINOUT, &noCourse, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = Send(c.id, c.params);
        // This must be an ASSERT, since s is dereferenced below. Rows with a null url end at the
        // next line, when nothing was sent as expected.
        ASSERT_EQ(s.has_value(), c.url != nullptr);
        if (!s) continue;
        EXPECT_EQ(s->method, "GET");
        EXPECT_EQ(s->url, c.url);
        EXPECT_EQ(s->params, c.params_sent);
        EXPECT_EQ(s->signKind, ReqContent_Params);
        EXPECT_EQ(s->contentKind, 0);
        EXPECT_TRUE(s->body.empty());
    }
}

// One page answer: each of the four home requests takes only its own part of it.
constexpr const char* kHomePage = R"({"data":{
  "courseName":"趋势课","quantDesc":"d","quantTags":["a","b"],"disclaimer":"x","maxRangeReturns":0.25,
  "displayFields":[{"name":"n","value":"v","color":"c","instructions":"i","unit":"u"},{}],
  "holdInfo":{"list":[{"symbol":"600000","market":"sh","inTime":1704153600999,"returns":0.1}]},
  "historyRank":[{"symbol":"000001","market":"sz","inTime":1000,"outTime":-999,"returns":2},7,
                 {"symbol":"000002","market":"sz"}],
  "inOutInfo":{"latestStock":{"symbol":"430001","market":"bj","inTime":999,"returns":1.5,"tradeWay":2},
               "tabTradingDay":[1704153600000,5]}}})";

// The same body goes through all five parsers, so one that took another's part, or stumbled over
// it, would show here.
TEST_F(VelkTest, HomeAnswerSplitsIntoItsParts) {
    auto* home = Parse(&QZVELKMgr::ParseHome, kHomePage);
    ASSERT_TRUE(home && home->request && home->info);
    EXPECT_EQ(home->info->courseName, L"趋势课");
    EXPECT_EQ(home->info->quantTags, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_TRUE(home->info->status);  // missing "status" reads as 0
    // The body has no currentReturns, and the missing mark keeps that apart from a real return of
    // 0.
    EXPECT_TRUE(IsMissingNumber(home->info->currentReturns));
    EXPECT_EQ(home->info->maxRangeReturns, 0.25);
    ASSERT_EQ(home->info->displayFields.size(), 2u);
    EXPECT_EQ(home->info->displayFields[0].instructions, L"i");
    EXPECT_EQ(home->info->displayFields[0].unit, L"u");
    // The empty object keeps its place as an entry with empty texts, which is why the count above
    // is 2.
    EXPECT_EQ(home->info->displayFields[1].name, L"");

    auto* holder = Parse(&QZVELKMgr::ParseHolder, kHomePage);
    ASSERT_TRUE(holder && holder->info);
    ASSERT_EQ(holder->info->list.size(), 1u);
    const QZVELKHolderItem& held = holder->info->list[0];
    // The market text becomes the first number of the StockID: "sh" gives 1 here, and further down
    // "sz" gives 0 and "bj" gives 3.
    EXPECT_EQ(held.stock, StockID(1, "600000"));
    EXPECT_EQ(held.inTime.toTimeStamp(), 1704153600);  // milliseconds cut to seconds
    EXPECT_EQ(held.returns, 0.1);
    // The struct starts lastPx at 0, so the missing mark proves that the reader ran and replaced
    // that default.
    EXPECT_TRUE(IsMissingNumber(held.lastPx));  // a read item without "lastPx"

    // The second rank entry is a number: the reading ends there, the rest stays default.
    auto* rank = Parse(&QZVELKMgr::ParseRank, kHomePage);
    ASSERT_TRUE(rank && rank->info);
    // The size follows the array and not the entries that could be read, so all three are present.
    ASSERT_EQ(rank->info->historyRank.size(), 3u);
    EXPECT_EQ(rank->info->historyRank[0].stock, StockID(0, "000001"));
    EXPECT_EQ(rank->info->historyRank[0].inTime.toTimeStamp(), 1);
    // Time 0 is still a valid time. Code that wants to know whether a time was given must ask
    // isValid and not compare with 0.
    EXPECT_TRUE(rank->info->historyRank[0].outTime.isValid());
    EXPECT_EQ(rank->info->historyRank[0].outTime.toTimeStamp(), 0);  // -999 ms cut toward zero
    EXPECT_EQ(rank->info->historyRank[0].returns, 2);
    // Entry 2 is a well-formed stock in the body, yet it comes after the number and is therefore
    // never reached.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(rank->info->historyRank[i].stock, StockID());
        EXPECT_FALSE(rank->info->historyRank[i].inTime.isValid());
        EXPECT_TRUE(IsMissingNumber(rank->info->historyRank[i].returns));
    }

    auto* inout = Parse(&QZVELKMgr::ParseInout, kHomePage);
    ASSERT_TRUE(inout && inout->info);
    // The answer holds a single object, which becomes a list of one. Its time is taken from
    // "inTime", and the 999 milliseconds are cut to 0 seconds.
    ASSERT_EQ(inout->info->latestStock.size(), 1u);
    EXPECT_EQ(inout->info->latestStock[0].stock, StockID(3, "430001"));
    EXPECT_EQ(inout->info->latestStock[0].tradeWay, 2);
    EXPECT_EQ(inout->info->latestStock[0].time.toTimeStamp(), 0);
    EXPECT_EQ(inout->info->latestStock[0].returns, 1.5);
    ASSERT_EQ(inout->info->tabTradingDay.size(), 2u);
    EXPECT_EQ(inout->info->tabTradingDay[0].toTimeStamp(), 1704153600);
    EXPECT_EQ(inout->info->tabTradingDay[1].toTimeStamp(), 0);

    // The one-day answer has no "stocks" here: an empty info.
    auto* day = Parse(&QZVELKMgr::ParseHisInout, kHomePage);
    ASSERT_TRUE(day && day->info);
    EXPECT_TRUE(day->info->stocks.empty());
}

// There are three levels. A body that is not JSON gives neither request nor info; a readable body
// gives the request back; the info needs more. Home and one-day need only "data" to be an object,
// while holder, rank and inout also need their own part in it.
TEST_F(VelkTest, AnswersWithoutTheirPartLeaveNoInfo) {
    struct Case {
        const char* body;
        bool request, home, holder, rank, inout, hisInout;
    };
    // An empty holdings list counts as no part at all, as does a part of the wrong kind:
    // historyRank as an object or inOutInfo as an array. In the last row the wrong latestStock
    // does not stop the trading days from being read.
    const Case cases[] = {
        {"not json", false, false, false, false, false, false},
        {"[1]", true, false, false, false, false, false},
        {R"({"data":[]})", true, false, false, false, false, false},
        {R"({"data":{}})", true, true, false, false, false, true},
        {R"({"data":{"holdInfo":{"list":[]},"historyRank":{},"inOutInfo":[]}})", true, true, false, false,
         false, true},
        {R"({"data":{"inOutInfo":{"latestStock":[1],"tabTradingDay":[2000]}}})", true, true, false, false,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* home = Parse(&QZVELKMgr::ParseHome, c.body);
        auto* holder = Parse(&QZVELKMgr::ParseHolder, c.body);
        auto* rank = Parse(&QZVELKMgr::ParseRank, c.body);
        auto* inout = Parse(&QZVELKMgr::ParseInout, c.body);
        auto* day = Parse(&QZVELKMgr::ParseHisInout, c.body);
        // The response itself exists even for a body that is not JSON, so only its members tell
        // how far the reading came.
        ASSERT_TRUE(home && holder && rank && inout && day);
        EXPECT_EQ(home->request != nullptr, c.request);
        EXPECT_EQ(day->request != nullptr, c.request);
        EXPECT_EQ(home->info != nullptr, c.home);
        EXPECT_EQ(holder->info != nullptr, c.holder);
        EXPECT_EQ(rank->info != nullptr, c.rank);
        EXPECT_EQ(inout->info != nullptr, c.inout);
        EXPECT_EQ(day->info != nullptr, c.hisInout);
        // Only the last row gets here; its 2000 milliseconds read as 2 seconds.
        if (inout->info) {
            EXPECT_TRUE(inout->info->latestStock.empty());  // an array is not a latest stock
            ASSERT_EQ(inout->info->tabTradingDay.size(), 1u);
            EXPECT_EQ(inout->info->tabTradingDay[0].toTimeStamp(), 2);
        }
    }
}

TEST_F(VelkTest, HomeStatusAndOneDaysTrades) {
    // The flag is turned round against the answer's number: 0 gives true and 1 gives false. The
    // text "0" counts like the number.
    for (auto [body, status] :
         {std::pair{R"({"data":{"status":0}})", true}, std::pair{R"({"data":{"status":1}})", false},
          std::pair{R"({"data":{"status":"0"}})", true}}) {
        SCOPED_TRACE(body);
        auto* home = Parse(&QZVELKMgr::ParseHome, body);
        ASSERT_TRUE(home && home->info);
        EXPECT_EQ(home->info->status, status);
    }
    // The first stock carries both "time" and "inTime" with different values, so the result tells
    // which one was read. Its upper-case "SH" must give the same market as "sh".
    auto* day = Parse(&QZVELKMgr::ParseHisInout,
                      R"({"data":{"stocks":[{"symbol":"600519","market":"SH","time":1704153600000,)"
                      R"("tradeWay":1,"inTime":5},)"
                      R"({"symbol":"12345678901234567890123456789012","market":"sz"}]}})");
    ASSERT_TRUE(day && day->info);
    ASSERT_EQ(day->info->stocks.size(), 2u);
    EXPECT_EQ(day->info->stocks[0].stock, StockID(1, "600519"));
    EXPECT_EQ(day->info->stocks[0].time.toTimeStamp(), 1704153600);  // "time", not "inTime"
    EXPECT_EQ(day->info->stocks[0].tradeWay, 1);
    EXPECT_TRUE(IsMissingNumber(day->info->stocks[0].returns));
    // The stock with the overlong code is not dropped; it keeps its place in the list with an
    // empty code.
    EXPECT_EQ(std::string(day->info->stocks[1].stock.code), "");  // 32 characters are never stored
}

// The synchronous course list, read from the file on every call.
struct CourseListTest : VelkTest {
    // Only "p.held" is granted, so a course with "p.none" stands for one the user does not hold.
    void SetUp() override {
        VelkTest::SetUp();
        QZUserPowerV2 power;
        power.powerTime = 1700000000;
        host.mgr()->SetUserPower("p.held", power);
    }
    // Without this the file would outlive its test and could be read by a later one. Removing a
    // file that does not exist is no error.
    void TearDown() override {
        std::filesystem::remove(strategy_testing::ProgramFolder().bin() / kCourseFile);
    }
    void WriteCourses(const std::string& text) { strategy_testing::ProgramFolder().Write(kCourseFile, text); }

    struct Answer {
        bool result = false;
        std::shared_ptr<QZVELKList> list;
    };
    // The post holds the address of a local request, which works because the notification is
    // answered before this method returns. Only the result and the list are handed on.
    Answer Ask(bool onlyPermitted) {
        auto post = std::make_shared<QZPostStruct<QZVELKRequest, QZVELKList>>();
        QZVELKRequest request{onlyPermitted};
        post->request = &request;
        const bool result = host.mgr()->AskSyncNotification("QZVELKRequest", post);
        // The outcome is told twice, as return value and in the post, and the two must agree.
        EXPECT_EQ(result, post->result);
        return {result, post->response};
    }
};

TEST_F(CourseListTest, KeepsFileOrderAndFiltersByPermission) {
    // The unknown member "extra" must not disturb the reading of its course.
    WriteCourses(R"({"list":[{"title":"甲","desc":"一","power":"p.held","extra":1},)"
                 R"({"title":"乙","power":"p.none"},5,null]})");
    Answer all = Ask(false);
    ASSERT_TRUE(all.result);
    ASSERT_TRUE(all.list);
    // The number is skipped; null reads as a course without texts and permission.
    ASSERT_EQ(all.list->list.size(), 3u);
    const QZVELKListItem& held = all.list->list[0];
    EXPECT_EQ(held.title, L"甲");
    EXPECT_EQ(held.desc, L"一");
    EXPECT_TRUE(held.hasPower);
    // The time is the one stored with the permission in SetUp, not something from the file.
    EXPECT_EQ(held.powerTime.toTimeStamp(), 1700000000);
    const QZVELKListItem& other = all.list->list[1];
    EXPECT_EQ(other.title, L"乙");
    EXPECT_EQ(other.desc, L"");
    EXPECT_EQ(other.power, "p.none");
    EXPECT_FALSE(other.hasPower);
    EXPECT_FALSE(other.powerTime.isValid());

    // With the filter on, both "p.none" and the null entry without a key drop out, leaving one of
    // three.
    Answer permitted = Ask(true);
    ASSERT_TRUE(permitted.result && permitted.list);
    ASSERT_EQ(permitted.list->list.size(), 1u);
    EXPECT_EQ(permitted.list->list[0].power, "p.held");

    // The file changes between two calls, and the second call must see the new text, so a list
    // kept from an earlier read would fail here.
    WriteCourses(R"({"list":[{"title":"乙","power":"p.none"}]})");
    permitted = Ask(true);
    // The file does have a course, so the answer is true although the filter leaves nothing.
    EXPECT_TRUE(permitted.result);
    ASSERT_TRUE(permitted.list);
    EXPECT_TRUE(permitted.list->list.empty());
}

// The list exists even when the result is false, which sets these cases apart from a refused
// message, whose response stays null.
TEST_F(CourseListTest, FilesWithoutCoursesAnswerFalseWithAnEmptyList) {
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: no file
    };
    // The "too large" text is good JSON, because spaces may follow the root. Its 24 characters
    // plus 1048576 spaces pass the limit by 24 bytes, so only the size can be the reason for the
    // refusal.
    const Case cases[] = {
        {"no file", std::nullopt},
        {"not JSON", std::string("{\"list\":[")},
        {"empty list", std::string(R"({"list":[]})")},
        {"list is an object", std::string(R"({"list":{"title":"x"}})")},
        {"root is an array", std::string(R"([{"list":[{"title":"x"}]}])")},
        {"too large", R"({"list":[{"title":"x"}]})" + std::string(QZVELKMgr::kMaxListFileBytes, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a file, so that none sees the text of the row before it.
        std::filesystem::remove(strategy_testing::ProgramFolder().bin() / kCourseFile);
        if (c.text) WriteCourses(*c.text);
        Answer a = Ask(false);
        EXPECT_FALSE(a.result);
        ASSERT_TRUE(a.list);
        EXPECT_TRUE(a.list->list.empty());
    }
}

TEST_F(CourseListTest, RefusesForeignMessagesAndMissingRequests) {
    WriteCourses(R"({"list":[{"title":"x"}]})");
    auto foreign = std::make_shared<QZPostStruct<QZVELKHomeRequest, QZVELKList>>();
    QZVELKHomeRequest record;
    foreign->request = &record;
    // The name is right but the post carries another request type, so the name alone must not be
    // enough for the handler to use it.
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZVELKRequest", foreign));
    EXPECT_FALSE(foreign->response);

    auto empty = std::make_shared<QZPostStruct<QZVELKRequest, QZVELKList>>();
    // The handler is called directly here, first with a post whose request is null and then with
    // no post at all.
    EXPECT_FALSE(mgr->OnListNotification(empty));
    EXPECT_FALSE(empty->response);
    EXPECT_FALSE(mgr->OnListNotification(nullptr));
}

// No file is written for this test, as the function works out a path and leaves the reading to
// others.
TEST(VelkCourseFile, StaysInsideTheProgramFolder) {
    const std::wstring folder = strategy_testing::ProgramFolder().binW();
    struct Case {
        const char* configured;
        std::wstring expected;  // empty: refused
    };
    // Slashes of both kinds, doubled ones and "." are folded, and ".." is fine while the result
    // stays inside. The "bin2" row matters where the program folder is named "bin": a plain
    // comparison of leading text would accept it. The folder itself is refused too, as "." shows.
    const Case cases[] = {
        {"Config\\velk.json", folder + L"\\Config\\velk.json"},
        {"Config//sub/./velk.json", folder + L"\\Config\\sub\\velk.json"},
        {"Config\\..\\velk.json", folder + L"\\velk.json"},
        {"..\\velk.json", L""},
        {"..\\bin2\\velk.json", L""},
        {"/etc/passwd", L""},
        {"C:\\velk.json", L""},
        {"", L""},
        {".", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(VELKCourseFilePath(c.configured), c.expected);
    }
}

}  // namespace

namespace {

// Without a data manager every course counts as held without a permission record: listed,
// but not among the permitted ones.
TEST(VelkCourseList, WithoutADataManager) {
    // This test builds its own host, because the one in the fixture comes with a data manager.
    datacom_testing::TestHost host(false);
    auto* mgr = static_cast<QZVELKMgr*>(
        QZSingleton<QZBusinessManager>::GetInstance()->Manager(QZBusinessManager::Slot_VELK));
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(R"({"list":[{"title":"x","power":"p"}]})", root));
    for (bool onlyPermitted : {false, true}) {
        SCOPED_TRACE(onlyPermitted);
        QZVELKRequest request{onlyPermitted};
        QZVELKList list;
        // Calling the parser directly keeps the file out of the test. The result is true for both
        // settings, even when the filter empties the list.
        EXPECT_TRUE(mgr->ParseList(&request, &list, root));
        ASSERT_EQ(list.list.size(), onlyPermitted ? 0u : 1u);
        if (!onlyPermitted) {
            // hasPower is true and the course is still left out of the permitted list, so the
            // filter cannot rest on hasPower alone.
            EXPECT_TRUE(list.list[0].hasPower);
            EXPECT_FALSE(list.list[0].powerTime.isValid());
        }
    }
}

}  // namespace

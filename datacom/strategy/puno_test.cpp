/*
 * Checks what the strategy family sends, what each parser makes of an answer, how the two
 * synchronous names answer, and which report files may be read. Send submits a request by its id,
 * while Packaged hands a body to one Parse method and gives back the typed response. Report
 * entries depend on two things a test sets up first: the file from WriteReports and the powers
 * given through host. The cached course list outlives a single test, so assertions about it either
 * set it themselves or accept what an earlier test left.
 */
#include "datacom/strategy/puno.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>

#include "datacom/strategy/strategy_testing.h"

namespace {

using strategy_testing::IsMissingNumber;
using strategy_testing::Pairs;
using strategy_testing::ParseJson;
using strategy_testing::PunoTest;

// The hex form the service sends of `plain` scrambled with `key`.
std::string Scramble(const std::string& key, const std::string& plain) {
    std::string hex;
    char pair[3];
    // XOR with the repeating key, so applying the same key again restores the text. With key
    // "tok", the '6' (0x36) of "600519" meets 't' (0x74) and gives "42"; the whole becomes
    // "425f5b415e52". The key must not be empty, because its size is the divisor.
    for (size_t i = 0; i < plain.size(); ++i) {
        // The cast keeps a byte of 0x80 or more from being sign-extended to eight hex digits, of
        // which the three-byte buffer would keep only the first two.
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(plain[i] ^ key[i % key.size()]));
        hex += pair;
    }
    return hex;
}

// Builds a permission whose time is given in seconds; the course list test expects the same number
// back from the entry's powerTime.
QZUserPowerV2 Power(uint32_t seconds) {
    QZUserPowerV2 power;
    power.powerTime = seconds;
    return power;
}

// The first entry is kept once a test has set P_HELD; P_LACKED is not set in these tests, so the
// second is dropped. Key "a" occurs twice to show that the later value, "2", wins in the custom
// map.
constexpr const char* kReports = R"({"list":[
    {"type":3,"title":"周报","desc":"d","notice":"n","zjph":1,"jzqx":0,"reportname":"r","reporturl":"https://r",
     "power":"P_HELD","custom":[{"key":"a","value":"1"},{"key":"a","value":"2"},{"key":"b","value":"3"}]},
    {"type":4,"title":"无权","power":"P_LACKED"}]})";

// Runs first: the cache lives as long as the process.
TEST_F(PunoTest, DetailBeforeAnyCourseListAnswersFalse) {
    auto post = std::make_shared<QZPostStruct<QZPUNORequestDetail, QZPUNOBrief>>();
    QZPUNORequestDetail ask{"AB12"};
    post->request = &ask;
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZPUNORequestDetail", post));
    // A failed lookup still creates the response, as a default entry. Its hasPower is true by
    // default, so a caller has to go by the return value and not by that flag.
    ASSERT_TRUE(post->response);
    EXPECT_TRUE(post->response->courseNo.empty());
    EXPECT_TRUE(post->response->hasPower);
}

// Each case sends one request id and compares the URL key and the query. Kind 201 selects the
// "etf" keys; 200, 7 and a null parameter pointer lead to the plain ones. The null cases also pin
// the defaults that go out, such as page 1, size 30 and time period 6.
TEST_F(PunoTest, RequestsSendTheirKeyAndParameters) {
    QZPUNOHomeRequest home{201, "C1"}, homeOther{7, "C2"};
    QZJWCommonRequest hold, trade, tradeStock;
    hold.kind = 201;
    hold.courseId = "C1";
    trade.kind = 201;
    trade.courseId = "C1";
    trade.pageNo = 2;
    trade.pageSize = 20;
    // Copied after the course and paging are set, so the two trade cases differ just in kind and
    // stock. The valid stock is what adds the "market" and "symbol" pairs; without one they are
    // not sent at all.
    tradeStock = trade;
    tradeStock.kind = 200;
    tradeStock.stock = StockID(1, "600000");
    QZPUNOLineRequest line{201, "C1", -1};
    QZPUNOVersionRequest version{201, "S1"};
    struct Case {
        const char* name;
        int id;
        void* params;
        const char* key;
        // Each pair holds the value first and the parameter name second, as in {"C1",
        // "course_id"}.
        Pairs sent;
    };
    const Case cases[] = {
        {"list", REQ_PUNO_STRATEGYLIST, nullptr, "strategylist", {}},
        {"home etf", REQ_PUNO_STRATEGYHOME, &home, "etfstrategyhome", {{"C1", "course_id"}}},
        {"home other kind", REQ_PUNO_STRATEGYHOME, &homeOther, "strategyhome", {{"C2", "course_id"}}},
        {"home default", REQ_PUNO_STRATEGYHOME, nullptr, "strategyhome", {{"", "course_id"}}},
        {"hold etf", REQ_PUNO_STRATEGYHOLD, &hold, "etfstrategyhold", {{"C1", "course_id"}}},
        {"rank default", REQ_PUNO_STRATEGYRANK, nullptr, "strategyrank", {{"", "course_id"}}},
        {"trade etf",
         REQ_PUNO_STRATEGYTRADE,
         &trade,
         "etfstrategytrade",
         {{"C1", "course_id"}, {"2", "pageNo"}, {"20", "pageSize"}, {"true", "supportPositionAdjust"}}},
        {"trade with a stock",
         REQ_PUNO_STRATEGYTRADE,
         &tradeStock,
         "strategytrade",
         {{"C1", "course_id"},
          {"2", "pageNo"},
          {"20", "pageSize"},
          {"true", "supportPositionAdjust"},
          {"sh", "market"},
          {"600000", "symbol"}}},
        {"trade default",
         REQ_PUNO_STRATEGYTRADE,
         nullptr,
         "strategytrade",
         {{"", "course_id"}, {"1", "pageNo"}, {"30", "pageSize"}, {"true", "supportPositionAdjust"}}},
        {"line etf",
         REQ_PUNO_STRATEGYLINE,
         &line,
         "etfstrategyline",
         {{"C1", "course_id"}, {"-1", "timePeriod"}}},
        {"line default",
         REQ_PUNO_STRATEGYLINE,
         nullptr,
         "strategyline",
         {{"", "course_id"}, {"6", "timePeriod"}}},
        {"version etf", REQ_PUNO_STRATEGYVERSION, &version, "etfstrategyversion", {{"S1", "strategyCode"}}},
        {"version default", REQ_PUNO_STRATEGYVERSION, nullptr, "strategyversion", {{"", "strategyCode"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // If nothing was submitted, the empty record lets the comparisons below fail for this case
        // and the loop go on, where reading an empty optional would be undefined.
        const strategy_testing::Submitted s = Send(c.id, c.params).value_or(strategy_testing::Submitted{});
        EXPECT_EQ(s.method, "GET");
        EXPECT_EQ(s.url, std::string("http://127.0.0.1:1/puno/") + c.key);
        EXPECT_EQ(s.params, c.sent);
        EXPECT_EQ(s.signKind, ReqContent_Params);
        EXPECT_EQ(s.contentKind, 0);
        EXPECT_TRUE(s.body.empty());
    }
}

TEST_F(PunoTest, CourseListKeepsPermittedReportsThenKindedCourses) {
    WriteReports(kReports);
    host.mgr()->SetUserPower("P_HELD", Power(1704153600));
    // Seven elements give five courses. Types 1, 2 and 0 become kinds 200, 201 and 10, and a
    // missing type counts as 0. Type 3 is dropped, as is the type 0 course with the long id,
    // although C0 of the same type stays. The null element is kept as a course with an empty
    // number.
    QZPUNORequestResponse* r = Packaged(Family(), &QZPUNOMgr::ParseStrategyList, R"({"data":{"list":[
        {"courseNo":"AB12","strategyType":1,"courseName":"一号","desc":"x","returnCurve":[1,2,5],
         "historyGrade":[3,1],"countStrategyReport":4},
        {"courseNo":"b8438b10b83844b7ae6a868f03ced2b8","strategyType":2,"returnCurve":[2]},
        {"courseNo":"C0","strategyType":0},
        {"courseNo":"592057266ca64eb8b89cffd6adf471af","strategyType":0},
        {"courseNo":"C3","strategyType":3},
        {"courseNo":"CM"},
        null]}})");
    ASSERT_TRUE(r && r->list);
    const std::vector<QZPUNOBrief>& list = r->list->list;
    // One permitted report plus five courses. This has to be an ASSERT, since the entries are
    // indexed below.
    ASSERT_EQ(list.size(), 6u);

    const QZPUNOBrief& report = list[0];
    EXPECT_FALSE(report.isStrategyCourse);
    EXPECT_EQ(report.kind, 3);
    EXPECT_EQ(report.title, L"周报");
    EXPECT_EQ(report.notice, L"n");
    EXPECT_TRUE(report.zjph);
    EXPECT_FALSE(report.jzqx);
    EXPECT_EQ(report.reportUrl, L"https://r");
    EXPECT_EQ(report.courseNo, "P_HELD");
    EXPECT_TRUE(report.hasPower);
    EXPECT_EQ(report.powerTime.toTimeStamp(), 1704153600);
    EXPECT_EQ(report.custom, (std::map<std::wstring, std::wstring>{{L"a", L"2"}, {L"b", L"3"}}));

    struct Expect {
        std::string courseNo;
        int kind;
        bool strategy, curve1, curve2, grade1;
    };
    // The flags say whether 1 or 2 occurs in the array: returnCurve [1,2,5] sets both and ignores
    // the 5, [2] sets the second alone, and historyGrade [3,1] sets its flag through the 1.
    const Expect courses[] = {{"AB12", 200, true, true, true, true},
                              {"b8438b10b83844b7ae6a868f03ced2b8", 201, true, false, true, false},
                              {"C0", 10, false, false, false, false},
                              {"CM", 10, false, false, false, false},
                              {"", 10, false, false, false, false}};
    for (size_t i = 0; i < std::size(courses); ++i) {
        SCOPED_TRACE(i);
        // Entry 0 is the report, so course i is found at i + 1.
        const QZPUNOBrief& b = list[i + 1];
        EXPECT_EQ(b.courseNo, courses[i].courseNo);
        EXPECT_EQ(b.kind, courses[i].kind);
        EXPECT_EQ(b.isStrategyCourse, courses[i].strategy);
        EXPECT_EQ(b.returnCurveHas1, courses[i].curve1);
        EXPECT_EQ(b.returnCurveHas2, courses[i].curve2);
        EXPECT_EQ(b.historyGradeHas1, courses[i].grade1);
        EXPECT_TRUE(b.hasPower);
    }
    EXPECT_EQ(list[1].title, L"一号");
    EXPECT_EQ(list[1].countStrategyReport, 4u);
    // Compares pointers: the response and the cache share one list object, so neither holder may
    // change it.
    EXPECT_EQ(Family()->CachedList(), r->list);

    // The cached list answers the detail name, case-sensitively, report entries included.
    for (auto [courseNo, found] :
         {std::pair{"AB12", true}, {"ab12", false}, {"P_HELD", true}, {"P_LACKED", false}}) {
        SCOPED_TRACE(courseNo);
        auto post = std::make_shared<QZPostStruct<QZPUNORequestDetail, QZPUNOBrief>>();
        QZPUNORequestDetail ask{courseNo};
        post->request = &ask;
        EXPECT_EQ(host.mgr()->AskSyncNotification("QZPUNORequestDetail", post), found);
        ASSERT_TRUE(post->response);
        EXPECT_EQ(post->response->courseNo, found ? courseNo : "");
        if (std::string(courseNo) == "AB12") {
            EXPECT_EQ(post->response->title, L"一号");
        }
    }
}

// Walks the cache through a good answer, two that do not parse, one that breaks off in the middle
// and one without courses. The order matters, since each step is compared with the list the first
// one left.
TEST_F(PunoTest, CourseListCacheFollowsParsedAnswersOnly) {
    WriteReports(kReports);
    host.mgr()->SetUserPower("P_HELD", Power(1));
    QZPUNORequestResponse* r = Packaged(Family(), &QZPUNOMgr::ParseStrategyList,
                                        R"({"data":{"list":[{"courseNo":"K1","strategyType":1}]}})");
    ASSERT_TRUE(r && r->list);
    // Holding a reference keeps the first list alive, so an equal pointer later proves it is the
    // same list and not a new one at a reused address.
    const std::shared_ptr<QZPUNOList> first = r->list;
    ASSERT_EQ(first->list.size(), 2u);

    // Empty and non-JSON bodies: an empty response, the cache stays.
    for (const char* body : {"", "<html>"}) {
        SCOPED_TRACE(body);
        r = Packaged(Family(), &QZPUNOMgr::ParseStrategyList, body);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->list);
        EXPECT_EQ(Family()->CachedList(), first);
    }
    // A stray element ends the reading: the courses before it reach the window, the cache stays.
    r = Packaged(
        Family(), &QZPUNOMgr::ParseStrategyList,
        R"({"data":{"list":[{"courseNo":"K2","strategyType":1},7,{"courseNo":"K3","strategyType":1}]}})");
    ASSERT_TRUE(r && r->list);
    // P_HELD and K2; K3 stands behind the stray 7 and is not reached. The first list also has two
    // entries, so only the pointer comparison below can tell the two apart.
    EXPECT_EQ(r->list->list.size(), 2u);
    EXPECT_EQ(Family()->CachedList(), first);
    EXPECT_EQ(first->list.size(), 2u);  // a shared list is never changed

    // JSON that is no object: the report entries alone become the cache.
    r = Packaged(Family(), &QZPUNOMgr::ParseStrategyList, "[1]");
    ASSERT_TRUE(r && r->list);
    ASSERT_EQ(r->list->list.size(), 1u);
    EXPECT_EQ(r->list->list[0].courseNo, "P_HELD");
    // Valid JSON replaces the cache even when it brings no courses, so K1 is gone from it
    // afterwards.
    EXPECT_EQ(Family()->CachedList(), r->list);
}

// The answer tells whether the file holds a non-empty list, not whether an entry is permitted:
// P_LACKED alone gives true with no entries. A stray element is skipped here and the entry behind
// it is still read, while in a course answer it ends the reading.
TEST_F(PunoTest, ReportNameAnswersFromTheFile) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        bool answer;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"missing", nullptr, false, {}},
        {"not JSON", "{\"list\":[", false, {}},
        {"no list", R"({"list":{}})", false, {}},
        {"empty list", R"({"list":[]})", false, {}},
        {"one permitted", kReports, true, {"P_HELD"}},
        {"none permitted", R"({"list":[{"power":"P_LACKED"}]})", true, {}},
        {"stray element skipped", R"({"list":[5,{"power":"P_HELD"}]})", true, {"P_HELD"}},
    };
    host.mgr()->SetUserPower("P_HELD", Power(9));
    const std::filesystem::path file = Folder().bin() / "Config" / "punoreport.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) {
            WriteReports(c.file);
        } else {
            // Clears a file that may be left from before; remove() returns false, and does not
            // throw, when there is none.
            std::filesystem::remove(file);
        }
        auto post = std::make_shared<QZPostStruct<QZPUNORequest, QZPUNOList>>();
        QZPUNORequest ask;
        post->request = &ask;
        EXPECT_EQ(host.mgr()->AskSyncNotification("QZPUNORequest", post), c.answer);
        EXPECT_EQ(post->result, c.answer);
        // The response exists in the refused cases too, with an empty list, so its presence does
        // not mean success.
        ASSERT_TRUE(post->response);
        std::vector<std::string> got;
        for (const QZPUNOBrief& b : post->response->list) got.push_back(b.courseNo);
        EXPECT_EQ(got, c.entries);
    }
    // Passes with no cache or an empty one as well, so the check does not depend on which tests
    // ran earlier.
    EXPECT_FALSE(Family()->CachedList() && !Family()->CachedList()->list.empty() &&
                 Family()->CachedList()->list[0].courseNo == "P_LACKED");

    // Foreign messages and null requests are refused untouched.
    auto foreign = std::make_shared<QZPostStruct<QZPUNORequestDetail, QZPUNOList>>();
    QZPUNORequestDetail detail;
    foreign->request = &detail;
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZPUNORequest", foreign));
    EXPECT_FALSE(foreign->response);
    auto empty = std::make_shared<QZPostStruct<QZPUNORequestDetail, QZPUNOBrief>>();
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZPUNORequestDetail", empty));
    EXPECT_FALSE(empty->response);
}

TEST_F(PunoTest, ReportFileStaysInsideTheProgramFolderAndBounded) {
    WriteReports(R"({"list":[]})");
    const std::string outside = (Folder().root() / "outside.json").string();
    // The path climbs from the program folder to its parent. The file really exists and holds two
    // bytes, so a read that left the folder would give size 2 and not pass for a missing file.
    Folder().Write("../outside.json", "{}");
    // The two sizes pin the limit as inclusive: 4194304 bytes are read whole, one more gives an
    // empty string. Blanks will do, because the reader does not look at the content.
    Folder().Write("Config/big.json", std::string(kPunoReportFileLimit + 1, ' '));
    Folder().Write("Config/limit.json", std::string(kPunoReportFileLimit, ' '));
    struct Case {
        std::string path;
        size_t size;  // 0: refused or missing
    };
    // 11 is the length of {"list":[]}. Backslashes, doubled slashes, a leading dot and an absolute
    // path into the program folder all reach that file. The path with two ".." steps and the
    // absolute outside path name an existing file and are still refused.
    const Case cases[] = {
        {"Config\\punoreport.json", 11},
        {".\\Config//punoreport.json", 11},
        {(Folder().bin() / "Config" / "punoreport.json").string(), 11},
        {"Config\\..\\..\\outside.json", 0},
        {outside, 0},
        {"C:\\Config\\punoreport.json", 0},
        {"Config\\none.json", 0},
        {"Config\\big.json", 0},
        {"Config\\limit.json", kPunoReportFileLimit},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadPunoReportFile(c.path).size(), c.size);
    }
}

TEST_F(PunoTest, HomePageReadsItsData) {
    using Home = QZPUNOHomeResponse;
    Home* r = Packaged(Family(), &QZPUNOMgr::ParseStrategyHome, R"({"data":{
        "strategyCode":"S9","courseName":"名","disclaimer":"免责","startTime":1704153600999,
        "returnCurve":[2],"historyGrade":[0,1],"maxHolds":8,"strategyTags":"[\"A\",\"B\"]",
        "displayFields":[{"code":"c1","name":"n","chose":0.5,"unit":"%"},{"code":"c2","chose":null}],
        "strategyReport":[{"title":"t","report_url":"u"},{"report_type":2}]}})");
    ASSERT_TRUE(r && r->request && r->info);
    const QZPUNOHomeInfo& info = *r->info;
    // No parameters were passed, so the response carries a default request, and with it kind 200.
    EXPECT_EQ(r->request->kind, 200);
    EXPECT_EQ(info.strategyCode, "S9");
    EXPECT_EQ(info.courseName, L"名");
    EXPECT_EQ(info.disclaimer, L"免责");
    // The answer's milliseconds are cut to seconds, not rounded: 1704153600999 gives 1704153600.
    EXPECT_EQ(info.startTime.toTimeStamp(), 1704153600);
    EXPECT_FALSE(info.returnCurveHas1);
    EXPECT_TRUE(info.returnCurveHas2);
    EXPECT_TRUE(info.historyGradeHas1);
    EXPECT_TRUE(info.extraFlag1 && info.extraFlag2);
    EXPECT_EQ(info.maxHolds, 8u);
    // The tags arrive as JSON text inside a string and need a second parse; the cases below show
    // that text which is no array, or is cut short, gives no tags and leaves the rest of the page
    // intact.
    EXPECT_EQ(info.strategyTags, (std::vector<std::wstring>{L"A", L"B"}));
    ASSERT_EQ(info.displayFields.size(), 2u);
    // A fraction counts as true; going through an integer would turn 0.5 into 0 and lose the
    // choice. Null counts as false.
    EXPECT_TRUE(info.displayFields[0].chose);
    EXPECT_EQ(info.displayFields[0].unit, L"%");
    EXPECT_FALSE(info.displayFields[1].chose);
    EXPECT_EQ(info.displayFields[1].code, "c2");
    ASSERT_EQ(info.strategyReport.size(), 2u);
    EXPECT_EQ(info.strategyReport[0].reportType, 0);
    EXPECT_EQ(info.strategyReport[0].reportUrl, L"u");
    EXPECT_EQ(info.strategyReport[1].reportType, 2);

    struct Case {
        const char* body;
        bool info;
        size_t tags;
    };
    // A root that is no object gives no info, but an array under "data" still gives one with
    // default values. The return line differs there: the same "data" leaves its info null.
    for (const Case& c : {Case{"[]", false, 0}, Case{R"({"data":[]})", true, 0},
                          Case{R"({"data":{"strategyTags":"{\"a\":\"A\"}"}})", true, 0},
                          Case{R"({"data":{"strategyTags":"[\"A\""}})", true, 0}}) {
        SCOPED_TRACE(c.body);
        r = Packaged(Family(), &QZPUNOMgr::ParseStrategyHome, c.body);
        ASSERT_TRUE(r && r->request);
        ASSERT_EQ(r->info != nullptr, c.info);
        if (r->info) {
            EXPECT_EQ(r->info->strategyTags.size(), c.tags);
        }
    }
}

TEST_F(PunoTest, HoldAndRankUnscrambleOnlyForEtfCourses) {
    QZBaseData::SetUserToken("tok");
    // The token is the key for unscrambling, so it must equal the key given to Scramble below.
    const std::string scrambled = Scramble("tok", "600519");
    const std::string body = R"({"data":{"holdInfo":[{"symbol":")" + scrambled +
                             R"(","market":"sh","weightFloat":0.5,"longPriceNew":12.5,"ChainCode":"K",)"
                             R"("ChainName":")" +
                             std::string(40, 'n') + R"(","reason":")" + std::string(300, 'r') +
                             R"(","inTime":1704153600500},{"ChainName":""}],)"
                             R"("historyRank":[{"symbol":")" +
                             scrambled + R"(","market":"sz","inTime":2000,"outTime":3999,"returns":0.25}]}})";
    // The same body is read under both kinds. Kind 200 takes the hex text itself as the symbol,
    // and 201 turns it back into "600519".
    for (int kind : {200, 201}) {
        SCOPED_TRACE(kind);
        QZJWCommonRequest params;
        params.kind = kind;
        const std::string symbol = kind == 201 ? "600519" : scrambled;
        QZJWHoldResponse* hold = Packaged(Family(), &QZPUNOMgr::ParseStrategyHold, body, &params);
        ASSERT_TRUE(hold && hold->request && hold->info);
        ASSERT_EQ(hold->info->count, 2);
        const QZJWHoldItem& a = hold->info->items[0];
        EXPECT_EQ(a.stock, StockID(1, symbol.c_str()));
        EXPECT_FLOAT_EQ(a.weightFloat, 0.5f);
        EXPECT_DOUBLE_EQ(a.longPriceNew, 12.5);
        // The body has no "returns" for this item, and an item that is read then gets 0. The
        // missing-number NaN remains just in items the reading did not reach, as items[2] shows
        // further down.
        EXPECT_DOUBLE_EQ(a.returns, 0);
        EXPECT_EQ(std::wstring(a.chainCode), L"K");
        // Text is cut to the array size less one for the terminator: 40 characters become 31 in
        // chainName, and 300 become 254 in reason.
        EXPECT_EQ(std::wstring(a.chainName), std::wstring(31, L'n'));
        EXPECT_EQ(std::wstring(a.reason), std::wstring(254, L'r'));
        EXPECT_EQ(a.inTime.toTimeStamp(), 1704153600);
        // An empty ChainName is replaced by a fallback text; its two trailing spaces belong to the
        // value.
        EXPECT_EQ(std::wstring(hold->info->items[1].chainName), L"其它  ");
        EXPECT_EQ(hold->info->items[1].stock.code[0], '\0');

        QZJWRankResponse* rank = Packaged(Family(), &QZPUNOMgr::ParseStrategyRank, body, &params);
        ASSERT_TRUE(rank && rank->info);
        ASSERT_EQ(rank->info->count, 1);
        EXPECT_EQ(rank->info->reserved, 0);
        EXPECT_EQ(rank->info->items[0].stock, StockID(0, symbol.c_str()));
        EXPECT_EQ(rank->info->items[0].inTime.toTimeStamp(), 2);
        EXPECT_EQ(rank->info->items[0].outTime.toTimeStamp(), 3);
        EXPECT_FLOAT_EQ(rank->info->items[0].returns, 0.25f);
    }
    // A pair that is not hex ends the reading: the items from it on keep their defaults.
    QZJWCommonRequest etf;
    etf.kind = 201;
    QZJWHoldResponse* hold =
        Packaged(Family(), &QZPUNOMgr::ParseStrategyHold,
                 R"({"data":{"holdInfo":[{"symbol":")" + scrambled +
                     R"(","reason":"ok"},{"symbol":"zz","reason":"x"},{"reason":"y"}]}})",
                 &etf);
    ASSERT_TRUE(hold && hold->info);
    // The count follows the array's length, not the number of items read, so a window also meets
    // the defaulted items. The second item's reason is empty because its symbol is decoded first
    // and fails.
    ASSERT_EQ(hold->info->count, 3);
    EXPECT_EQ(std::wstring(hold->info->items[0].reason), L"ok");
    EXPECT_EQ(std::wstring(hold->info->items[1].reason), L"");
    EXPECT_TRUE(IsMissingNumber(hold->info->items[2].returns));
    // No object root: no list; no array: an empty one.
    hold = Packaged(Family(), &QZPUNOMgr::ParseStrategyHold, "[]", &etf);
    ASSERT_TRUE(hold && hold->request);
    EXPECT_FALSE(hold->info);
    hold = Packaged(Family(), &QZPUNOMgr::ParseStrategyHold, R"({"data":{"holdInfo":[]}})", &etf);
    ASSERT_TRUE(hold && hold->info);
    EXPECT_EQ(hold->info->count, 0);
    // An empty list has a null array, so the count must be checked before the first item is read.
    EXPECT_EQ(hold->info->items, nullptr);
}

TEST_F(PunoTest, TradesAreNumberedAcrossGroupsAndAlwaysUnscrambled) {
    QZBaseData::SetUserToken("tok");
    const std::string body =
        R"({"data":{"stockGroups":[)"
        R"({"symbol":")" +
        Scramble("tok", "000001") +
        R"(","market":"sz","tradeRecords":[)"
        R"({"tradeType":2,"selPrice":10.5,"buyPrice":9,"beforeWeight":0,"targetWeight":0,"positionRate":0.25,)"
        R"("tradeTime":1500,"status":3,"returns":0.1},)"
        R"({"tradeType":1,"buyPrice":9,"positionRate":0.25}]},)"
        R"({"symbol":"zz"},)"
        R"({"symbol":")" +
        Scramble("tok", "600000") +
        R"(","market":"sh","tradeRecords":[)"
        R"({"tradeType":1,"beforeWeight":0.5,"targetWeight":0,"positionRate":0.25},{},{"tradeType":2}]}]}})";
    // Sent without parameters, so the kind is 0, and the symbols are unscrambled all the same;
    // holdings do this for kind 201.
    QZJWTradeResponse* r = Packaged(Family(), &QZPUNOMgr::ParseStrategyTrade, body);
    ASSERT_TRUE(r && r->request && r->info);
    // 2 + 0 + 3 records. The group with the bad symbol "zz" has no records and does no harm; the
    // last body in this test gives such a group one record, and then no items are left.
    ASSERT_EQ(r->info->count, 5);
    const QZJWTradeItem* items = r->info->items;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].index, i + 1);
    EXPECT_EQ(items[0].stock, StockID(0, "000001"));
    EXPECT_EQ(items[4].stock, StockID(1, "600000"));
    // tradeType 2 is a sale and takes its price from selPrice, 10.5, not from the buyPrice of 9
    // beside it. With both weights 0, positionRate fills one side: a sale gets 0.25 before and 0
    // after, and the purchase in items[1] gets 0 before and 0.25 after.
    EXPECT_EQ(items[0].isSell, 1);
    EXPECT_DOUBLE_EQ(items[0].price, 10.5);
    EXPECT_DOUBLE_EQ(items[0].beforeWeight, 0.25);
    EXPECT_DOUBLE_EQ(items[0].targetWeight, 0);
    EXPECT_EQ(items[0].status, 3);
    EXPECT_EQ(items[0].tradeTime.toTimeStamp(), 1);
    EXPECT_DOUBLE_EQ(items[1].price, 9);
    EXPECT_DOUBLE_EQ(items[1].beforeWeight, 0);
    EXPECT_DOUBLE_EQ(items[1].targetWeight, 0.25);
    EXPECT_TRUE(IsMissingNumber(items[1].returns));
    EXPECT_DOUBLE_EQ(items[2].beforeWeight, 0.5);  // positionRate not read
    EXPECT_DOUBLE_EQ(items[2].targetWeight, 0);
    // Neither an empty record nor a sale without selPrice has a price, and missing is kept apart
    // from a price of 0.
    EXPECT_TRUE(IsMissingNumber(items[3].price));
    EXPECT_TRUE(IsMissingNumber(items[4].price));

    for (const char* empty : {"[]", R"({"data":{"stockGroups":[]}})", R"({"data":{"stockGroups":[{}]}})"}) {
        SCOPED_TRACE(empty);
        r = Packaged(Family(), &QZPUNOMgr::ParseStrategyTrade, empty);
        ASSERT_TRUE(r && r->request);
        if (r->info) {
            EXPECT_EQ(r->info->count, 0);
            EXPECT_EQ(r->info->items, nullptr);
        }
    }
    // A bad scrambled symbol: no items.
    r = Packaged(Family(), &QZPUNOMgr::ParseStrategyTrade,
                 R"({"data":{"stockGroups":[{"symbol":"zz","tradeRecords":[{}]}]}})");
    ASSERT_TRUE(r && r->info);
    // The info exists but is empty, unlike the holdings, where a bad symbol leaves the count at
    // the full length.
    EXPECT_EQ(r->info->count, 0);
}

TEST_F(PunoTest, ReturnLineReadsSeriesAndRepair) {
    QZPUNOLineInfoResponse* r = Packaged(Family(), &QZPUNOMgr::ParseStrategyLine, R"({"data":{
        "benchmarkDayReturns":[{"tradingDay":86400999,"cumulativeReturn":0.5},{}],
        "totalReturns":[],"historyDrawDowns":{},"totalNetValues":{"b":{"cumulativeReturn":2},"a":{"cumulativeReturn":1}},
        "maxDrawDownRepairDays":12,"drawDownRepairStatus":3,"maxDrawDown":-0.2,"maxDrawDownStartAt":5000,
        "maxDrawDownRepair":{"startAt":1000,"drawDownAt":2000}}})");
    ASSERT_TRUE(r && r->request && r->info);
    const QZPUNOLineInfo& info = *r->info;
    ASSERT_TRUE(info.benchmarkDayReturns);
    ASSERT_EQ(info.benchmarkDayReturns->points.size(), 2u);
    // Milliseconds again: 86400999 is cut to 86400.
    EXPECT_EQ(info.benchmarkDayReturns->points[0].tradingDay.toTimeStamp(), 86400);
    EXPECT_DOUBLE_EQ(info.benchmarkDayReturns->points[0].cumulativeReturn, 0.5);
    EXPECT_TRUE(IsMissingNumber(info.benchmarkDayReturns->points[1].cumulativeReturn));
    ASSERT_TRUE(info.totalReturns);
    EXPECT_TRUE(info.totalReturns->points.empty());
    // An empty object gives no series, while the empty array above gives a series without points,
    // so a reader needs both the null check and the size check.
    EXPECT_FALSE(info.historyDrawDowns);
    ASSERT_TRUE(info.totalNetValues);
    ASSERT_EQ(info.totalNetValues->points.size(), 2u);
    EXPECT_DOUBLE_EQ(info.totalNetValues->points[0].cumulativeReturn, 1);  // ascending member names
    EXPECT_EQ(info.maxDrawDownRepairDays, 12);
    EXPECT_EQ(info.drawDownRepairStatus, 3);
    EXPECT_DOUBLE_EQ(info.maxDrawDown, -0.2);
    EXPECT_EQ(info.maxDrawDownStartAt.toTimeStamp(), 5);
    ASSERT_TRUE(info.maxDrawDownRepair);
    // The inner object names neither days nor status. The days stay at -1 although the outer
    // maxDrawDownRepairDays is 12, but the status is taken over from the outer
    // drawDownRepairStatus, 3.
    EXPECT_EQ(info.maxDrawDownRepair->repairDays, -1);
    EXPECT_EQ(info.maxDrawDownRepair->repairStatus, 3);
    EXPECT_EQ(info.maxDrawDownRepair->startAt.toTimeStamp(), 1);
    EXPECT_EQ(info.maxDrawDownRepair->drawDownAt.toTimeStamp(), 2);

    r = Packaged(Family(), &QZPUNOMgr::ParseStrategyLine,
                 R"({"data":{"totalReturns":7,"maxDrawDownRepair":[1]}})");
    ASSERT_TRUE(r && r->info);
    ASSERT_TRUE(r->info->totalReturns);
    // A scalar still creates a series, just without points, whereas an array in place of the
    // repair object creates no repair record.
    EXPECT_TRUE(r->info->totalReturns->points.empty());
    EXPECT_FALSE(r->info->maxDrawDownRepair);
    EXPECT_EQ(r->info->maxDrawDownRepairDays, -1);
    EXPECT_EQ(r->info->drawDownRepairStatus, 0);
    EXPECT_TRUE(IsMissingNumber(r->info->maxDrawDown));
    // Here an empty object is enough for a record, in contrast to the series. With no outer status
    // to take over, its repairStatus is 0.
    r = Packaged(Family(), &QZPUNOMgr::ParseStrategyLine, R"({"data":{"maxDrawDownRepair":{}}})");
    ASSERT_TRUE(r && r->info && r->info->maxDrawDownRepair);
    EXPECT_EQ(r->info->maxDrawDownRepair->repairStatus, 0);
    for (const char* none : {"[]", R"({"data":[]})"}) {
        r = Packaged(Family(), &QZPUNOMgr::ParseStrategyLine, none);
        ASSERT_TRUE(r && r->request);
        EXPECT_FALSE(r->info);
    }
}

TEST_F(PunoTest, VersionsFollowTheArray) {
    QZPUNOVersionResponse* r = Packaged(Family(), &QZPUNOMgr::ParseStrategyVersion, R"({"data":[
        {"id":"v1","versionName":"一","effectiveDate":1704153600123,"description":"d","createdTime":"2024-01-02 09:00"},
        null,{"id":"v3"}]})");
    ASSERT_TRUE(r && r->request && r->info);
    // "data" is itself the array here. The null element keeps its place as an empty item, so v3
    // stays at index 2 and positions match the answer.
    ASSERT_EQ(r->info->list.size(), 3u);
    EXPECT_EQ(r->info->list[0].id, "v1");
    EXPECT_EQ(r->info->list[0].versionName, L"一");
    EXPECT_EQ(r->info->list[0].effectiveDate.toTimeStamp(), 1704153600);
    EXPECT_EQ(r->info->list[0].createdTime, L"2024-01-02 09:00");
    EXPECT_TRUE(r->info->list[1].id.empty());
    EXPECT_EQ(r->info->list[2].id, "v3");

    r = Packaged(Family(), &QZPUNOMgr::ParseStrategyVersion, R"({"data":{}})");
    ASSERT_TRUE(r && r->info);
    // An object in place of the array gives an empty list, but a root that is no object gives no
    // info at all, so a window can tell "no versions" from an unusable answer.
    EXPECT_TRUE(r->info->list.empty());
    r = Packaged(Family(), &QZPUNOMgr::ParseStrategyVersion, "3");
    ASSERT_TRUE(r && r->request);
    EXPECT_FALSE(r->info);
}

}  // namespace

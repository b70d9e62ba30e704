/*
 * Checks the renewal reminder from the posted body to the finished wording, using a test host for
 * config, sending and answers. Helper functions build the JSON members from a remaining time, so a
 * case states only how far off the end is. A worded, unexpired reminder leaves a mark for its
 * group, so the order of calls matters: a test clears the mark before it expects wording again, or
 * leaves it to prove the suppression. The last two tests need no fixture: one covers price text,
 * the other a host without a data manager.
 */
#include "datacom/services/joku.h"

#include <cmath>

#include "datacom/services/services_testing.h"

namespace {

using services_testing::ServiceTest;

// The remaining time is the difference of two times in the answer, so this moment need not match
// the machine's clock; that clock only picks the day of the mark.
constexpr int64_t kNow = 1704160000000;  // the server's reference time
constexpr int64_t kDay = 86400000;
constexpr int64_t kHour = 3600000;

// A renewal object ending `remaining` ms after its reference time.
std::string Renew(int64_t remaining, const std::string& more = "", const std::string& group = "G1") {
    // Returns a bare member, not a whole object, so that a case can join two with a comma. Text in
    // `more` goes in after the time as it is and must bring its own leading comma.
    return R"("renewDTO":{"popularizeGroupNo":")" + group +
           R"(","popularizeGroupName":"金牌","renewEndTime":)" + std::to_string(kNow + remaining) +
           R"(,"time":)" + std::to_string(kNow) + more + "}";
}
// A negative remaining time gives an end before the reference time, that is, an expired
// permission.
std::string Permission(int64_t remaining, const std::string& group = "G1") {
    return R"("permissionDTO":{"popularizeGroupNo":")" + group + R"(","expireTime":)" +
           std::to_string(kNow + remaining) + R"(,"time":)" + std::to_string(kNow) + "}";
}

// The parser under test is the manager found in its slot, and `ask` plays the host's request
// record in each parsed answer.
struct JokuTest : ServiceTest {
    QZJOKUMgr* family = Family<QZJOKUMgr>(QZBusinessManager::Slot_JOKU);
    QZJOKURenewQueryRequest ask;

    JokuTest() {
        // The "&" here and the non-ASCII text below would change if the page arguments were
        // encoded, so the link check can tell.
        ask.firstPageArg = "p=1&q";
        ask.secondPageArg = "终端";
    }
    // The reminder for an answer whose "data" holds `members`.
    QZJOKURenewQueryInfo* Remind(const std::string& members) {
        auto* r =
            Packaged(family, &QZJOKUMgr::ParseRenewQuery, R"({"code":0,"data":{)" + members + "}}", &ask);
        // The info stays owned by the response; the pointer is null if there is no response or it
        // has no info.
        return r ? r->info.get() : nullptr;
    }
    // Stores an empty value, which the daily check treats the same as no mark.
    void Forget(const std::string& group) { host.mgr()->SetUserConfig("JOKURemind_" + group, ""); }
};

TEST_F(JokuTest, RenewQueryPostsItsJsonBody) {
    host.mgr()->SetUserGroupText("g1", "C001");
    // The quote in the group text checks that converted ids are escaped before they enter the
    // body.
    host.mgr()->SetUserGroupText("g3", "C\"3");
    QZJOKURenewQueryRequest query;
    // "unknown" has no group text set, so it must appear as an empty string between the other two.
    query.groupIds = {"g1", "unknown", "g3"};
    query.renewFlag = true;
    auto sent = Send(REQ_JOKU_RENEWQUERY, &query);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->url, "http://127.0.0.1:1/joku/renewQuery");
    EXPECT_EQ(sent->body, R"({"courseNos":["C001", "", "C\"3"],"renewFlag":true})");
    EXPECT_TRUE(sent->params.empty());
    EXPECT_EQ(sent->signKind, ReqContent_JsonBody);
    EXPECT_EQ(sent->contentKind, 0);
    ASSERT_EQ(host.received().size(), 1u);  // the refused transfer's answer: nothing in it
    EXPECT_EQ(host.Packaged<QZJOKURenewQueryResponse>(0)->info, nullptr);

    // With no record at all the defaults are posted: no "courseNos", and a false flag.
    sent = Send(REQ_JOKU_RENEWQUERY);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, R"({"renewFlag":false})");

    // An empty user id means logged out: no request goes out, and the count stays at the two
    // answers from the earlier sends.
    QZBaseData::SetUserID("");
    EXPECT_FALSE(Send(REQ_JOKU_RENEWQUERY, &query));
    EXPECT_EQ(host.received().size(), 2u);
}

TEST_F(JokuTest, ReminderWording) {
    struct Case {
        const char* name;
        std::string members;
        int32_t kind;
        const wchar_t* text;
    };
    // The rows sit on both sides of each limit. An hour less 1 ms gives 3599999 / 60000 = 59
    // minutes, and a day switches units only 1 ms later. Renew(-kNow) makes the end 0, so the
    // permission has to supply the times. With both objects, the hour comes from the renewal but
    // the kind from the permission, and the price goes unused. A price given as text leaves NaN
    // and so the plain wording.
    const Case cases[] = {
        {"ten seconds", Renew(10000), RenewRemind_Renewal, L"1分钟后到期"},
        {"under a minute", Renew(59999), RenewRemind_Renewal, L"1分钟后到期"},
        {"an hour less 1 ms", Renew(kHour - 1), RenewRemind_Renewal, L"59分钟后到期"},
        {"exactly a day", Renew(kDay), RenewRemind_Renewal, L"24小时后到期"},
        {"a day and 1 ms", Renew(kDay + 1), RenewRemind_Renewal, L"1天后到期"},
        {"exactly ten days", Renew(10 * kDay), RenewRemind_Renewal, L"10天后到期"},
        {"ten days and 1 ms", Renew(10 * kDay + 1), RenewRemind_None, L""},
        {"price 30", Renew(3 * kDay, R"(,"discountGuidePrice":30)"), RenewRemind_Renewal,
         L"续费立减 30 元，仅剩 3 天"},
        {"price 12.5", Renew(2 * kHour, R"(,"discountGuidePrice":12.5)"), RenewRemind_Renewal,
         L"续费立减 12.5 元，仅剩 2 小时"},
        {"price 0", Renew(kHour, R"(,"discountGuidePrice":0)"), RenewRemind_Renewal,
         L"续费立减 0 元，仅剩 1 小时"},
        {"price text", Renew(kHour, R"(,"discountGuidePrice":"9")"), RenewRemind_Renewal, L"1小时后到期"},
        {"permission only", Permission(2 * kDay + 5), RenewRemind_Permission, L"权限不足2天"},
        {"both objects", Permission(99 * kDay) + "," + Renew(kHour, R"(,"discountGuidePrice":30)"),
         RenewRemind_Permission, L"权限不足1小时"},
        {"renewal without an end", Renew(-kNow) + "," + Permission(kHour), RenewRemind_Permission,
         L"权限不足1小时"},
        {"expired renewal", Renew(0), RenewRemind_Renewal, L"权限已到期"},
        {"expired permission", Permission(-5), RenewRemind_Permission, L"权限已到期"},
        {"no group number", Renew(kHour, "", ""), RenewRemind_None, L""},
        {"no reference time", R"("renewDTO":{"popularizeGroupNo":"G1","renewEndTime":5,"time":0})",
         RenewRemind_None, L""},
        {"no objects", R"("renewDTO":1,"permissionDTO":null)", RenewRemind_None, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows with a group use G1. Without this, the first worded row would mark the day and
        // later unexpired rows would come back as RenewRemind_None.
        Forget("G1");
        QZJOKURenewQueryInfo* info = Remind(c.members);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->remindKind, c.kind);
        EXPECT_EQ(info->remindText, c.text);
        // The link must be there exactly when a reminder is.
        EXPECT_EQ(info->renewUrl.empty(), c.kind == RenewRemind_None);
    }
}

TEST_F(JokuTest, ReminderRecord) {
    // The two objects carry different group numbers, so the record shows which one was used. The
    // permission's 99 days would be too far off to word anything.
    QZJOKURenewQueryInfo* info =
        Remind(Permission(99 * kDay) + "," + Renew(kHour + 1500, R"(,"discountGuidePrice":30)", "G 1&2"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->groupNo, "G 1&2");
    EXPECT_EQ(info->discountGuidePrice, 30.0);  // from the renewal object that gave the times
    // The extra 1500 ms show the rounding: 1704163601500 ms becomes 1704163601 s.
    EXPECT_EQ(info->expireTime.toTimeStamp(), (kNow + kHour + 1500) / 1000);
    // Only the service's group number is encoded; the host's page arguments go in as given and
    // the rest of the configured link (an escape included) stays as it is.
    EXPECT_EQ(info->renewUrl, L"https://pay.test/renew?group=G+1%262&a=p=1&q&b=终端&x=%3D");

    // A permission object has no price to read, so the info keeps its NaN.
    info = Remind(Permission(kHour));
    ASSERT_TRUE(info);
    EXPECT_TRUE(std::isnan(info->discountGuidePrice));

    // A reminder beyond ten days keeps what was copied before the check.
    info = Remind(Renew(11 * kDay, R"(,"discountGuidePrice":8)"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->groupNo, "G1");
    EXPECT_EQ(info->discountGuidePrice, 8.0);
    // The expiry time is set after the ten-day check, so it is still unset here.
    EXPECT_FALSE(info->expireTime.isValid());

    // The root is an object but "data" is unusable: request and info are both set, and the info
    // holds its defaults.
    for (const char* body : {R"({"data":[1]})", R"({"code":0})"}) {
        SCOPED_TRACE(body);
        auto* r = Packaged(family, &QZJOKUMgr::ParseRenewQuery, body, &ask);
        ASSERT_TRUE(r && r->request && r->info);
        EXPECT_EQ(r->info->remindKind, RenewRemind_None);
        EXPECT_TRUE(r->info->remindText.empty());
        EXPECT_TRUE(std::isnan(r->info->discountGuidePrice));
    }
    // An array, text that is not JSON and an empty body all end before the response is touched, so
    // both pointers stay null.
    for (const char* body : {"[1]", "<html>", ""}) {
        SCOPED_TRACE(body);
        auto* r = Packaged(family, &QZJOKUMgr::ParseRenewQuery, body, &ask);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->request, nullptr);
        EXPECT_EQ(r->info, nullptr);
    }
}

TEST_F(JokuTest, ShownOncePerDayAndGroup) {
    const win::SYSTEMTIME evening{2024, 1, 2, 2, 23, 59, 0, 0};  // Tuesday 2 January, 23:59
    // The manual clock sets the local day used for the mark; the remaining times still come from
    // the answers.
    testing_support::ManualClock clock(evening);
    Forget("G1");
    Forget("G2");

    QZJOKURenewQueryInfo* info = Remind(Renew(2 * kDay, R"(,"discountGuidePrice":5)"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->remindText, L"续费立减 5 元，仅剩 2 天");
    std::string mark;
    // The first worded reminder must have stored the local day as year, month and day digits.
    ASSERT_TRUE(host.mgr()->GetUserConfig("JOKURemind_G1", mark));
    EXPECT_EQ(mark, "20240102");

    // The same day, the same group: no reminder, but the record keeps its facts.
    info = Remind(Renew(2 * kDay, R"(,"discountGuidePrice":5)"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->remindKind, RenewRemind_None);
    EXPECT_TRUE(info->remindText.empty());
    EXPECT_TRUE(info->renewUrl.empty());
    EXPECT_EQ(info->groupNo, "G1");
    EXPECT_EQ(info->discountGuidePrice, 5.0);
    EXPECT_TRUE(info->expireTime.isValid());
    // Another group is reminded; an expired service is reminded every time.
    EXPECT_EQ(Remind(Permission(kHour, "G2"))->remindText, L"权限不足1小时");
    // G1 is already marked for today, yet both calls are worded, since an expired end returns
    // before the mark is looked at.
    EXPECT_EQ(Remind(Renew(-1))->remindText, L"权限已到期");
    EXPECT_EQ(Remind(Renew(-1))->remindText, L"权限已到期");

    // Two minutes after 23:59 it is 00:01 on 3 January, so yesterday's mark no longer matches.
    clock.Advance(2 * 60 * 1000);  // past midnight
    EXPECT_EQ(Remind(Renew(kHour))->remindText, L"1小时后到期");
    ASSERT_TRUE(host.mgr()->GetUserConfig("JOKURemind_G1", mark));
    EXPECT_EQ(mark, "20240103");
    EXPECT_EQ(Remind(Renew(kHour))->remindKind, RenewRemind_None);
    EXPECT_EQ(Remind(Permission(kHour, "G2"))->remindText, L"权限不足1小时");

    // The mark is read as its leading decimal number.
    host.mgr()->SetUserConfig("JOKURemind_G1", " +20240103 seen");
    EXPECT_EQ(Remind(Renew(kHour))->remindKind, RenewRemind_None);
    // The leading letter makes the value parse as 0, so the group counts as not yet reminded.
    host.mgr()->SetUserConfig("JOKURemind_G1", "x20240103");
    EXPECT_EQ(Remind(Renew(kHour))->remindKind, RenewRemind_Renewal);
}

TEST(JokuPrice, PriceText) {
    struct Case {
        double price;
        const wchar_t* text;
    };
    // Negative zero casts to 0 and loses its sign. 2.0000005 is rounded at the sixth decimal. The
    // literal 9223372036854775807.0 is stored as 2^63, just outside the cast's range, so it is
    // written as a decimal ending in 8.
    const Case cases[] = {
        {30, L"30"},
        {12.5, L"12.5"},
        {0, L"0"},
        {-0.0, L"0"},
        {-7, L"-7"},
        {0.1, L"0.1"},
        {1e-7, L"0"},
        {2.0000005, L"2.000001"},
        {1e19, L"10000000000000000000"},  // beyond the 64-bit range: never cast
        {-1e19, L"-10000000000000000000"},
        {9223372036854775807.0, L"9223372036854775808"},
        {HUGE_VAL, L"inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(QZJOKUMgr::PriceText(c.price), c.text);
    }
}

TEST(JokuWithoutDataManager, GroupsAreEmptyAndTheReminderIsShown) {
    // The link is built from the configured page format, so a URL table is needed even though
    // nothing is sent.
    datacom_testing::UseUrlTable<services_testing::ServiceUrls>();
    datacom_testing::TestHost host(false);
    QZJOKURenewQueryRequest query;
    query.groupIds = {"g1", "g2"};
    // Without a data manager no id can be converted, but each keeps its place as an empty string.
    EXPECT_EQ(QZJOKUMgr::RenewQueryBody(query), R"({"courseNos":["", ""],"renewFlag":false})");

    auto* family = static_cast<QZJOKUMgr*>(
        QZSingleton<QZBusinessManager>::GetInstance()->Manager(QZBusinessManager::Slot_JOKU));
    // The two times are 60000 ms apart, a full minute by division and not by the lower bound.
    const std::string body =
        R"({"data":{"renewDTO":{"popularizeGroupNo":"G9","renewEndTime":1704160060000,"time":1704160000000}}})";
    Json::Value root;
    ASSERT_TRUE(datacom_detail::ParseBody(body.c_str(), static_cast<unsigned>(body.size()), root));
    auto record = std::make_shared<QZJOKURenewQueryRequest>(query);
    // The second round would be suppressed if a mark had been stored; both are worded because
    // there is nowhere to store one.
    for (int i = 0; i < 2; ++i) {
        QZJOKURenewQueryResponse response;
        family->ParseRenewQuery(record, response, root);
        ASSERT_TRUE(response.info);
        EXPECT_EQ(response.info->remindText, L"1分钟后到期");
    }
}

}  // namespace

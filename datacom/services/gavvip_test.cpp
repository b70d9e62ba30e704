/*
 * Checks the three VIP requests as sent and the reading of their answers, with weight on odd
 * shapes. The request test also counts the answers that refused transfers produce. The power-me
 * tests separate answers that give an info with defaults from those that give none, since a window
 * can tell the two apart. The last test does the same for the unread count and covers the marker's
 * values.
 */
#include "datacom/services/gavvip.h"

#include "datacom/services/services_testing.h"

namespace {

using services_testing::Pairs;
using services_testing::ServiceTest;

struct GavVipTest : ServiceTest {
    QZGAVVipMgr* family = Family<QZGAVVipMgr>(QZBusinessManager::Slot_GAVVip);

    // Wraps `data` as the "data" member of a whole answer, so it must itself be valid JSON text.
    QZGAVVipPowerMeResponse* PowerMe(const std::string& data) {
        return Packaged(family, &QZGAVVipMgr::ParsePowerMe, R"({"code":0,"data":)" + data + "}");
    }
};

TEST_F(GavVipTest, RequestsPostWithTheirContentKinds) {
    struct Case {
        int id;
        const char* url;
        int32_t contentKind;
    };
    // The content kinds are written out as numbers here, so a change to the constants in the
    // manager makes this test fail.
    for (const Case& c : {Case{REQ_GAVVIP_POWERME, "http://127.0.0.1:1/gavvip/powerme", 2},
                          Case{REQ_GAVVIP_REDDOT, "http://127.0.0.1:1/gavvip/redDot", 3}}) {
        auto sent = Send(c.id);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, "POST");
        EXPECT_EQ(sent->url, c.url);
        EXPECT_TRUE(sent->params.empty());
        EXPECT_TRUE(sent->body.empty());
        EXPECT_EQ(sent->signKind, ReqContent_Params);
        EXPECT_EQ(sent->contentKind, c.contentKind);
    }

    QZGAVVipUnreadCountRequest count;
    auto sent = Send(REQ_GAVVIP_UNREADCOUNT, &count);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->url, "http://127.0.0.1:1/gavvip/unreadCount");
    // Value first, then name; the zero sourceFlag of the record brings in "source".
    EXPECT_EQ(sent->params, (Pairs{{"tok-secret", "ukey"}, {"1", "source"}}));
    EXPECT_EQ(sent->signKind, ReqContent_Params);
    EXPECT_EQ(sent->contentKind, 0);
    // Sent without a record, which must give the same parameters as a zero flag.
    EXPECT_EQ(Send(REQ_GAVVIP_UNREADCOUNT)->params, (Pairs{{"tok-secret", "ukey"}, {"1", "source"}}));
    // Two changes at once: the flag 2 removes "source", and the empty token leaves "ukey" with an
    // empty value.
    count.sourceFlag = 2;
    QZBaseData::SetUserToken("");
    EXPECT_EQ(Send(REQ_GAVVIP_UNREADCOUNT, &count)->params, (Pairs{{"", "ukey"}}));

    // Every refused transfer still answered its window, with nothing in it.
    ASSERT_EQ(host.received().size(), 5u);
    // Answers lie in sending order: power-me, red dot, then three unread counts, five in all.
    EXPECT_EQ(host.Packaged<QZGAVVipPowerMeResponse>(0)->info, nullptr);
    EXPECT_FALSE(host.Packaged<QZGAVVipRedDotResponse>(1)->redDot);
    EXPECT_EQ(host.Packaged<QZGAVVipUnreadCountResponse>(2)->info, nullptr);
}

TEST_F(GavVipTest, PowerMeTakesTheFirstMatchingCardAndTheRightsAtTheLevelsIndex) {
    // Level 2 skips the first card, takes the second and must not reach the third, which has the
    // same level. For the rights it selects index 2, the list with two entries.
    auto* r = PowerMe(
        R"({"my_level_id":2,"cards":[{"level_id":1,"title":"银卡"},)"
        R"({"level_id":2,"title":"金卡","desc":"尊享","data":{"url":"https://v/2"}},)"
        R"({"level_id":2,"title":"重复"}],)"
        R"("rights":[[{"name":"r0"}],[{"name":"r1"}],[{"name":"研报","icon":"i.png","status":1},{"name":"诊股"}]]})");
    ASSERT_TRUE(r && r->info);
    const QZGAVVipPowerMeInfo& info = *r->info;
    EXPECT_EQ(info.levelId, 2);
    EXPECT_EQ(info.title, L"金卡");
    EXPECT_EQ(info.desc, L"尊享");
    EXPECT_EQ(info.link, L"https://v/2");
    ASSERT_EQ(info.rights.size(), 2u);
    EXPECT_EQ(info.rights[0].name, L"研报");
    EXPECT_EQ(info.rights[0].icon, L"i.png");
    EXPECT_TRUE(info.rights[0].status);
    // The second right has no "status", which reads as false.
    EXPECT_FALSE(info.rights[1].status);
    EXPECT_TRUE(info.rights[0].extra1.empty() && info.rights[0].extra2.empty() &&
                info.rights[0].extra3.empty());

    struct Case {
        const char* data;
        int32_t level;
        const wchar_t* title;
        const wchar_t* link;
        size_t rights;
    };
    // Each case still gives an info. Level 2 with two rights lists points past the end and finds
    // none; level 1 uses the list at index 1, even if an entry there names level 2; an object at
    // that index is no list. A level of -1 is accepted because that answer has no rights to index.
    const Case cases[] = {
        {"{}", 1, L"", L"", 0},
        {R"({"my_level_id":3,"cards":[{"level_id":3,"title":"钻石","data":"https://x"}]})", 3, L"钻石", L"",
         0},
        {R"({"my_level_id":2,"rights":[[{"name":"a"}],[{"name":"b"}]]})", 2, L"", L"", 0},
        {R"({"my_level_id":1,"rights":[[],[{"level":2,"name":"b"}],[{"name":"c"}]]})", 1, L"", L"", 1},
        {R"({"my_level_id":1,"rights":[{},{"name":"x"}]})", 1, L"", L"", 0},
        {R"({"my_level_id":4000000000,"rights":[[{"name":"a"}],[{"name":"b"}]]})", 1, L"", L"",
         1},  // too big: 1
        {R"({"my_level_id":100000,"rights":[[{"name":"a"}]]})", 100000, L"", L"", 0},
        {R"({"my_level_id":-1,"cards":[{"level_id":-1,"title":"负"}]})", -1, L"负", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        r = PowerMe(c.data);
        ASSERT_TRUE(r && r->info);
        EXPECT_EQ(r->info->levelId, c.level);
        EXPECT_EQ(r->info->title, c.title);
        EXPECT_EQ(r->info->link, c.link);
        EXPECT_EQ(r->info->rights.size(), c.rights);
    }
}

// The last three bodies fail midway: the card 5 is no object, the default level 1 selects [3]
// whose entry is a number, and -1 indexes a non-empty list.
TEST_F(GavVipTest, PowerMeWithoutInfo) {
    // Answers of the wrong shape, and JSON errors inside the walk, which the framework catches:
    // the window still gets its answer, without an info record.
    for (const std::string body :
         {R"({"data":null})", R"({"data":[1]})", R"({"code":0})", "[]", "<html>", "",
          R"({"data":{"cards":[5,{"level_id":1}]}})", R"({"data":{"rights":[7,[3]]}})",
          R"({"data":{"my_level_id":-1,"rights":[[{"name":"a"}]]}})"}) {
        SCOPED_TRACE(body);
        auto* r = Packaged(family, &QZGAVVipMgr::ParsePowerMe, body);
        // The response itself must exist; only its info is null.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->info, nullptr);
    }
}

TEST_F(GavVipTest, UnreadCountAndRedDot) {
    struct Count {
        const char* body;
        bool info;
        int32_t count;
    };
    // A missing or null data gives no info, while {} and the text "9" give an info with count 0.
    const Count counts[] = {
        {R"({"data":7})", true, 7},
        {R"({"data":{"unreadCount":3}})", true, 3},
        {R"({"data":{}})", true, 0},
        {R"({"data":"9"})", true, 0},
        {R"({"data":null})", false, 0},
        {R"({"code":0})", false, 0},
        {"[1]", false, 0},
    };
    QZGAVVipUnreadCountRequest ask;
    ask.sourceFlag = 5;
    for (const Count& c : counts) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(family, &QZGAVVipMgr::ParseUnreadCount, c.body, &ask);
        ASSERT_TRUE(r && r->request);
        // The record comes back with its flag 5 for every body, including those that give no info.
        EXPECT_EQ(r->request->sourceFlag, 5);
        // Stops the test when the presence of the info is wrong; the count is compared only where
        // there is one.
        ASSERT_EQ(r->info != nullptr, c.info);
        if (r->info) {
            EXPECT_EQ(r->info->count, c.count);
        }
    }

    struct Dot {
        const char* body;
        bool shown;
    };
    // A negative total also shows the marker; a bare number as data does not, since the total is
    // read only from an object.
    const Dot dots[] = {{R"({"data":{"totalUnreadCount":2}})", true},
                        {R"({"data":{"totalUnreadCount":-1}})", true},
                        {R"({"data":{"totalUnreadCount":0}})", false},
                        {R"({"data":{}})", false},
                        {R"({"data":1})", false},
                        {"[]", false}};
    for (const Dot& d : dots) {
        SCOPED_TRACE(d.body);
        auto* r = Packaged(family, &QZGAVVipMgr::ParseRedDot, d.body);
        // No record was passed in, yet the response must still carry one.
        ASSERT_TRUE(r && r->request);
        EXPECT_EQ(r->redDot, d.shown);
    }
}

}  // namespace

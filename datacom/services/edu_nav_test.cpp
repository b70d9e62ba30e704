/*
 * Checks that the navigation list is asked for only with a user set, and that groups and entries
 * are read in order with gaps tolerated. The first test looks at outgoing requests and the answers
 * the host received; the second feeds bodies straight to ParseNavList. The first test relies on
 * the fixture starting with a user, and clears the id itself halfway through.
 */
#include "datacom/services/edu_nav.h"

#include "datacom/services/services_testing.h"

namespace {

using services_testing::ServiceTest;

struct EduNavTest : ServiceTest {
    QZEDUNavMgr* family = Family<QZEDUNavMgr>(QZBusinessManager::Slot_EDUNav);
};

TEST_F(EduNavTest, OnlyALoggedInUserAsks) {
    auto sent = Send(REQ_EDUCATION_NAVLIST);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->url, "http://127.0.0.1:1/education/navlist");
    EXPECT_TRUE(sent->params.empty());  // the user id is not sent
    EXPECT_EQ(sent->signKind, ReqContent_Params);
    EXPECT_EQ(sent->contentKind, 0);
    ASSERT_EQ(host.received().size(), 1u);  // the refused transfer still answers, empty
    EXPECT_TRUE(host.Packaged<QZEDUNavigationListResponse>(0)->data.empty());

    QZBaseData::SetUserID("");
    // No request leaves, and the count of received answers stays at 1, so the window is not
    // answered either.
    EXPECT_FALSE(Send(REQ_EDUCATION_NAVLIST));
    EXPECT_EQ(host.received().size(), 1u);
}

TEST_F(EduNavTest, GroupsAndEntriesInAnswerOrder) {
    // Four elements: a group with two entries, one without "groupLists", one with an object in its
    // place, and the bare number 5. All four must become groups.
    auto* r = Packaged(family, &QZEDUNavMgr::ParseNavList,
                       R"({"code":3,"message":"好","data":[)"
                       R"({"code":"g1","groupName":"入门","groupLists":[)"
                       R"({"code":"e1","name":"K线","url":"https://e/1"},{"code":2,"name":"均线"}]},)"
                       R"({"code":"g2","groupName":"进阶"},)"
                       R"({"groupName":"g3","groupLists":{"code":"x"}},5]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 3);
    EXPECT_EQ(r->message, L"好");
    ASSERT_EQ(r->data.size(), 4u);
    EXPECT_EQ(r->data[0].code, L"g1");
    EXPECT_EQ(r->data[0].groupName, L"入门");
    ASSERT_EQ(r->data[0].items.size(), 2u);
    EXPECT_EQ(r->data[0].items[0].code, L"e1");
    EXPECT_EQ(r->data[0].items[0].name, L"K线");
    EXPECT_EQ(r->data[0].items[0].url, L"https://e/1");
    EXPECT_EQ(r->data[0].items[1].code, L"");  // the entry code is read as text only
    EXPECT_EQ(r->data[1].groupName, L"进阶");
    EXPECT_TRUE(r->data[1].items.empty());
    // "groupLists" is an object here, so its "code" is not taken for an entry.
    EXPECT_TRUE(r->data[2].items.empty());
    // The number 5 has no members to read, yet it keeps its place as an empty group.
    EXPECT_EQ(r->data[3].groupName, L"");

    r = Packaged(family, &QZEDUNavMgr::ParseNavList, R"({"code":0,"message":"ok","data":[]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, L"ok");
    EXPECT_TRUE(r->data.empty());
    // In the first body the code is the text "7" and the data an object: the code falls back to 0
    // and no group is read.
    for (const char* body : {R"({"code":"7","data":{}})", "[]", "<html>", ""}) {
        SCOPED_TRACE(body);
        r = Packaged(family, &QZEDUNavMgr::ParseNavList, body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, 0);
        EXPECT_TRUE(r->data.empty());
    }
}

}  // namespace

/*
 * Checks the column requests as they are sent, the parsing of answer bodies, and the synchronous
 * tree request. Send captures an outgoing request, Packaged runs a Parse method on a body, and
 * AskTree goes through the manager by name. kTree and ExpectTree serve both the network path and
 * the cache path, which holds the two to the same result. The cache test writes its own text under
 * kCacheKey, so it does not depend on an earlier request.
 */
#include "datacom/services/column.h"

#include "datacom/services/services_testing.h"

namespace {

using services_testing::Pairs;
using services_testing::ServiceTest;

struct ColumnTest : ServiceTest {
    QZColumnMgr* family = Family<QZColumnMgr>(QZBusinessManager::Slot_Column);

    // Asks the synchronous request as a window does.
    bool AskTree(const std::shared_ptr<QZPostStruct<QZColumnDynaRequest, QZColumnDynaResponse>>& post) {
        // The name has to match the one registered in QZColumnMgr::Init, or no handler is found.
        return host.mgr()->AskSyncNotification("QZColumnDynaRequest", post);
    }
};

TEST_F(ColumnTest, RequestsGoOutWithOrWithoutAUser) {
    // Neither request looks at the login state, so a user id and an empty id must give the same
    // requests.
    for (const char* user : {"u1001", ""}) {
        SCOPED_TRACE(user);
        QZBaseData::SetUserID(user);
        auto info = Send(REQ_COLUMN_COLUMNINFO);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->method, "GET");
        EXPECT_EQ(info->url, "http://127.0.0.1:1/column/columnInfo");
        EXPECT_TRUE(info->params.empty());
        EXPECT_EQ(info->signKind, ReqContent_Params);
        EXPECT_EQ(info->contentKind, 0);

        auto dyna = Send(REQ_COLUMN_COLUMNDYNA);
        ASSERT_TRUE(dyna);
        EXPECT_EQ(dyna->method, "POST");
        EXPECT_EQ(dyna->url, "http://127.0.0.1:1/column/columndyna");
        // Pairs hold the value first and the name second: the parameter "version" carries "8.1.0".
        EXPECT_EQ(dyna->params, (Pairs{{"8.1.0", "version"}}));
        EXPECT_TRUE(dyna->body.empty());
        EXPECT_EQ(dyna->signKind, ReqContent_Params);
        EXPECT_EQ(dyna->contentKind, 0);
    }
    // The refused transfers still answered both windows, with empty results.
    ASSERT_EQ(host.received().size(), 4u);
    // Two users times two requests make the four answers; indexes 0 and 1 are the bar and menu
    // answers of the first pass.
    EXPECT_TRUE(host.Packaged<RspLiveStreamBarData>(0)->items.empty());
    EXPECT_TRUE(host.Packaged<QZColumnDynaResponse>(1)->menus.empty());
}

TEST_F(ColumnTest, ColumnBarsReadEveryElement) {
    // Three elements: a full one, one with the flag under the other spelling, and the bare number
    // 7, which must still take a place.
    auto* r = Packaged(
        family, &QZColumnMgr::ParseColumnInfo,
        R"({"resObject":[{"relName":"早盘","teacherIpColumnPageJumpUrl":"https://a/1","needlogin":0},)"
        R"({"relName":"午评","needLogin":0},7]})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(r->items[0].relName, L"早盘");
    EXPECT_EQ(r->items[0].jumpUrl, "https://a/1");
    EXPECT_EQ(r->items[0].loginParam, L"needlogin=0;");
    EXPECT_EQ(r->items[1].loginParam, L"needlogin=1;");  // "needLogin" is the menu nodes' key
    EXPECT_EQ(r->items[2].relName, L"");                 // not an object: every field at its default
    EXPECT_EQ(r->items[2].loginParam, L"needlogin=1;");
    EXPECT_TRUE(r->items[0].extra.empty());

    // None of these bodies gives a non-empty array under "resObject", yet a response record must
    // exist for each.
    for (const char* body :
         {R"({"resObject":{"relName":"x"}})", R"({"resObject":[]})", "[1]", "not json", ""}) {
        SCOPED_TRACE(body);
        r = Packaged(family, &QZColumnMgr::ParseColumnInfo, body);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->items.empty());
    }
}

// The tree has two top nodes. m1 holds m11, which holds m111, and m12, whose flag uses the
// lower-case key; m2 has a negative sort and an object where the children array belongs.
const char* const kTree =
    R"({"resObject":[)"
    R"({"menuCode":"m1","menuName":"行情","pageUrl":"p1","iconUrl":"i1","showName":"","sort":3,"level":1,)"
    R"("showChild":1,"needLogin":0,"primaryColor":"#fff","secondaryColor":"#000","children":[)"
    R"({"menuCode":"m11","menuName":"A股","showName":"沪深","children":[{"menuCode":"m111"}]},)"
    R"({"menuCode":"m12","needlogin":0}]},)"
    R"({"menuCode":"m2","sort":-1,"children":{"menuCode":"x"}}]})";

// A failed ASSERT here leaves only this helper, not the test that called it.
void ExpectTree(const QZColumnDynaResponse& r) {
    ASSERT_EQ(r.menus.size(), 2u);
    const QZColumnDyna& top = *r.menus[0];
    EXPECT_EQ(top.menuCode, L"m1");
    EXPECT_EQ(top.menuName, L"行情");
    EXPECT_EQ(top.showName, L"行情");  // empty: the menu name
    EXPECT_EQ(top.pageUrl, L"p1");
    EXPECT_EQ(top.iconUrl, L"i1");
    EXPECT_EQ(top.sort, 3u);
    EXPECT_EQ(top.level, 1u);
    EXPECT_EQ(top.showChild, 1u);
    EXPECT_EQ(top.loginParam, L"needlogin=0;");
    EXPECT_EQ(top.primaryColor, L"#fff");
    EXPECT_EQ(top.secondaryColor, L"#000");
    ASSERT_EQ(top.children.size(), 2u);
    EXPECT_EQ(top.children[0]->showName, L"沪深");
    ASSERT_EQ(top.children[0]->children.size(), 1u);
    EXPECT_EQ(top.children[0]->children[0]->menuCode, L"m111");
    EXPECT_TRUE(top.children[0]->children[0]->children.empty());
    // m12 wrote "needlogin", which menu nodes do not read, so the default 1 applies although the
    // answer said 0.
    EXPECT_EQ(top.children[1]->loginParam, L"needlogin=1;");
    EXPECT_EQ(r.menus[1]->sort, 0u);  // a negative number is not an unsigned value
    // The object under "children" is not an array, so its menuCode does not become a node.
    EXPECT_TRUE(r.menus[1]->children.empty());
}

TEST_F(ColumnTest, MenuTreeKeepsAnswerOrderAndNesting) {
    auto* r = Packaged(family, &QZColumnMgr::ParseColumnDyna, kTree);
    ASSERT_TRUE(r);
    ExpectTree(*r);
}

TEST_F(ColumnTest, MenuTreeStopsAtItsDepthLimit) {
    std::string body = R"({"resObject":)";
    // 64 + 10 = 74 levels, enough to go past the limit.
    const int levels = QZColumnMgr::kMaxDepth + 10;
    // Each turn opens one array with one node and leaves its "children" open; the second loop
    // closes as many as were opened.
    for (int i = 0; i < levels; ++i) body += R"([{"menuCode":"n","children":)";
    body += "[]";
    for (int i = 0; i < levels; ++i) body += "}]";
    body += "}";
    auto* r = Packaged(family, &QZColumnMgr::ParseColumnDyna, body);
    ASSERT_TRUE(r);
    int depth = 0;
    // Walks down the first node of each list and counts the lists that hold one. The count must
    // stop at 64 although the body has 74.
    for (const auto* level = &r->menus; !level->empty(); level = &(*level)[0]->children) ++depth;
    EXPECT_EQ(depth, QZColumnMgr::kMaxDepth);
}

TEST_F(ColumnTest, SynchronousTreeComesFromTheCache) {
    using Post = QZPostStruct<QZColumnDynaRequest, QZColumnDynaResponse>;
    QZColumnDynaRequest ask;
    auto post = std::make_shared<Post>();
    // The message points at the local `ask`, which has to outlive the calls below.
    post->request = &ask;

    CDataComFun::SetInternalData(QZColumnMgr::kCacheKey, nullptr, 0);  // nothing cached yet
    EXPECT_FALSE(AskTree(post));
    // The handler ran and answered false, so a response exists but is empty.
    ASSERT_TRUE(post->response);
    EXPECT_TRUE(post->response->menus.empty());

    struct Case {
        const char* cached;
        bool answer;
        size_t menus;
    };
    // An object counts as an answer even without menus; an array root and text that is not JSON do
    // not.
    const Case cases[] = {
        {kTree, true, 2}, {R"({"code":0})", true, 0}, {"[1]", false, 0}, {"<html>", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cached);
        CDataComFun::SetInternalData(QZColumnMgr::kCacheKey, c.cached,
                                     static_cast<unsigned>(strlen(c.cached)));
        // The same message is asked again and again. After the tree's two menus the next case
        // expects none, so results must not pile up from one ask to the next.
        EXPECT_EQ(AskTree(post), c.answer);
        EXPECT_EQ(post->result, c.answer);
        ASSERT_TRUE(post->response);
        EXPECT_EQ(post->response->menus.size(), c.menus);
    }
    // The loop left "<html>" in the cache, so the tree has to be stored again before its contents
    // are compared.
    CDataComFun::SetInternalData(QZColumnMgr::kCacheKey, kTree, static_cast<unsigned>(strlen(kTree)));
    ASSERT_TRUE(AskTree(post));
    ExpectTree(*post->response);

    // Another message type, or none to answer: false, the message untouched.
    auto foreign = std::make_shared<QZPostStruct<QZColumnDynaRequest, QZDataComResponse>>();
    foreign->request = &ask;
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZColumnDynaRequest", foreign));
    EXPECT_FALSE(foreign->response);
    auto empty = std::make_shared<Post>();
    // This message has no request set, so it is turned down before a response is made.
    EXPECT_FALSE(AskTree(empty));
    EXPECT_FALSE(empty->response);
}

}  // namespace

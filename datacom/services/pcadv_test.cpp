/*
 * Checks the advert family from both ends. Send submits a request to an address that refuses it,
 * which shows what goes out and what the window gets after a failure, while Packaged hands a
 * chosen body to a parse member and returns the response the window received. The last test takes
 * the synchronous path through the data manager instead, where the caller's post structure carries
 * the answer.
 */
#include "datacom/services/pcadv.h"

#include "datacom/services/services_testing.h"

namespace {

using services_testing::ServiceTest;

struct PcAdvTest : ServiceTest {
    // Initialised while the fixture is constructed, before SetUp runs, so the lookup cannot rely
    // on anything SetUp does.
    QZPcAdvMgr* family = Family<QZPcAdvMgr>(QZBusinessManager::Slot_PcAdv);
    using Post = QZPostStruct<QZPcAdvDisplayRequest, QZPcAdvDisplayResponse>;
};

TEST_F(PcAdvTest, RequestsAreBareGets) {
    // The fixture logs a user in; clearing the id shows that neither request depends on a login.
    QZBaseData::SetUserID("");
    for (auto [id, url] :
         {std::pair{REQ_PCADV_GETDISPLAY, "http://127.0.0.1:1/pcadv/getDisplay"},
          std::pair{REQ_PCADV_TOPMARKETENTRYLIST, "http://127.0.0.1:1/pcadv/topMarketEntryList"}}) {
        auto sent = Send(id);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, "GET");
        EXPECT_EQ(sent->url, url);
        EXPECT_TRUE(sent->params.empty());
        EXPECT_TRUE(sent->body.empty());
        EXPECT_EQ(sent->signKind, ReqContent_Params);
        EXPECT_EQ(sent->contentKind, 0);
    }
    // A failed transfer still notifies the window once per request, in sending order, so index 0
    // is the display flag and index 1 the entry list. Both arrive packaged but without an info.
    ASSERT_EQ(host.received().size(), 2u);
    EXPECT_EQ(host.Packaged<QZPcAdvDisplayResponse>(0)->info, nullptr);
    EXPECT_EQ(host.Packaged<QZPcTopAdvResponse>(1)->info, nullptr);
}

TEST_F(PcAdvTest, DisplayFlagAnswers) {
    struct Case {
        const char* body;
        bool info;
        int32_t flag;
        const wchar_t* url;
    };
    // An object at the root is enough for an info: with resObject null, absent or an array, the
    // flag stays 0 and the URL empty. Only a root that is no object, or no body at all, leaves
    // info null.
    const Case cases[] = {
        {R"({"resObject":{"displayFlag":1,"displayUrl":"https://ad/1"}})", true, 1, L"https://ad/1"},
        {R"({"resObject":null})", true, 0, L""},
        {R"({"code":0})", true, 0, L""},
        {R"({"resObject":[1]})", true, 0, L""},
        {"[]", false, 0, L""},
        {"", false, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* r = Packaged(family, &QZPcAdvMgr::ParseGetDisplay, c.body);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->info != nullptr, c.info);
        if (r->info) {
            EXPECT_EQ(r->info->displayFlag, c.flag);
            EXPECT_EQ(r->info->displayUrl, c.url);
        }
    }
}

TEST_F(PcAdvTest, EntryListKeepsObjectEntriesInAnswerOrder) {
    // The string "x" and the null are not objects and are dropped rather than kept as default
    // entries, so three elements give two adverts and two elements give one icon. The sort values
    // 5 and 1 would reverse the adverts if the parser sorted them.
    auto* r = Packaged(
        family, &QZPcAdvMgr::ParseTopMarketEntryList,
        R"({"resObject":{"adList":[{"id":9,"title":"新股","jumpType":2,"jumpUrl":"u9","jumpCommand":"c9","sort":5},)"
        R"("x",{"id":3,"sort":1}],"iconList":[null,{"id":4,"title":"龙虎","imgWhiteNormal":"wn","imgWhiteHover":"wh",)"
        R"("imgBlackNormal":"bn","imgBlackHover":"bh","jumpType":1,"jumpUrl":"u4","jumpCommand":"c4","sort":2}]}})");
    ASSERT_TRUE(r && r->info);
    ASSERT_EQ(r->info->adList.size(), 2u);
    const QZPcTopAdvItem& ad = r->info->adList[0];
    EXPECT_EQ(ad.id, 9);
    EXPECT_EQ(ad.title, L"新股");
    EXPECT_EQ(ad.jumpType, 2);
    EXPECT_EQ(ad.jumpUrl, L"u9");
    EXPECT_EQ(ad.jumpCommand, L"c9");
    EXPECT_EQ(ad.sort, 5);
    EXPECT_EQ(r->info->adList[1].id, 3);  // the answer's order, whatever the sort values
    ASSERT_EQ(r->info->iconList.size(), 1u);
    const QZPcTopAdvIcon& icon = r->info->iconList[0];
    EXPECT_EQ(icon.id, 4);
    EXPECT_EQ(icon.title, L"龙虎");
    EXPECT_EQ(icon.imgWhiteNormal, L"wn");
    EXPECT_EQ(icon.imgWhiteHover, L"wh");
    EXPECT_EQ(icon.imgBlackNormal, L"bn");
    EXPECT_EQ(icon.imgBlackHover, L"bh");
    EXPECT_EQ(icon.jumpType, 1);
    EXPECT_EQ(icon.jumpUrl, L"u4");
    EXPECT_EQ(icon.jumpCommand, L"c4");
    EXPECT_EQ(icon.sort, 2);

    // A list of the wrong kind and a missing list both read as empty, and the info exists because
    // resObject is an object.
    r = Packaged(family, &QZPcAdvMgr::ParseTopMarketEntryList, R"({"resObject":{"adList":{}}})");
    ASSERT_TRUE(r && r->info);
    EXPECT_TRUE(r->info->adList.empty());
    EXPECT_TRUE(r->info->iconList.empty());
    // Unlike the display flag, the entry list needs resObject itself to be an object; an adList
    // placed directly at the root is not picked up.
    for (const char* body : {R"({"resObject":null})", R"({"adList":[{"id":1}]})", "[]", ""}) {
        SCOPED_TRACE(body);
        r = Packaged(family, &QZPcAdvMgr::ParseTopMarketEntryList, body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->info, nullptr);
    }
}

TEST_F(PcAdvTest, SynchronousFlagFailsCleanlyAndIgnoresALateAnswer) {
    // The description of the synchronous GET, kept to call it back once the call is over.
    std::shared_ptr<ParamReqInfo> sync;
    // Copying the shared pointer keeps the description alive after the call has returned, so its
    // callback can still be invoked below.
    host.mgr()->SetSubmitListener([&](const std::shared_ptr<ParamReqInfo>& r, const char* method) {
        if (std::string(method) == "GET sync") sync = r;
    });
    QZPcAdvDisplayRequest ask;
    auto post = std::make_shared<Post>();
    post->request = &ask;
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZPcAdvDisplayRequest", post));  // refused: no body
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->url, "http://127.0.0.1:1/pcadv/getDisplay");
    EXPECT_EQ(sync->signKind, ReqContent_Params);
    EXPECT_TRUE(sync->params.empty());
    // A failed transfer still creates the response object; only its info and the result flag tell
    // that nothing was read.
    ASSERT_TRUE(post->response);
    EXPECT_EQ(post->response->info, nullptr);
    EXPECT_FALSE(post->result);

    const std::string late = R"({"resObject":{"displayFlag":1,"displayUrl":"https://late"}})";
    // This body would give flag 1 if it were accepted, so the null info proves that the finished
    // call ignores it.
    sync->callback(sync, late.c_str(), static_cast<unsigned>(late.size()));
    EXPECT_EQ(post->response->info, nullptr);
    sync.reset();

    // The request type does not match the name asked for, so the call is refused before any
    // response is created. A post whose request pointer was never set ends the same way.
    auto foreign = std::make_shared<QZPostStruct<QZPcTopAdvRequest, QZPcAdvDisplayResponse>>();
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZPcAdvDisplayRequest", foreign));
    EXPECT_FALSE(foreign->response);
    auto unasked = std::make_shared<Post>();
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZPcAdvDisplayRequest", unasked));
    EXPECT_FALSE(unasked->response);
}

}  // namespace

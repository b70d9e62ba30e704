/*
 * Checks the reply parser and the head image path on their own, then the whole fetch against a
 * loopback HTTP server. The fixture puts a real manager object into the business manager, points
 * its address at the test server and keeps a pointer for calling the fetch directly. Starting up
 * already posts one fetch, so the cases that count requests or queue replies first wait for it, or
 * they could not tell its traffic from their own. Results are read from the hub, the server's
 * request list and the program folder.
 */
#include "tray/business/user_info_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_program_folder.h"
#include "tray/business/business_testing.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/paths.h"

namespace {

using business_test::BusinessTest;
using testing_support::HttpReply;
using testing_support::TempProgramFolder;

struct Parsed {
    QZUserInfo record;
    bool success = false;
};

// Starts from an empty record and success false, so whatever a case finds set was set by the
// parser.
Parsed Parse(const char* body) {
    Parsed out;
    ParseUserInfoAnswer(body, body ? static_cast<unsigned>(std::strlen(body)) : 0, out.record, out.success);
    return out;
}

TEST(ParseUserInfoAnswer, OnlyCodeOneSucceedsAndFillsTheRecordFromData) {
    const Parsed good = Parse(R"({"code":1,"data":{"username":"u200","nickname":"小红","token":"tok-new",
        "headImage":"https://img/x.png","roomToken":"room-1"}})");
    EXPECT_TRUE(good.success);
    EXPECT_EQ(good.record.userName, "u200");
    EXPECT_EQ(good.record.nickName, L"小红");
    EXPECT_EQ(good.record.token, "tok-new");
    EXPECT_EQ(good.record.headImageUrl, "https://img/x.png");
    EXPECT_EQ(good.record.roomToken, "room-1");

    // Success depends on the code alone: the two bodies with code 1 but no data object succeed,
    // yet their record stays empty like that of the failures. A code in quotes, an array at the
    // top, cut-off JSON and a null body all fail.
    const struct {
        const char* body;
        bool success;
    } others[] = {
        {R"({"code":"1","data":{"username":"u"}})", false},
        {R"({"code":0,"data":{"username":"u"}})", false},
        {R"({"code":1,"data":"u"})", true},
        {R"({"code":1})", true},
        {R"([{"code":1}])", false},
        {"{\"code\":1,", false},
        {nullptr, false},
    };
    for (const auto& c : others) {
        const Parsed p = Parse(c.body);
        EXPECT_EQ(p.success, c.success) << (c.body ? c.body : "null");
        EXPECT_TRUE(p.record.userName.empty());
    }
}

TEST(HeadImagePath, PlainNamesOnlyAndAlwaysInsideDataFile) {
    TempProgramFolder prog;
    std::filesystem::create_directories(prog.bin() / "Data");
    EXPECT_EQ(HeadImagePath("u200"), GetAppDir() + L"\\Data\\File\\u200");
    EXPECT_EQ(HeadImagePath("用户"), GetAppDir() + L"\\Data\\File\\用户");
    // Refused are the empty name, the two dot names, both kinds of slash, a colon and a line
    // break. The result is an empty path, which the fetch takes as a sign to skip the download.
    for (const char* refused : {"", ".", "..", "../evil", "a/b", "a\\b", "c:x", "a\nb"}) {
        EXPECT_EQ(HeadImagePath(refused), L"") << refused;
    }
}

class UserInfoTest : public BusinessTest {
protected:
    void StartWith(const hub_fixtures::HubFiles& files = hub_fixtures::HubFiles()) {
        // The factory gives ownership to the business manager; mgr only observes the object and is
        // valid while the manager keeps it.
        factory.objects[4] = [this] {
            auto made = std::make_unique<QZUserInfoMgr>();
            mgr = made.get();
            return made;
        };
        // The element names match the section and key that the fetch puts into its request, which
        // is how it finds this address.
        Start("<userinfo><token>" + Url("/user/token") + "</token></userinfo>", files);
    }
    // The code is inserted as raw JSON, so passing 1 gives a number and passing "1" with its
    // quotes gives a string.
    std::string Answer(const std::string& userName, const std::string& code = "1") {
        return R"({"code":)" + code + R"(,"data":{"username":")" + userName +
               R"(","nickname":"小红","token":"tok-new","headImage":")" + Url("/img/head.png") +
               R"(","roomToken":"room-1"}})";
    }
    bool IdentityIs(const std::string& userName, const std::string& token) {
        return Hub().GetUserName() == userName && Hub().GetToken() == token;
    }

    QZUserInfoMgr* mgr = nullptr;
};

TEST_F(UserInfoTest, StartUpFetchRenewsTheHubAndSavesTheHeadImage) {
    server.Route("/user/token", HttpReply::Text(200, Answer("新用户"), "application/json"));
    server.Route("/img/head.png", HttpReply::Text(200, "png-bytes", "image/png"));
    StartWith();
    // The record comes first and the image second; the order matters for the indexes into the
    // request list below.
    ASSERT_TRUE(server.WaitForRequests(2));
    // The identity is set after the download call, so having both requests at the server does not
    // yet mean the hub is renewed.
    ASSERT_TRUE(testing_support::WaitFor([&] { return IdentityIs("新用户", "tok-new"); }));
    EXPECT_EQ(Hub().GetNickName(), L"小红");

    const auto requests = server.Requests();
    const auto& get = requests[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.Path(), "/user/token");
    EXPECT_EQ(get.Query(), "htchannel=pc&serverId=srv-7&token=tok-abc");  // signing sorts by name
    EXPECT_EQ(get.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(get.Header("token"), "tok-abc");
    const auto timestamp = get.Header("timestamp");
    ASSERT_TRUE(timestamp);
    // The signed text is the secret, the values in the order of their sorted names (htchannel,
    // serverId, token) and the timestamp, with no separators.
    EXPECT_EQ(get.Header("signature"), http_fixtures::OpenSslMd5(std::string(http_fixtures::kSignV1Secret) +
                                                                 "pc" + "srv-7" + "tok-abc" + *timestamp));
    EXPECT_EQ(requests[1].Path(), "/img/head.png");
    ASSERT_TRUE(
        testing_support::WaitFor([&] { return std::filesystem::exists(prog.bin() / "Data/File/新用户"); }));
    EXPECT_EQ(TempProgramFolder::Read(prog.bin() / "Data/File/新用户"), "png-bytes");

    // The request is answered from the hub, through its callback and without a request.
    std::shared_ptr<UserInfoResponse> answer;
    auto request = std::make_shared<DataCoreRequest>();
    request->type = kUserInfoRequestType;
    request->callback = [&](std::shared_ptr<DataCoreResponse> r) {
        answer = std::dynamic_pointer_cast<UserInfoResponse>(r);
    };
    // The callback runs inside this call, so the answer can be read straight after it without
    // waiting.
    ASSERT_TRUE(manager.DoRequest(request, true));
    ASSERT_TRUE(answer && answer->userInfo);
    EXPECT_FALSE(answer->request);
    EXPECT_FALSE(answer->flag);
    const QZUserInfo& user = *answer->userInfo;
    EXPECT_EQ(user.userName, "新用户");
    EXPECT_EQ(user.nickName, L"小红");
    EXPECT_EQ(user.token, "tok-new");
    EXPECT_EQ(user.orgCode, L"org-中");
    EXPECT_EQ(user.headImagePath, GetAppDir() + L"\\Data\\File\\新用户");
    // The hub is not asked for the image address or the room token, so both stay empty in an
    // answer even though the fetched record had them.
    EXPECT_TRUE(user.headImageUrl.empty());
    EXPECT_TRUE(user.roomToken.empty());

    // With no callback there is nowhere to send the answer, and the handler's refusal comes back
    // as false.
    request->callback = nullptr;
    EXPECT_FALSE(manager.DoRequest(request, true));
}

TEST_F(UserInfoTest, FailedFetchesLeaveTheHubAndFetchNoImage) {
    StartWith();
    ASSERT_TRUE(server.WaitForRequests(1));  // the start-up fetch, answered 404
    // The image is made available so that a download attempted after a failed fetch would succeed
    // and show up in the request count.
    server.Route("/img/head.png", HttpReply::Text(200, "png-bytes", "image/png"));
    // In turn: a string code, code 0, cut-off JSON and an array. The first two carry a full
    // record, so only the code keeps it from being used.
    for (const std::string& body :
         {Answer("x", "\"1\""), Answer("x", "0"), std::string("{\"code\":1"), std::string("[1]")}) {
        server.Enqueue(HttpReply::Text(200, body, "application/json"));
        const size_t before = server.RequestCount();
        mgr->FetchUserInfo();
        // One more request is the record fetch itself; a second would be the image.
        EXPECT_EQ(server.RequestCount(), before + 1) << body;  // no image
        EXPECT_TRUE(IdentityIs("u100", "tok-abc")) << body;
    }
    // A good answer without a token saves the image but keeps the hub's identity.
    server.Enqueue(HttpReply::Text(200, R"({"code":1,"data":{"username":"x","nickname":"n","headImage":")" +
                                            Url("/img/head.png") + "\"}}"));
    mgr->FetchUserInfo();
    EXPECT_TRUE(IdentityIs("u100", "tok-abc"));
    // The image depends on the name and address only, so a missing token does not stop it from
    // being saved as x.
    EXPECT_EQ(TempProgramFolder::Read(prog.bin() / "Data/File/x"), "png-bytes");
}

TEST_F(UserInfoTest, NameThatIsNotAPlainFileNameSavesNoImage) {
    StartWith();
    ASSERT_TRUE(server.WaitForRequests(1));
    server.Route("/img/head.png", HttpReply::Text(200, "png-bytes", "image/png"));
    server.Enqueue(HttpReply::Text(200, Answer("../../evil"), "application/json"));
    mgr->FetchUserInfo();
    // One request from start-up and one from the direct call.
    EXPECT_EQ(server.RequestCount(), 2u);  // no image request
    // The file name rule governs the image only; the identity takes the name as received.
    EXPECT_TRUE(IdentityIs("../../evil", "tok-new"));
    // From Data/File, two steps up is the bin folder, where this name would land if it were joined
    // to the path.
    EXPECT_FALSE(std::filesystem::exists(prog.bin() / "evil"));
    EXPECT_FALSE(std::filesystem::exists(prog.root() / "evil"));
}

TEST_F(UserInfoTest, WithoutATokenNothingIsAsked) {
    hub_fixtures::HubFiles files;
    // The fetch stops at the empty token before it builds a request, both at start-up and in the
    // direct call.
    files.token = "";
    StartWith(files);
    mgr->FetchUserInfo();
    Stop();  // the start-up fetch has run or never will
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace

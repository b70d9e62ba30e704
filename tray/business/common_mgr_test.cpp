/*
 * Drives the common manager through the real business manager: each case builds a request, passes
 * it to DoRequest and checks what comes back. Jumps are observed through two vectors, one filled
 * by the request's URL callback and one by the dialog callback, and downloads through the response
 * window and the files on disk. The dialog callback outlives a single case, so the fixture clears
 * it before its vectors go away.
 */
#include "tray/business/common_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tray/business/business_testing.h"

namespace {

using business_test::BusinessTest;
using testing_support::HttpReply;

struct Jump {
    std::wstring pageKey, url;
    bool launchOnly = false;
};

// The context is the vector given to SetJumpPageCallback, which has to stay alive while the
// callback is set.
void RecordJump(void* context, const std::wstring& pageKey, const std::wstring& url, bool launchOnly) {
    static_cast<std::vector<Jump>*>(context)->push_back({pageKey, url, launchOnly});
}

class CommonMgrTest : public BusinessTest {
protected:
    void SetUp() override {
        // Slot 3 is the one CreateCommonMgr reads. It is filled before Start, which hands the
        // factory to the manager and initializes it.
        factory.objects[3] = [] { return std::make_unique<QZCommonMgr>(); };
        Start("<jumppage><yd>vesk://yd?x=1%%</yd></jumppage>");
    }
    void TearDown() override {
        // The callback is held in a file-wide variable, so without this the next case would start
        // with a pointer into this fixture's destroyed jumps vector.
        SetJumpPageCallback(nullptr, nullptr);
        BusinessTest::TearDown();
    }

    std::shared_ptr<CommonJumpPageRequest> JumpRequest(const std::wstring& pageKey, const std::wstring& url) {
        auto request = std::make_shared<CommonJumpPageRequest>();
        request->type = kJumpPageRequestType;
        request->pageKey = pageKey;
        request->url = url;
        request->urlCallback = [this](const std::string& u) { urls.push_back(u); };
        return request;
    }

    std::vector<std::string> urls;
    std::vector<Jump> jumps;
};

TEST_F(CommonMgrTest, PageKeyBecomesTheConfiguredUrlWithPercentPairsHalved) {
    SetJumpPageCallback(RecordJump, &jumps);
    auto request = JumpRequest(L"yd", L"");
    request->launchOnly = true;
    ASSERT_TRUE(manager.DoRequest(request, true));
    EXPECT_EQ(urls, (std::vector<std::string>{"vesk://yd?x=1%"}));
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].pageKey, L"yd");
    EXPECT_EQ(jumps[0].url, L"vesk://yd?x=1%");
    EXPECT_TRUE(jumps[0].launchOnly);
    EXPECT_EQ(request->url, L"vesk://yd?x=1%");  // the sender's own request is filled
}

// The first pair has a key that is configured, yet its given URL wins. The second has nothing to
// look up and the third names an unknown page; both still reach the two callbacks, with an empty
// URL.
TEST_F(CommonMgrTest, GivenUrlsAreKeptAndMissingPagesGiveEmptyUrls) {
    SetJumpPageCallback(RecordJump, &jumps);
    for (const auto& [key, url] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"yd", L"vesk://given"}, {L"", L""}, {L"none", L""}}) {
        ASSERT_TRUE(manager.DoRequest(JumpRequest(key, url), true));
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"vesk://given", "", ""}));
    ASSERT_EQ(jumps.size(), 3u);
    EXPECT_EQ(jumps[0].url, L"vesk://given");
    EXPECT_EQ(jumps[1].pageKey, L"");
    EXPECT_EQ(jumps[1].url, L"");
    EXPECT_EQ(jumps[2].pageKey, L"none");
    EXPECT_EQ(jumps[2].url, L"");
}

TEST_F(CommonMgrTest, WithoutTheDialogsCallbackOnlyTheUrlCallbackRuns) {
    SetJumpPageCallback(RecordJump, &jumps);
    // Setting and then clearing shows that null really replaces an earlier callback, not just that
    // none was set.
    SetJumpPageCallback(nullptr, nullptr);
    EXPECT_TRUE(manager.DoRequest(JumpRequest(L"yd", L""), true));
    EXPECT_EQ(urls, (std::vector<std::string>{"vesk://yd?x=1%"}));
    EXPECT_TRUE(jumps.empty());
}

TEST_F(CommonMgrTest, RequestsOfAnotherClassAreRefusedAndAnswerNothing) {
    for (int type : {kFileDownloadRequestType, kJumpPageRequestType}) {
        auto request = std::make_shared<DataCoreRequest>();
        request->type = type;
        EXPECT_FALSE(manager.DoRequest(request, true)) << type;
    }
    // A derived request under the wrong type number reaches the download handler, whose cast to
    // its own request class fails.
    auto wrongType = std::make_shared<CommonJumpPageRequest>();
    wrongType->type = kFileDownloadRequestType;
    EXPECT_FALSE(manager.DoRequest(wrongType, true));
    // A good request after them: its answer is the only one.
    auto download = std::make_shared<CommonFileDownloadRequest>();
    download->type = kFileDownloadRequestType;
    // No route exists for this path, so the transfer fails, but a failed download is answered too
    // and can serve as the marker.
    download->url = Url("/none");
    download->targetPath = prog.binW() + L"\\none";
    ASSERT_TRUE(manager.DoRequest(download, true));
    ASSERT_TRUE(responses.WaitForResponses(1));
    const auto answers = responses.Responses();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->request, download);
}

TEST_F(CommonMgrTest, DownloadWritesTheFileAndItsFoldersOnlyFor200) {
    server.Route("/f.dat", HttpReply::Text(200, "file-bytes", "application/octet-stream"));
    // The file really exists, so the third case can fail only because of its scheme, not because
    // there is nothing to read.
    prog.Write("secret.txt", "not for the service");
    const struct {
        std::string url;
        const wchar_t* target;
        bool success;
    } cases[] = {
        {Url("/f.dat"), L"\\dl\\x\\y\\z.dat", true},
        {Url("/missing.dat"), L"\\dl\\x\\y\\404.dat", false},
        {"file://" + (prog.bin() / "secret.txt").string(), L"\\dl\\file.dat", false},  // http and https only
    };
    size_t answered = 0;
    for (const auto& c : cases) {
        auto request = std::make_shared<CommonFileDownloadRequest>();
        request->type = kFileDownloadRequestType;
        request->url = c.url;
        request->targetPath = prog.binW() + c.target;
        ASSERT_TRUE(manager.DoRequest(request, true));
        // The window keeps the responses of earlier rounds, so the awaited count grows from 1 to 3
        // and the newest answer is the last one.
        ASSERT_TRUE(responses.WaitForResponses(++answered));
        const auto answers = responses.Of<CommonFileDownloadResponse>();
        ASSERT_EQ(answers.size(), answered);
        const auto& answer = answers.back();
        EXPECT_EQ(answer->request, request);
        EXPECT_EQ(answer->success, c.success) << c.url;
        EXPECT_EQ(answer->filePath, c.success ? request->targetPath : L"") << c.url;
    }
    // Of() filters by class; the unfiltered count shows that no other kind of response was posted
    // alongside.
    EXPECT_EQ(responses.Responses().size(), std::size(cases));
    EXPECT_EQ(testing_support::TempProgramFolder::Read(prog.bin() / "dl/x/y/z.dat"), "file-bytes");
    EXPECT_FALSE(std::filesystem::exists(prog.bin() / "dl/x/y/404.dat"));
    EXPECT_FALSE(std::filesystem::exists(prog.bin() / "dl/file.dat"));
}

}  // namespace

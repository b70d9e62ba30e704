/*
 * Tests the data manager's public calls: routing to observers, named handlers, transfers answered
 * by a source, window messages and the user stores. Handlers, observers and the answer source run
 * on the calling thread, so results are read right after the call without waiting. Some checks
 * read returned records as raw bytes to pin their layout.
 */
#include "platform/datamgr/data_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/messages.h"

namespace {

// Records the id of every request it is asked and gives a fixed answer, so a test can tell who was
// asked and how often.
class Observer : public QZDataMgrObject {
public:
    explicit Observer(bool takes) : takes_(takes) {}
    void Initialize() override {}
    void UnInitialize() override {}
    bool OnRequest(QzRequest* request) override {
        seen.push_back(request->requestId);
        return takes_;
    }
    std::vector<int> seen;

private:
    bool takes_;
};

struct DataMgrTest : ::testing::Test {
    // The manager's destructor is private, so it has to live on the heap and go through Release.
    CDataMgr* mgr = new CDataMgr;
    // Runs after the test body, when observers local to the test are already gone. That works
    // because clearing a gate drops the stored pointers without calling through them.
    ~DataMgrTest() override {
        mgr->Shutdown();
        mgr->Release();
    }
};

TEST_F(DataMgrTest, RequestsGoToDataComponentObserversInOrderUntilOneTakesIt) {
    Observer other(true), declines(false), takes(true), late(true);
    // It comes first and would take the request, so its empty record shows that the kind is
    // checked.
    mgr->RegisterObserverItem(3, &other);  // another kind of observer
    mgr->RegisterObserverItem(QZManagerType_DataCom, &declines);
    mgr->RegisterObserverItem(QZManagerType_DataCom, &takes);
    mgr->RegisterObserverItem(QZManagerType_DataCom, &takes);  // once only
    mgr->RegisterObserverItem(QZManagerType_DataCom, &late);
    QzRequest request;
    request.requestId = 50062;
    EXPECT_TRUE(mgr->SendDataRequest(&request));
    EXPECT_TRUE(other.seen.empty());
    EXPECT_EQ(declines.seen, std::vector<int>{50062});
    EXPECT_EQ(takes.seen, std::vector<int>{50062});
    EXPECT_TRUE(late.seen.empty());

    // One removal is enough for the observer registered twice; a second entry would still take the
    // request below.
    mgr->UnregisterObserverItem(&takes);
    mgr->UnregisterObserverItem(&late);
    // The declining observer is asked again, and the remaining one is of another kind, so nobody
    // takes it.
    EXPECT_FALSE(mgr->SendDataRequest(&request));
    EXPECT_FALSE(mgr->SendDataRequest(nullptr));
}

struct Message : QZAsyncMessage {
    int value = 0;
};

TEST_F(DataMgrTest, SynchronousNamesAnswerInPlace) {
    auto message = std::make_shared<Message>();
    EXPECT_FALSE(mgr->AskSyncNotification("QZNameRequest", message));

    mgr->RegisterSyncNotification("QZNameRequest", [](std::shared_ptr<QZAsyncMessage> m) {
        // The cast relies on the test passing a Message. The handler writes into the caller's own
        // object, which is how an answer travels back.
        static_cast<Message*>(m.get())->value = 1;
        return true;
    });
    EXPECT_TRUE(mgr->AskSyncNotification("QZNameRequest", message));
    EXPECT_EQ(message->value, 1);

    // This replaces the first handler. The return type is spelled out because a body that just
    // throws would be deduced as void.
    mgr->RegisterSyncNotification("QZNameRequest", [](std::shared_ptr<QZAsyncMessage>) -> bool {
        throw std::runtime_error("handler failed");
    });
    // The gate catches the exception and reports false.
    EXPECT_FALSE(mgr->AskSyncNotification("QZNameRequest", message));

    mgr->UnregisterSyncNotification("QZNameRequest");
    EXPECT_FALSE(mgr->AskSyncNotification("QZNameRequest", message));
}

win::LRESULT Quiet(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return win::DefWindowProcW(h, m, w, l);
}

// An answer source stands in for the network: every kind of transfer is answered at once on
// the submitting thread, after the submit listener saw it, and nothing reaches the network.
TEST_F(DataMgrTest, AnAnswerSourceAnswersEveryTransferInPlace) {
    std::vector<std::string> asked, heard;
    mgr->SetSubmitListener([&](const std::shared_ptr<ParamReqInfo>& r, const char* method) {
        heard.push_back(std::string(method) + " " + r->url);
    });
    mgr->SetAnswerSource([&](const ParamReqInfo& r, std::string& body) {
        asked.push_back(r.url);
        body = "body of " + r.url;
        // The body is filled even for the failing request, which shows that a false return
        // discards it.
        return r.url.find("fail") == std::string::npos;
    });
    std::vector<std::string> answers;
    auto request = [&](const std::string& url) {
        auto r = std::make_shared<ParamReqInfo>();
        r->url = "http://127.0.0.1:1/" + url;
        r->callback = [&answers](std::shared_ptr<ReqInfo>, const char* body, unsigned length) {
            // A null body marks failure and must not reach the string constructor.
            answers.push_back(body ? std::string(body, length) : "(failed)");
        };
        return r;
    };
    mgr->CreateGetInterface(request("get"));
    mgr->CreatePostInterface(request("post"));
    mgr->CreatePostInfoCenter(request("info"));
    mgr->CreateGetInterfaceSync(request("sync"));
    mgr->CreateGetInterface(request("fail"));
    // Its empty address does not contain "fail", so the source answers it with success.
    mgr->CreateGetInterface(std::make_shared<ParamReqInfo>());  // no callback: asked, nothing to call
    // The order matches the order of submission because each call is answered before the next one
    // starts.
    EXPECT_EQ(answers, (std::vector<std::string>{"body of http://127.0.0.1:1/get", "body of http://127.0.0.1:1/post",
                                                 "body of http://127.0.0.1:1/info", "body of http://127.0.0.1:1/sync",
                                                 "(failed)"}));
    // Five requests with a callback and one without make six.
    EXPECT_EQ(asked.size(), 6u);
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[2], "POST info http://127.0.0.1:1/info");
    // The source settled them all, so none reached the transfer engine.
    EXPECT_EQ(mgr->PendingTransfers(), 0u);

    // Without the source the transfer goes out again (to a port where nothing listens).
    mgr->SetAnswerSource(nullptr);
    // An empty source makes Answer return false, so the request goes on to Perform. The count of
    // six below shows that the old source was not asked again.
    mgr->CreateGetInterfaceSync(request("sync"));
    EXPECT_EQ(answers.back(), "(failed)");
    EXPECT_EQ(asked.size(), 6u);
}

TEST_F(DataMgrTest, NotifyDataArrivalPostsToTheWindow) {
    win::WNDCLASSEXW wc;
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = L"DataMgrTestWindow";
    win::RegisterClassExW(&wc);
    win::HWND window = win::CreateWindowExW(0, L"DataMgrTestWindow", L"", 0, 0, 0, 0, 0, win::HWND(), nullptr,
                                            nullptr, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(mgr->NotifyDataArrival(window, 0x8123, 50062, 77));
    win::MSG msg;
    // Peeking returns at once instead of blocking, and the message is already in this thread's
    // queue.
    ASSERT_TRUE(win::PeekMessageW(&msg, window, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(msg.message, 0x8123u);
    EXPECT_EQ(msg.wParam, 50062u);
    EXPECT_EQ(msg.lParam, 77);
    win::DestroyWindow(window);
    // The handle of a destroyed window is refused, which becomes false.
    EXPECT_FALSE(mgr->NotifyDataArrival(window, 0x8123, 50062, 77));
}

TEST_F(DataMgrTest, UserStores) {
    // The preset text shows that a failed lookup leaves the output alone.
    std::string value = "kept";
    EXPECT_FALSE(mgr->GetUserConfig("JOKURemind_7", value));
    EXPECT_EQ(value, "kept");
    mgr->SetUserConfig("JOKURemind_7", "20240102");
    EXPECT_TRUE(mgr->GetUserConfig("JOKURemind_7", value));
    EXPECT_EQ(value, "20240102");

    EXPECT_EQ(mgr->ConvertUserGroupID("g1"), nullptr);
    EXPECT_EQ(mgr->ConvertUserGroupID(nullptr), nullptr);
    mgr->SetUserGroupText("g1", "first");
    // Held across the replacement below, to prove that the old text is retired and not freed.
    const char* first = mgr->ConvertUserGroupID("g1");
    mgr->SetUserGroupText("g1", "second");
    EXPECT_STREQ(first, "first");  // texts handed out stay valid
    EXPECT_STREQ(mgr->ConvertUserGroupID("g1"), "second");

    QZUserPowerV2* power = nullptr;
    EXPECT_FALSE(mgr->GetUserPower("vip", &power));
    QZUserPowerV2 set;
    set.powerTime = 1700000000;
    mgr->SetUserPower("vip", set);
    EXPECT_TRUE(mgr->GetUserPower("vip", &power));
    ASSERT_NE(power, nullptr);
    uint32_t at136;
    // Reads the time by its byte offset, so a change that moves the field away from byte 136 fails
    // here. Copying the bytes avoids an aliased read.
    std::memcpy(&at136, reinterpret_cast<const char*>(power) + 136, 4);
    EXPECT_EQ(at136, 1700000000u);
}

TEST_F(DataMgrTest, SelfSelectedGroups) {
    QZSelfStockEntry a, b;
    a.market = 1;
    std::strcpy(a.code, "600000");
    b.market = 0;
    std::strcpy(b.code, "000001");
    mgr->SetSelfGroup(SELF_GROUP_USER, L"mine", {a, b});
    // A group without stocks is still listed by name.
    mgr->SetSelfGroup(SELF_GROUP_USER, L"other", {});
    // Groups are kept by type, so this one does not show up among the user's names.
    mgr->SetSelfGroup(SELF_GROUP_SYSTEM, L"default", {a});

    std::vector<std::wstring> names;
    EXPECT_TRUE(mgr->GetSelfGroups(names, SELF_GROUP_USER));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"mine", L"other"}));
    std::wstring all;
    EXPECT_TRUE(mgr->GetAllSelfGroupName(all, SELF_GROUP_SYSTEM));
    EXPECT_EQ(all, L"default");

    auto info = mgr->GetSelfStockInfo(L"mine", SELF_GROUP_USER);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->count, 2u);
    // Entries are 56 bytes long, so the second starts at byte 56 with its market, and its code
    // follows 4 bytes later, at byte 60. The first entry has market 1, so reading 0 shows that the
    // step is right.
    const auto* bytes = reinterpret_cast<const unsigned char*>(info->entries);
    EXPECT_EQ(bytes[56], 0);  // second entry's market byte, 56 bytes on
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 56 + 4), "000001");
    EXPECT_EQ(mgr->GetSelfStockInfo(L"none", SELF_GROUP_USER), nullptr);
}

}  // namespace

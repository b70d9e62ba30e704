// Test support for the push channel: a real hub (user 张三, token "tok-abc") in a temporary
// program folder, the real HTTP dispatcher for the push-address POST, loopback HTTP and websocket
// servers, the manual clock, subscriptions and a recorder of the messages they hear.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/encrypted_testing.h"
#include "platform/win/clock.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "testing/websocket_server.h"
#include "tray/channels/push_core.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/http_testing.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace push_testing {

using testing_support::HttpReply;
using testing_support::WaitFor;
using Strings = std::vector<std::string>;

inline constexpr char kUserName[] = "张三";
inline constexpr char kOffline[] = "user:off:line:topic";

inline std::string Register(int64_t userId, int type) {
    return PushCore::RegisterFrame(userId, kUserName, type);
}
inline std::string Topic(int64_t userId, const std::string& topic, bool subscribe) {
    return PushCore::TopicFrame(userId, kUserName, topic, subscribe);
}

// Which subscriber heard which message, in delivery order.
class Heard {
public:
    std::function<void(std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>)> Callback(
        const std::string& who) {
        return [this, who](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value> frame) {
            std::lock_guard<std::mutex> g(m_);
            seen_.push_back(who + ":" + JsonGetString(JsonMember(*frame, "message")));
        };
    }
    Strings Seen() const {
        std::lock_guard<std::mutex> g(m_);
        return seen_;
    }
    bool WaitFor(size_t n) const {
        return testing_support::WaitFor([&] { return Seen().size() >= n; });
    }

private:
    mutable std::mutex m_;
    Strings seen_;
};

// The channel alone with a real hub (user 张三, token "tok-abc"), the real HTTP dispatcher for
// the push-address POST, a loopback websocket server and the manual clock.
class PushCoreTest : public ::testing::Test {
protected:
    static hub_fixtures::HubFiles Files(const std::string& token = "tok-abc") {
        hub_fixtures::HubFiles files;
        files.userName = kUserName;
        files.token = token;
        return files;
    }

    PushCore& Configure(const hub_fixtures::HubFiles& files = Files()) {
        http_fixtures::WriteHttpHub(prog, keys,
                                    "<pushcore><requrl>" + http.Url("/push/url") + "</requrl></pushcore>",
                                    http_fixtures::ProxyFile(), files);
        hub.Load();
        core = std::make_unique<PushCore>(&hub);
        core->SetHttpPost(
            [this](std::shared_ptr<ParamReqInfo> info) { return dispatcher.Post(std::move(info)); });
        core->SetConnectedHandler([this] { ++connected; });
        return *core;
    }
    std::string Address(const std::string& userId = "77") const {
        return R"({"code":0,"data":{"wss":")" + ws.Url("/push") + R"(","userId":)" + userId + "}}";
    }
    // Starts with the address service answering `answer` every time and waits for the connection.
    PushCore& Connected(const hub_fixtures::HubFiles& files = Files(), size_t texts = 3) {
        http.Route("/push/url", HttpReply::Text(200, Address(), "application/json"));
        PushCore& push = Configure(files);
        push.Start();
        EXPECT_TRUE(ws.WaitForTexts(0, texts));
        return push;
    }
    // The connect thread waits 5000 ms on the clock before it asks and dials again.
    void PassTheReconnectWait() {
        ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));
        clock.Advance(PushCore::kReconnectDelayMs);
    }
    static std::shared_ptr<ParamReqInfo> Subscription(const std::string& topic, int mode, int32_t workspace,
                                                      int64_t subscriber, Heard* heard = nullptr,
                                                      const std::string& who = "") {
        auto request = std::make_shared<DataCoreRequest>();
        request->workspaceId = workspace;
        request->subscriberKey = subscriber;
        auto info = std::make_shared<ParamReqInfo>();
        info->body = topic;
        info->mode = mode;
        info->request = request;
        if (heard) info->jsonCallback = heard->Callback(who);
        return info;
    }
    static std::string Message(const std::string& topic, const std::string& text) {
        return R"({"topic":")" + topic + R"(","message":")" + text + "\"}";
    }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    http_fixtures::ScopedLimits limits;
    testing_support::HttpServer http;
    testing_support::WebSocketServer ws;
    QZDataCenter hub;
    QZHttpManager dispatcher{&hub, L""};
    std::atomic<int> connected{0};
    std::unique_ptr<PushCore> core;  // stopped by its destructor, before the servers go
};

}  // namespace push_testing

// Test support for the quote channel and the objects that use it: the hub's configuration for a
// loopback server, request descriptions, a recorder of delivered frames, a window that collects
// posted responses, and a fixture that runs the business manager with a real hub and channel.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/websocket/websocket_client.h"
#include "platform/win/clock.h"
#include "platform/win/messages.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "testing/websocket_server.h"
#include "tray/channels/quote_core.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/request_info.h"

namespace channel_testing {

using Strings = std::vector<std::string>;

constexpr const char* kAuth = R"({"auth":"quote-user"})";
constexpr const char* kHeartbeat = R"({"Header":{"MsgType":9999}})";

// "Config/urlcore.xml" with the quote channel's section (and any further sections), loaded into
// `hub` when one is given.
inline void WriteQuoteConfig(const testing_support::TempProgramFolder& prog, const std::string& url,
                             const std::string& moreSections = {}) {
    prog.Write("Config/urlcore.xml", "<root><quotecore><wss>" + url + "</wss><auth>" + kAuth +
                                         "</auth><heartbeat>" + kHeartbeat + "</heartbeat></quotecore>" +
                                         moreSections + "</root>");
}

// A request frame as the quote server must receive it, written out from its parts.
inline std::string Frame(int64_t no, const std::string& msgType, int info, const std::string& body = {}) {
    std::string header =
        "{\"Header\":{\"FrameId\":0,\"GroupId\":0,\"ModelId\":0,\"Length\":0,\"RawLength\":0,\"No\":" +
        std::to_string(no) + ",\"MsgType\":" + msgType + ",\"Info\":" + std::to_string(info) + "}";
    return body.empty() ? header + "}" : header + ",\"Body\":" + body + "}";
}

// A server frame for request `no`, with a body when one is given.
inline std::string Answer(uint64_t no, const std::string& body = {}) {
    const std::string header = "{\"Header\":{\"No\":" + std::to_string(no) + "}";
    return body.empty() ? header + "}" : header + ",\"Body\":" + body + "}";
}

// Which requests heard which frames, in delivery order.
class Deliveries {
public:
    // A JSON callback that records "<requestNo>" (and the frame's "Body"."n" when present).
    std::function<void(std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>)> Callback() {
        return [this](std::shared_ptr<ParamReqInfo> info, std::shared_ptr<Json::Value> frame) {
            const int n = JsonGetInt(JsonMember(JsonMember(*frame, "Body"), "n"), -1);
            std::string entry = std::to_string(info->requestNo);
            if (n >= 0) entry += "#" + std::to_string(n);
            std::lock_guard<std::mutex> g(m_);
            seen_.push_back(entry);
            cv_.notify_all();
        };
    }
    Strings Seen() const {
        std::lock_guard<std::mutex> g(m_);
        return seen_;
    }
    bool WaitFor(size_t n) const {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
    }

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    Strings seen_;
};

inline std::shared_ptr<ParamReqInfo> Request(int64_t no, const std::string& msgType, int mode,
                                             const std::string& body, const std::string& requestKey,
                                             Deliveries* deliveries = nullptr) {
    auto info = std::make_shared<ParamReqInfo>();
    info->requestNo = no;
    info->key = msgType;
    info->mode = mode;
    info->body = body;
    info->requestKey = requestKey;
    if (deliveries) info->jsonCallback = deliveries->Callback();
    return info;
}

// A window on a thread of its own that keeps every response posted to it as message 10025.
class ResponseWindow {
public:
    ResponseWindow() {
        static const bool registered = [] {
            win::WNDCLASSEXW wc;
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = L"ChannelTestResponseWindow";
            return win::RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        hwnd_ = ui_.Call([this] {
            win::HWND hwnd = win::CreateWindowExW(0, L"ChannelTestResponseWindow", L"", 0, 0, 0, 1, 1,
                                                  win::HWND(), nullptr, nullptr, nullptr);
            win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
            return hwnd;
        });
    }
    // What was posted before is still taken (and freed).
    ~ResponseWindow() {
        ui_.Settle();
        ui_.Run([this] { win::DestroyWindow(hwnd_); });
    }

    win::HWND Handle() const { return hwnd_; }

    std::vector<std::shared_ptr<DataCoreResponse>> Responses() const {
        std::lock_guard<std::mutex> g(m_);
        return responses_;
    }
    bool WaitForResponses(size_t n) const {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return responses_.size() >= n; });
    }
    // The responses of one kind, in arrival order.
    template <class T>
    std::vector<std::shared_ptr<T>> Of() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& r : Responses()) {
            if (auto typed = std::dynamic_pointer_cast<T>(r)) out.push_back(typed);
        }
        return out;
    }

private:
    static win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        if (message != kResponseNotifyMessage) return win::DefWindowProcW(hwnd, message, wParam, lParam);
        std::unique_ptr<NotifyEnvelope> envelope(reinterpret_cast<NotifyEnvelope*>(lParam));
        auto* self = reinterpret_cast<ResponseWindow*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
        std::lock_guard<std::mutex> g(self->m_);
        self->responses_.push_back(envelope->response);
        self->cv_.notify_all();
        return 0;
    }

    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::vector<std::shared_ptr<DataCoreResponse>> responses_;
    win::HWND hwnd_;
    testing_support::UiThread ui_;
};

// Real hub and quote channel (and whatever objects `makeObject` gives; the others record).
class ChannelFactory : public manager_test::RecordingFactory {
public:
    using MakeObject = std::function<std::unique_ptr<QZBusinessObject>()>;
    explicit ChannelFactory(std::map<int, MakeObject> objects = {})
        : RecordingFactory(std::make_shared<manager_test::EventLog>()), objects_(std::move(objects)) {}

    void InitializeWebSocketClient() override { vws::WebSocketClient::InitializeClient(); }
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* hub) override {
        auto made = std::make_unique<QuoteCore>(hub);
        quoteCore = made.get();
        return made;
    }
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override { return Make(0); }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override { return Make(1); }

    QuoteCore* quoteCore = nullptr;

private:
    std::unique_ptr<QZBusinessObject> Make(int index) {
        const auto it = objects_.find(index);
        if (it != objects_.end()) return it->second();
        return index == 0 ? RecordingFactory::CreateQuotePriceMgr()
                          : RecordingFactory::CreateStockAbnormalMgr();
    }
    std::map<int, MakeObject> objects_;
};

// The business manager on the manual clock in a temporary program folder, with the quote channel
// pointed at a loopback websocket server and a window that collects the posted responses.
class ChannelManagerTest : public ::testing::Test {
protected:
    ~ChannelManagerTest() override {
        manager.SetUiWindowSlot(nullptr);
        QZBusinessManager::ResetForTesting();  // stops the channel before the server and window go
    }

    // Writes the configuration (with the case's further sections), then starts the manager.
    void Start(std::unique_ptr<ChannelFactory> factory, const std::string& moreSections = {}) {
        WriteQuoteConfig(prog, server.Url("/quote"), moreSections);
        channel = factory.get();
        manager.SetFactory(std::move(factory));
        manager.Initialize();
        win::HWND handle = window.Handle();
        manager.SetUiWindowSlot(&handle);
    }

    // Advances the clock once the timer thread (and `moreWaiters` other threads) wait on it.
    void AdvanceWhenWaiting(uint64_t ms, int moreWaiters = 0) {
        ASSERT_TRUE(
            testing_support::WaitFor([&] { return win::clock::PendingDeadlines() >= 1 + moreWaiters; }));
        clock.Advance(ms);
    }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    testing_support::WebSocketServer server;
    ResponseWindow window;

private:
    struct Fresh {
        Fresh() { QZBusinessManager::ResetForTesting(); }
    } fresh_;

protected:
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    ChannelFactory* channel = nullptr;  // owned by the manager
};

}  // namespace channel_testing

#include "tray/channels/quote_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tray/channels/channel_testing.h"

using namespace channel_testing;
using namespace std::chrono_literals;
using testing_support::WaitFor;
using testing_support::WebSocketServer;

class QuoteCoreTestPeer {
public:
    static std::recursive_mutex& Lock(QuoteCore& core) { return core.lock; }
};

namespace {

class QuoteCoreConcurrencyTest : public ::testing::Test {
protected:
    QuoteCore& Start() {
        WriteQuoteConfig(prog, server.Url());
        hub.Load();
        core = std::make_unique<QuoteCore>(&hub);
        core->SetConnectedHandler([] {});
        core->Start();
        EXPECT_TRUE(server.WaitForTexts(0, 1));
        return *core;
    }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    WebSocketServer server;
    QZDataCenter hub;
    std::unique_ptr<QuoteCore> core;
};

// Inside OnText (the channel's lock held by the read loop) a callback sends requests, heartbeats
// and, on the sixth heartbeat, a disconnect; meanwhile other threads send and beat too. Nothing
// stalls, and the channel comes back after its delay with the subscription.
TEST_F(QuoteCoreConcurrencyTest, CallbacksSendAndDisconnectFromInsideOnText) {
    QuoteCore& quote = Start();
    std::atomic<int> pushes{0};
    std::atomic<int64_t> next{5000};
    auto subscription = Request(1, "2001", 1, "", "sub");
    subscription->jsonCallback = [&](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value> frame) {
        ++pushes;
        quote.SendRequest(Request(next++, "2001", 2, "", "oneshot"));
        if (JsonGetInt(JsonMember(JsonMember(*frame, "Body"), "n"), 0) == 1) {
            for (int i = 0; i <= QuoteCore::kMaxMissedHeartbeats; ++i) quote.Heartbeat();
        }
    };
    quote.SendRequest(subscription);

    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t) {
        others.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                quote.SendRequest(Request(100000 * (t + 1) + i, "2001", 2, "", "t" + std::to_string(t)));
            }
        });
    }
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(server.SendText(0, Answer(1, R"({"n":0})")));
    for (auto& t : others) t.join();
    ASSERT_TRUE(server.SendText(0, Answer(1, R"({"n":1})")));
    ASSERT_TRUE(server.WaitForClosed(0));
    EXPECT_EQ(pushes.load(), 51);
    // Auth, the subscription, the others' 300 requests, one request per push and five heartbeats.
    EXPECT_EQ(server.Connection(0).Texts().size(), 2u + 300 + 51 + 5);

    // The subscription survived the disconnect.
    ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));
    clock.Advance(QuoteCore::kReconnectDelayMs);
    ASSERT_TRUE(server.WaitForTexts(1, 2));
    EXPECT_EQ(server.Connection(1).Texts()[1], Frame(1, "2001", 0));
}

// A thread holds the channel's lock while the read loop waits for it with frames in hand: that
// thread's sends and its disconnect go through without waiting for the read loop.
TEST_F(QuoteCoreConcurrencyTest, ThreadHoldingTheChannelLockSendsAndDisconnectsWhileFramesArrive) {
    QuoteCore& quote = Start();
    Deliveries heard;
    quote.SendRequest(Request(1, "2001", 1, "", "sub", &heard));
    ASSERT_TRUE(server.WaitForTexts(0, 2));

    constexpr int kRequests = 200;
    auto holder = std::async(std::launch::async, [&] {
        std::lock_guard<std::recursive_mutex> g(QuoteCoreTestPeer::Lock(quote));
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(server.SendText(0, Answer(1, R"({"n":)" + std::to_string(i) + "}")));
        // The frames arrive while this goes on; their delivery waits for the lock.
        for (int i = 0; i < kRequests; ++i)
            quote.SendRequest(Request(10 + i, "2001", 2, "", "k" + std::to_string(i)));
        for (int i = 0; i <= QuoteCore::kMaxMissedHeartbeats; ++i) quote.Heartbeat();
    });
    ASSERT_EQ(holder.wait_for(10s), std::future_status::ready);
    holder.get();
    ASSERT_TRUE(server.WaitForClosed(0));
    // What was queued before the disconnect was written before the close.
    const Strings texts = server.Connection(0).Texts();
    ASSERT_EQ(texts.size(), 2u + kRequests + 5);
    EXPECT_EQ(texts[2], Frame(10, "2001", 0));
    EXPECT_EQ(texts.back(), kHeartbeat);
}

}  // namespace

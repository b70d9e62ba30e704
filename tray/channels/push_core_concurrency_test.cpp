#include "tray/channels/push_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "tray/channels/push_testing.h"

using namespace std::chrono_literals;

namespace {

using namespace push_testing;

// Subscribers come and go on several threads (one of them from inside its own callbacks) while
// messages arrive and heartbeats tick: every topic's frames still alternate subscribe and
// unsubscribe, starting with the first subscriber and ending with the last one gone.
TEST_F(PushCoreTest, SubscriptionsFromManyThreadsWhileMessagesArrive) {
    PushCore& push = Connected();
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> delivered{0};
    auto count = [&](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>) { ++delivered; };

    // Resubscribes itself from inside the read loop's delivery.
    auto echo = Subscription("echo", 1, 9, 1);
    echo->jsonCallback = [&](std::shared_ptr<ParamReqInfo> self, std::shared_ptr<Json::Value>) {
        ++delivered;
        push.Subscribe(Subscription("echo", 1, 9, 1));
        push.Subscribe(self);
    };
    push.Subscribe(echo);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string topic = "t" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                auto first = Subscription(topic, 1, t, 1);
                first->jsonCallback = count;
                push.Subscribe(first);
                push.Subscribe(Subscription(topic, 1, t, 2));
                push.Subscribe(Subscription(topic, 3, t, 1));
                push.Subscribe(Subscription(topic, 3, t, 2));
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(ws.SendText(0, Message("t" + std::to_string(i % kThreads), "m")));
        ASSERT_TRUE(ws.SendText(0, Message("echo", "m")));
        if (i % 25 == 0) push.Heartbeat();
    }
    for (auto& thread : threads) thread.join();

    const size_t expected = 3 + 1 + kThreads * kRounds * 2 + 4;
    ASSERT_TRUE(ws.WaitForTexts(0, expected));
    ASSERT_TRUE(WaitFor([&] { return delivered.load() >= 100; }));
    EXPECT_TRUE(ws.Connection(0).open);
    const Strings frames = ws.Connection(0).Texts();
    EXPECT_EQ(frames.size(), expected);
    for (int t = 0; t < kThreads; ++t) {
        const std::string topic = "t" + std::to_string(t);
        Strings mine;
        for (const auto& frame : frames) {
            if (frame == Topic(77, topic, true) || frame == Topic(77, topic, false)) mine.push_back(frame);
        }
        ASSERT_EQ(mine.size(), static_cast<size_t>(2 * kRounds)) << topic;
        for (size_t i = 0; i < mine.size(); ++i)
            EXPECT_EQ(mine[i], Topic(77, topic, i % 2 == 0)) << topic << i;
    }
}

// Starts, stops, subscriptions and heartbeats from different threads, also while a connect is
// under way: each call returns, and the last stop leaves no connection behind.
TEST_F(PushCoreTest, StartStopSubscribeAndHeartbeatRace) {
    http.Route("/push/url", HttpReply::Text(200, Address(), "application/json"));
    PushCore& push = Configure();
    std::atomic<bool> done{false};
    auto restarts = std::async(std::launch::async, [&] {
        for (int i = 0; i < 6; ++i) {
            push.Start();
            if (i % 2 == 0) ws.WaitForConnections(static_cast<size_t>(i / 2 + 1));
            push.Stop();
        }
        done = true;
    });
    std::thread subscriber([&] {
        for (int i = 0; !done; ++i) {
            push.Subscribe(Subscription("t", i % 2 == 0 ? 1 : 3, 1, 1));
            push.Heartbeat();
            std::this_thread::yield();
        }
    });
    ASSERT_EQ(restarts.wait_for(30s), std::future_status::ready);
    restarts.get();
    subscriber.join();
    push.Stop();
    for (size_t i = 0; i < ws.ConnectionCount(); ++i) EXPECT_TRUE(ws.WaitForClosed(i)) << i;
}

}  // namespace

/*
 * Stress tests for calls into one client from several threads at once, against a server object
 * living in the test. The first mixes sender threads, a listener that answers from inside its
 * callback and a read loop on its own thread, then judges order from what the server received. The
 * second shifts a DisConnect step by step across Connect and Run and looks at the status left
 * behind.
 */
#include "platform/websocket/websocket_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>

#include "platform/websocket/listener_testing.h"
#include "testing/websocket_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::WebSocketServer;
using vws::WebSocketClient;
using vws_testing::RecordingListener;
using vws_testing::RunThread;

// Threads send while the read loop delivers the server's messages and the listener answers from
// inside OnText: every frame arrives, each thread's in its own order.
TEST(WebSocketClientConcurrencyTest, SendsFromManyThreadsWhileMessagesArrive) {
    WebSocketServer server;
    RecordingListener listener;
    WebSocketClient client(&listener, nullptr);
    std::atomic<int> answered{0};
    listener.onText = [&](const std::string& text) {
        if (client.SendText("re:" + text)) ++answered;
    };
    ASSERT_TRUE(client.Connect(server.Url(), {}, 5000));
    RunThread run(client);

    // 4 * 100 sends plus 100 answers make 500 frames, below the queue's 1024, so no SendText can
    // be refused for a full queue even if nothing has been written yet.
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(client.SendText(std::to_string(t) + ":" + std::to_string(i)));
        });
    }
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(server.SendText(0, "s" + std::to_string(i)));
    for (auto& s : senders) s.join();
    ASSERT_TRUE(listener.WaitForMessages(kEach));
    ASSERT_TRUE(server.WaitForTexts(0, kThreads * kEach + kEach));

    std::map<std::string, int> next;
    for (const std::string& text : server.Connection(0).Texts()) {
        const std::string sender = text.rfind("re:", 0) == 0 ? "re" : text.substr(0, text.find(':'));
        // "2:17" yields sender "2" and 17 after the last colon; "re:s17" yields "re" and 17 after
        // the last 's'. Expected numbers start at 0 in the map, so a lost, doubled or swapped
        // frame breaks the equality.
        const int i = std::stoi(text.substr(text.rfind(sender == "re" ? 's' : ':') + 1));
        EXPECT_EQ(next[sender], i) << text;
        next[sender] = i + 1;
    }
    EXPECT_EQ(answered.load(), kEach);
    client.DisConnect();
    EXPECT_TRUE(run.WaitDone());
}

// DisConnect from another thread at any moment of Connect or Run: Connect fails or Run returns,
// and nothing hangs.
TEST(WebSocketClientConcurrencyTest, DisConnectRacesConnectAndRun) {
    WebSocketServer server;
    for (int round = 0; round < 30; ++round) {
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        std::promise<void> go;
        auto connectAndRun = std::async(std::launch::async, [&] {
            go.get_future().wait();
            if (client.Connect(server.Url(), {}, 5000)) client.Run();
        });
        auto disconnect = std::async(std::launch::async, [&] {
            // Round 0 does not yield, so DisConnect may even come before Connect; round 29 yields
            // 1450 times and tends to land later.
            for (int spin = 0; spin < round * 50; ++spin) std::this_thread::yield();
            client.DisConnect();
        });
        go.set_value();
        ASSERT_EQ(disconnect.wait_for(10s), std::future_status::ready) << round;
        ASSERT_EQ(connectAndRun.wait_for(10s), std::future_status::ready) << round;
        const auto status = client.GetConnectStatus();
        EXPECT_TRUE(status == vws::kWsFailed || status == vws::kWsClosed) << round << ": " << status;
    }
}

}  // namespace

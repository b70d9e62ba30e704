#include "testing/websocket_server.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "testing/ws_test_client.h"

namespace testing_support {
namespace {

// Several test threads send to one connection while the client talks back: every frame arrives,
// each thread's in its own order, and the record keeps up.
TEST(WebSocketServerConcurrencyTest, SendsFromManyThreadsKeepEachThreadsOrder) {
    WebSocketServer server;
    WsTestClient client;
    ASSERT_EQ(client.Connect(server.Port(), "/"), "");
    ASSERT_TRUE(server.WaitForConnections(1));

    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) server.SendText(0, std::to_string(t) + ":" + std::to_string(i));
        });
    }
    std::map<int, int> next;
    int received = 0;
    bool ordered = true;
    while (received < kThreads * kEach) {
        const auto m = client.Read();
        if (!m) break;
        ++received;
        const int t = std::stoi(m->data.substr(0, m->data.find(':')));
        const int i = std::stoi(m->data.substr(m->data.find(':') + 1));
        ordered = ordered && next[t] == i;
        next[t] = i + 1;
        if (received % 10 == 0) client.Text("ack " + std::to_string(received));
        server.Connection(0);
    }
    for (auto& s : senders) s.join();

    EXPECT_EQ(received, kThreads * kEach);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(server.WaitForTexts(0, kThreads * kEach / 10));
}

}  // namespace
}  // namespace testing_support

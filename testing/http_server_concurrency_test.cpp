#include "testing/http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "testing/curl_fetch.h"

namespace testing_support {
namespace {

// Clients on several threads while the test scripts and reads: every request is recorded once,
// and every queued answer goes to exactly one of them.
TEST(HttpServerConcurrencyTest, ParallelClientsShareTheQueueAndTheRecord) {
    HttpServer server;
    server.SetDefault(HttpReply::Text(200, "default"));
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    constexpr int kQueued = 15;
    for (int i = 0; i < kQueued; ++i) server.Enqueue(HttpReply::Text(200, "queued"));

    std::atomic<int> queuedAnswers{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const FetchResult got = Fetch(server.Url("/t" + std::to_string(t) + "/" + std::to_string(i)));
                if (got.result != CURLE_OK) ++failures;
                if (got.body == "queued") ++queuedAnswers;
            }
        });
    }
    // Reading and scripting race the server thread on purpose.
    while (server.RequestCount() < kThreads * kEach && failures == 0) {
        server.Requests();
        server.Route("/unused", HttpReply::Text(204, ""));
        server.WaitForRequests(server.RequestCount() + 1, std::chrono::milliseconds(50));
    }
    for (auto& c : clients) c.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(queuedAnswers, kQueued);
    std::set<std::string> paths;
    for (const auto& r : server.Requests()) paths.insert(r.Path());
    EXPECT_EQ(paths.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace testing_support

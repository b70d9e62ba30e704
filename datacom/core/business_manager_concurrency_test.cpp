/*
 * Ends the registry under live traffic: three threads send requests and a fourth delivers answers
 * while the main thread calls UnInitialize. The worker threads share the host, the handler's
 * counter and a stop flag, so they are joined before any of these goes out of scope.
 */
#include "datacom/core/business_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "datacom/core/host_testing.h"

namespace {

using datacom_testing::TestHost;

struct Record {
    int page = 0;
};
struct Result {
    int page = 0;
};

// Requests keep arriving and being answered on other threads while the registry ends: every
// call either does its work or is turned away, and nothing touches freed memory.
TEST(RegistryConcurrency, EndingWhileRequestsAndAnswersArrive) {
    TestHost host;
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    std::atomic<int> handled{0};
    registry->Initialize();
    // Bound after Initialize, since UnInitialize empties the handler map.
    registry->RegisterRequestHandler(50062, [&](QzRequest*) { ++handled; });

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            QzRequest request = host.Request(50062);
            while (!stop) host.mgr()->SendDataRequest(&request);
        });
    }
    threads.emplace_back([&] {
        QzRequest request = host.Request(50062);
        while (!stop) {
            // Each round builds a new request object and answers it at once, without a network in
            // between.
            auto req = std::make_shared<DataComRequest<Record, Result>>(
                [](std::shared_ptr<Record>&, Result& r, const Json::Value& root) {
                    r.page = root["page"].asInt();
                },
                &request, 0);
            req->callback(req, R"({"page":2})", 10);
        }
    });
    // Waiting for more than 100 handled requests makes sure the traffic is really running when the
    // registry ends.
    ASSERT_TRUE(testing_support::WaitFor([&] { return handled > 100; }));
    registry->UnInitialize();
    // Read after UnInitialize has returned, so no handler may still be running. The senders go on,
    // and the count must stay the same.
    const int atEnd = handled;
    QzRequest request = host.Request(50062);
    EXPECT_FALSE(host.mgr()->SendDataRequest(&request));
    EXPECT_EQ(handled, atEnd);
    stop = true;
    for (auto& t : threads) t.join();
    host.Pump();
}

}  // namespace

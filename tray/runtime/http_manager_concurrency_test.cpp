/*
 * Stress-tests one QZHttpManager and its QZDataCenter with six worker threads sending eight GETs
 * each, next to a thread that repeats hub.Load(). Each worker has a route with its own answer, so
 * a callback that got another worker's body is not counted in matched. The checks run after the
 * threads are joined: first the count, then the signatures of the requests the server recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/http_testing.h"
#include "tray/runtime/request_info.h"

using testing_support::HttpReply;
using testing_support::HttpServer;

// Workers sign and send at once while the hub is reloaded under them: every answer reaches its
// own description, and every request carries a signature over its own parameters.
TEST(HttpManagerConcurrency, WorkersShareOneDispatcherAndHub) {
    testing_support::TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    http_fixtures::ScopedLimits limits;
    http_fixtures::WriteHttpHub(prog, keys, "");
    QZDataCenter hub;
    hub.Load();
    QZHttpManager http(&hub, L"");

    constexpr int kWorkers = 6;
    constexpr int kEach = 8;
    HttpServer server;
    for (int w = 0; w < kWorkers; ++w) {
        server.Route("/w" + std::to_string(w), HttpReply::Text(200, "answer " + std::to_string(w)));
    }

    std::atomic<int> matched{0};
    std::atomic<bool> done{false};
    std::thread reloader([&] {
        // The cap of 50 ends the reloads even if the workers take longer; done ends them sooner
        // once the workers are joined.
        for (int n = 0; n < 50 && !done; ++n) hub.Load();
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                auto info = std::make_shared<ParamReqInfo>();
                info->url = server.Url("/w" + std::to_string(w));
                info->params = {{std::to_string(i), "i"}, {std::to_string(w), "w"}};
                // Callbacks of different workers can run at the same time, so they share nothing
                // but the atomic counter.
                info->callback = [&, w](std::shared_ptr<ParamReqInfo>, const char* body, unsigned size) {
                    if (body && std::string(body, size) == "answer " + std::to_string(w)) ++matched;
                };
                http.Get(info);
            }
        });
    }
    for (auto& t : workers) t.join();
    done = true;
    reloader.join();

    EXPECT_EQ(matched, kWorkers * kEach);
    ASSERT_TRUE(server.WaitForRequests(kWorkers * kEach));
    for (const auto& r : server.Requests()) {
        // Query "i=<i>&w=<w>": the signature covers the values in name order.
        const std::string query = r.Query();
        // For "i=3&w=5" the '&' is at 3, so the first part is substr(2, 1) = "3" and the second
        // starts at 3 + 3 and is "5"; the signed values are "35".
        const std::string values = query.substr(2, query.find('&') - 2) + query.substr(query.find("&w=") + 3);
        EXPECT_EQ(r.Header("signature"), http_fixtures::OpenSslMd5(http_fixtures::kSignSecret + values +
                                                                   r.Header("timestamp").value_or("")))
            << query;
    }
}

/*
 * Runs the hub's writers and readers on many threads at once and checks what the readers see. The
 * first test accepts for each value just the empty state or the one expected text, so a torn or
 * mixed value counts as a failure. The second takes request numbers in parallel and checks that
 * they form one unbroken range.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tray/runtime/data_center.h"
#include "tray/runtime/hub_testing.h"

using kq_fixtures::ScopedKeys;
using testing_support::TempProgramFolder;

// Loads, list reloads and identity changes race with every getter: each reader sees either
// nothing yet or a whole value, and lists and proxy records stay intact while held.
TEST(DataCenterConcurrency, LoadsAndReadersOverlap) {
    TempProgramFolder prog;
    ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    QZDataCenter hub;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // Threads count failures in an atomic, which is asserted once after the joins.
    auto check = [&](bool ok) {
        if (!ok) failures.fetch_add(1);
    };

    std::vector<std::thread> writers;
    // Two threads load, so that loads overlap each other as well as the readers.
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&] {
            for (int n = 0; n < 15; ++n) hub.Load();
        });
    }
    writers.emplace_back([&] {
        for (int n = 0; n < 30; ++n) hub.ReloadSelfStock();
    });
    writers.emplace_back([&] {
        // These must match the values in the hub files, since the readers accept one token and one
        // nickname whichever writer came last.
        for (int n = 0; n < 200; ++n) hub.SetUserIdentity("u100", L"\u5c0f\u660e", "tok-abc");
    });

    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string token = hub.GetToken();
                check(token.empty() || token == "tok-abc");
                const std::string url = hub.GetConfig("userinfo", "token");
                check(url.empty() || url == "https://api1.y.com/user/token");
                // The two calls may straddle a load. That is fine in this order: once an address
                // is published, later loads do not empty it.
                check(hub.GetJumpPageUrl("yd").empty() ||
                      hub.GetJumpPageUrl("yd") == "https://h5.x.com/yd?x=1%");
                int32_t market = -1;
                check(!hub.LookupMarket("SH", market) || market == 1);
                if (const auto proxy = hub.GetProxyData()) {
                    check(proxy->host.empty() || proxy->host == "proxy-host.example.internal");
                }
                // Holding the pointer keeps this list alive and unchanged while writers publish
                // new ones.
                if (const auto list = hub.GetSelfStockList()) {
                    check(list->empty() || list->size() == 2);
                    for (const StockID& s : *list) check(s.code[0] != '\0');
                }
                check(hub.GetNickName().empty() || hub.GetNickName() == L"\u5c0f\u660e");
                // The results are dropped; these calls only add readers to the race.
                hub.GetUserName();
                hub.GetDeviceId();
                hub.GetComputerName();
                hub.GetOsName();
                hub.GetServerId();
                hub.GetStatBid();
            }
        });
    }
    // Writers are joined before stop is set, so the readers run for as long as anything is being
    // written.
    for (std::thread& t : writers) t.join();
    stop.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(hub.GetConfig("userinfo", "token"), "https://api1.y.com/user/token");
}

TEST(DataCenterConcurrency, RequestNumbersNeverRepeat) {
    QZDataCenter hub;
    constexpr int kThreads = 6, kEach = 2000;
    std::vector<std::vector<int64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread fills its own vector, created beforehand, so no lock is needed. The index is
        // captured by value because the loop goes on changing it.
        threads.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n) taken[static_cast<size_t>(i)].push_back(hub.NextRequestNo());
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<int64_t> all;
    for (const auto& numbers : taken) all.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 1000);
    // 12000 distinct numbers from 1000 to 12999 leave room for neither a gap nor a repeat.
    EXPECT_EQ(*all.rbegin(), 1000 + kThreads * kEach - 1);
}

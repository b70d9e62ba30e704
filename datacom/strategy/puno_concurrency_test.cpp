/*
 * One test races two threads on the same family: a writer parses two alternating answers 400 times
 * while the test thread asks both synchronous names and reads the cached list. Each title goes
 * with one kind, so an entry mixed from two answers would show. Results are asserted once the
 * writer has joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "datacom/strategy/puno.h"
#include "datacom/strategy/strategy_testing.h"

namespace {

using strategy_testing::ParseJson;
using strategy_testing::PunoTest;

// The course list is replaced by answers on one thread while both synchronous names are asked
// on another: every answer is a whole entry of one list or none.
TEST_F(PunoTest, SynchronousNamesWhileAnswersReplaceTheList) {
    WriteReports(R"({"list":[{"type":3,"title":"R","power":"P"}]})");
    host.mgr()->SetUserPower("P", QZUserPowerV2{});
    const Json::Value answers[] = {
        ParseJson(R"({"data":{"list":[{"courseNo":"K1","strategyType":1,"courseName":"one"}]}})"),
        ParseJson(R"({"data":{"list":[{"courseNo":"K1","strategyType":2,"courseName":"two"},)"
                  R"({"courseNo":"K2","strategyType":1,"courseName":"two"}]}})"),
    };
    QZPUNOMgr* family = Family();
    std::atomic<bool> done{false};
    std::thread updater([&] {
        for (int i = 0; i < 400; ++i) {
            std::shared_ptr<QZDataComRequest> request = std::make_shared<QZDataComRequest>();
            QZPUNORequestResponse response;
            family->ParseStrategyList(request, response, answers[i % 2]);
        }
        done = true;
    });
    int found = 0;
    bool whole = true;
    // Runs on past the writer's end until one lookup has succeeded, so a reader that starts late
    // still tests something. The first torn entry ends it.
    while ((!done || found == 0) && whole) {
        auto detail = std::make_shared<QZPostStruct<QZPUNORequestDetail, QZPUNOBrief>>();
        QZPUNORequestDetail ask{"K1"};
        detail->request = &ask;
        if (host.mgr()->AskSyncNotification("QZPUNORequestDetail", detail)) {
            ++found;
            const QZPUNOBrief& b = *detail->response;
            // strategyType 1 gives kind 200 and 2 gives 201; kind 200 with "two" would be a mix.
            whole = (b.kind == 200 && b.title == L"one") || (b.kind == 201 && b.title == L"two");
        }
        auto list = std::make_shared<QZPostStruct<QZPUNORequest, QZPUNOList>>();
        QZPUNORequest all;
        list->request = &all;
        whole = whole && host.mgr()->AskSyncNotification("QZPUNORequest", list) &&
                list->response->list.size() == 1;
        if (auto cached = family->CachedList()) {
            whole = whole && cached->list.front().title == L"R";  // report entries come first
        }
    }
    // Must come before the locals go out of scope, because the thread captures them by reference.
    updater.join();
    EXPECT_TRUE(whole);
    EXPECT_GT(found, 0);
}

}  // namespace

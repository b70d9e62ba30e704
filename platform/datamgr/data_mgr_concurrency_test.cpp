/*
 * Runs the data manager under several threads: an observer is removed during its own call, a
 * handler removes itself while others ask for it, and many threads submit transfers to a local
 * HTTP server. Atomics and a promise carry the state between the threads. The manager starts with
 * count 1, so the single Release at the end of each test deletes it.
 */
#include "platform/datamgr/data_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

// An observer that holds its OnRequest open until released.
class Blocking : public QZDataMgrObject {
public:
    void Initialize() override {}
    void UnInitialize() override {}
    bool OnRequest(QzRequest*) override {
        entered = true;
        // A promise gives out its future once, so an instance can serve a single request.
        release.get_future().wait();
        finished = true;
        return true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::promise<void> release;
};

TEST(DataMgrConcurrency, UnregisterWaitsForCallsInProgress) {
    auto* mgr = new CDataMgr;
    Blocking observer;
    mgr->RegisterObserverItem(QZManagerType_DataCom, &observer);
    std::thread asker([&] {
        QzRequest request;
        mgr->SendDataRequest(&request);
    });
    // Without this wait the remover could win, and the observer would not be called at all.
    ASSERT_TRUE(testing_support::WaitFor([&] { return observer.entered.load(); }));
    std::atomic<bool> unregistered{false};
    // The check holds in either order: the removal waits for the open call, or it starts after
    // that call has ended.
    std::thread remover([&] {
        mgr->UnregisterObserverItem(&observer);
        // The observer's call has ended before removal returns.
        EXPECT_TRUE(observer.finished.load());
        unregistered = true;
    });
    observer.release.set_value();
    asker.join();
    remover.join();
    EXPECT_TRUE(unregistered);
    mgr->Release();
}

TEST(DataMgrConcurrency, AHandlerMayUnregisterItselfWhileOthersAsk) {
    auto* mgr = new CDataMgr;
    std::atomic<int> calls{0};
    mgr->RegisterSyncNotification("QZSelfRemoving", [&](std::shared_ptr<QZAsyncMessage>) {
        // The increment is atomic, so one call alone sees 3. The gate finds this thread among the
        // entry's callers and sets the entry aside instead of waiting for itself.
        if (++calls == 3) mgr->UnregisterSyncNotification("QZSelfRemoving");
        return true;
    });
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) {
        askers.emplace_back([&] {
            for (int j = 0; j < 50; ++j) mgr->AskSyncNotification("QZSelfRemoving", nullptr);
        });
    }
    for (auto& t : askers) t.join();
    // The 200 asks are more than enough to reach 3, and other threads may get in between the third
    // count and the removal, so the total can be higher.
    EXPECT_GE(calls.load(), 3);
    EXPECT_FALSE(mgr->AskSyncNotification("QZSelfRemoving", nullptr));
    mgr->Release();
}

}  // namespace

namespace {

// Requests from several threads at once: each is answered exactly once on the transfer thread;
// a shutdown in the middle of a batch drops the rest without calling back.
TEST(DataMgrConcurrency, TransfersFromManyThreads) {
    testing_support::HttpServer server;
    server.SetDefault(testing_support::HttpReply::Text(200, "ok"));
    auto* mgr = new CDataMgr;
    std::atomic<int> answered{0}, withBody{0};
    auto submit = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<ParamReqInfo>();
            r->url = server.Url("/n");
            r->AddInt64Param("i", i);
            // The callback refers to this test's counters, so they must outlive the transfer
            // thread's work; Shutdown sees to that.
            r->callback = [&](std::shared_ptr<ReqInfo>, const char* body, unsigned) {
                ++answered;
                if (body) ++withBody;
            };
            mgr->CreateGetInterface(r);
        }
    };
    std::vector<std::thread> threads;
    // Four threads with 20 requests each make the 80 answers awaited below. The copied lambda
    // still refers to the same counters.
    for (int t = 0; t < 4; ++t) threads.emplace_back(submit, 20);
    for (auto& t : threads) t.join();
    ASSERT_TRUE(testing_support::WaitFor([&] { return answered == 80; }));
    EXPECT_EQ(withBody, 80);
    EXPECT_EQ(mgr->PendingTransfers(), 0u);

    // The five-second delay keeps the second batch unanswered while Shutdown runs.
    server.SetDefault(testing_support::HttpReply::Text(200, "late").After(std::chrono::seconds(5)));
    std::thread more(submit, 10);
    // The 81st request is the first of the new batch to arrive, which proves that a transfer is
    // open.
    ASSERT_TRUE(server.WaitForRequests(81));
    mgr->Shutdown();
    more.join();
    EXPECT_EQ(answered, 80);
    EXPECT_EQ(mgr->PendingTransfers(), 0u);
    mgr->Release();
}

}  // namespace

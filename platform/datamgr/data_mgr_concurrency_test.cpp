#include "platform/datamgr/data_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "testing/temp_program_folder.h"

namespace {

// An observer that holds its OnRequest open until released.
class Blocking : public QZDataMgrObject {
public:
    void Initialize() override {}
    void UnInitialize() override {}
    bool OnRequest(QzRequest*) override {
        entered = true;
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
    ASSERT_TRUE(testing_support::WaitFor([&] { return observer.entered.load(); }));
    std::atomic<bool> unregistered{false};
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
    EXPECT_GE(calls.load(), 3);
    EXPECT_FALSE(mgr->AskSyncNotification("QZSelfRemoving", nullptr));
    mgr->Release();
}

}  // namespace

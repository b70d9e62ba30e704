/*
 * Checks what the manager does across threads: which thread runs a request or transfer, in what
 * order pool tasks act, how a response reaches a live window, and how the timers follow a manual
 * clock. The fixture's fakes write to a shared log; tests clear it, trigger an action, wait for
 * the expected number of entries and then compare them. Waiting is needed wherever the work runs
 * on a pool worker, while synchronous calls can be checked at once.
 */
#include "tray/runtime/business_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/messages.h"
#include "tray/runtime/manager_testing.h"

using namespace manager_test;
using ::testing::ElementsAreArray;
using testing_support::WaitFor;

namespace {

std::shared_ptr<DataCoreRequest> Request(int type) {
    auto request = std::make_shared<DataCoreRequest>();
    request->type = type;
    return request;
}

struct Received {
    win::UINT message = 0;
    std::unique_ptr<NotifyEnvelope> envelope;
};
// A window procedure is a plain function and can capture nothing, so the test passes its local
// Received through this pointer. It is set before the window's thread starts.
Received* g_received = nullptr;

win::LRESULT ReceiverProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kResponseNotifyMessage) {
        g_received->message = message;
        g_received->envelope.reset(reinterpret_cast<NotifyEnvelope*>(lParam));  // the receiver frees it
        // Ends the message loop of the window's thread after the first response, which lets the
        // test join it.
        win::PostQuitMessage(0);
        return 0;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// Covers the queued form of DoRequest: the result reports only the queuing, the handler runs on
// another thread, and a stopped pool refuses new requests.
TEST_F(ManagerTest, AsyncRequestRunsItsHandlerOnAWorkerUntilShutdown) {
    std::atomic<int> runs{0};
    std::promise<std::thread::id> where;
    factory.onInit["QZCommonMgr"] = [&] {
        manager.RegisterRequestHandler(60004, [&](std::shared_ptr<DataCoreRequest>) {
            // Only the first run sets the promise, since setting it twice would throw; the counter
            // still records further runs.
            if (runs++ == 0) where.set_value(std::this_thread::get_id());
            return false;  // dropped: the caller already has its answer
        });
    };
    Start();

    EXPECT_TRUE(manager.DoRequest(Request(60000), false));  // no handler: queued all the same
    EXPECT_TRUE(manager.DoRequest(Request(60004), false));
    EXPECT_NE(where.get_future().get(), std::this_thread::get_id());

    manager.UnInitialize();
    EXPECT_FALSE(manager.DoRequest(Request(60004), false));
    // Still one run: the handler's false led to no retry, and the request made after shutdown
    // never reached it.
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(ManagerTest, WorkQueuedDuringInitializeRunsOnceTheWorkersExist) {
    // The first object queues the task from its Init, while five more objects still have to be
    // initialized. A pool already running could log the entry between their Inits.
    factory.onInit["QZQuotePriceMgr"] = [this] { manager.PostTask([this] { log->Add("queued in Init ran"); }); };
    Start();
    auto ran = [this] {
        auto events = log->Get();
        return std::find(events.begin(), events.end(), "queued in Init ran") != events.end();
    };
    ASSERT_TRUE(WaitFor(ran));
    // Every Init came first: the pool starts after them.
    EXPECT_EQ(log->Get().back(), "queued in Init ran");
}

TEST_F(ManagerTest, HttpRunsOnTheCallerWhenSyncAndOnAWorkerOtherwise) {
    EXPECT_FALSE(BusinessHttpGet(nullptr, true));  // no HTTP layer before start-up
    Start();
    struct Case {
        const char* event;
        std::function<bool(bool sync)> call;
    };
    // The info is null throughout, because only the chosen operation and its thread matter here.
    const Case cases[] = {
        {"http.Get", [this](bool sync) { return manager.HttpGet(nullptr, sync); }},
        {"http.Post", [this](bool sync) { return manager.HttpPost(nullptr, sync); }},
        {"http.Download", [this](bool sync) { return manager.HttpDownload(nullptr, sync); }},
    };
    for (const Case& c : cases) {
        log->Clear();
        EXPECT_TRUE(c.call(true)) << c.event;
        EXPECT_EQ(factory.http->LastThread(), std::this_thread::get_id()) << c.event;
        EXPECT_TRUE(c.call(false)) << c.event;
        // The log was cleared for this case, so the synchronous call made the first entry and the
        // second shows that the worker has run.
        ASSERT_TRUE(WaitFor([&] { return log->Size() == 2; })) << c.event;
        EXPECT_NE(factory.http->LastThread(), std::this_thread::get_id()) << c.event;
        EXPECT_THAT(log->Get(), ElementsAreArray({c.event, c.event}));
    }
    log->Clear();
    EXPECT_TRUE(BusinessQuoteRequest(nullptr));
    EXPECT_TRUE(manager.PushSubscribe(nullptr));
    EXPECT_THAT(log->Get(), ElementsAreArray({"quote.SendRequest", "push.Subscribe"}));

    manager.UnInitialize();
    // After shutdown both forms fail, for different reasons: the synchronous one finds no HTTP
    // manager, the other cannot be queued.
    EXPECT_FALSE(manager.HttpGet(nullptr, true));
    EXPECT_FALSE(manager.HttpGet(nullptr, false));  // not queued: the pool has stopped
    EXPECT_TRUE(BusinessQuoteRequest(nullptr));      // nothing to send it on, as before a channel exists
    EXPECT_TRUE(manager.PushSubscribe(nullptr));
}

// Each broadcast is a single pool task, so its log entries have a fixed order even though several
// workers may exist.
TEST_F(ManagerTest, BroadcastTasksRunOnWorkersInTheirOrder) {
    Start();
    struct Case {
        const char* name;
        std::function<void()> post;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"user changed", [this] { manager.PostUserChanged([this] { log->Add("done"); }); },
         Concat({{"hub.Load", "push.Start (event open)"}, ForAllObjects("OnUserChanged"), {"done"}})},
        {"station running", [this] { manager.PostStationStateChanged(true); },
         Concat({{"push.Stop"}, ForAllObjects("OnStationStateChanged(1)")})},
        {"station ended", [this] { manager.PostStationStateChanged(false); },
         Concat({{"hub.Load", "push.Start (event open)"}, ForAllObjects("OnStationStateChanged(0)")})},
        {"quote connected", [this] { manager.PostQuoteConnected(); }, ForAllObjects("OnQuoteConnected")},
        {"push connected", [this] { manager.PostPushConnected(); }, ForAllObjects("OnPushConnected")},
    };
    for (const Case& c : cases) {
        log->Clear();
        c.post();
        ASSERT_TRUE(WaitFor([&] { return log->Size() == c.expected.size(); })) << c.name;
        EXPECT_THAT(log->Get(), ElementsAreArray(c.expected)) << c.name;
    }
}

// Follows a response from a pool worker through PostMessageW to a real window on its own thread,
// and checks that the envelope arrives intact with its ownership.
TEST_F(ManagerTest, ResponseReachesTheLiveReceiverWithItsEnvelope) {
    Start();
    Received received;
    g_received = &received;
    // Static, so that repeating the test in one process does not register the same class name
    // twice, which would fail.
    static const bool registered = [] {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = ReceiverProc;
        wc.lpszClassName = L"ManagerTestLiveReceiver";
        return win::RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    std::promise<win::HWND> made;
    // Posted messages go to the queue of the thread that created the window, so creation and
    // message loop share this thread. The promise hands the handle back to the test.
    std::thread ui([&] {
        made.set_value(win::CreateWindowExW(0, L"ManagerTestLiveReceiver", L"", 0, 0, 0, 1, 1, win::HWND(),
                                            nullptr, nullptr, nullptr));
        win::MSG msg;
        while (win::GetMessageW(&msg, win::HWND(), 0, 0) > 0) win::DispatchMessageW(&msg);
    });
    win::HWND receiver = made.get_future().get();
    ASSERT_TRUE(receiver);
    manager.SetUiWindowSlot(&receiver);
    receiver = win::HWND();  // the handle was taken when the slot was set

    auto response = std::make_shared<DataCoreResponse>();
    response->request = Request(60001);
    manager.PostTask([response] { BusinessPostResponse(response); });  // from a worker, as objects do
    // The join waits until the response was handled and makes the receiver's writes visible to the
    // checks below.
    ui.join();

    // The literal pins the number of kResponseNotifyMessage, so changing the constant fails here.
    EXPECT_EQ(received.message, 10025u);
    ASSERT_TRUE(received.envelope);
    EXPECT_EQ(received.envelope->response, response);
    // PostResponse fills in only the tick and the response; the request is reached through the
    // response.
    EXPECT_EQ(received.envelope->request, nullptr);
    EXPECT_EQ(received.envelope->tick, win::GetTickCount());  // the manual clock stands still
}

TEST_F(ManagerTest, ManualClockDrivesTheTickEvery200MsAndTheHeartbeatEvery30s) {
    Start();
    // Both timers are armed once the timer thread waits for the first of them.
    ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));
    log->Clear();
    // The sixth and last object sees a tick only if the five before it declined, so its counter
    // counts complete offers.
    RecordingObject& last = *factory.objects[5];
    const auto heartbeat = Concat({{"push.Heartbeat", "quote.Heartbeat"}, ForAllObjects("OnHeartbeat")});

    clock.Advance(29'999);
    // At 29,999 ms the 200 ms timer has fired 149 times, as 149 × 200 = 29,800 and the next tick
    // is due at 30,000. The offers are counted here, not logged, which keeps the log free for the
    // heartbeat.
    ASSERT_TRUE(WaitFor([&] { return last.tickOffers == 149; }));  // one task per tick, unclaimed
    EXPECT_EQ(log->Size(), 0u);  // no heartbeat yet

    // This millisecond reaches 30,000, where the first heartbeat and the 150th tick are both due.
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return log->Size() == heartbeat.size(); }));
    EXPECT_THAT(log->Get(), ElementsAreArray(heartbeat));

    clock.Advance(30'000);
    ASSERT_TRUE(WaitFor([&] { return log->Size() == 2 * heartbeat.size(); }));
    // At 60,000 ms there have been 60,000 / 200 = 300 ticks in all.
    ASSERT_TRUE(WaitFor([&] { return last.tickOffers == 300; }));

    // Shutdown ends the timer thread, and with it every timer.
    manager.UnInitialize();
    EXPECT_EQ(win::clock::PendingDeadlines(), 0);
}

// The registry and the routing under threads: workspaces made and dropped on many threads,
// answers routed from workers to a window on its UI thread while workspaces come and go.
#include "tray/uicore/workspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/win/desktop.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/uicore/workspace_testing.h"

namespace {

using namespace VeskUICore;
using testing_support::TempProgramFolder;
using testing_support::UiThread;
using uicore_testing::TestSpriteWindow;

// Counts the answers alive, so a test sees every payload freed.
struct CountedResponse : DataCoreResponse {
    // Shared by threads: a response is made on a worker and may be destroyed on the UI thread, so
    // the count has to be atomic.
    static std::atomic<int> alive;
    CountedResponse() { ++alive; }
    ~CountedResponse() override { --alive; }
};
std::atomic<int> CountedResponse::alive{0};

// A UI thread and a program folder with a one-template skin, for windows to route to.
struct RoutingSetUp {
    RoutingSetUp() {
        win::desktop::Reset();
        prog.Write("skin/style_global.xml", "<Global/>");
        prog.Write("skin/containers/a.xml", "<Container/>");
    }
    // The window is made and opened on the UI thread, which makes that thread the workspace's
    // owner. The caller gets the window on the test thread but has to destroy it through ui.Run as
    // well.
    std::unique_ptr<TestSpriteWindow> OpenWindow() {
        std::unique_ptr<TestSpriteWindow> window;
        ui.Run([&] {
            window =
                std::make_unique<TestSpriteWindow>(std::vector<std::wstring>{L"a"}, prog.binW() + L"\\skin");
            window->Open(win::RECT{0, 0, 100, 100});
        });
        return window;
    }
    // Declared before the UI thread so that it is destroyed after it; the skin folder outlives the
    // thread that reads from it.
    TempProgramFolder prog;
    UiThread ui;
};

TEST(WorkspaceRegistryThreads, IdsStayUniqueAndSlotsComeBackWhenWorkspacesRaceToRegister) {
    std::mutex m;
    std::set<int32_t> seen;
    std::atomic<bool> duplicate{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                std::vector<std::unique_ptr<CWorkspace>> mine;
                for (int i = 0; i < 3; ++i) mine.push_back(std::make_unique<CWorkspace>());
                // Taken only after the three workspaces exist, so the registrations really race.
                // Being declared after `mine`, the lock is released before the workspaces are
                // destroyed, so slots are also given back without it.
                std::lock_guard<std::mutex> lock(m);
                for (const auto& w : mine) {
                    ASSERT_NE(w->GetId(), 0);  // at most 24 are alive at once
                    // The set is never emptied, so an id handed out again in a later round counts
                    // as a duplicate, not only one shared by two live workspaces.
                    if (!seen.insert(w->GetId()).second) duplicate = true;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(seen.size(), 8u * 200u * 3u);
    std::vector<std::unique_ptr<CWorkspace>> all;
    // Fills the whole table: had one of the 4800 raced workspaces left its slot taken, the last
    // one here would get id 0.
    for (int i = 0; i < kMaxWorkspaces; ++i) all.push_back(std::make_unique<CWorkspace>());
    for (const auto& w : all) EXPECT_NE(w->GetId(), 0);
}

TEST(WorkspaceRoutingThreads, WorkersPostToTheWindowWhileOtherWorkspacesComeAndGo) {
    RoutingSetUp setUp;
    UiThread& ui = setUp.ui;
    std::unique_ptr<TestSpriteWindow> window = setUp.OpenWindow();
    const int32_t id = window->workspace.GetId();

    constexpr int kWorkers = 4, kEach = 200;
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    // Keeps one slot changing hands while the workers look up the window's id, so lookups run
    // against a table that is being written.
    std::thread churn([&] {
        while (!stop) CWorkspace passing;  // registered and gone again
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                auto request = std::make_shared<DataCoreRequest>();
                request->workspaceId = id;
                // Gives each request its own key from 1 to 800: worker 3 at i = 199 gets 600 + 199
                // + 1. Starting at 1 matters because a key whose low 32 bits are 0 is refused.
                request->subscriberKey = w * kEach + i + 1;
                request->type = 60001;
                if (DispatchToWorkspace(request.get(),
                                        MakeNotifyPayload(nullptr, std::make_shared<CountedResponse>())))
                    ++accepted;
            }
        });
    }
    for (auto& t : workers) t.join();
    stop = true;
    churn.join();
    // Comes after the workers are joined, so no record can still be posted once the UI thread has
    // settled.
    ui.Settle();
    auto got = window->TakeReceived();
    EXPECT_EQ(accepted, kWorkers * kEach);
    ASSERT_EQ(got.size(), static_cast<size_t>(kWorkers * kEach));
    std::set<int32_t> keys;
    for (const auto& r : got) keys.insert(r.key);
    // Together with the count of 800, distinct keys show that no record was lost and another
    // delivered twice in its place.
    EXPECT_EQ(keys.size(), got.size());
    // The received records still hold their responses, so they go before the living ones are
    // counted.
    got.clear();
    EXPECT_EQ(CountedResponse::alive, 0);
    ui.Run([&] { window.reset(); });
}

TEST(WorkspaceRoutingThreads, RoutingRacingTheWindowsEndIsDeliveredOrFreedNeverLost) {
    RoutingSetUp setUp;
    UiThread& ui = setUp.ui;
    // The counter is static and outlives a test, so the end is compared with this value and not
    // with 0.
    const int before = CountedResponse::alive;
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<TestSpriteWindow> window = setUp.OpenWindow();
        const int32_t id = window->workspace.GetId();
        std::atomic<bool> go{false};
        std::thread worker([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 100; ++i) {
                auto request = std::make_shared<DataCoreRequest>();
                request->workspaceId = id;
                request->subscriberKey = i + 1;
                // The result is ignored on purpose: true before the window ends and false after it
                // are both right, and which one comes depends on the race.
                DispatchToWorkspace(request.get(),
                                    MakeNotifyPayload(nullptr, std::make_shared<CountedResponse>()));
            }
        });
        // While this function holds the UI thread, records posted to the window wait in its queue.
        // The reset must therefore free those already queued, while later dispatches are refused
        // and free their own payload.
        ui.Run([&] {
            go = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let some posts land first
            window->TakeReceived();
            window.reset();
        });
        // Joined inside the round because the worker uses `go` and `id`, which end with it.
        worker.join();
        ui.Settle();
    }
    // Refused records are freed at once; those already posted go with the window's end.
    EXPECT_EQ(CountedResponse::alive, before);
}

}  // namespace

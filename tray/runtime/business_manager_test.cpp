/*
 * Checks the manager's start-up and shutdown order, synchronous request handling, event and timer
 * dispatch, and its results when a receiver or reporter is absent. The fixture's factory supplies
 * fakes that log their creation, calls and deletion, so most checks compare the log with an
 * expected sequence. The actions run on the test's own thread, which lets the results be read
 * without waiting. Tests that look only at later behavior clear the log after Start.
 */
#include "tray/runtime/business_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/win/codepage.h"
#include "platform/win/messages.h"
#include "tray/runtime/business_task.h"
#include "tray/runtime/manager_testing.h"

using namespace manager_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::shared_ptr<DataCoreRequest> Request(int type) {
    auto request = std::make_shared<DataCoreRequest>();
    request->type = type;
    return request;
}

}  // namespace

TEST_F(ManagerTest, InitializeCreatesAndStartsEverythingInOrder) {
    // The manager creates only the last folder level, so Data has to exist before Download can be
    // made in it.
    std::filesystem::create_directories(folder.bin() / "Data");
    Start();

    auto objects = QZBusinessManagerTestPeer::Objects(manager);
    ASSERT_EQ(objects.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Keys begin at 2 because the counter starts at 1 and is incremented before use; the sixth
        // object has key 7.
        EXPECT_EQ(objects[i].first, i + 2);
        EXPECT_EQ(objects[i].second, factory.objects[i]);
    }
    // The hub must be loaded before the services that receive it are created, and both channels
    // must be started before the first Init.
    EXPECT_THAT(log->Get(), ElementsAreArray(Concat({
                                {"websocket.InitializeClient"},
                                {"create QZQuotePriceMgr", "create QZStockAbnormalMgr", "create QZInfomationMgr",
                                 "create QZCommonMgr", "create QZUserInfoMgr", "create QZLiveScheduleMgr"},
                                {"create hub", "hub.Load", "create http with hub", "create push with hub",
                                 "create quote with hub", "create reporter with hub"},
                                // The manager gave the push channel its stop event before the start.
                                {"push.Start (event open)", "quote.Start"},
                                ForAllObjects("Init"),
                            })));
    EXPECT_EQ(factory.downloadFolder, folder.binW() + L"\\Data\\Download");
    EXPECT_TRUE(std::filesystem::is_directory(folder.bin() / "Data" / "Download"));
    EXPECT_EQ(manager.GetDataCenter(), factory.hub);
}

// Pins the shutdown order: channels stop while the objects still exist, every UnInit comes before
// the first deletion, and the hub goes last because the services were given a pointer to it.
TEST_F(ManagerTest, UnInitializeStopsChannelsBeforeObjectsAndDeletesInOrder) {
    Start();
    log->Clear();
    manager.UnInitialize();

    EXPECT_THAT(log->Get(), ElementsAreArray(Concat({
                                {"push.Stop", "quote.Stop", "quote.ClearPendingRequests"},
                                ForAllObjects("UnInit"),
                                ForAllObjects("delete"),
                                // Both stop events were closed before their channels went.
                                {"http.delete", "push.delete", "quote.delete", "reporter.delete", "hub.delete"},
                            })));
    EXPECT_EQ(manager.GetDataCenter(), nullptr);
    // The entries themselves must be gone, not just the objects, since later walks over the map
    // dereference every entry.
    EXPECT_TRUE(QZBusinessManagerTestPeer::Objects(manager).empty());
}

// Runs DoRequest through each of its outcomes: a handler's true and false, a throwing handler, an
// empty one, no handler and a null request.
TEST_F(ManagerTest, SyncRequestRunsItsHandlerOnTheCallerAndReturnsItsResult) {
    factory.onInit["QZQuotePriceMgr"] = [this] {
        manager.RegisterRequestHandler(60001, [](auto) { return false; });
        manager.RegisterRequestHandler(60001, [](auto) { return true; });  // replaces the first
        manager.RegisterRequestHandler(60002, [](auto) { return false; });
        // The exception carries text that must not appear in the debug output, which is checked
        // below.
        manager.RegisterRequestHandler(60003, [](auto) -> bool { throw std::runtime_error("token=s3cret"); });
        // An empty handler is stored like any other, so the lookup finds it; DoRequest must then
        // return false instead of calling it, as an empty std::function throws when called.
        manager.RegisterRequestHandler(60004, {});
    };
    Start();
    testing_support::DebugCapture debug;

    struct Case {
        int type;
        bool result;
    };
    // Types 60000 and 60009 were never registered and fail at the lookup, whereas 60004 gets past
    // it and fails on the empty handler.
    for (const Case& c : {Case{60000, false}, Case{60001, true}, Case{60002, false}, Case{60003, false},
                          Case{60004, false}, Case{60009, false}}) {
        EXPECT_EQ(manager.DoRequest(Request(c.type), true), c.result) << c.type;
    }
    EXPECT_FALSE(manager.DoRequest(nullptr, true));

    // The failing handler is named by its type only.
    EXPECT_THAT(debug.All(), HasSubstr(L"[VeskTray] request 60003 failed"));
    EXPECT_THAT(debug.All(), Not(HasSubstr(L"s3cret")));

    // Shutdown forgets the handlers with the objects they were bound to.
    manager.UnInitialize();
    EXPECT_FALSE(manager.DoRequest(Request(60001), true));
}

// Event 25 is kSelfStockChangedEvent, and its reload must be logged before the first OnEvent.
// Event 3 shows that other events cause no reload.
TEST_F(ManagerTest, BroadcastReachesObjectsInOrderAndEvent25ReloadsTheListFirst) {
    Start();
    log->Clear();
    manager.BroadcastEvent(25, 1);
    manager.BroadcastEvent(3, 0);
    EXPECT_THAT(log->Get(), ElementsAreArray(Concat({{"hub.ReloadSelfStock"}, ForAllObjects("OnEvent(25,1)"),
                                                     ForAllObjects("OnEvent(3,0)")})));
}

TEST_F(ManagerTest, TimerTaskIsOfferedInOrderUntilAnObjectClaimsIt) {
    // The third object claims timer 7, so the offer must end after three calls; timer 8 has no
    // claimant and goes to all six.
    factory.claims["QZInfomationMgr"] = {7};
    Start();
    log->Clear();

    QZBusinessTimerTask(7).Run();
    EXPECT_THAT(log->Get(), ElementsAre("QZQuotePriceMgr.OnTimer(7)", "QZStockAbnormalMgr.OnTimer(7)",
                                        "QZInfomationMgr.OnTimer(7)"));
    log->Clear();
    QZBusinessTimerTask(8).Run();
    EXPECT_THAT(log->Get(), ElementsAreArray(ForAllObjects("OnTimer(8)")));
}

// A response that cannot be delivered must not leak. A null slot or handle makes PostResponse
// return before it builds an envelope; for the destroyed window the post fails and the envelope is
// freed with its reference.
TEST_F(ManagerTest, ResponseWithoutALiveReceiverIsReleased) {
    Start();
    win::WNDCLASSEXW wc;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = L"ManagerTestReceiver";
    win::RegisterClassExW(&wc);
    win::HWND gone = win::CreateWindowExW(0, L"ManagerTestReceiver", L"", 0, 0, 0, 1, 1, win::HWND(), nullptr,
                                          nullptr, nullptr);
    ASSERT_TRUE(gone);
    win::DestroyWindow(gone);
    win::HWND none;

    struct Case {
        const char* name;
        win::HWND* slot;
    };
    for (const Case& c : {Case{"no slot", nullptr}, Case{"null handle", &none}, Case{"destroyed window", &gone}}) {
        manager.SetUiWindowSlot(c.slot);
        auto response = std::make_shared<DataCoreResponse>();
        // The weak pointer holds no reference, and the test moves its own into the call, so expiry
        // proves that nothing kept the response.
        std::weak_ptr<DataCoreResponse> watch = response;
        BusinessPostResponse(std::move(response));
        EXPECT_TRUE(watch.expired()) << c.name;
    }
}

// The callback must report an outcome in both cases: true through the reporter, and false from the
// manager itself once shutdown has removed the reporter.
TEST_F(ManagerTest, TrackEventGoesToTheReporterAndFailsWithoutIt) {
    Start();
    std::vector<bool> outcomes;
    EXPECT_TRUE(manager.TrackEvent("ball_click", {}, [&](bool ok) { outcomes.push_back(ok); }));
    manager.UnInitialize();
    EXPECT_FALSE(manager.TrackEvent("ball_click", {}, [&](bool ok) { outcomes.push_back(ok); }));
    EXPECT_THAT(outcomes, ElementsAre(true, false));
}

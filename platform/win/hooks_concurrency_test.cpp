/*
 * Checks that hook callbacks run on the thread that set the hook, that event range and own-process
 * filters apply, and that setting a hook can fail. Hooks are set through a UI thread, events are
 * raised from the test thread, and Callback records each one in a global list under a mutex.
 * TakeSeen empties that list between steps, so each check covers only what happened since the last
 * one.
 */
#include "platform/win/hooks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/win/desktop.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "testing/message_log.h"
#include "testing/ui_thread.h"

using namespace win;
using testing_support::MessageLog;
using testing_support::UiThread;

namespace {

struct Seen {
    DWORD event;
    HWND hwnd;
    LONG idObject;
    DWORD thread;  // where the callback ran
};
std::mutex g_mutex;
std::vector<Seen> g_seen;

void Callback(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG, DWORD, DWORD) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_seen.push_back(Seen{event, hwnd, idObject, GetCurrentThreadId()});
}

std::vector<Seen> TakeSeen() {
    std::lock_guard<std::mutex> g(g_mutex);
    return std::exchange(g_seen, {});
}

class HookTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::Reset();
        // The list is global and outlives a test, so entries from an earlier test are dropped
        // here.
        TakeSeen();
    }
    void TearDown() override { desktop::Reset(); }
    UiThread ui;
};

TEST_F(HookTest, EventsReachTheHookOnTheHookingThread) {
    auto hook = ui.Call([] {
        return SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, Callback, 0, 0,
                               WINEVENT_OUTOFCONTEXT);
    });
    // The two event ranges don't overlap, so one event is recorded at most once although both
    // hooks share Callback.
    auto location = ui.Call([] {
        return SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, Callback, 0, 0,
                               WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    });
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(location, nullptr);

    desktop::ForeignWindow fw;
    fw.processId = 5150;
    fw.rect = RECT{0, 0, 640, 480};
    HWND other = desktop::AddForeignWindow(fw);
    // FireWinEvent waits for the hooking thread, so the list can be read straight away.
    desktop::FireWinEvent(EVENT_SYSTEM_FOREGROUND, other, OBJID_WINDOW);
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hwnd, other);
    EXPECT_EQ(seen[0].thread, ui.id());

    // The desktop raises them too: a foreground change, a moved window of another process.
    SetForegroundWindow(other);
    SetWindowPos(other, HWND(), 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ui.Settle();  // the hooking thread's loop delivers them
    seen = TakeSeen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].event, EVENT_SYSTEM_FOREGROUND);
    EXPECT_EQ(seen[1].event, EVENT_OBJECT_LOCATIONCHANGE);
    EXPECT_EQ(seen[1].hwnd, other);

    // Moving a window of this process is skipped by the hook that asked so.
    MessageLog log;
    HWND own = ui.Call([&] { return log.Create(L"own", WS_POPUP, 0, RECT{0, 0, 5, 5}); });
    // The foreground hook ignores this because a location change is outside its range, and the
    // location hook because the window belongs to this process.
    ui.Run([&] { SetWindowPos(own, HWND(), 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
    ui.Settle();
    EXPECT_TRUE(TakeSeen().empty());

    EXPECT_TRUE(ui.Call([&] { return UnhookWinEvent(hook); }));
    // The first call erased the id, so the second finds nothing to remove.
    EXPECT_FALSE(UnhookWinEvent(hook));
    desktop::FireWinEvent(EVENT_SYSTEM_FOREGROUND, other);
    EXPECT_TRUE(TakeSeen().empty());
    UnhookWinEvent(location);
}

TEST_F(HookTest, SettingAHookCanBeMadeToFail) {
    desktop::SetWinEventHooksFail(true);
    EXPECT_EQ(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, Callback, 0, 0, WINEVENT_OUTOFCONTEXT), nullptr);
    desktop::SetWinEventHooksFail(false);
    // With the switch off again, the null result can come only from WINEVENT_INCONTEXT.
    EXPECT_EQ(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, Callback, 0, 0, WINEVENT_INCONTEXT), nullptr);
    // The same arguments as in the first call now succeed, which shows that the switch leaves
    // nothing behind.
    auto h = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, Callback, 0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(h, nullptr);
    UnhookWinEvent(h);
}

}  // namespace

/*
 * Runs real threads against the message queues to check ordering, cross-thread sends, queue
 * creation and timers. The window tests record what the window procedure receives through `g_log`,
 * while the thread tests read messages straight from their own loops. Promises and flags hand over
 * window handles and thread ids, so nothing is sent before the receiver is ready. The timer test
 * replaces real time with a manual clock to get exact ticks.
 */
#include "platform/win/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/kernel.h"
#include "platform/win/messages_testing.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

using namespace win;
using testing_support::ManualClock;
using namespace messages_testing;

TEST(Messages, PostedMessagesArriveInOrderAndDeadWindowsRefuse) {
    Log log;
    // Set before the window is created, because WM_CREATE is already recorded.
    g_log = &log;
    RegisterOnce();
    HWND h = CreateWindowExW(0, L"testrecorder", L"t", 0, 0, 0, 10, 10, HWND(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_TRUE(IsWindow(h));
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());

    // Posts from another thread arrive in order; a same-thread send runs at once.
    std::thread poster([h] {
        for (WPARAM i = 0; i < 50; ++i) ASSERT_TRUE(PostMessageW(h, WM_USER + 1, i, 0));
        PostMessageW(h, WM_USER + 3, 0, 0);
    });
    // Called on the owning thread, so it returns 2 * 21 directly while the posted messages still
    // wait for Pump().
    EXPECT_EQ(SendMessageW(h, WM_USER + 2, 21, 0), 42);
    EXPECT_EQ(Pump(), 7);
    poster.join();
    auto seen = log.Get();
    ASSERT_EQ(seen.size(), 51u);  // WM_CREATE + 50
    EXPECT_EQ(seen[0].first, WM_CREATE);
    for (WPARAM i = 0; i < 50; ++i) EXPECT_EQ(seen[i + 1].second, i);

    SetWindowLongPtrW(h, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    // The queue still exists here; the post fails because the window is gone.
    EXPECT_FALSE(PostMessageW(h, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(HWND(), WM_USER + 1, 0, 0));
    EXPECT_FALSE(PostMessageW(HWND(0x7FFFFFFF), WM_USER + 1, 0, 0));
}

TEST(Messages, SendAcrossThreadsWaitsForTheOwner) {
    Log log;
    g_log = &log;
    RegisterOnce();
    std::promise<HWND> made;
    std::thread owner([&] {
        HWND h = CreateWindowExW(0, L"TestRecorder", L"", 0, 0, 0, 1, 1, HWND(), nullptr, nullptr, nullptr);
        made.set_value(h);
        Pump();
    });
    HWND h = made.get_future().get();
    // The owner answers this from inside Pump(), as sent items are run while it fetches messages.
    EXPECT_EQ(SendMessageW(h, WM_USER + 2, 5, 0), 10);
    PostMessageW(h, WM_USER + 3, 0, 0);
    owner.join();
    // The thread's end took its window with it.
    EXPECT_FALSE(IsWindow(h));
}

TEST(Messages, ThreadMessagesNeedAQueue) {
    std::promise<DWORD> ready;
    std::atomic<bool> allowPeek{false};
    std::promise<UINT> got;
    std::thread t([&] {
        ready.set_value(GetCurrentThreadId());
        while (!allowPeek) std::this_thread::yield();
        MSG msg;
        PeekMessageW(&msg, HWND(), WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
        // Tells the main thread that the queue now exists. Posting before this point would fail,
        // as the next check shows.
        allowPeek = false;
        GetMessageW(&msg, HWND(), 0, 0);
        got.set_value(msg.message);
    });
    DWORD tid = ready.get_future().get();
    EXPECT_FALSE(PostThreadMessageW(tid, WM_USER + 9, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    allowPeek = true;
    while (allowPeek) std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessageW(tid, WM_USER + 9, 0, 0));
    EXPECT_EQ(got.get_future().get(), WM_USER + 9);
    t.join();
}

TEST(Messages, ManualClockDeliversTimersInOrder) {
    ManualClock clock;
    struct Fired {
        std::mutex m;
        std::vector<std::pair<UINT_PTR, uint64_t>> list;
    } fired;
    std::promise<DWORD> ready;
    std::thread t([&] {
        MSG msg;
        PeekMessageW(&msg, HWND(), 0, 0, PM_NOREMOVE);
        UINT_PTR a = SetTimer(HWND(), 0, 200, nullptr);
        UINT_PTR b = SetTimer(HWND(), 0, 500, nullptr);
        // `a` was due at 200 and is now due at 300; no second timer is added.
        UINT_PTR again = SetTimer(HWND(), a, 300, nullptr);  // re-arming an id replaces it
        ASSERT_EQ(again, a);
        ASSERT_NE(a, b);
        ready.set_value(GetCurrentThreadId());
        while (GetMessageW(&msg, HWND(), 0, 0) > 0) {
            if (msg.message == WM_TIMER) {
                std::lock_guard<std::mutex> g(fired.m);
                // Ids come from a running counter, so they are mapped to 1 and 2 for a stable
                // comparison.
                fired.list.emplace_back(msg.wParam == a ? 1 : 2, GetTickCount64());
                if (msg.wParam == b) KillTimer(HWND(), b);  // b fires once
            }
        }
    });
    DWORD tid = ready.get_future().get();
    // The manual clock has not moved since the timers were set, so this is also their starting
    // tick.
    const uint64_t t0 = GetTickCount64();
    clock.Advance(1000);
    // PostQuitMessage would reach only the calling thread's queue; a posted WM_QUIT ends the loop
    // of the other one.
    PostThreadMessageW(tid, WM_QUIT, 0, 0);
    t.join();
    // The first timer repeats every 300 ticks: 300, 600 and 900, with 1200 beyond the advance of
    // 1000. The second fires at 500 and is then killed, so 1000 brings no repeat.
    std::vector<std::pair<UINT_PTR, uint64_t>> want = {
        {1, t0 + 300}, {2, t0 + 500}, {1, t0 + 600}, {1, t0 + 900}};
    EXPECT_EQ(fired.list, want);
}

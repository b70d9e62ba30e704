/*
 * Runs timers on a window against a hand-driven clock and checks which WM_TIMER messages reach the
 * queue.
 */
#include "platform/win/messages.h"

#include <gtest/gtest.h>

#include "platform/win/messages_testing.h"
#include "testing/temp_program_folder.h"

using namespace win;
using namespace messages_testing;
using testing_support::ManualClock;

TEST(Messages, WindowTimersAreReplacedAndDieWithTheWindow) {
    Log log;
    // Set before the window exists, because RecordingProc writes WM_CREATE through this pointer.
    g_log = &log;
    RegisterOnce();
    ManualClock clock;
    HWND h = CreateWindowExW(0, L"TestRecorder", L"", 0, 0, 0, 1, 1, HWND(), nullptr, nullptr, nullptr);
    EXPECT_EQ(SetTimer(h, 5, 100, nullptr), 5u);
    // Same id, so the 100 ms period gives way to 50 ms; the 120 ms below then cover two
    // expirations but leave one message.
    EXPECT_EQ(SetTimer(h, 5, 50, nullptr), 5u);
    clock.Advance(120);  // nobody pumps: at most the stepper's real-time bound is spent
    MSG msg;
    int timers = 0;
    while (PeekMessageW(&msg, HWND(), 0, 0, PM_REMOVE)) timers += msg.message == WM_TIMER;
    EXPECT_EQ(timers, 1);  // expirations coalesce, as on Windows
    EXPECT_TRUE(KillTimer(h, 5));
    EXPECT_FALSE(KillTimer(h, 5));
    // Left running, a 10 ms timer would expire ten times in the 100 ms that follow.
    SetTimer(h, 6, 10, nullptr);
    DestroyWindow(h);
    clock.Advance(100);
    EXPECT_FALSE(PeekMessageW(&msg, HWND(), 0, 0, PM_REMOVE));
}

/*
 * Drives simulated mouse and keyboard input against real message handling on a UI thread and
 * checks which window received what. Shown creates windows on that thread, the desktop calls run
 * on the test thread, and the log records each message with its parameters. Since each desktop
 * call waits for the receiving thread, the log can be read right after it. The cases cover
 * capture, activation, leave tracking, caption drags, keys, the wheel and transparent pixels.
 */
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include "platform/win/desktop.h"
#include "platform/win/window_table.h"
#include "testing/message_log.h"
#include "testing/ui_thread.h"

using namespace win;
using testing_support::MessageLog;
using testing_support::UiThread;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::Reset(); }

    HWND Shown(RECT r, DWORD exStyle = 0) {
        // Created through the UI thread so that the window belongs to it and its messages are
        // handled there. SW_SHOWNA shows the window without activating it, which leaves activation
        // to the press under test.
        return ui.Call([&] {
            HWND h = log.Create(L"w", WS_POPUP, exStyle, r);
            ShowWindow(h, SW_SHOWNA);
            return h;
        });
    }

    std::vector<MessageLog::Entry> Mouse(HWND h) {
        return log.Entries(h, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSELEAVE,
                               WM_MOUSEWHEEL});
    }

    // Members are destroyed in reverse order, so the log outlives the UI thread object whose
    // windows write to it.
    MessageLog log;
    UiThread ui;
};

TEST_F(InputTest, MouseGoesToTheWindowBelowOrTheCaptureInClientCoordinates) {
    HWND back = Shown(RECT{0, 0, 400, 400});
    HWND front = Shown(RECT{100, 100, 200, 200});

    desktop::MoveCursor(150, 120);
    desktop::Click(desktop::Button::Left);
    auto got = Mouse(front);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    // The window starts at (100, 100), so the cursor at (150, 120) is (50, 20) inside it.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(50, 20));
    EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[1].wParam, MK_LBUTTON);
    EXPECT_EQ(got[2].message, WM_LBUTTONUP);
    EXPECT_EQ(got[0].thread, ui.id());
    EXPECT_TRUE(Mouse(back).empty());
    // The press activated the window (WA_CLICKACTIVE) before it saw the button.
    EXPECT_EQ(log.Messages(front, {WM_ACTIVATE, WM_LBUTTONDOWN}), (std::vector<UINT>{WM_ACTIVATE, WM_LBUTTONDOWN}));
    EXPECT_EQ(LOWORD(log.Entries(front, {WM_ACTIVATE})[0].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(GetForegroundWindow(), front);

    // With the capture, moves outside still reach the capturing window, relative to it.
    log.Clear();
    ui.Run([&] { SetCapture(front); });
    desktop::MoveCursor(20, 30);
    desktop::ButtonDown(desktop::Button::Right);
    got = Mouse(front);
    ASSERT_EQ(got.size(), 2u);
    // (20, 30) lies left of and above the window at (100, 100), which gives (-80, -70).
    EXPECT_EQ(got[0].lParam, MAKELPARAM(static_cast<WORD>(-80), static_cast<WORD>(-70)));
    EXPECT_EQ(got[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(got[1].lParam), -80);
    EXPECT_TRUE(Mouse(back).empty());
    EXPECT_EQ(desktop::HeldButtons(), MK_RBUTTON);
    ui.Run([] { ReleaseCapture(); });
    // The cursor is still at (20, 30), over the back window alone. With the capture gone, that
    // window gets the release although the front one got the press.
    desktop::ButtonUp(desktop::Button::Right);
    EXPECT_EQ(Mouse(back).back().message, WM_RBUTTONUP);

    // A tracked leave is posted once the cursor is over another window.
    log.Clear();
    desktop::MoveCursor(150, 150);
    ui.Run([&] {
        TRACKMOUSEEVENT t;
        t.dwFlags = TME_LEAVE;
        t.hwndTrack = front;
        TrackMouseEvent(&t);
    });
    // This move stays inside and posts nothing, and the next one leaves and uses up the tracking.
    // The second exit at (310, 310) is not tracked, hence a single leave.
    desktop::MoveCursor(160, 160);
    desktop::MoveCursor(300, 300);
    desktop::MoveCursor(150, 150);
    desktop::MoveCursor(310, 310);
    EXPECT_EQ(log.Messages(front, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(InputTest, CaptionDragMovesTheWindowInsideTheMoveLoop) {
    HWND ball = Shown(RECT{100, 100, 300, 170});
    bool loopReturned = false;
    // As the sprite does: a press starts the system's move loop and returns when it ends.
    log.OnMessage(ball, [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_LBUTTONDOWN) return std::nullopt;
        SendMessageW(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        loopReturned = true;
        return 0;
    });
    desktop::MoveCursor(110, 110);
    desktop::ButtonDown(desktop::Button::Left);
    // ButtonDown has returned, yet the press handler is still inside the move loop, and that
    // nested loop serves this call.
    EXPECT_FALSE(ui.Call([&] { return loopReturned; }));
    desktop::MoveCursor(140, 130);
    desktop::MoveCursor(160, 150);
    desktop::ButtonUp(desktop::Button::Left);
    EXPECT_TRUE(ui.Call([&] { return loopReturned; }));
    RECT r;
    GetWindowRect(ball, &r);
    // The cursor went from (110, 110) to (160, 150), so the window moves by (50, 40) from (100,
    // 100).
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 140);
    // Two cursor moves give two WM_MOVING. WM_LBUTTONUP is asked for but absent from the expected
    // list, because the loop consumes it.
    EXPECT_EQ(log.Messages(ball, {WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_MOVING, WM_EXITSIZEMOVE}));
    EXPECT_EQ(ui.Call([] { return GetCapture(); }), HWND());

    // A window whose hit test answers HTCAPTION is dragged by the default handling.
    HWND panel = Shown(RECT{500, 500, 700, 700});
    log.OnMessage(panel, [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        // Only the top 20 rows of the panel, which starts at y 500, answer as caption. The press
        // at y 510 falls in them.
        if (m == WM_NCHITTEST && GET_Y_LPARAM(l) < 520) return HTCAPTION;
        return std::nullopt;
    });
    desktop::MoveCursor(600, 510);
    desktop::ButtonDown(desktop::Button::Left);
    // Moves by (-20, 20), which takes the panel from (500, 500) to (480, 520).
    desktop::MoveCursor(580, 530);
    desktop::ButtonUp(desktop::Button::Left);
    GetWindowRect(panel, &r);
    EXPECT_EQ(r.left, 480);
    EXPECT_EQ(r.top, 520);
    EXPECT_TRUE(log.Messages(panel, {WM_LBUTTONDOWN}).empty());
    EXPECT_EQ(log.Messages(panel, {WM_NCLBUTTONDOWN}).size(), 1u);
}

TEST_F(InputTest, KeysGoToTheFocusAndTheWheelBelowTheCursor) {
    HWND a = Shown(RECT{0, 0, 100, 100});
    HWND b = Shown(RECT{200, 0, 300, 100});
    // The focus and the cursor are on different windows, so a key or wheel message sent by the
    // wrong rule would show up in the wrong one.
    ui.Run([&] { SetFocus(a); });
    desktop::MoveCursor(250, 50);
    desktop::PressKey(VK_ESCAPE);
    desktop::Wheel(-WHEEL_DELTA);
    auto keys = log.Entries(a, {WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].wParam, VK_ESCAPE);
    auto wheel = log.Entries(b, {WM_MOUSEWHEEL});
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -WHEEL_DELTA);
    EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 250);  // screen coordinates
}

TEST_F(InputTest, TransparentPixelsOfALayeredWindowLetClicksThrough) {
    HWND back = Shown(RECT{0, 0, 100, 100});
    HWND layered = Shown(RECT{0, 0, 100, 100}, WS_EX_LAYERED | WS_EX_TOPMOST);
    detail::WindowPixels px;
    px.width = 100;
    px.height = 100;
    px.argb.assign(100 * 100, 0xFF000000u);
    // Pixels are stored row by row, so the first 100 entries are row 0. Their zero alpha is what
    // lets a click fall through.
    for (int x = 0; x < 100; ++x) px.argb[x] = 0;  // the top row is a clear margin
    detail::SetWindowPixels(layered, px);
    // The first click hits the clear row and reaches the back window; the second hits an opaque
    // pixel and stays with the layered one.
    desktop::ClickAt(50, 0);
    desktop::ClickAt(50, 50);
    EXPECT_EQ(log.Messages(back, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(log.Messages(layered, {WM_LBUTTONDOWN}).size(), 1u);
}

}  // namespace

/*
 * Runs the desktop model through its Win32-style calls and checks z-order, visibility, activation,
 * focus, capture, painting, session end and registered message ids. The fixture resets the desktop
 * before each test and creates its windows on a separate UI thread, because a window belongs to
 * the thread that creates it. Calls that depend on the calling thread, such as focus and capture,
 * go through ui.Call or ui.Run, while the test thread inspects the shared window state and the
 * message log. Where messages must still be handled by the UI thread, ui.Settle comes before the
 * check.
 */
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/kernel.h"
#include "platform/win/process.h"
#include "platform/win/window_table.h"
#include "testing/message_log.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"

using namespace win;
using testing_support::MessageLog;
using testing_support::UiThread;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::Reset(); }

    // The defaults give a hidden popup of 200 by 100 pixels, since WS_VISIBLE is not in the style.
    // Tests must show a window themselves before they can expect painting or activation.
    HWND Make(const std::wstring& title, DWORD exStyle = 0, RECT r = RECT{100, 100, 300, 200}, HWND owner = HWND(),
              DWORD style = WS_POPUP) {
        return ui.Call([&] { return log.Create(title, style, exStyle, r, owner); });
    }

    static std::vector<HWND> ZOrder() {
        std::vector<HWND> z;
        // A lambda without captures converts to the plain function pointer EnumWindows takes, so
        // the vector has to travel through the LPARAM. Returning TRUE keeps the enumeration going.
        EnumWindows(
            [](HWND h, LPARAM l) {
                reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&z));
        return z;
    }

    // The z-order restricted to the given windows.
    static std::vector<HWND> Order(std::initializer_list<HWND> of) {
        // The result follows the desktop's order, not the argument's, and leaves out the shell
        // window and anything else the test did not name.
        std::vector<HWND> out;
        for (HWND h : ZOrder()) {
            if (std::find(of.begin(), of.end(), h) != of.end()) out.push_back(h);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the log outlives the UI thread object whose
    // windows write to it. Keep this order.
    MessageLog log;
    UiThread ui;
};

TEST_F(WindowTest, TopmostBandOwnersAndForeignWindowsKeepTheirZOrder) {
    HWND a = Make(L"a");
    HWND top = Make(L"top", WS_EX_TOPMOST);
    HWND owned = Make(L"owned", 0, RECT{120, 120, 200, 180}, a);
    // Creation order alone would put `owned` before `top`; the topmost band comes first, and
    // `owned` then stands in front of its owner.
    EXPECT_EQ(Order({a, top, owned}), (std::vector<HWND>{top, owned, a}));
    EXPECT_EQ(GetWindow(owned, GW_OWNER), a);
    EXPECT_EQ(ZOrder().back(), GetShellWindow());

    // An owner made topmost takes its owned window along, in front of it.
    ui.Run([&] { SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
    EXPECT_EQ(Order({a, top, owned}), (std::vector<HWND>{owned, a, top}));
    EXPECT_TRUE(GetWindowLongPtrW(owned, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ui.Run([&] { SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
    // Back in the normal band the pair stands behind `top` again, with its inner order kept.
    EXPECT_EQ(Order({a, top, owned}), (std::vector<HWND>{top, owned, a}));

    // A window of another process enters at the front of its band; raising `a` passes it.
    desktop::ForeignWindow fw;
    fw.processId = 4242;
    fw.className = L"OtherApp";
    fw.title = L"Other";
    fw.rect = RECT{0, 0, 800, 600};
    HWND other = desktop::AddForeignWindow(fw);
    EXPECT_EQ(Order({a, top, owned, other}), (std::vector<HWND>{top, other, owned, a}));
    DWORD pid = 0;
    GetWindowThreadProcessId(other, &pid);
    EXPECT_EQ(pid, 4242u);
    wchar_t name[32];
    // The count leaves out the NUL: "OtherApp" has 8 characters.
    EXPECT_EQ(GetClassNameW(other, name, 32), 8);
    EXPECT_STREQ(name, L"OtherApp");
    // SW_SHOWNA shows without activating, so the foreground window checked below is the work of
    // BringWindowToTop.
    ui.Run([&] {
        ShowWindow(a, SW_SHOWNA);
        BringWindowToTop(a);
    });
    EXPECT_EQ(Order({a, top, owned, other}), (std::vector<HWND>{top, owned, a, other}));
    EXPECT_EQ(GetForegroundWindow(), a);

    // HWND_BOTTOM sends a window behind everything but the shell.
    ui.Run([&] { SetWindowPos(top, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
    // The shell window takes the last place, so size() - 2 is the rearmost of the others.
    EXPECT_EQ(ZOrder()[ZOrder().size() - 2], top);
    // Going to the bottom also takes the window out of the topmost band, although HWND_NOTOPMOST
    // was never passed.
    EXPECT_FALSE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(WindowTest, ShowAndHideSendShowWindowOnceAndActivateAsAsked) {
    HWND a = Make(L"a");
    HWND b = Make(L"b");
    EXPECT_FALSE(IsWindowVisible(a));
    // The return value is the earlier visibility: FALSE for this first call, TRUE for the repeat
    // below. The repeat changes nothing, so the log holds one WM_SHOWWINDOW.
    EXPECT_FALSE(ui.Call([&] { return ShowWindow(a, SW_SHOWNOACTIVATE); }));
    EXPECT_TRUE(IsWindowVisible(a));
    EXPECT_TRUE(ui.Call([&] { return ShowWindow(a, SW_SHOWNOACTIVATE); }));
    EXPECT_EQ(GetForegroundWindow(), HWND());
    EXPECT_EQ(log.Messages(a, {WM_SHOWWINDOW, WM_ACTIVATE}), (std::vector<UINT>{WM_SHOWWINDOW}));

    // The window is visible already, so SW_SHOW only has activation and focus left to do.
    ui.Run([&] { ShowWindow(a, SW_SHOW); });
    EXPECT_EQ(GetForegroundWindow(), a);
    // GetFocus answers for the calling thread, so it must be asked on the UI thread.
    EXPECT_EQ(ui.Call([] { return GetFocus(); }), a);
    // From here the log holds only the switch from `a` to `b`.
    log.Clear();
    ui.Run([&] { ShowWindow(b, SW_SHOW); });
    EXPECT_EQ(log.Messages(a, {WM_ACTIVATE, WM_KILLFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(LOWORD(log.Entries(a, {WM_ACTIVATE})[0].wParam), WA_INACTIVE);
    EXPECT_EQ(log.Messages(b, {WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}));
    // The lParam of WM_ACTIVATE names the other window of the switch, here the one that was active
    // before.
    EXPECT_EQ(log.Entries(b, {WM_ACTIVATE})[0].lParam, static_cast<LPARAM>(a.value));

    // Hiding the active window leaves no foreground window; a hidden owner keeps its owned one shown.
    HWND owned = Make(L"owned", 0, RECT{0, 0, 10, 10}, b);
    // Showing `owned` without activation leaves `b` active, which the hiding below depends on.
    ui.Run([&] { ShowWindow(owned, SW_SHOWNA); });
    log.Clear();
    EXPECT_TRUE(ui.Call([&] { return ShowWindow(b, SW_HIDE); }));
    EXPECT_EQ(GetForegroundWindow(), HWND());
    EXPECT_EQ(log.Entries(b, {WM_SHOWWINDOW})[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_TRUE(IsWindowVisible(owned));

    // Minimise parks the window and restore brings its rectangle back, with WM_SIZE kinds.
    ui.Run([&] { ShowWindow(a, SW_MINIMIZE); });
    RECT r;
    GetWindowRect(a, &r);
    EXPECT_TRUE(IsIconic(a));
    // Windows parks minimised windows at -32000.
    EXPECT_EQ(r.left, -32000);
    ui.Run([&] { ShowWindow(a, SW_RESTORE); });
    GetWindowRect(a, &r);
    EXPECT_FALSE(IsIconic(a));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 300);
    // Read before the maximise below, so the two entries are the minimise and the restore.
    auto sizes = log.Entries(a, {WM_SIZE});
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
    ui.Run([&] { ShowWindow(a, SW_MAXIMIZE); });
    GetWindowRect(a, &r);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_EQ(r.bottom, 1040);  // the work area, above the taskbar
}

TEST_F(WindowTest, WindowPosChangingMayChangeWhatApplies) {
    HWND a = Make(L"a");
    HWND top = Make(L"top", WS_EX_TOPMOST);
    // As the sprite does: any z-order change keeps the window topmost; moves are shifted.
    log.OnMessage(a, [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        // An empty optional leaves the message to the default handling, which must still run here:
        // DefWindowProcW turns WM_WINDOWPOSCHANGED into WM_MOVE and WM_SIZE.
        if (m != WM_WINDOWPOSCHANGING) return std::nullopt;
        auto* wp = reinterpret_cast<WINDOWPOS*>(l);
        // With SWP_NOZORDER set, hwndInsertAfter has no effect, so it is replaced only for real
        // z-order changes.
        if (!(wp->flags & SWP_NOZORDER)) wp->hwndInsertAfter = HWND_TOPMOST;
        wp->x += 10;
        return 0;
    });
    ui.Run([&] { SetWindowPos(a, HWND_TOP, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE); });
    RECT r;
    GetWindowRect(a, &r);
    // The handler turned the requested 50 into 60, while the top edge stays at the 60 that was
    // passed. The width stays 200 because SWP_NOSIZE makes the zero sizes count for nothing.
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 200);
    // HWND_TOP alone would have left `a` behind `top`; the handler's HWND_TOPMOST moved it to the
    // front of the topmost band.
    EXPECT_EQ(Order({a, top}), (std::vector<HWND>{a, top}));
    EXPECT_TRUE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    auto moves = log.Entries(a, {WM_MOVE, WM_SIZE});
    ASSERT_EQ(moves.size(), 1u);  // moved, not sized
    EXPECT_EQ(moves[0].message, WM_MOVE);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(60, 60));

    log.Clear();
    ui.Run([&] { MoveWindow(a, 0, 0, 40, 30, TRUE); });
    // WM_MOVE and WM_SIZE come last because the default handling of WM_WINDOWPOSCHANGED sends
    // them.
    EXPECT_EQ(log.Messages(a, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    EXPECT_EQ(log.Entries(a, {WM_SIZE})[0].lParam, MAKELPARAM(40, 30));
    RECT client;
    GetClientRect(a, &client);
    EXPECT_EQ(client.right, 40);
    POINT p{15, 15};
    ScreenToClient(a, &p);
    // The handler shifted the requested x of 0 to 10, so screen x 15 is client x 15 - 10 = 5.
    EXPECT_EQ(p.x, 5);
}

TEST_F(WindowTest, CaptureAndFocusChangesAreAnnounced) {
    HWND a = Make(L"a");
    HWND b = Make(L"b");
    // Capture is seen per thread, so the whole sequence and its checks run in one call on the UI
    // thread.
    ui.Run([&] {
        EXPECT_EQ(SetCapture(a), HWND());
        EXPECT_EQ(GetCapture(), a);
        SetCapture(a);  // capturing again still tells the window
        SetCapture(b);
        ReleaseCapture();
        EXPECT_EQ(GetCapture(), HWND());
    });
    EXPECT_EQ(GetCapture(), HWND());  // another thread never sees it
    auto lost = log.Entries(a, {WM_CAPTURECHANGED});
    // `a` is told twice: when it captures again, with itself as the new capture, and when `b`
    // takes over. Releasing tells `b`, with a null new capture.
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].lParam, static_cast<LPARAM>(a.value));
    EXPECT_EQ(lost[1].lParam, static_cast<LPARAM>(b.value));
    ASSERT_EQ(log.Entries(b, {WM_CAPTURECHANGED}).size(), 1u);
    EXPECT_EQ(log.Entries(b, {WM_CAPTURECHANGED})[0].lParam, 0);

    ui.Run([&] {
        ShowWindow(a, SW_SHOWNA);
        ShowWindow(b, SW_SHOWNA);
        EXPECT_EQ(SetFocus(a), HWND());  // activates a, which takes the focus
        EXPECT_EQ(GetActiveWindow(), a);
        SetFocus(b);
    });
    // Each switch sends the activation message before the focus message, both when `a` gains them
    // and when it loses them to `b`.
    EXPECT_EQ(log.Messages(a, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS, WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(log.Messages(b, {WM_ACTIVATE, WM_SETFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
}

TEST_F(WindowTest, ForegroundChangesCanBeRefused) {
    HWND a = Make(L"a");
    desktop::ForeignWindow fw;
    fw.processId = 777;
    fw.rect = RECT{0, 0, 100, 100};
    HWND other = desktop::AddForeignWindow(fw);
    desktop::SetForegroundRefused(true);
    EXPECT_FALSE(SetForegroundWindow(other));
    EXPECT_EQ(GetForegroundWindow(), HWND());
    // The programs' fallback: a topmost flip raises the window without activating it.
    SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Leaving the topmost band puts the window at the front of the normal one. No topmost window
    // exists in this test, so that is the front of the whole z-order.
    SetWindowPos(other, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(ZOrder().front(), other);
    EXPECT_EQ(GetForegroundWindow(), HWND());

    desktop::SetForegroundRefused(false);
    EXPECT_TRUE(AllowSetForegroundWindow(777));
    EXPECT_EQ(desktop::ForegroundGrant(), 777u);
    // `a` must be active first, otherwise the switch to `other` would have nothing to deactivate.
    ui.Run([&] { ShowWindow(a, SW_SHOW); });
    EXPECT_TRUE(SetForegroundWindow(other));
    EXPECT_EQ(GetForegroundWindow(), other);
    ui.Settle();  // the deactivation reached the window's thread without the caller waiting
    EXPECT_EQ(LOWORD(log.Entries(a, {WM_ACTIVATE}).back().wParam), WA_INACTIVE);
    // Foreground changes are allowed again here, so it is the handle, which names no window, that
    // makes this fail.
    EXPECT_FALSE(SetForegroundWindow(HWND(0x12345)));
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndOnceForManyInvalidations) {
    HWND a = Make(L"a");
    std::vector<UINT> order;
    log.OnMessage(a, [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER || m == WM_PAINT) order.push_back(m);
        if (m == WM_PAINT) {
            RECT r;
            EXPECT_TRUE(detail::TakeUpdateRect(h, &r));  // what BeginPaint does
            // One paint covers the union of both rectangles: 5..20 and 40..60 give 5..60.
            EXPECT_EQ(r.left, 5);
            EXPECT_EQ(r.right, 60);
            return 0;
        }
        return std::nullopt;
    });
    ui.Run([&] {
        ShowWindow(a, SW_SHOWNA);
        // Without this the whole-window area would stay in the union, and the handler would see a
        // left edge of 0, not 5.
        detail::TakeUpdateRect(a, nullptr);  // showing invalidated the whole window
        RECT r1{5, 5, 20, 20}, r2{40, 10, 60, 30};
        InvalidateRect(a, &r1, TRUE);
        InvalidateRect(a, &r2, TRUE);
        // Posted after both invalidations and still handled before the paint, since WM_PAINT waits
        // for an empty queue.
        PostMessageW(a, WM_USER, 0, 0);
    });
    ui.Settle();
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT}));

    // UpdateWindow paints at once; a hidden window is never painted.
    order.clear();
    ui.Run([&] {
        // Spans 5 to 60 as well, so the handler's checks hold for this paint too.
        RECT r{5, 0, 60, 10};
        InvalidateRect(a, &r, FALSE);
        UpdateWindow(a);
        // Checked before the UI thread returns to its queue, which proves that UpdateWindow sent
        // the paint itself.
        EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT}));
        ShowWindow(a, SW_HIDE);
        InvalidateRect(a, &r, FALSE);
    });
    ui.Settle();
    EXPECT_EQ(order.size(), 1u);
}

TEST_F(WindowTest, SessionEndAsksThenTellsEveryTopLevelWindow) {
    HWND a = Make(L"a");
    HWND b = Make(L"b");
    EXPECT_TRUE(desktop::EndSession());
    EXPECT_EQ(log.Messages(a, {WM_QUERYENDSESSION, WM_ENDSESSION}),
              (std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION}));
    EXPECT_EQ(log.Entries(b, {WM_ENDSESSION})[0].wParam, static_cast<WPARAM>(TRUE));
    log.OnMessage(b, [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // FALSE makes an optional that holds 0, which is an answer and refuses the session end;
        // nullopt would fall back to the default consent.
        if (m == WM_QUERYENDSESSION) return FALSE;
        return std::nullopt;
    });
    EXPECT_FALSE(desktop::EndSession());
    // A refusal by `b` is still announced to `a`, with a wParam of FALSE because the session goes
    // on.
    EXPECT_EQ(log.Entries(a, {WM_ENDSESSION}).back().wParam, static_cast<WPARAM>(FALSE));
}

TEST(RegisteredMessages, SameNameSameIdInTheRangeAndInAnotherProcess) {
    UINT a = RegisterWindowMessageW(L"VeskStation.Ipc.Inner.v1");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    // Names differing only in case share an id.
    EXPECT_EQ(RegisterWindowMessageW(L"veskstation.ipc.inner.V1"), a);
    EXPECT_NE(RegisterWindowMessageW(L"Another"), a);
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);

    testing_support::TempProgramFolder prog;
    const auto out = prog.root() / "id";
    // The helper program is looked up beside the running test binary, so the working directory
    // does not matter.
    const std::wstring child =
        Utf8ToWideStrict((std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesk_win_test_child").string());
    // CreateProcessW takes a writable command line, hence a non-const string passed with data().
    std::wstring cmd = L"child message VeskStation.Ipc.Inner.v1 " + QuoteArgument(Utf8ToWideStrict(out.string()));
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessW(child.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // The child must have exited before its output file is read; the wait gives up after 10
    // seconds.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(testing_support::TempProgramFolder::Read(out), std::to_string(a));
}

}  // namespace

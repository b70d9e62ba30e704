// The ball's edge snapping, its fitting to the work area and the full-screen watch, on the
// desktop model with the manual clock: a real ball with its real setting menu, dragged and
// dropped with the mouse, and windows of other processes in front of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/win/desktop.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/kernel.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "testing/message_log.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/runtime/business_manager.h"
#include "tray/shell/station_launch.h"
#include "tray/sprite/ball_setting_menu.h"
#include "tray/sprite/ball_wnd.h"
#include "tray/sprite/sprite_testing.h"
#include "tray/uicore/skin_testing.h"

namespace {

namespace desktop = win::desktop;
using testing_support::DebugCapture;
using testing_support::ManualClock;
using testing_support::MessageLog;
using testing_support::TempProgramFolder;
using testing_support::UiThread;

constexpr wchar_t kBallKey[] = L"Software\\VeskTray\\Ball";
const win::RECT kScreen{0, 0, 1920, 1080};
const win::RECT kWork{0, 0, 1920, 1040};

// A saved registry value of the ball; -2 when missing.
int64_t Saved(const wchar_t* name) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kBallKey, 0, win::KEY_READ, &key) != 0) return -2;
    win::DWORD value = 0, type = 0, size = sizeof value;
    const bool found =
        win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size) == 0;
    win::RegCloseKey(key);
    return found ? static_cast<int32_t>(value) : -2;
}

void ForgetSavedPlace() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kBallKey, 0, win::KEY_WRITE, &key) != 0) return;
    for (const wchar_t* name : {L"BallX", L"BallY", L"BallSnapSide"}) win::RegDeleteValueW(key, name);
    win::RegCloseKey(key);
}

class BallSnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        QZBusinessManager::ResetForTesting();  // nothing left of another test's requests
        desktop::Reset();
        ForgetSavedPlace();
        ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
    }
    void TearDown() override {
        ui.Run([&] {
            ball.reset();
            if (dialog) win::DestroyWindow(dialog);
        });
        desktop::SetWinEventHooksFail(false);
        ForgetSavedPlace();
        QZBusinessManager::ResetForTesting();
    }

    // The ball as the dialog makes it, with its real setting menu.
    void Make() {
        ui.Run([&] {
            dialog = log.Create(L"dialog", win::WS_POPUP, 0, win::RECT{0, 0, 10, 10});
            ball = std::make_unique<CBallWnd>(nullptr, std::make_unique<CBallSettingMenuWnd>());
            ball->SetDialogWindow(dialog);
            ASSERT_TRUE(ball->Create());
            hwnd = ball->GetHWND();
        });
        ASSERT_TRUE(hwnd);
    }
    void Remake() {
        ui.Run([&] { ball.reset(); });
        ForgetSavedPlace();
        Make();
    }

    win::RECT Window() {
        return ui.Call([&] {
            win::RECT r{};
            win::GetWindowRect(hwnd, &r);
            return r;
        });
    }
    win::POINT BodyAt() {
        const win::RECT r = Window();
        return win::POINT{r.left + 8, r.top + 8};
    }
    bool Visible() {
        return ui.Call([&] { return win::IsWindowVisible(hwnd) != FALSE; });
    }
    void Advance(uint64_t ms) {
        clock.Advance(ms);
        ui.Settle();
    }

    // Drags the ball by its body with the mouse and drops it with the body's top left at (x, y).
    void Drop(int x, int y) {
        const win::POINT body = BodyAt();
        const win::POINT grab{body.x + 91, body.y + 27};
        desktop::MoveCursor(grab.x, grab.y);
        desktop::ButtonDown(desktop::Button::Left);
        desktop::MoveCursor(grab.x + x - body.x, grab.y + y - body.y);
        desktop::ButtonUp(desktop::Button::Left);
        ui.Settle();
    }

    struct Look {
        bool snapped, slidOut, tab, content, feed;
        int side, tabSide;
    };
    Look Now() {
        return ui.Call([&] {
            return Look{ball->IsSnapped(),
                        ball->IsSlidOut(),
                        ball->GetRoot()->IsTabLook(),
                        ball->GetPriceContainer()->GetRoot()->IsVisible(),
                        ball->IsFeedRunning(),
                        ball->GetSnapSide(),
                        ball->GetRoot()->GetTabSide()};
        });
    }
    void ExpectNormalLook() {
        const Look l = Now();
        EXPECT_FALSE(l.snapped);
        EXPECT_FALSE(l.tab);
        EXPECT_TRUE(l.content);
        EXPECT_EQ(l.feed, Visible());
    }

    TempProgramFolder prog;
    ManualClock clock;
    MessageLog log;
    UiThread ui;
    win::HWND dialog;
    std::unique_ptr<CBallWnd> ball;
    win::HWND hwnd;
};

TEST_F(BallSnapTest, DropsWithinFifteenPixelsOfAnEdgeThatTheWorkAreaReachesSnap) {
    const struct {
        const char* name;
        std::vector<desktop::Monitor> monitors;
        int x, y;  // where the body is dropped
        int side;  // -1: not snapped
    } cases[] = {
        {"left 15", {{kScreen, kWork}}, 15, 400, 0},
        {"left 16", {{kScreen, kWork}}, 16, 400, -1},
        {"right 15", {{kScreen, kWork}}, 1920 - 182 - 15, 400, 1},
        {"right 16", {{kScreen, kWork}}, 1920 - 182 - 16, 400, -1},
        {"top 15", {{kScreen, kWork}}, 800, 15, 2},
        {"top 16", {{kScreen, kWork}}, 800, 16, -1},
        {"left and top equally close: top", {{kScreen, kWork}}, 10, 10, 2},
        {"left closer than top", {{kScreen, kWork}}, 9, 10, 0},
        {"left and right equally close: right", {{{0, 0, 212, 800}, {0, 0, 212, 800}}}, 15, 400, 1},
        {"taskbar on the left", {{kScreen, {60, 0, 1920, 1080}}}, 65, 400, -1},
        {"taskbar on the left, right edge still", {{kScreen, {60, 0, 1920, 1080}}}, 1920 - 182 - 3, 400, 1},
        {"another monitor to the right",
         {{kScreen, kWork}, {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}}},
         1920 - 182 - 5,
         400,
         1},
        {"another monitor to the right, taskbar between",
         {{kScreen, {0, 0, 1880, 1080}}, {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}}},
         1880 - 182 - 5,
         400,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop::SetMonitors(c.monitors);
        Remake();
        Drop(c.x, c.y);
        const Look l = Now();
        EXPECT_EQ(l.snapped, c.side >= 0);
        if (c.side >= 0) {
            EXPECT_EQ(l.side, c.side);
            EXPECT_EQ(Saved(L"BallSnapSide"), c.side);
        } else {
            EXPECT_EQ(Saved(L"BallSnapSide"), -1);
            EXPECT_EQ(BodyAt().x, c.x);  // left where it was dropped
        }
    }
}

TEST_F(BallSnapTest, SlideEasesOutOverOneHundredFiftyMillisecondsToTheTabOfEachSide) {
    DebugCapture trace;
    Make();
    // Dropped 5 pixels from the right edge: from body x 1733 to 1909 (11 pixels left inside).
    Drop(1733, 400);
    EXPECT_EQ(BodyAt().x, 1733);  // 0 ms
    Advance(75);                  // t = 0.5, eased 0.75: 1733 + trunc(176 * 0.75)
    EXPECT_EQ(BodyAt().x, 1733 + 132);
    EXPECT_EQ(BodyAt().y, 400);
    EXPECT_FALSE(Now().tab);  // the look changes when the slide ends
    Advance(75);
    EXPECT_EQ(BodyAt().x, 1909);
    const std::wstring all = trace.All();
    for (const wchar_t* line :
         {L"EvaluateEdgeSnap 判定:", L"dist L=1733 R=5 T=400 threshold=15 side=1", L"BeginEdgeSnap 最终结果:",
          L"side=1 hiddenX=1909 outX=1738 hiddenY=400 outY=400",
          L"StartSnapAnim: bOut=0 side=1\n从(1733,400) → 到(1909,400)",
          L"SnapAnim END: 窗口 left=1901 right=2099\n球L=1909 (侧=1)"}) {
        EXPECT_NE(all.find(line), std::wstring::npos) << WideToUtf8(line);
    }

    const struct {
        int x, y;
        int side;
        win::POINT hidden;  // body position
    } sides[] = {
        {1733, 400, 1, {1920 - 11, 400}},
        {5, 300, 0, {-171, 300}},
        {700, 4, 2, {700, -43}},
        {1800, 1000, 1, {1909, 1040 - 54}},  // the free coordinate is kept inside the work area
    };
    for (const auto& s : sides) {
        SCOPED_TRACE(s.side);
        Remake();
        Drop(s.x, s.y);
        Advance(150);
        const win::POINT body = BodyAt();
        EXPECT_EQ(body.x, s.hidden.x);
        EXPECT_EQ(body.y, s.hidden.y);
        const Look l = Now();
        EXPECT_TRUE(l.snapped);
        EXPECT_FALSE(l.slidOut);
        EXPECT_TRUE(l.tab);
        EXPECT_EQ(l.tabSide, s.side);
        EXPECT_FALSE(l.content);
        EXPECT_FALSE(l.feed);
        // Only the tab is painted, on the edge that stays on the screen.
        auto png = sprite_testing::WindowPng(ui, hwnd, "ball_tab_side" + std::to_string(s.side) + ".png");
        ASSERT_TRUE(png);
        const win::POINT inTab = s.side == 0   ? win::POINT{185, 20}
                                 : s.side == 1 ? win::POINT{12, 20}
                                               : win::POINT{80, 57};
        EXPECT_EQ(gdi_testing::PixelAt(*png, inTab.x, inTab.y), 0xfffff6f6u);
        EXPECT_EQ(gdi_testing::A(gdi_testing::PixelAt(*png, 99, 35)), 0);  // the body's middle is gone
        Advance(150);
        EXPECT_EQ(BodyAt().x, s.hidden.x);  // no more slide once it is done
    }
}

TEST_F(BallSnapTest, TabSlidesOutOnceTheCursorCameBackAndInAgainHalfASecondAfterItLeft) {
    Make();
    Drop(1733, 400);
    // The cursor is put on the tab at once: right after the snap that is no reason to come out.
    desktop::MoveCursor(1915, 420);
    Advance(150 + 80 * 3);
    EXPECT_FALSE(Now().slidOut);
    EXPECT_EQ(BodyAt().x, 1909);

    // Away once, then resting on the tab: out within a hover tick and a slide.
    desktop::MoveCursor(1500, 600);
    Advance(80);
    desktop::MoveCursor(1915, 420);
    Advance(80 + 150);
    Look l = Now();
    EXPECT_TRUE(l.slidOut);
    EXPECT_EQ(BodyAt().x, 1920 - 182);
    EXPECT_FALSE(l.tab);
    EXPECT_TRUE(l.content);
    EXPECT_TRUE(l.feed);

    // The cursor stays on the ball: it stays out.
    Advance(1000);
    EXPECT_EQ(BodyAt().x, 1920 - 182);
    // It leaves: the first hover tick outside notes it; 480 ms later the ball is still out, and
    // the tick after 500 ms slides it back in.
    desktop::MoveCursor(1500, 600);
    Advance(80 + 400);
    EXPECT_EQ(BodyAt().x, 1920 - 182);
    Advance(160 + 150);
    EXPECT_EQ(BodyAt().x, 1909);
    l = Now();
    EXPECT_TRUE(l.tab);
    EXPECT_FALSE(l.feed);

    // A click on the tab slides it out as well.
    desktop::ClickAt(1915, 420);
    Advance(150);
    EXPECT_TRUE(Now().slidOut);
    EXPECT_EQ(BodyAt().x, 1920 - 182);
}

TEST_F(BallSnapTest, SwitchingSnapOffThroughTheMenuBringsAHiddenBallOutAndSavesItUnsnapped) {
    Make();
    Drop(5, 500);
    Advance(150);
    ASSERT_EQ(BodyAt().x, -171);
    ASSERT_EQ(Saved(L"BallSnapSide"), 0);
    win::HWND menu = ui.Call([&] { return ball->GetSettingMenu()->CreateWindowFor(hwnd); });
    ASSERT_TRUE(menu);
    ui.Run([&] { win::PostMessageW(menu, WM_SETTING_TOGGLE, 2, 0); });
    ui.Settle();
    EXPECT_EQ(BodyAt().x, 0);
    EXPECT_EQ(BodyAt().y, 500);
    ExpectNormalLook();
    EXPECT_TRUE(Now().feed);
    EXPECT_EQ(Saved(L"BallSnapSide"), -1);
    EXPECT_EQ(Saved(L"BallX"), -8);
    EXPECT_EQ(Saved(L"BallY"), 492);
    EXPECT_NE(TempProgramFolder::Read(prog.bin() / "Data" / "Common" / "tray.ini").find("ballsnap=0"),
              std::string::npos);
    // Off, a drop at the edge stays where it is; on again, the next one snaps.
    Drop(3, 300);
    EXPECT_FALSE(Now().snapped);
    EXPECT_EQ(BodyAt().x, 3);
    ui.Run([&] { win::PostMessageW(menu, WM_SETTING_TOGGLE, 2, 0); });
    ui.Settle();
    EXPECT_FALSE(Now().snapped);
    Drop(4, 300);
    EXPECT_TRUE(Now().snapped);
}

TEST_F(BallSnapTest, DisplayChangesRefitTheSnappedBallOrGiveItBackItsNormalLook) {
    Make();
    Drop(1733, 400);
    Advance(150);
    ASSERT_EQ(BodyAt().x, 1909);
    // A smaller screen: still snapped to its right edge, hidden there.
    desktop::SetMonitors({{{0, 0, 1600, 900}, {0, 0, 1600, 860}}});
    ui.Settle();
    EXPECT_EQ(BodyAt().x, 1600 - 11);
    EXPECT_EQ(BodyAt().y, 400);
    EXPECT_TRUE(Now().snapped);
    EXPECT_TRUE(Now().tab);
    // Lower still: the free coordinate comes back inside the work area.
    desktop::SetMonitors({{{0, 0, 1600, 400}, {0, 0, 1600, 360}}});
    ui.Settle();
    EXPECT_EQ(BodyAt().x, 1600 - 11);
    EXPECT_EQ(BodyAt().y, 360 - 54);

    // The taskbar moves to the right edge: no edge any more, the ball comes into the work area
    // with its normal look and its feed.
    desktop::SetMonitors({{{0, 0, 1600, 400}, {0, 0, 1540, 400}}});
    ui.Settle();
    EXPECT_EQ(BodyAt().x, 1540 - 182);
    ExpectNormalLook();
    EXPECT_TRUE(Now().feed);
    EXPECT_EQ(Saved(L"BallSnapSide"), -1);
    Advance(1000);  // no slide, no hover watch
    EXPECT_EQ(BodyAt().x, 1540 - 182);
}

TEST_F(BallSnapTest, AHiddenBallStaysWithItsMonitorWhenTheNextMonitorLiesBeyondItsEdge) {
    // Two monitors side by side: snapped to the first one's right edge, most of the hidden
    // window lies over the second.
    const desktop::Monitor second{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}};
    desktop::SetMonitors({{kScreen, kScreen}, second});
    Make();
    Drop(1733, 400);
    Advance(150);
    ASSERT_EQ(BodyAt().x, 1909);
    // The first monitor's taskbar appears at its bottom: still at the first monitor's edge.
    desktop::SetMonitors({{kScreen, kWork}, second});
    ui.Settle();
    EXPECT_EQ(BodyAt().x, 1909);
    EXPECT_EQ(BodyAt().y, 400);
    EXPECT_TRUE(Now().snapped);
    // Slid out, it is the same.
    desktop::ClickAt(1915, 420);
    Advance(150);
    desktop::SetMonitors({{kScreen, {0, 0, 1920, 1000}}, second});
    ui.Settle();
    EXPECT_EQ(BodyAt().x, 1920 - 182);
}

// ---- the full-screen watch

class FullScreenTest : public BallSnapTest {
protected:
    win::HWND Foreign(const std::wstring& className, const std::wstring& title, win::DWORD style,
                      win::RECT rect = kScreen, win::DWORD pid = 4242) {
        desktop::ForeignWindow w;
        w.processId = pid;
        w.threadId = pid;
        w.className = className;
        w.title = title;
        w.style = style;
        w.rect = rect;
        return desktop::AddForeignWindow(w);
    }
    void Foreground(win::HWND h) {
        ui.Run([&] { win::SetForegroundWindow(h); });
        ui.Settle();
    }
};

TEST_F(FullScreenTest, ABorderlessWindowOverTheMonitorHidesTheBallUntilItGoes) {
    DebugCapture trace;
    Make();
    const win::HWND game =
        Foreign(L"GameWindow", L"Quarterly report (draft)", win::WS_VISIBLE | win::WS_POPUP);
    const win::HWND editor = Foreign(L"Editor", L"notes", win::WS_VISIBLE | win::WS_OVERLAPPEDWINDOW,
                                     win::RECT{100, 100, 900, 700});
    Foreground(game);
    Advance(59);
    EXPECT_TRUE(Visible());
    Advance(1);
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(ui.Call([&] { return ball->IsFullScreenHidden(); }));
    EXPECT_FALSE(Now().feed);
    // While hidden it looks again every second, without any event.
    Advance(3000);
    EXPECT_FALSE(Visible());

    Foreground(editor);
    Advance(60);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(ui.Call([] { return win::GetForegroundWindow(); }), editor);  // shown without activation
    EXPECT_TRUE(Now().feed);

    // Traced once per change, with the class and the process but no title.
    const std::wstring all = trace.All();
    EXPECT_NE(all.find(L"[FsWatch] fullscreen=1"), std::wstring::npos);
    EXPECT_NE(all.find(L"[FsWatch] fullscreen=0"), std::wstring::npos);
    EXPECT_NE(all.find(L"class=\"GameWindow\""), std::wstring::npos);
    EXPECT_NE(all.find(L"pid=4242"), std::wstring::npos);
    EXPECT_EQ(all.find(L"Quarterly"), std::wstring::npos);
    EXPECT_EQ(all.find(L"notes"), std::wstring::npos);
}

TEST_F(FullScreenTest, WindowsThatDoNotCountNeverHideTheBall) {
    Make();
    // A copy of the test child named as the client, holding until released.
    const std::filesystem::path station = prog.root() / "VeskStationADV";
    std::filesystem::copy_file(
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesk_win_test_child", station);
    std::wstring cmd = Utf8ToWide("VeskStationADV hold \"" + prog.root().string() + "\"");
    win::PROCESS_INFORMATION pi;
    ASSERT_TRUE(win::CreateProcessW(Utf8ToWide(station.string()).c_str(), cmd.data(), nullptr, nullptr, FALSE,
                                    0, nullptr, nullptr, nullptr, &pi));
    ASSERT_TRUE(testing_support::WaitFor([&] { return std::filesystem::exists(prog.root() / "started"); }));

    // Other programs of this user may run a client too; the first one found is the client.
    const win::DWORD client = FindStationProcessId();
    ASSERT_NE(client, 0u);
    const struct {
        const char* name;
        win::HWND window;
    } cases[] = {
        {"maximised with a caption",
         Foreign(L"Editor", L"", win::WS_VISIBLE | win::WS_OVERLAPPEDWINDOW | win::WS_MAXIMIZE)},
        {"desktop", Foreign(L"WorkerW", L"", win::WS_VISIBLE | win::WS_POPUP)},
        {"the shell", ui.Call([] { return win::GetShellWindow(); })},
        {"the client's own",
         Foreign(L"StationFullScreen", L"", win::WS_VISIBLE | win::WS_POPUP, kScreen, client)},
        {"not covering the monitor",
         Foreign(L"GameWindow", L"", win::WS_VISIBLE | win::WS_POPUP, win::RECT{0, 0, 1920, 1079})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Foreground(c.window);
        Advance(60);
        EXPECT_TRUE(Visible());
        Advance(2000);
        EXPECT_TRUE(Visible());
    }
    std::filesystem::create_directories(prog.root() / "release");
    EXPECT_EQ(win::WaitForSingleObject(pi.hProcess, 10000), win::WAIT_OBJECT_0);
    win::CloseHandle(pi.hProcess);
    win::CloseHandle(pi.hThread);
}

TEST_F(FullScreenTest, WithoutHooksTheWatchLooksOnceASecond) {
    desktop::SetWinEventHooksFail(true);
    Make();
    const win::HWND game = Foreign(L"GameWindow", L"", win::WS_VISIBLE | win::WS_POPUP);
    const win::HWND editor =
        Foreign(L"Editor", L"", win::WS_VISIBLE | win::WS_OVERLAPPEDWINDOW, win::RECT{100, 100, 900, 700});
    Foreground(game);
    Advance(60);
    EXPECT_TRUE(Visible());  // no event reached it
    Advance(940);
    EXPECT_FALSE(Visible());
    Foreground(editor);
    Advance(999);
    EXPECT_FALSE(Visible());  // the next look is a second after the last
    Advance(1);
    EXPECT_TRUE(Visible());
}

TEST_F(FullScreenTest, AManualHideIsNeverUndone) {
    Make();
    const win::HWND game = Foreign(L"GameWindow", L"", win::WS_VISIBLE | win::WS_POPUP);
    const win::HWND editor =
        Foreign(L"Editor", L"", win::WS_VISIBLE | win::WS_OVERLAPPEDWINDOW, win::RECT{100, 100, 900, 700});
    // Closed by the user, then a full-screen window comes and goes.
    ui.Run([&] { ball->CloseBall(); });
    Foreground(game);
    Advance(60);
    // Nothing to hide, so nothing to look at again until the next event (no 60 ms polling).
    EXPECT_FALSE(ui.Call([&] { return win::KillTimer(hwnd, CBallWnd::kTimerFullScreen) != FALSE; }));
    Foreground(editor);
    Advance(1060);
    EXPECT_FALSE(Visible());
    // Hidden for a full-screen window, then closed by the user: the end of the full screen does
    // not bring it back either.
    ui.Run([&] { ball->ShowBall(); });
    Foreground(game);
    Advance(60);
    ASSERT_FALSE(Visible());
    Advance(1000);  // looked at again each second while hidden for it
    ASSERT_FALSE(Visible());
    ui.Run([&] { ball->CloseBall(); });
    Foreground(editor);
    Advance(1060);
    EXPECT_FALSE(Visible());
    ui.Run([&] { ball->ShowBall(); });
    EXPECT_TRUE(Visible());
}

// ---- the setting menu as the ball opens it

TEST_F(BallSnapTest, RightButtonOpensTheSettingMenuBesideTheBodyAndItsCommandsReachTheBall) {
    Make();
    Drop(600, 400);
    desktop::ClickAt(600 + 91, 400 + 27, desktop::Button::Right);
    win::HWND menu = ui.Call([&] { return ball->GetSettingMenu()->GetHWND(); });
    ASSERT_TRUE(menu);
    win::RECT r{};
    ui.Run([&] { win::GetWindowRect(menu, &r); });
    EXPECT_TRUE(ui.Call([&] { return win::IsWindowVisible(menu) != FALSE; }));
    EXPECT_EQ(r.left, 600 + 182 + 12 - 28);  // right of the body, centred on it
    EXPECT_EQ(r.top, 400 + 27 - 35 - 28);
    EXPECT_NE(ui.Call([&] { return ball->GetPauseMask(); }) & CBallWnd::kPauseMenu, 0);
    EXPECT_EQ(ui.Call([] { return win::GetForegroundWindow(); }), menu);

    // Near the right edge it opens on the left.
    ui.Run([&] { win::ShowWindow(menu, win::SW_HIDE); });
    Drop(1700, 400);
    desktop::ClickAt(1700 + 91, 400 + 27, desktop::Button::Right);
    ui.Run([&] { win::GetWindowRect(menu, &r); });
    EXPECT_EQ(r.left, 1700 - 128 - 28);

    // Open the client: the dialog is asked to activate it; close the ball: it hides.
    const win::POINT open{r.left + 86, r.top + 48}, close{r.left + 86, r.top + 78};
    desktop::ClickAt(open.x, open.y);
    ui.Settle();
    EXPECT_EQ(log.Messages(dialog, {CBallWnd::WM_ACTIVATE_STATION}).size(), 1u);
    EXPECT_TRUE(Visible());
    desktop::ClickAt(1700 + 91, 400 + 27, desktop::Button::Right);
    desktop::ClickAt(close.x, close.y);
    ui.Settle();
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(ui.Call([&] { return ball->IsManuallyHidden(); }));
}

}  // namespace

// The ball's setting menu on the desktop model, with a recording window standing in for the
// ball: its window, its buttons and switches, hiding, and its card read back from PNGs.
#include "tray/sprite/ball_setting_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/registry.h"
#include "testing/message_log.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/sprite/sprite_testing.h"
#include "tray/uicore/skin_testing.h"

namespace {

using gdi_testing::A;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;
using testing_support::MessageLog;
using testing_support::TempProgramFolder;
using testing_support::UiThread;

// Where the tests put the menu on the screen.
constexpr int kMenuX = 400, kMenuY = 300;

bool RunValueExists() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                           win::KEY_READ, &key) != 0) {
        return false;
    }
    wchar_t buffer[600] = {};
    win::DWORD type = 0, size = sizeof buffer;
    const bool found = win::RegQueryValueExW(key, L"VeskTray", nullptr, &type,
                                             reinterpret_cast<win::BYTE*>(buffer), &size) == 0;
    win::RegCloseKey(key);
    return found;
}

class SettingMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::desktop::Reset();
        SetStartWithLogin(false);
    }
    void TearDown() override {
        ui.Run([this] {
            menu.reset();
            if (ball) win::DestroyWindow(ball);
        });
        SetStartWithLogin(false);
    }

    // The stand-in ball and the menu's window made for it, as the ball makes it.
    void Make(bool withSkin = true) {
        if (withSkin) {
            ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
        }
        ui.Run([&] {
            ball = log.Create(L"ball", win::WS_POPUP | win::WS_VISIBLE, win::WS_EX_TOOLWINDOW,
                              win::RECT{100, 100, 298, 170});
            menu = std::make_unique<CBallSettingMenuWnd>();
            hwnd = menu->CreateWindowFor(ball);
        });
        ASSERT_TRUE(hwnd);
    }

    // Placed and shown as the ball shows it: moved, shown and brought to the foreground.
    void Show() {
        ui.Run([&] {
            win::SetWindowPos(hwnd, win::HWND(), kMenuX, kMenuY, 0, 0,
                              win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_SHOWWINDOW);
            win::SetForegroundWindow(hwnd);
            win::InvalidateRect(hwnd, nullptr, FALSE);
            win::UpdateWindow(hwnd);
        });
        ASSERT_TRUE(win::IsWindowVisible(hwnd));
    }

    bool Visible() {
        return ui.Call([&] { return win::IsWindowVisible(hwnd) != FALSE; });
    }

    std::vector<MessageLog::Entry> Posted(win::UINT message) {
        ui.Settle();
        return log.Entries(ball, {message});
    }

    // Screen point at the centre of a button.
    win::POINT ButtonCentre(const wchar_t* name) {
        return ui.Call([&] {
            const win::RECT r = menu->GetContainer()->FindControl(name)->GetPos();
            return win::POINT{kMenuX + (r.left + r.right) / 2, kMenuY + (r.top + r.bottom) / 2};
        });
    }

    std::unique_ptr<Gdiplus::Bitmap> Png(const std::string& name) {
        return sprite_testing::WindowPng(ui, hwnd, name);
    }

    std::string Ini() const { return TempProgramFolder::Read(prog.bin() / "Data" / "Common" / "tray.ini"); }

    TempProgramFolder prog;
    MessageLog log;
    UiThread ui;
    win::HWND ball;
    std::unique_ptr<CBallSettingMenuWnd> menu;
    win::HWND hwnd;
};

TEST_F(SettingMenuTest, WindowIsMadeForTheBallWithTheTemplatesTwoButtons) {
    prog.Write("Data/Common/tray.ini", "[switch]\nballsound=0\nstartup=1\n");
    Make();
    ui.Run([&] {
        wchar_t text[64] = {};
        win::GetClassNameW(hwnd, text, 64);
        EXPECT_STREQ(text, L"VeskTrayBallSettingMenuWnd");
        win::GetWindowTextW(hwnd, text, 64);
        EXPECT_STREQ(text, L"精灵设置");
        EXPECT_EQ(static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE)) & win::WS_POPUP,
                  win::WS_POPUP);
        const auto ex = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE));
        EXPECT_EQ(ex & (win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW),
                  win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW);
        win::RECT r;
        win::GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.right - r.left, 172);
        EXPECT_EQ(r.bottom - r.top, 126);
        EXPECT_FALSE(win::IsWindowVisible(hwnd));  // the ball shows it where it belongs
        EXPECT_EQ(win::GetWindow(hwnd, win::GW_OWNER), ball);
        EXPECT_EQ(menu->GetHWND(), hwnd);
        EXPECT_EQ(menu->GetOwner(), ball);
        ASSERT_NE(menu->GetContainer(), nullptr);
        EXPECT_NE(menu->GetContainer()->FindControl(L"btnOpenPc"), nullptr);
        EXPECT_NE(menu->GetContainer()->FindControl(L"btnCloseBall"), nullptr);
        // The switches were read once the template built.
        const BallSettings& s = menu->GetSettings();
        EXPECT_TRUE(s.notify);
        EXPECT_FALSE(s.sound);
        EXPECT_TRUE(s.snap);
        EXPECT_TRUE(s.startup);
    });
}

TEST_F(SettingMenuTest, EachButtonPostsItsCommandToTheBallAndHidesTheMenu) {
    Make();
    const struct {
        const wchar_t* button;
        win::WPARAM command;
    } cases[] = {{L"btnOpenPc", 0}, {L"btnCloseBall", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        log.Clear();
        Show();
        const win::POINT at = ButtonCentre(c.button);
        win::desktop::ClickAt(at.x, at.y);
        const auto posted = Posted(WM_BALL_MENU_COMMAND);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].wParam, c.command);
        EXPECT_EQ(posted[0].lParam, 0);
        EXPECT_FALSE(Visible());
    }
    // A click on the card beside the buttons is no command.
    log.Clear();
    Show();
    win::desktop::ClickAt(kMenuX + 30, kMenuY + 95);
    EXPECT_TRUE(Posted(WM_BALL_MENU_COMMAND).empty());
    EXPECT_TRUE(Visible());
}

TEST_F(SettingMenuTest, ToggleFlipsOneSwitchSavesAllFourAndTellsTheBall) {
    prog.Write("Data/Common/tray.ini", "[switch]\nballnotify=1\nballsound=1\nballsnap=1\nstartup=0\n");
    Make();
    // No control of the card sends the toggle: it comes as a message.
    ui.Run([&] { win::PostMessageW(hwnd, WM_SETTING_TOGGLE, 2, 0); });
    auto posted = Posted(WM_BALL_SWITCH_CHANGED);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_FALSE(menu->GetSettings().snap);
    std::string ini = Ini();
    for (const char* line : {"ballnotify=1", "ballsound=1", "ballsnap=0", "startup=0"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in " << ini;
    }
    EXPECT_FALSE(RunValueExists());

    // Back on, and the login start, which the save applies at once.
    log.Clear();
    ui.Run([&] {
        win::PostMessageW(hwnd, WM_SETTING_TOGGLE, 2, 0);
        win::PostMessageW(hwnd, WM_SETTING_TOGGLE, 3, 0);
    });
    posted = Posted(WM_BALL_SWITCH_CHANGED);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(posted[0].lParam, 1);
    EXPECT_EQ(posted[1].wParam, 3u);
    EXPECT_EQ(posted[1].lParam, 1);
    ini = Ini();
    EXPECT_NE(ini.find("ballsnap=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("startup=1"), std::string::npos) << ini;
    EXPECT_TRUE(RunValueExists());

    // Other ids change nothing and tell nobody.
    log.Clear();
    const std::string before = Ini();
    ui.Run([&] {
        win::PostMessageW(hwnd, WM_SETTING_TOGGLE, 4, 0);
        win::PostMessageW(hwnd, WM_SETTING_TOGGLE, static_cast<win::WPARAM>(-1), 0);
    });
    EXPECT_TRUE(Posted(WM_BALL_SWITCH_CHANGED).empty());
    EXPECT_EQ(Ini(), before);
}

TEST_F(SettingMenuTest, LosingActivationOrBeingClosedOnlyHidesIt) {
    Make();
    Show();
    ui.Run([&] { win::SetForegroundWindow(ball); });
    EXPECT_FALSE(Visible());
    Show();
    ui.Run([&] { win::SendMessageW(hwnd, win::WM_CLOSE, 0, 0); });
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(ui.Call([&] { return win::IsWindow(hwnd) != FALSE; }));
    EXPECT_TRUE(Posted(WM_BALL_MENU_COMMAND).empty());
}

TEST_F(SettingMenuTest, WithoutItsSkinTheMenuIsAnEmptyCardAndReadsNoSwitches) {
    prog.Write("Data/Common/tray.ini", "[switch]\nballsnap=0\n");
    Make(false);
    EXPECT_EQ(menu->GetContainer(), nullptr);
    EXPECT_TRUE(menu->GetSettings().snap);  // the fresh record, not the file's
    Show();
    auto png = Png("setting_menu_no_skin.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(gdi_testing::PixelAt(*png, 86, 48), 0xffffffffu);  // where a button would be
    EXPECT_EQ(gdi_testing::PixelAt(*png, 86, 78), 0xffffffffu);
}

TEST_F(SettingMenuTest, CardShadowHoverBandAndButtonTexts) {
    Make();
    Show();
    // The cursor on the first button: its hot band.
    const win::POINT first = ButtonCentre(L"btnOpenPc");
    win::desktop::MoveCursor(first.x, first.y);
    ui.Settle();
    auto png = Png("setting_menu_hover.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(A(gdi_testing::PixelAt(*png, 2, 2)), 0);      // beyond the shadow
    EXPECT_EQ(A(gdi_testing::PixelAt(*png, 170, 124)), 0);  // corner of the window
    // The shadow lies lower than the card: deeper below it than above it, and faint.
    const int below = A(gdi_testing::PixelAt(*png, 86, 102));
    const int above = A(gdi_testing::PixelAt(*png, 86, 24));
    EXPECT_GT(below, above);
    EXPECT_GT(below, 5);
    EXPECT_LT(below, 30);
    EXPECT_EQ(gdi_testing::PixelAt(*png, 30, 63), 0xffffffffu);  // card between the buttons' left ends
    EXPECT_LT(A(gdi_testing::PixelAt(*png, 28, 28)), 255);       // rounded corner
    // Hot band on the first button (its left end, away from the text), plain card on the second.
    EXPECT_EQ(gdi_testing::PixelAt(*png, 36, 48), 0xfff5f6f8u);
    EXPECT_EQ(gdi_testing::PixelAt(*png, 36, 78), 0xffffffffu);
    // Dark text ink on both buttons.
    for (int top : {34, 64}) {
        int ink = 0;
        for (int y = top; y < top + 28; ++y) {
            for (int x = 32; x < 140; ++x) {
                const uint32_t p = gdi_testing::PixelAt(*png, x, y);
                ink += R(p) < 120 && G(p) < 120 && B(p) < 120 && A(p) == 255;
            }
        }
        EXPECT_GT(ink, 40) << top;
    }
}

}  // namespace

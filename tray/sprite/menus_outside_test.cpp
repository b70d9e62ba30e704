// Only WM_COPYDATA crosses processes: another process of the user sees the menus' windows but can
// neither post nor send them anything else, so neither menu can be driven from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/text.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/process.h"
#include "platform/win/system.h"
#include "testing/message_log.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/sprite/ball_setting_menu.h"
#include "tray/sprite/tray_menu.h"
#include "tray/uicore/skin_testing.h"

namespace {

using testing_support::MessageLog;
using testing_support::TempProgramFolder;
using testing_support::UiThread;

// What the second process saw: "window=1 post=0 send=0" when the window is seen but refuses.
std::string FromOutside(const TempProgramFolder& prog, win::HWND target, win::UINT message,
                        win::WPARAM wParam) {
    // The message and wParam make the name, not the target, so calls must differ in one of them to
    // keep an earlier result from being read as their own.
    const auto out = prog.root() / ("outside-" + std::to_string(message) + "-" + std::to_string(wParam));
    // Found beside the running test binary, so the working directory doesn't matter.
    const std::string child =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesk_win_test_child").string();
    // CreateProcessW takes a writable command line, hence a non-const string. The window handle
    // crosses as a decimal number, and the quotes keep an output path with spaces in one argument.
    std::wstring cmd =
        Utf8ToWide("child post " + std::to_string(target.value) + " " + std::to_string(message) + " " +
                   std::to_string(wParam) + " \"" + out.string() + "\"");
    win::PROCESS_INFORMATION pi;
    if (!win::CreateProcessW(Utf8ToWide(child).c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi)) {
        return "not started";
    }
    // After 20 seconds the answer is "hung", which matches no expected string, so a stuck child
    // fails the test instead of blocking it.
    const bool ended = win::WaitForSingleObject(pi.hProcess, 20000) == win::WAIT_OBJECT_0;
    win::CloseHandle(pi.hProcess);
    win::CloseHandle(pi.hThread);
    return ended ? TempProgramFolder::Read(out) : "hung";
}

TEST(MenusFromOutside, AnotherProcessSeesTheWindowsButCannotDriveThem) {
    win::desktop::Reset();
    TempProgramFolder prog;
    ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
    prog.Write("Data/Common/tray.ini", "[switch]\nballsnap=1\nstartup=0\n");
    // The tray program meets other processes through its named objects (its instance mutex).
    const win::HANDLE instance = win::CreateMutexW(nullptr, FALSE, L"VeskTestMenus.Instance");
    ASSERT_TRUE(instance);
    MessageLog log;
    UiThread ui;
    win::HWND owner, settingHwnd, trayHwnd;
    std::unique_ptr<CBallSettingMenuWnd> setting;
    std::unique_ptr<CTrayMenuWnd> tray;
    // A window belongs to the thread that creates it, so creation, popup and teardown all go
    // through ui while the test thread waits in FromOutside. The lambda fills locals by reference,
    // and the assertion below reads them once Run returns.
    ui.Run([&] {
        owner = log.Create(L"owner", win::WS_POPUP, 0, win::RECT{0, 0, 10, 10});
        setting = std::make_unique<CBallSettingMenuWnd>();
        settingHwnd = setting->CreateWindowFor(owner);
        tray = std::make_unique<CTrayMenuWnd>();
        tray->SetOwner(owner);
        trayHwnd = tray->Create(owner, L"托盘菜单", win::WS_POPUP,
                                win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, 0, 0,
                                CTrayMenuWnd::kWidth, CTrayMenuWnd::kHeight);
    });
    ASSERT_TRUE(settingHwnd && trayHwnd);
    // Shown first, so the visibility check at the end can notice an Escape or WM_CLOSE that got
    // through.
    ui.Run([&] { tray->Popup(win::POINT{500, 500}, false); });

    // The window=1 part matters as much as the zeros: with a wrong handle, posting and sending
    // would fail too and prove nothing.
    const std::string refused = "window=1 post=0 send=0";
    EXPECT_EQ(FromOutside(prog, settingHwnd, WM_SETTING_TOGGLE, 2), refused);
    EXPECT_EQ(FromOutside(prog, settingHwnd, WM_SETTING_COMMAND, 1), refused);
    EXPECT_EQ(FromOutside(prog, trayHwnd, win::WM_KEYDOWN, win::VK_ESCAPE), refused);
    EXPECT_EQ(FromOutside(prog, trayHwnd, win::WM_CLOSE, 0), refused);
    // The checks below look for things that did not happen, so they come after Settle; a message
    // still waiting could otherwise be missed.
    ui.Settle();
    // Still the ballsnap=1 written to tray.ini above.
    EXPECT_TRUE(setting->GetSettings().snap);
    EXPECT_TRUE(log.Entries(owner, {WM_BALL_SWITCH_CHANGED, WM_BALL_MENU_COMMAND, win::WM_COMMAND}).empty());
    EXPECT_TRUE(ui.Call([&] { return win::IsWindowVisible(trayHwnd) != FALSE; }));

    // Destroying an owner window also destroys the windows it owns, so the menu objects go before
    // it.
    ui.Run([&] {
        setting.reset();
        tray.reset();
        win::DestroyWindow(owner);
    });
    win::CloseHandle(instance);
}

}  // namespace

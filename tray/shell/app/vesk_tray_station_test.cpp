// The dialog with the ball and the main client: the ball's start, the tray commands, activation,
// page jumps and the client's own commands about the ball.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/gdi/gdi.h"
#include "platform/win/desktop.h"
#include "tray/shell/app/shell_testing.h"
#include "tray/shell/app/vesk_tray_dlg.h"
#include "tray/shell/station_launch.h"
#include "tray/shell/tray_ini.h"
#include "tray/sprite/ball_wnd.h"
#include "tray/sprite/tray_menu.h"

using shell_testing::ShellFixture;
using shell_testing::SilentClient;
using shell_testing::StationClient;
using shell_testing::TrackProps;

namespace {

// Holds one unstarted ShellFixture for each test and skips the body when the station program is
// missing. Tests that loop over start conditions build a fresh ShellFixture per case and leave f
// unstarted.
class ShellStationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ipc_testing::HaveStation()) GTEST_SKIP() << "the station program is not built";
    }
    // Three separate states count as not visible: no ball object, an object without a window, and
    // a window that is not shown.
    bool BallVisible() {
        CBallWnd* ball = f.Dialog().Ball();
        return ball && ball->GetHWND() && win::IsWindowVisible(ball->GetHWND());
    }
    bool Heard(const wchar_t* text) const { return f.debug.All().find(text) != std::wstring::npos; }
    // The sources of the reported starts, oldest first, so back() is the latest visit. A ball that
    // returns without a new start event leaves this list unchanged.
    std::vector<std::string> Starts() {
        std::vector<std::string> sources;
        for (const TrackProps& p : f.Reporter().Named("desktop_spirit_start"))
            sources.push_back(p.at("start_source"));
        return sources;
    }
    // Counts whole entries, over the log since the fixture began or was last cleared; the counts
    // expected below therefore grow through a test.
    size_t Logged(const std::string& entry) const {
        size_t n = 0;
        for (const auto& e : f.log->Get()) n += e == entry;
        return n;
    }
    // Requests run on the pool: their entries arrive a moment later.
    bool PumpUntilLogged(const std::string& entry, size_t count) {
        // The wait ends at count or more, and the second test then demands exactly count. With
        // count 2, a log that jumps from 1 to 3 entries ends the wait but returns false.
        return ipc_testing::PumpUntil([&] { return Logged(entry) >= count; }) && Logged(entry) == count;
    }
    // SendMessage returns after the dialog's handler has run; the pump then handles whatever that
    // handler posted, so callers can check the result at once.
    void Command(int id) {
        f.Dialog().SendMessage(win::WM_COMMAND, static_cast<win::WPARAM>(id), 0);
        ipc_testing::Pump();
    }
    // The client's copy beside the program under `name` (without ".exe").
    void PlaceStation(const std::string& name) {
        ASSERT_TRUE(shell_testing::PlaceProgram(VESK_STATION_EXE, f.prog.bin(), name));
    }
    std::string Ini(const wchar_t* key) { return TrayIni().ReadString(key, "<none>"); }

    ShellFixture f;
};

// closedown decides whether there is a ball at all, and the command line only changes the source
// that is reported: -frompc turns "self_starting" into "pc_client_open".
TEST_F(ShellStationTest, TheBallAtStartFollowsCloseDownAndTheCommandLine) {
    struct Case {
        int closedown;
        const wchar_t* commandLine;
        const char* startSource;  // null: no ball
    };
    for (const Case& c :
         {Case{0, L"", "self_starting"}, Case{0, L"-frompc", "pc_client_open"}, Case{1, L"", nullptr}}) {
        ShellFixture fixture;
        // Has to be written before Start(), because the dialog decides about the ball while it
        // starts.
        TrayIni().WriteInt(L"closedown", c.closedown);
        ASSERT_TRUE(fixture.Start(c.commandLine));
        CBallWnd* ball = fixture.Dialog().Ball();
        const auto starts = fixture.Reporter().Named("desktop_spirit_start");
        if (!c.startSource) {
            EXPECT_TRUE(ball == nullptr || !ball->GetHWND());
            EXPECT_TRUE(starts.empty());
            continue;
        }
        ASSERT_TRUE(ball && ball->GetHWND());
        EXPECT_TRUE(win::IsWindowVisible(ball->GetHWND()));
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].at("start_source"), c.startSource);
        EXPECT_TRUE(ball->IsStandalone());  // no client runs
    }
}

// Command 103 is a toggle whose effect depends on the ball's state, so the three calls walk
// through its three cases in order: no window, visible, hidden.
TEST_F(ShellStationTest, TheSpriteCommandCreatesHidesAndShowsTheBall) {
    // Keeps the start from making a ball, so that the first command has to create the window and
    // not merely show it.
    TrayIni().WriteInt(L"closedown", 1);
    ASSERT_TRUE(f.Start());
    ASSERT_FALSE(BallVisible());

    Command(103);  // no window yet: created
    ASSERT_TRUE(BallVisible());
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 0);
    EXPECT_EQ(Starts(), std::vector<std::string>{"tray_open"});

    Command(103);  // visible: hidden, the visit ends, closedown kept
    EXPECT_FALSE(BallVisible());
    EXPECT_TRUE(f.Dialog().Ball()->IsManuallyHidden());
    EXPECT_EQ(f.Reporter().Named("desktop_spirit_exit").size(), 1u);
    // Hiding from the menu lasts for this run only: closedown stays 0, so the next start makes a
    // ball again.
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 0);

    Command(103);  // hidden: shown again, a new visit
    EXPECT_TRUE(BallVisible());
    EXPECT_EQ(Starts(), (std::vector<std::string>{"tray_open", "tray_open"}));

    std::vector<std::string> items;
    for (const TrackProps& p : f.Reporter().Named("desktop_spirit_tray_menu_click"))
        items.push_back(p.at("item"));
    // The reported item names what the command did, not the command's id, which was 103 all three
    // times.
    EXPECT_EQ(items, (std::vector<std::string>{"show_spirit", "hide_spirit", "show_spirit"}));
}

TEST_F(ShellStationTest, TheRightButtonPopsTheTrayMenuAtTheCursor) {
    ASSERT_TRUE(f.Start());
    ASSERT_TRUE(BallVisible());
    // The menu's place is computed from the cursor, so it is put at a known point before the
    // click.
    win::desktop::MoveCursor(500, 600);
    ASSERT_TRUE(win::desktop::TrayIconMouse(f.Hwnd(), kTrayIconId, 0x0204));
    ipc_testing::Pump();
    CTrayMenuWnd* menu = f.Dialog().TrayMenu();
    ASSERT_TRUE(menu && menu->GetHWND());
    const win::HWND hwnd = menu->GetHWND();
    EXPECT_TRUE(win::IsWindowVisible(hwnd));
    wchar_t title[32] = {};
    win::GetWindowTextW(hwnd, title, 32);
    EXPECT_EQ(std::wstring(title), L"托盘菜单");
    EXPECT_EQ(win::GetWindow(hwnd, win::GW_OWNER), f.Hwnd());
    const auto exStyle = win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE);
    for (win::DWORD bit : {win::WS_EX_LAYERED, win::WS_EX_TOOLWINDOW, win::WS_EX_TOPMOST})
        EXPECT_NE(exStyle & bit, 0);
    win::RECT r;
    win::GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 192);
    EXPECT_EQ(r.bottom - r.top, 130);
    // The window is larger than the card by a 12-pixel margin. Left is 500 - 12 = 488. Top is 600
    // - 74 - 12 = 514, so the card begins at 526 and its 74 pixels end at 600: it opens upward
    // from the cursor.
    EXPECT_EQ(r.left, 500 - 12);  // the card's corner at the cursor
    EXPECT_EQ(r.top, 600 - 74 - 12);
    EXPECT_TRUE(menu->GetRoot()->IsTwoItemMode());  // the ball is visible
    // Paints at once, so that the picture written next shows the menu in its present mode.
    win::UpdateWindow(hwnd);
    EXPECT_TRUE(
        win::WriteSurfacePng(hwnd, std::wstring(VESK_GDI_TEST_OUTPUT_W) + L"/shell_tray_menu_two_items.png"));

    // With the ball hidden the menu offers it; its item shows the ball again.
    Command(103);
    ASSERT_FALSE(BallVisible());
    ASSERT_TRUE(win::desktop::TrayIconMouse(f.Hwnd(), kTrayIconId, 0x0204));
    ipc_testing::Pump();
    // The menu window is made once and reused, which is why hwnd and menu stay valid here; only
    // the mode of its root changes.
    EXPECT_EQ(f.Dialog().TrayMenu(), menu);  // the same window again
    EXPECT_FALSE(menu->GetRoot()->IsTwoItemMode());
    win::UpdateWindow(hwnd);
    EXPECT_TRUE(win::WriteSurfacePng(
        hwnd, std::wstring(VESK_GDI_TEST_OUTPUT_W) + L"/shell_tray_menu_three_items.png"));
    win::GetWindowRect(hwnd, &r);
    // Counted from the rectangle read again just above, since the menu was popped a second time:
    // 52 pixels right and 75 down from the window's corner.
    win::desktop::ClickAt(r.left + 12 + 40, r.top + 12 + 21 + 28 + 14);  // item 1
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return BallVisible(); }));
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
    EXPECT_EQ(Starts().back(), "tray_open");
}

// Separates two kinds of hidden ball. One the user hid by command stays hidden when the client is
// activated, while one whose window is just not shown is brought back.
TEST_F(ShellStationTest, ActivatingARunningClientAsksItAndKeepsAUserHiddenBallHidden) {
    ASSERT_TRUE(f.Start());
    StationClient client(VESK_STATION_EXE);
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return f.Dialog().IsStationRunning(); }));
    Command(103);  // the user hides the ball
    ASSERT_FALSE(BallVisible());

    // The left button on the icon activates.
    ASSERT_TRUE(win::desktop::TrayIconMouse(f.Hwnd(), kTrayIconId, 0x0201));
    EXPECT_TRUE(client.Child().WaitFor("activate\n")) << client.Child().Output();
    // Windows lets a background process come to the front only with permission, so the right has
    // to go to this client's process id.
    EXPECT_EQ(win::desktop::ForegroundGrant(), static_cast<win::DWORD>(client.Pid()));
    EXPECT_FALSE(BallVisible());

    // A ball that is merely not shown comes back, with a new visit.
    Command(103);
    ASSERT_TRUE(BallVisible());
    // Hides the window directly, past the command, so the ball is not marked as hidden by the
    // user; activation may therefore show it.
    win::ShowWindow(f.Dialog().Ball()->GetHWND(), win::SW_HIDE);
    f.Dialog().PostMessage(WM_ACTIVATE_STATION);  // as the ball asks
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return BallVisible(); }));
    EXPECT_EQ(Starts().back(), "tray_open");
}

// With both executables beside the program the ADV one is started and the plain one is not; with
// one it is that one; with none activation gives up before it touches the ball.
TEST_F(ShellStationTest, WithoutAClientActivationStartsThePreferredExecutable) {
    struct Case {
        std::vector<std::string> placed;
        const wchar_t* started;  // null: none
    };
    for (const Case& c : {Case{{"VeskStationADV", "VeskStation"}, kStationAdvExe},
                          Case{{"VeskStation"}, kStationExe}, Case{{}, nullptr}}) {
        ShellFixture fixture;
        for (const std::string& name : c.placed)
            ASSERT_TRUE(shell_testing::PlaceProgram(VESK_STATION_EXE, fixture.prog.bin(), name));
        ASSERT_TRUE(fixture.Start());
        CBallWnd* ball = fixture.Dialog().Ball();
        ASSERT_TRUE(ball && ball->GetHWND());
        win::ShowWindow(ball->GetHWND(), win::SW_HIDE);  // not shown, not hidden by the user
        // No client runs in this fixture, so the call has to take the launch path instead of
        // asking over the channel.
        fixture.Dialog().ActivateStation();
        if (!c.started) {
            EXPECT_NE(fixture.debug.All().find(L"[VeskTray] launch station failed\n"), std::wstring::npos);
            EXPECT_FALSE(win::IsWindowVisible(ball->GetHWND()));  // nothing more happened
            EXPECT_EQ(FindStationProcessId(), 0u);
            continue;
        }
        EXPECT_NE(FindProcessIdByName(c.started), 0u);
        if (c.placed.size() == 2) {
            EXPECT_EQ(FindProcessIdByName(kStationExe), 0u);
        }
        EXPECT_TRUE(win::IsWindowVisible(ball->GetHWND()));
        // The started client joins the channel.
        EXPECT_TRUE(ipc_testing::PumpUntil([&] { return fixture.Dialog().IsStationRunning(); }));
        // The dialog launched this process, so no object of the test owns it. It is ended by name;
        // left running, it would be found by the next case, which expects to start its own.
        shell_testing::EndLaunchedClient(c.started);
    }
}

// A client in the channel gets the jump directly and tray.ini stays untouched. The URL ends in a
// lone percent sign, which must arrive unchanged.
TEST_F(ShellStationTest, AJumpGoesToAListeningClientAsOneFrame) {
    ASSERT_TRUE(f.Start());
    ipc_testing::Peer peer(f.prog.bin().string(), "wait 1");
    // The dialog must know of the peer first; a jump requested earlier would go the way for a
    // client that does not listen.
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return f.Dialog().IsStationRunning(); }));
    f.Dialog().OnJumpRequest(L"yd", L"https://h5.x.com/yd?x=1%", false);
    const std::string output = peer.Finish();
    // id 5, inline, 1024 bytes: the key from byte 0, the URL from byte 64, zeros elsewhere.
    std::string expected = WideToUtf8(L"yd") + std::string(62, '\0') + "https://h5.x.com/yd?x=1%";
    // The two bytes of "yd" and 62 zeros fill the first 64, the URL follows, and the rest is
    // padded with zeros up to the fixed length of 1024.
    expected.resize(1024, '\0');
    std::string hex;
    // Taken as unsigned char because a negative char would be widened to more than two hex digits.
    for (unsigned char b : expected) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_NE(output.find("recv id=5 kind=1 len=1024 zerofill=1 data=" + hex), std::string::npos) << output;
    EXPECT_EQ(Ini(L"jumpkey"), "<none>");
}

// The client runs as a process but is not in the channel, so the jump is left in tray.ini with the
// process id of the client it is meant for.
TEST_F(ShellStationTest, AClientThatDoesNotListenGetsTheJumpThroughTrayIni) {
    ASSERT_TRUE(f.Start());
    SilentClient client(f.prog.bin());
    f.Dialog().OnJumpRequest(L"live", L"https://h5.x.com/live?room=7", false);
    EXPECT_TRUE(Heard(L"[VeskTray] ipc peer not alive, jump falls back to tray.ini\n"));
    EXPECT_EQ(Ini(L"jumpkey"), "live");
    EXPECT_EQ(Ini(L"jumpurl"), "https://h5.x.com/live?room=7");
    EXPECT_EQ(Ini(L"jumppid"), std::to_string(client.Pid()));
    EXPECT_TRUE(
        Heard((L"[VeskTray] jump stored to tray.ini, station pid=" + std::to_wstring(client.Pid()) + L"\n")
                  .c_str()));

    // A value with a line break writes nothing at all.
    TrayIni().WriteString(L"jumpkey", L"old");
    f.Dialog().OnJumpRequest(L"yd\r\nclosedown=1", L"https://h5.x.com/yd", false);
    f.Dialog().OnJumpRequest(L"yd", L"https://h5.x.com/yd\nx", false);
    EXPECT_EQ(Ini(L"jumpkey"), "old");
    EXPECT_EQ(Ini(L"jumpurl"), "https://h5.x.com/live?room=7");
    EXPECT_EQ(Ini(L"closedown"), "0");
}

// Walks through the jump without a running client: launch only, a normal jump, a refused value and
// no executable. Starting the client and storing the jump are separate steps, and each case shows
// one without the other or both together.
TEST_F(ShellStationTest, WithoutAClientAJumpStartsItAndLaunchOnlyStoresNothing) {
    ASSERT_TRUE(f.Start());
    PlaceStation("VeskStation");

    f.Dialog().OnJumpRequest(L"yd", L"", true);  // launch only
    const win::DWORD launched = FindProcessIdByName(kStationExe);
    EXPECT_NE(launched, 0u);
    EXPECT_EQ(Ini(L"jumpkey"), "<none>");
    EXPECT_EQ(Ini(L"jumppid"), "<none>");
    shell_testing::EndLaunchedClient(kStationExe);
    // Waits until the dialog has heard of the end, so that the next jump again begins without a
    // client.
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return !f.Dialog().IsStationRunning(); }));

    f.Dialog().OnJumpRequest(L"yd", L"https://h5.x.com/yd", false);
    const win::DWORD started = FindProcessIdByName(kStationExe);
    EXPECT_NE(started, 0u);
    EXPECT_EQ(Ini(L"jumpkey"), "yd");
    EXPECT_EQ(Ini(L"jumpurl"), "https://h5.x.com/yd");
    // The stored id is that of the process just started, which means the launch comes before this
    // entry is complete.
    EXPECT_EQ(Ini(L"jumppid"), std::to_string(started));
    shell_testing::EndLaunchedClient(kStationExe);

    // A refused value still starts a client that does not run.
    f.Dialog().OnJumpRequest(L"yd\r", L"https://h5.x.com/other", false);
    EXPECT_NE(FindProcessIdByName(kStationExe), 0u);
    EXPECT_EQ(Ini(L"jumpurl"), "https://h5.x.com/yd");
    shell_testing::EndLaunchedClient(kStationExe);

    // Without an executable beside the program the stored jump names no process.
    std::filesystem::remove(f.prog.bin() / "VeskStation");
    f.Dialog().OnJumpRequest(L"zb", L"https://h5.x.com/zb", false);
    EXPECT_EQ(Ini(L"jumpkey"), "zb");
    // The key is stored although nothing could be launched; 0 stands in place of a process id.
    EXPECT_EQ(Ini(L"jumppid"), "0");
}

// One menu command has two effects on the client, activation and a page jump, and the client
// prints a line for each.
TEST_F(ShellStationTest, TheOpenClientCommandJumpsThroughTheRequestAndActivates) {
    ASSERT_TRUE(f.Start());
    StationClient client(VESK_STATION_EXE);
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return f.Dialog().IsStationRunning(); }));
    Command(101);
    EXPECT_TRUE(client.Child().WaitFor("activate\n")) << client.Child().Output();
    const auto clicks = f.Reporter().Named("desktop_spirit_tray_menu_click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].at("item"), "open_client");
    // The page jump of the request reaches the client too.
    EXPECT_TRUE(client.Child().WaitFor("jump key=yd url="));
}

// Message 6 carries a 32-bit value: 1 hides the ball and writes closedown=1, 0 shows it and writes
// 0. A client that ends after sending 1 must not leave the ball hidden, so its end counts like a
// 0.
TEST_F(ShellStationTest, TheClientHidesTheBallAndItsEndShowsItAgain) {
    ASSERT_TRUE(f.Start());
    ASSERT_TRUE(BallVisible());
    {
        // Two bytes change nothing; four bytes of 1 close the ball.
        ipc_testing::Peer peer(f.prog.bin().string(), "send 6 0100;stay 100;send 6 01000000;stay 200");
        ASSERT_TRUE(ipc_testing::PumpUntil([&] { return !BallVisible(); }));
        EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 1);
        peer.Finish();
    }
    // The client ended without saying "closed": the ball comes back.
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return BallVisible(); }));
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 0);
    EXPECT_EQ(Starts().back(), "pc_client_close");

    // A client that says "closed" itself shows the ball the same way.
    ipc_testing::Peer peer(f.prog.bin().string(), "send 6 01000000;stay 100;send 6 00000000;stay 100");
    peer.Finish();
    EXPECT_TRUE(BallVisible());
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 0);
}

// The ball's case feed is needed only while no client runs. Two kinds of client are tried in turn,
// one found as a process at start and one in the channel, and both must move the feed alike.
TEST_F(ShellStationTest, TheClientsStateMovesTheCaseFeedAndAClientThatNeverPublishesIsWatched) {
    // Found at start, never in the channel.
    auto silent = std::make_unique<SilentClient>(f.prog.bin());
    ASSERT_TRUE(f.Start());
    EXPECT_TRUE(f.Dialog().IsStationRunning());
    EXPECT_FALSE(f.Dialog().Ball()->IsStandalone());
    EXPECT_TRUE(Heard(L"[VeskTray] station enter -> tray push disconnect\n"));
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return Logged("push.Stop") == 1; }));
    // The ball subscribed its case feed as it was made, and dropped it for the running client.
    EXPECT_TRUE(PumpUntilLogged("request 60003 mode 1", 1));
    EXPECT_TRUE(PumpUntilLogged("request 60003 mode 3", 1));

    silent->End();
    // The channel cannot report this client's end. Only the check timer notices it, so the clock
    // has to move one full period of 5000 ms.
    f.Advance(kUnlistedClientCheckMs);
    EXPECT_FALSE(f.Dialog().IsStationRunning());
    EXPECT_TRUE(Heard(L"[VeskTray] station exit -> tray push reconnect\n"));
    EXPECT_TRUE(f.Dialog().Ball()->IsStandalone());
    // The second subscription: the first was made with the ball, the second follows the client's
    // end. The counts go on from here, to 2 for mode 3 and 3 for mode 1.
    EXPECT_TRUE(PumpUntilLogged("request 60003 mode 1", 2));
    EXPECT_TRUE(ipc_testing::PumpUntil([&] {
        size_t n = 0;
        for (const auto& e : f.log->Get()) n += e.rfind("push.Start", 0) == 0;
        return n > 0;
    }));

    // A client in the channel: its entry and end move the feed the same way.
    {
        ipc_testing::Peer peer(f.prog.bin().string(), "stay 300");
        ASSERT_TRUE(ipc_testing::PumpUntil([&] { return f.Dialog().IsStationRunning(); }));
        EXPECT_TRUE(PumpUntilLogged("request 60003 mode 3", 2));
        peer.Finish();
    }
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return !f.Dialog().IsStationRunning(); }));
    EXPECT_TRUE(PumpUntilLogged("request 60003 mode 1", 3));
}

TEST_F(ShellStationTest, ALoginChangeRefreshesTheBall) {
    ASSERT_TRUE(f.Start());
    // Starting the ball can already have sent this request, so the test compares with the count
    // before the message and does not expect a fixed number.
    const size_t before = Logged("request 60006 mode 2");
    ipc_testing::Peer peer(f.prog.bin().string(), "send 8 ");
    peer.Finish();
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return Logged("request 60006 mode 2") > before; }));
    // One message 8 must lead to exactly one change of user, even though the ball is refreshed as
    // well.
    EXPECT_EQ(Logged("QZUserInfoMgr.OnUserChanged"), 1u);
}

}  // namespace

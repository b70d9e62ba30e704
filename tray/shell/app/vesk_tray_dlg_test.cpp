/*
 * Runs the dialog inside a test fixture and checks what it leaves behind: the simulated desktop's
 * icons, tray.ini, the Run value in the registry, the fixture's log, the debugger output and the
 * reporter's events. A test typically starts the fixture, drives the dialog through a channel
 * peer, a posted command or an advanced clock, and pumps messages until the effect shows. Channel
 * traffic reaches the dialog as messages, so its results are waited for before they are counted.
 * The last two tests need no dialog: they exercise the timing guard and the window enumeration
 * step alone.
 */
#include "tray/shell/app/vesk_tray_dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/win/desktop.h"
#include "platform/win/registry.h"
#include "testing/http_server.h"
#include "tray/shell/app/shell_testing.h"
#include "tray/shell/tray_ini.h"

namespace fs = std::filesystem;
using shell_testing::ChildProgram;
using shell_testing::ShellFixture;
using shell_testing::TrackProps;

namespace {

// True when the VeskTray value exists under the user's Run key, whatever it holds. A key that
// cannot be opened counts as no value.
bool HasRunValue() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                           win::KEY_READ, &key) != 0)
        return false;
    win::DWORD type = 0, size = 0;
    // With a null data pointer the query only reports type and size, so it succeeds for a value of
    // any length and needs no buffer.
    const auto status = win::RegQueryValueExW(key, L"VeskTray", nullptr, &type, nullptr, &size);
    win::RegCloseKey(key);
    return status == 0;
}

// Whole entries only; the fixture's Logged() below matches by prefix instead.
size_t Count(const std::vector<std::string>& log, const std::string& entry) {
    size_t n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
}

// Gives each test its own ShellFixture, built but not started, so a test can prepare files before
// it calls f.Start(). A skip in SetUp keeps the test body from running, so the bodies need not
// check for the station program themselves.
class ShellDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ipc_testing::HaveStation()) GTEST_SKIP() << "the station program is not built";
    }
    std::string Folder() const { return f.prog.bin().string(); }
    bool Heard(const wchar_t* text) const { return f.debug.All().find(text) != std::wstring::npos; }
    // Keeps handling messages while it waits; the dialog could not act on what a peer sent if this
    // thread merely slept.
    bool PumpUntilLogged(const std::string& entry) {
        return ipc_testing::PumpUntil([&] { return Count(f.log->Get(), entry) > 0; });
    }
    // Entries that begin with `prefix`.
    size_t Logged(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : f.log->Get()) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    ShellFixture f;
};

// Starts the tray program as a second process while the fixture's dialog holds the channel. The
// second has to stop at the channel's start failure, without a report, a Run value or an icon of
// its own, and still exit with status 0.
TEST_F(ShellDialogTest, ASecondInstanceLeavesAtOnceAndTheFirstKeepsItsIconAndState) {
    testing_support::HttpServer stats;
    // Points the statistics address at the local server, so that a report from the second instance
    // would show up in RequestCount() below.
    f.prog.Write("Config/urlcore.xml", "<root><stat><url>" + stats.Url("/stat") + "</url></stat></root>");
    ASSERT_TRUE(f.Start());
    ASSERT_TRUE(shell_testing::PlaceProgram(VESK_TRAY_EXE, f.prog.bin(), "VeskTray"));
    StationIpcState before;
    ASSERT_TRUE(f.Dialog().Channel().Snapshot(&before));
    SetStartWithLogin(false);  // the second would write it again if it applied the switch

    ChildProgram second("VESK_DEBUG_OUTPUT=1 exec '" + (f.prog.bin() / "VeskTray").string() + "'");
    const std::string output = second.Finish();
    ASSERT_TRUE(second.Done());
    EXPECT_EQ(second.Status(), 0);
    EXPECT_NE(output.find("[VeskTray] ipc server start failed: already running"), std::string::npos)
        << output;
    EXPECT_EQ(stats.RequestCount(), 0u);
    EXPECT_FALSE(HasRunValue());

    StationIpcState after;
    ASSERT_TRUE(f.Dialog().Channel().Snapshot(&after));
    // Byte for byte, so a change to any field of the shared state counts, not just to the tray
    // window checked next.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(after.trayWindow, f.Dialog().Channel().ReceiveWindow().value);
    const auto icons = win::desktop::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].hwnd, f.Hwnd());
}

// Each case names an organisation and the tip it must give: the name itself, the program's name
// when it is empty, and a cut for long names. The tip field holds 128 characters including the
// terminator, so 200 letters leave 127.
TEST(ShellDialog, TheTrayIconRecordAndItsTip) {
    struct Case {
        std::wstring organisation;
        std::wstring tip;
    };
    for (const Case& c : {Case{L"org-\u4e2d", L"org-\u4e2d"}, Case{L"", L"VeskTray"},
                          Case{std::wstring(200, L'x'), std::wstring(127, L'x')}}) {
        ShellFixture fixture;
        fixture.factory->organisation = c.organisation;
        ASSERT_TRUE(fixture.Start());
        const win::NOTIFYICONDATAW& nid = fixture.Dialog().TrayIconData();
        // The numbers are written out instead of using the header's constants, so a change to
        // kTrayIconRecordSize, kTrayIconId or kTrayNotifyMessage fails here. The flags 7 are
        // NIF_MESSAGE, NIF_ICON and NIF_TIP: 1 + 2 + 4.
        EXPECT_EQ(nid.cbSize, 952u);
        EXPECT_EQ(nid.uID, 1001u);
        EXPECT_EQ(nid.uFlags, 7u);
        EXPECT_EQ(nid.uCallbackMessage, 10225u);
        EXPECT_TRUE(fixture.Dialog().IsTrayIconShown());
        const auto icons = win::desktop::TrayIcons();
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].hwnd, fixture.Hwnd());
        EXPECT_EQ(icons[0].id, 1001u);
        EXPECT_EQ(icons[0].callbackMessage, 10225u);
        EXPECT_NE(icons[0].icon, nullptr);
        EXPECT_EQ(icons[0].tip, c.tip);
        // A second set-up changes the tip of the same entry and adds none.
        fixture.factory->organisation = L"other";
        fixture.Dialog().SetupTrayIcon();
        ASSERT_EQ(win::desktop::TrayIcons().size(), 1u);
        EXPECT_EQ(win::desktop::TrayIcons()[0].tip, L"other");
        fixture.End();
        EXPECT_TRUE(win::desktop::TrayIcons().empty());
    }
}

// Sends a run of channel messages in one go and checks their effects, including the ones that must
// have none. Numbers travel as little-endian 32-bit values: 0b00000007000000 is the pair 11 and 7,
// which comes out as OnEvent(11,7).
TEST_F(ShellDialogTest, CommandsOfTheClientOverTheChannel) {
    ASSERT_TRUE(f.Start());
    // Starts with the switch off in both places, tray.ini and the registry, so message 7 has to
    // change both for the checks below to pass.
    TrayIni().WriteInt(L"startup", 0);
    ApplyStartupSwitch(false);
    ASSERT_FALSE(HasRunValue());
    f.log->Clear();
    // 7 on, 9 with its two values, 5 and an unknown id, 6 with only two bytes, 8 last.
    ipc_testing::Peer peer(Folder(),
                           "send 7 01000000;send 9 0b00000007000000;send 5 00;send 77 01000000;"
                           "send 6 0100;send 8 ");
    // Message 8 was sent last, so its log entry serves as the sign that the ones before it have
    // been handled.
    ASSERT_TRUE(PumpUntilLogged("QZUserInfoMgr.OnUserChanged"));
    const std::string output = peer.Finish();
    // The peer's "ok" speaks only for the sending; the ignored ids and the short 6 are sent just
    // as well.
    for (const char* id : {"7", "9", "5", "77", "6", "8"})
        EXPECT_NE(output.find(std::string("send id=") + id + " ok"), std::string::npos) << output;
    EXPECT_TRUE(HasRunValue());
    EXPECT_EQ(TrayIni().ReadInt(L"startup"), 1);
    const auto log = f.log->Get();
    EXPECT_EQ(Count(log, "QZQuotePriceMgr.OnEvent(11,7)"), 1u);
    for (const auto& entry : log) EXPECT_EQ(entry.find("OnEvent(5"), std::string::npos) << entry;
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 0);  // the two-byte 6 changed nothing

    ipc_testing::Peer off(Folder(), "send 7 00000000");
    off.Finish();
    // The wait's result is not used: if time runs out, the check after it fails on the value still
    // present.
    ipc_testing::PumpUntil([] { return !HasRunValue(); });
    EXPECT_FALSE(HasRunValue());
    EXPECT_EQ(TrayIni().ReadInt(L"startup"), 0);
}

TEST_F(ShellDialogTest, TheClientsComingAndGoingStopsAndRestartsThePushChannel) {
    ASSERT_TRUE(f.Start());
    EXPECT_FALSE(f.Dialog().IsStationRunning());
    f.log->Clear();
    {
        ipc_testing::Peer peer(Folder(), "stay 300");
        // Awaited while the peer still stays, because the running state checked next lasts only
        // until its end.
        ASSERT_TRUE(PumpUntilLogged("push.Stop"));
        EXPECT_TRUE(f.Dialog().IsStationRunning());
        EXPECT_TRUE(Heard(L"[VeskTray] station enter -> tray push disconnect\n"));
        peer.Finish();
    }
    ASSERT_TRUE(ipc_testing::PumpUntil([&] { return Logged("push.Start") > 0; }));
    EXPECT_FALSE(f.Dialog().IsStationRunning());
    EXPECT_TRUE(Heard(L"[VeskTray] station exit -> tray push reconnect\n"));
    const auto log = f.log->Get();
    EXPECT_EQ(Count(log, "push.Stop"), 1u);
    EXPECT_EQ(Count(log, "QZQuotePriceMgr.OnStationStateChanged(1)"), 1u);
    // The manager's entry may come later than the push start, so it is awaited first and then
    // counted.
    ipc_testing::PumpUntil(
        [&] { return Count(f.log->Get(), "QZQuotePriceMgr.OnStationStateChanged(0)") > 0; });
    EXPECT_EQ(Count(f.log->Get(), "QZQuotePriceMgr.OnStationStateChanged(0)"), 1u);
}

// At the session's end the report is stored, not sent: tray.ini gets reason and duration, and the
// reporter sees no exit event. The clock moves 7000 ms after the start event, which is stored as 7
// seconds.
TEST_F(ShellDialogTest, TheSessionsEndStoresTheExitReport) {
    ASSERT_TRUE(f.Start());
    TrackSpriteStart("self_starting");
    f.Advance(7000);
    EXPECT_TRUE(win::desktop::EndSession());
    TrayIni ini;
    EXPECT_EQ(ini.ReadInt(L"statexit_pending"), 1);
    EXPECT_EQ(ini.ReadString(L"statexit_reason", ""), "system_shutdown");
    EXPECT_EQ(ini.ReadString(L"statexit_duration", ""), "7");
    EXPECT_TRUE(f.Reporter().Named("desktop_spirit_exit").empty());
}

// Runs the exit command against three outcomes of the reporter. Only a confirmed delivery leaves
// nothing pending; an unset outcome and a failed one both keep the report in tray.ini, with 3000
// ms stored as a duration of 3.
TEST(ShellDialog, TheExitCommandTellsTheClientAndSendsTheExitEventsBeforeTheEnd) {
    if (!ipc_testing::HaveStation()) GTEST_SKIP() << "the station program is not built";
    struct Case {
        std::optional<bool> deliver;
        bool stored;
    };
    for (const Case& c : {Case{true, false}, Case{std::nullopt, true}, Case{false, true}}) {
        ShellFixture fixture;
        ASSERT_TRUE(fixture.Start());
        fixture.Reporter().deliver = c.deliver;
        fixture.Reporter().answerDelayMs = 300;  // answered from another thread, as the pool does
        TrackSpriteStart("self_starting");
        fixture.Advance(3000);
        shell_testing::StationClient client(VESK_STATION_EXE);
        ASSERT_GT(client.Pid(), 0) << client.Child().Output();
        ASSERT_TRUE(ipc_testing::PumpUntil([&] { return fixture.Dialog().IsStationRunning(); }));

        // Posted, not sent, so the command is handled from the message loop; the test then pumps
        // until the dialog's window is gone.
        fixture.Dialog().PostMessage(win::WM_COMMAND, 102, 0);
        ASSERT_TRUE(ipc_testing::PumpUntil([&] { return !win::IsWindow(fixture.Hwnd()); }));
        EXPECT_TRUE(client.Child().WaitFor("tray exit\n")) << client.Child().Output();
        const auto clicks = fixture.Reporter().Named("desktop_spirit_tray_menu_click");
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0].at("item"), "exit");
        const auto exits = fixture.Reporter().Named("desktop_spirit_exit");
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(exits[0].at("exit_reason"), "user_exit");
        fixture.End();  // waits for the reporter's answer

        TrayIni ini;
        EXPECT_EQ(ini.ReadInt(L"statexit_pending"), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(ini.ReadString(L"statexit_reason", ""), "user_exit");
            EXPECT_EQ(ini.ReadString(L"statexit_duration", ""), "3");
        }
    }
}

// A report left by an earlier run goes out at start under its old session id. It stays pending in
// tray.ini until a timer poll sees the delivery, so the send alone does not clear it.
TEST_F(ShellDialogTest, AStoredExitReportIsSentAtStartAndClearedByTheTimer) {
    f.prog.Write("Data/Common/tray.ini",
                 "[switch]\nstatexit_pending=1\nstatexit_reason=system_shutdown\nstatexit_duration=7\n"
                 "statexit_date=2024-01-01 18:00:00\nstatexit_session=visit-1\n");
    ASSERT_TRUE(f.Start());
    const auto exits = f.Reporter().Named("desktop_spirit_exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].at("exit_reason"), "system_shutdown");
    EXPECT_EQ(exits[0].at("session_id"), "visit-1");
    EXPECT_EQ(TrayIni().ReadInt(L"statexit_pending"), 1);
    f.Advance(60000);  // the poll sees the delivery
    EXPECT_EQ(TrayIni().ReadInt(L"statexit_pending"), 0);
    EXPECT_EQ(TrayIni().ReadString(L"statexit_session", "<none>"), "<none>");  // emptied
    f.Advance(120000);
    EXPECT_EQ(f.Reporter().Named("desktop_spirit_exit").size(), 1u);
}

TEST_F(ShellDialogTest, TheSystemMenuOffersTheAboutBox) {
    ASSERT_TRUE(f.Start());
    mfc::CMenu* menu = f.Dialog().GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const auto& items = menu->Items();
    // Asserted first because size() - 2 below is unsigned and would wrap on a shorter menu.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].flags & mfc::MF_SEPARATOR, mfc::MF_SEPARATOR);
    EXPECT_EQ(items.back().id, IDM_ABOUTBOX);
    EXPECT_EQ(items.back().text, L"关于 VeskTray(&A)...");
    EXPECT_NE(f.Dialog().GetIcon(TRUE), nullptr);
    EXPECT_EQ(f.Dialog().GetIcon(TRUE), f.Dialog().GetIcon(FALSE));
    EXPECT_FALSE(f.Dialog().IsWindowVisible());  // the dialog is never shown
}

// Tries both sides of the limit: 50 ms stays quiet, 51 ms is reported. The clock is moved by hand,
// so the times are exact.
TEST(UiTimingGuard, ReportsOnlyHandlersSlowerThan50Ms) {
    testing_support::ManualClock clock;
    for (const auto& [ms, reported] :
         std::vector<std::pair<int, bool>>{{50, false}, {51, true}, {400, true}}) {
        testing_support::DebugCapture debug;
        {
            // The guard reports from its destructor, so its scope must close before the captured
            // output is read.
            UiTimingGuard timing(L"IpcCommand");
            clock.Advance(ms);
        }
        const std::wstring line = L"[VeskTray] UI slow " + std::to_wstring(ms) + L"ms: IpcCommand\r\n";
        EXPECT_EQ(debug.All().find(line) != std::wstring::npos, reported) << ms;
    }
}

// The windows to be skipped are larger than the right visible answer of 480,000, so each would win
// if its filter failed: the tool window has 1,800,000, the owned one 1,700,000 and the other
// process's 1,996,800.
TEST(EnumTopWindowsProc, TheLargestVisibleWindowOfTheProcessAndTheLargestOfAny) {
    win::desktop::Reset();
    constexpr win::DWORD kPid = 424242;
    auto add = [](win::DWORD pid, int width, int height, bool visible, win::DWORD exStyle = 0,
                  win::HWND owner = win::HWND()) {
        win::desktop::ForeignWindow w;
        w.processId = pid;
        w.className = L"Client";
        w.style = (visible ? win::WS_VISIBLE : 0) | win::WS_OVERLAPPEDWINDOW;
        w.exStyle = exStyle;
        w.rect = {0, 0, width, height};
        w.owner = owner;
        return win::desktop::AddForeignWindow(w);
    };
    // Added last is frontmost: the enumeration meets the later windows first.
    const win::HWND smallVisible = add(kPid, 300, 200, true);
    const win::HWND hiddenHuge = add(kPid, 1900, 1000, false);
    const win::HWND firstEqual = add(kPid, 800, 600, true);
    const win::HWND secondEqual = add(kPid, 600, 800, true);  // same area, met before firstEqual
    add(kPid, 1800, 1000, true, win::WS_EX_TOOLWINDOW);
    add(kPid, 1700, 1000, true, 0, smallVisible);
    add(kPid + 1, 1920, 1040, true);

    TopWindowSearch search;
    search.processId = kPid;
    win::EnumWindows(&EnumTopWindowsProc, reinterpret_cast<win::LPARAM>(&search));
    // 800 x 600 and 600 x 800 both give 480,000, and the one met first must stay, so an equal area
    // may not replace the best so far.
    EXPECT_EQ(search.bestVisible, secondEqual);
    EXPECT_EQ(search.bestVisibleArea, 480000);
    EXPECT_EQ(search.bestAny, hiddenHuge);
    EXPECT_EQ(search.bestAnyArea, 1900 * 1000);
    (void)firstEqual;

    TopWindowSearch none;
    none.processId = 99;
    win::EnumWindows(&EnumTopWindowsProc, reinterpret_cast<win::LPARAM>(&none));
    EXPECT_FALSE(none.bestVisible);
    EXPECT_FALSE(none.bestAny);
    win::desktop::Reset();
}

}  // namespace

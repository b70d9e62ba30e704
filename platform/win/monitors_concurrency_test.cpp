/*
 * Checks monitor lookups, enumeration and change messages against a desktop that is reset around
 * each test. The two-monitor layout gives the second one a different height and a work area that
 * starts 60 pixels in, so a result shows which monitor it came from. The last test runs its
 * windows on a separate UI thread and reads the logged messages as soon as SetMonitors returns,
 * which relies on SetMonitors waiting for the threads it notified.
 */
#include "platform/win/monitors.h"

#include <gtest/gtest.h>

#include "platform/win/desktop.h"
#include "platform/win/window.h"
#include "testing/message_log.h"
#include "testing/ui_thread.h"

using namespace win;
using testing_support::MessageLog;
using testing_support::UiThread;

namespace {

// A primary 1920 x 1080 monitor with the taskbar at the bottom, and a second one to its right
// whose taskbar sits on its left edge.
const std::vector<desktop::Monitor> kTwo = {
    {RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}},
    {RECT{1920, 0, 3200, 1024}, RECT{1980, 0, 3200, 1024}},
};

RECT Work(HMONITOR m) {
    MONITORINFO mi;
    EXPECT_TRUE(GetMonitorInfoW(m, &mi));
    return mi.rcWork;
}

// The monitor state is shared by the whole process, so the reset on both sides keeps a test from
// inheriting a layout or leaving one behind.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::Reset(); }
    void TearDown() override { desktop::Reset(); }
};

TEST_F(MonitorTest, StartsWithOneMonitorAboveA40PixelTaskbar) {
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 1040);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(mi.rcMonitor.right, 1920);
}

TEST_F(MonitorTest, LookupsFindTheMonitorOrApplyTheDefaultRule) {
    desktop::SetMonitors(kTwo);
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
    // x = 1920 is the first column of the second monitor, since the primary's right edge is
    // exclusive.
    HMONITOR second = MonitorFromPoint(POINT{1920, 0}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(primary, second);
    EXPECT_EQ(Work(second).left, 1980);

    // The point (3500, 100) is 301 columns from the second monitor's last column and 1581 from the
    // primary's, so it gives the second, the primary or null by its flag alone.
    struct Case {
        POINT p;
        DWORD flags;
        HMONITOR want;
    } cases[] = {
        {{-50, 500}, MONITOR_DEFAULTTONEAREST, primary},
        {{3500, 100}, MONITOR_DEFAULTTONEAREST, second},
        {{2500, 1050}, MONITOR_DEFAULTTONEAREST, second},  // below the shorter monitor
        {{1900, 1070}, MONITOR_DEFAULTTONEAREST, primary},
        {{3500, 100}, MONITOR_DEFAULTTOPRIMARY, primary},
        {{3500, 100}, MONITOR_DEFAULTTONULL, nullptr},
        {{1919, 1079}, MONITOR_DEFAULTTONULL, primary},
        {{3199, 1023}, MONITOR_DEFAULTTONULL, second},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorFromPoint(c.p, c.flags), c.want) << c.p.x << "," << c.p.y;
    }
    // 120 columns lie on the primary and 180 on the second, so the larger part decides.
    RECT mostlyRight{1800, 100, 2100, 200};
    EXPECT_EQ(MonitorFromRect(&mostlyRight, MONITOR_DEFAULTTONULL), second);
    RECT offscreen{-500, -500, -400, -400};
    EXPECT_EQ(MonitorFromRect(&offscreen, MONITOR_DEFAULTTONULL), nullptr);
    // The gap to the primary is 401 both across and down; the second is 2321 away across.
    EXPECT_EQ(MonitorFromRect(&offscreen, MONITOR_DEFAULTTONEAREST), primary);

    desktop::ForeignWindow fw;
    fw.processId = 99;
    fw.rect = RECT{2000, 10, 2300, 300};
    EXPECT_EQ(MonitorFromWindow(desktop::AddForeignWindow(fw), MONITOR_DEFAULTTONEAREST), second);

    // Handles of replaced monitors stop resolving.
    desktop::SetMonitors({kTwo[0]});
    MONITORINFO mi;
    // The handle carries an older generation than the list now in place.
    EXPECT_FALSE(GetMonitorInfoW(second, &mi));
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
}

TEST_F(MonitorTest, EnumerationVisitsTheMonitorsMeetingTheClipUntilTold) {
    desktop::SetMonitors(kTwo);
    struct Seen {
        std::vector<std::pair<HMONITOR, RECT>> monitors;
        size_t stopAfter = 99;
    };
    // The lambda captures nothing, so it converts to the plain function pointer; its state travels
    // in data.
    auto visit = [](HMONITOR m, HDC, RECT* r, LPARAM data) -> BOOL {
        auto* seen = reinterpret_cast<Seen*>(data);
        seen->monitors.emplace_back(m, *r);
        return seen->monitors.size() < seen->stopAfter;
    };
    Seen all;
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, visit, reinterpret_cast<LPARAM>(&all)));
    ASSERT_EQ(all.monitors.size(), 2u);
    EXPECT_EQ(all.monitors[0].first, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(all.monitors[1].second.right, 3200);
    EXPECT_EQ(all.monitors[1].second.bottom, 1024);

    Seen clipped;
    const RECT right{2000, 0, 2100, 100};
    EnumDisplayMonitors(nullptr, &right, visit, reinterpret_cast<LPARAM>(&clipped));
    ASSERT_EQ(clipped.monitors.size(), 1u);
    EXPECT_EQ(clipped.monitors[0].first, MonitorFromPoint(POINT{2000, 0}, MONITOR_DEFAULTTONULL));

    Seen first;
    // After the first visit 1 < 1 is false, which ends the walk.
    first.stopAfter = 1;
    EnumDisplayMonitors(nullptr, nullptr, visit, reinterpret_cast<LPARAM>(&first));
    EXPECT_EQ(first.monitors.size(), 1u);
    EXPECT_FALSE(EnumDisplayMonitors(nullptr, nullptr, nullptr, 0));
}

TEST_F(MonitorTest, DisplayAndWorkAreaChangesReachTopLevelWindows) {
    MessageLog log;
    UiThread ui;
    // Created through the UI thread, so the window belongs to it and its messages must be logged
    // with that thread's id.
    HWND shown = ui.Call([&] {
        HWND h = log.Create(L"shown", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, RECT{0, 0, 10, 10});
        return h;
    });
    HWND hidden = ui.Call([&] { return log.Create(L"hidden", WS_POPUP, 0, RECT{0, 0, 10, 10}, shown); });
    const std::initializer_list<UINT> changes = {WM_DISPLAYCHANGE, WM_SETTINGCHANGE};

    auto taskbarOnTop = kTwo[0];
    taskbarOnTop.work = RECT{0, 40, 1920, 1080};
    desktop::SetMonitors({taskbarOnTop});  // the work area only
    // Hidden windows are told as well; visibility plays no part in the broadcast.
    for (HWND h : {shown, hidden}) {
        auto got = log.Entries(h, changes);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, WM_SETTINGCHANGE);
        EXPECT_EQ(got[0].wParam, SPI_SETWORKAREA);
        EXPECT_EQ(got[0].thread, ui.id());
    }
    log.Clear();
    // Going from one monitor to two changes the count, which sets both change flags; the display
    // message goes out first.
    desktop::SetMonitors(kTwo);
    auto got = log.Entries(shown, changes);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_DISPLAYCHANGE);
    // The size is the primary's, not that of both monitors together.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(1920, 1080));
    log.Clear();
    desktop::SetMonitors(kTwo);  // no change, no message
    EXPECT_TRUE(log.Entries(shown, changes).empty());
}

}  // namespace

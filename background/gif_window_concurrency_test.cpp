#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "background/gif_window.h"
#include "background/gif_window_testing.h"

namespace {

using namespace gif_testing;
using testing_support::ManualClock;
using testing_support::TempProgramFolder;
using testing_support::WaitFor;

// Starts from several host threads at once are served one after another, each with a window
// of its own on a thread of its own; their rotations share one record of reported keys.
TEST(GifWindowConcurrencyTest, ParallelStartsGetTheirOwnWindowsAndShareTheReportedKeys) {
    win::desktop::Reset();
    win::desktop::MoveCursor(1500, 900);
    TempProgramFolder folder;
    ManualClock clock;
    const std::wstring path = folder.Write("ad.gif", Picture()).wstring();
    EventLog log;
    constexpr int kStarts = 6;
    std::vector<win::HWND> windows(kStarts);
    std::vector<std::thread> hosts;
    for (int i = 0; i < kStarts; ++i) {
        hosts.emplace_back([&, i] {
            AdvInfoParas advert;
            advert.imagePath = path;
            advert.displayKey = L"parallel";
            advert.eventCallback = log.Callback(nullptr);
            windows[i] = i % 2 ? StartGifWindow({advert}, win::HWND()) : StartBackGroundWindow("", "");
        });
    }
    for (auto& t : hosts) t.join();
    std::set<uint32_t> handles;
    std::set<win::DWORD> threads;
    for (win::HWND w : windows) {
        ASSERT_TRUE(w);
        handles.insert(w.value);
        threads.insert(win::GetWindowThreadProcessId(w, nullptr));
    }
    EXPECT_EQ(handles.size(), size_t(kStarts));
    EXPECT_EQ(threads.size(), size_t(kStarts));

    clock.Advance(15000);
    for (win::HWND w : windows) win::desktop::WaitIdle(win::GetWindowThreadProcessId(w, nullptr));
    EXPECT_EQ(log.Codes(), std::vector<int>{AdvEvent_Displayed});
    for (win::HWND w : windows) EndWindowThread(w);
    EXPECT_TRUE(WaitFor([] { return RunningGifWindowThreads() == 0; }));
}

}  // namespace

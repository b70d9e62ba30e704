#include "background/gif_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "background/gif_window_testing.h"
#include "platform/win/input.h"
#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace {

using namespace gif_testing;
using testing_support::ManualClock;
using testing_support::TempProgramFolder;
using testing_support::WaitFor;
namespace desktop = win::desktop;

std::pair<std::wstring, std::wstring> ClassAndTitle(win::HWND hwnd) {
    wchar_t name[64] = {}, title[64] = {};
    win::GetClassNameW(hwnd, name, 64);
    win::GetWindowTextW(hwnd, title, 64);
    return {name, title};
}

class GifWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::Reset();
        CopyClosePicture(folder_);
        picture_ = folder_.Write("ad.gif", Picture()).wstring();
        desktop::MoveCursor(1500, 900);  // away from the windows at (0, 0)
    }
    void TearDown() override {
        for (win::HWND hwnd : started_) EndWindowThread(hwnd);
        EXPECT_TRUE(WaitFor([] { return RunningGifWindowThreads() == 0; }));
    }

    // A key of this test's own: the reported keys are the process's.
    std::wstring Key(const std::string& name) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return std::wstring(test.begin(), test.end()) + L"/" + std::wstring(name.begin(), name.end());
    }
    AdvInfoParas Advert(const std::string& key, const std::wstring& path = {}) {
        AdvInfoParas a;
        a.imagePath = path.empty() ? picture_ : path;
        a.extra1 = L"one:" + Key(key);
        a.displayKey = Key(key);
        a.extra2 = L"two";
        a.eventCallback = log_.Callback(&window_);
        return a;
    }
    win::HWND Start(std::vector<AdvInfoParas> adverts, win::HWND parent = win::HWND()) {
        window_ = StartGifWindow(std::move(adverts), parent);
        if (window_) {
            started_.push_back(window_);
            // The thread notes when its loop begins only after it handed the window back.
            desktop::WaitIdle(win::GetWindowThreadProcessId(window_, nullptr));
        }
        return window_;
    }
    void Advance(uint64_t ms) {
        clock_.Advance(ms);
        desktop::WaitIdle(win::GetWindowThreadProcessId(window_, nullptr));
    }

    TempProgramFolder folder_;
    ManualClock clock_;
    std::wstring picture_;
    EventLog log_;
    win::HWND window_;
    std::vector<win::HWND> started_;
};

TEST_F(GifWindowTest, AStartedWindowIsHiddenAtTheTopLeftOnItsOwnThreadAndOwnedByTheParent) {
    win::WNDCLASSEXW wc;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = L"GifHostTest";
    win::RegisterClassExW(&wc);
    const win::HWND host = win::CreateWindowExW(0, L"GifHostTest", L"", win::WS_POPUP, 0, 0, 10, 10, win::HWND(),
                                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(Start({Advert("a")}, host));
    EXPECT_EQ(ClassAndTitle(window_), (std::pair<std::wstring, std::wstring>(L"VeskGifWnd", L"PlayGif")));
    EXPECT_FALSE(win::IsWindowVisible(window_));
    EXPECT_EQ(win::GetWindow(window_, win::GW_OWNER), host);
    EXPECT_NE(win::GetWindowThreadProcessId(window_, nullptr), win::GetCurrentThreadId());
    win::RECT r;
    win::GetWindowRect(window_, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 56);
    EXPECT_EQ(r.bottom, 79);
    win::DWORD key = 1, flags = 0;
    ASSERT_TRUE(win::GetLayeredWindowAttributes(window_, &key, nullptr, &flags));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(flags, win::LWA_COLORKEY);
    win::DestroyWindow(host);
}

TEST_F(GifWindowTest, RotationReportsEachDisplayKeyOnceAndPausesUnderTheCursor) {
    ASSERT_TRUE(Start({Advert("a"), Advert("b"), Advert("a")}));
    Advance(14999);
    EXPECT_TRUE(log_.Events().empty());
    desktop::MoveCursor(56, 79);  // on the window's corner: bounds are inclusive
    Advance(1);
    EXPECT_TRUE(log_.Events().empty());
    desktop::MoveCursor(1500, 900);
    Advance(15000);  // "a" was current until now
    Advance(15000);  // then "b"
    Advance(15000);  // the third carries "a" again: not reported
    Advance(15000);  // and "a" once more
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, Key("a"));
    EXPECT_EQ(events[0].code, AdvEvent_Displayed);
    EXPECT_EQ(events[0].extra1, L"one:" + Key("a"));
    EXPECT_EQ(events[0].extra2, L"two");
    EXPECT_EQ(events[1].key, Key("b"));
}

TEST_F(GifWindowTest, OneKeyIsReportedOnceAcrossWindows) {
    ASSERT_TRUE(Start({Advert("shared")}));
    const win::HWND first = window_;
    ASSERT_TRUE(Start({Advert("shared")}));
    clock_.Advance(15000);
    desktop::WaitIdle(win::GetWindowThreadProcessId(first, nullptr));
    desktop::WaitIdle(win::GetWindowThreadProcessId(window_, nullptr));
    clock_.Advance(15000);
    desktop::WaitIdle(win::GetWindowThreadProcessId(first, nullptr));
    desktop::WaitIdle(win::GetWindowThreadProcessId(window_, nullptr));
    EXPECT_EQ(log_.Codes(), std::vector<int>{AdvEvent_Displayed});
}

TEST_F(GifWindowTest, ClicksByZone) {
    ASSERT_TRUE(Start({Advert("a")}));
    Show(window_);
    // Client 56 x 79: close square x 40..56, y 0..16; central zone x 14..42, y 18..65.
    struct Case {
        int x, y;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {28, 40, {AdvEvent_Clicked}}, {14, 18, {AdvEvent_Clicked}}, {42, 65, {AdvEvent_Clicked}},
        {13, 40, {}},                 {28, 17, {}},                 {28, 66, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const size_t before = log_.Events().size();
        desktop::ClickAt(c.x, c.y);
        std::vector<int> codes = log_.Codes();
        codes.erase(codes.begin(), codes.begin() + before);
        EXPECT_EQ(codes, c.codes);
    }
    desktop::MoveCursor(28, 40);
    EXPECT_EQ(win::GetCursor(), win::LoadCursorW(nullptr, win::IDC_HAND));
    desktop::MoveCursor(3, 3);
    EXPECT_EQ(win::GetCursor(), win::LoadCursorW(nullptr, win::IDC_SIZEALL));
    desktop::MoveCursor(50, 3);
    EXPECT_EQ(win::GetCursor(), win::LoadCursorW(nullptr, win::IDC_ARROW));

    // A press on the border drags the window as by its caption, and reports nothing.
    desktop::MoveCursor(5, 40);
    desktop::ButtonDown(desktop::Button::Left);
    desktop::MoveCursor(105, 90);
    desktop::ButtonUp(desktop::Button::Left);
    win::RECT r;
    win::GetWindowRect(window_, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(log_.Codes().size(), 3u);
}

TEST_F(GifWindowTest, ReleasingOnTheCloseSquareHidesTheWindowThenReportsAndSilencesIt) {
    ASSERT_TRUE(Start({Advert("a"), Advert("b")}));
    Show(window_);
    desktop::MoveCursor(55, 16);  // the square's lower corner, inclusive
    desktop::ButtonDown(desktop::Button::Left);
    EXPECT_TRUE(log_.Events().empty());
    desktop::ButtonUp(desktop::Button::Left);
    const auto events = log_.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, AdvEvent_Closed);
    EXPECT_EQ(events[0].key, Key("a"));
    EXPECT_FALSE(events[0].visible);
    EXPECT_FALSE(win::IsWindowVisible(window_));
    Advance(30000);
    EXPECT_EQ(win::SendMessageW(window_, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(28, 40)), 1);
    EXPECT_EQ(log_.Events().size(), 1u);
}

TEST_F(GifWindowTest, FrameStepsRepaintTheCurrentPicture) {
    const std::wstring twoFrames = folder_.Write("two.gif", Picture(2, 50)).wstring();
    ASSERT_TRUE(Start({Advert("a", twoFrames)}));
    Show(window_);
    auto centre = [&] {
        win::detail::WindowPixels shown;
        return win::detail::GetWindowPixels(window_, &shown) ? shown.argb[size_t(40) * shown.width + 20] : 0u;
    };
    EXPECT_EQ(centre(), kRed);
    Advance(500);
    EXPECT_EQ(centre(), kGreen);
    Advance(500);
    EXPECT_EQ(centre(), kRed);
}

win::LONG HostFilter(win::EXCEPTION_POINTERS*) { return 0; }

TEST_F(GifWindowTest, TheHostsCrashFilterComesBackAfterAHundredSecondsOfMessages) {
    win::SetUnhandledExceptionFilter(HostFilter);
    ASSERT_TRUE(Start({Advert("a")}));
    EXPECT_EQ(win::SetUnhandledExceptionFilter(GifCrashFilter), GifCrashFilter);
    Advance(90000);
    EXPECT_EQ(win::SetUnhandledExceptionFilter(GifCrashFilter), GifCrashFilter);
    Advance(15000);  // the rotation's message after 100 s puts the host's filter back
    EXPECT_EQ(win::SetUnhandledExceptionFilter(nullptr), HostFilter);
}

TEST_F(GifWindowTest, FailedStartsGiveNoWindowAndEndTheirThread) {
    const std::wstring bad = folder_.Write("bad.gif", "GIF89a-not-really").wstring();
    EXPECT_FALSE(Start({Advert("a"), Advert("b", bad)}));
    EXPECT_FALSE(Start({}));
    EXPECT_TRUE(WaitFor([] { return RunningGifWindowThreads() == 0; }));
}

TEST_F(GifWindowTest, AnAdvertWithoutCallbackStillPlays) {
    AdvInfoParas silent = Advert("a");
    silent.eventCallback = nullptr;
    ASSERT_TRUE(Start({silent}));
    Show(window_);
    desktop::ClickAt(28, 40);
    Advance(15000);
    EXPECT_TRUE(log_.Events().empty());
}

TEST_F(GifWindowTest, BackgroundWindowIsVisibleDisabledAndBlankWithoutPicture) {
    struct Case {
        std::string path;
        bool drawn;
    };
    const std::string good = folder_.Write("bg.gif", Picture()).string();
    for (const Case& c : {Case{"", false}, Case{"/no/such.gif", false}, Case{good, true}}) {
        SCOPED_TRACE(c.path);
        const win::HWND hwnd = StartBackGroundWindow(c.path.c_str(), "words");
        ASSERT_TRUE(hwnd);
        started_.push_back(hwnd);
        desktop::WaitIdle(win::GetWindowThreadProcessId(hwnd, nullptr));
        EXPECT_EQ(ClassAndTitle(hwnd), (std::pair<std::wstring, std::wstring>(L"VeskBackGround", L"VeskBackGround")));
        EXPECT_TRUE(win::IsWindowVisible(hwnd));
        EXPECT_TRUE(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE) & win::WS_DISABLED);
        win::DWORD key = 0, flags = 0;
        win::BYTE alpha = 0;
        ASSERT_TRUE(win::GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags));
        EXPECT_EQ(key, 0xFFFFFFu);
        EXPECT_EQ(alpha, 255);
        EXPECT_EQ(flags, win::LWA_COLORKEY | win::LWA_ALPHA);
        win::detail::WindowPixels shown;
        EXPECT_EQ(win::detail::GetWindowPixels(hwnd, &shown), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(shown.argb[size_t(40) * shown.width + 20], kRed);
        }
    }
}

TEST(GifCrashTest, AfterACrashTheLatestWindowHidesAndAdvertisingStartsGiveNoWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempProgramFolder folder;
            const std::wstring path = folder.Write("ad.gif", Picture()).wstring();
            AdvInfoParas advert;
            advert.imagePath = path;
            const win::HWND first = StartGifWindow({advert}, win::HWND());
            win::ShowWindowAsync(first, win::SW_SHOWNOACTIVATE);
            win::desktop::WaitIdle(win::GetWindowThreadProcessId(first, nullptr));
            std::thread([] { GifCrashFilter(nullptr); }).join();
            const bool ok = first && !win::IsWindowVisible(first) && GifLibraryCrashed() &&
                            !StartGifWindow({advert}, win::HWND()) && StartBackGroundWindow("", "");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

#include "background/gif_player.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "background/gif_testing.h"
#include "platform/gdi/gdi.h"
#include "platform/win/desktop.h"
#include "platform/win/window_extras.h"
#include "platform/win/window_table.h"
#include "testing/temp_program_folder.h"

namespace {

using namespace gif_testing;
using testing_support::ManualClock;
using testing_support::TempProgramFolder;

constexpr int kX = 10, kY = 20;

class GifPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        d2d::CoInitialize(nullptr);
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = L"GifPlayerTest";
        win::RegisterClassExW(&wc);
        hwnd_ = win::CreateWindowExW(0, L"GifPlayerTest", L"", win::WS_POPUP | win::WS_VISIBLE, kX, kY, 1, 1,
                                     win::HWND(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwnd_);
        std::filesystem::create_directories(folder_.bin() / "res" / "common");
        std::filesystem::copy_file(VESK_CLOSE_PICTURE, folder_.bin() / "res" / "common" / "circle_close.png");
    }
    void TearDown() override {
        player_.reset();
        win::DestroyWindow(hwnd_);
        d2d::CoUninitialize();
    }

    std::wstring Write(const std::string& bytes, const std::string& name = "a.gif") {
        return folder_.Write(name, bytes).wstring();
    }
    win::HRESULT Load(const GifSpec& spec) {
        const std::string bytes = MakeGif(spec);
        EXPECT_FALSE(bytes.empty());
        return player().Load(Write(bytes));
    }
    GifPlayer& player() {
        if (!player_) {
            player_ = std::make_unique<GifPlayer>();
            player_->window_ = hwnd_;
        }
        return *player_;
    }
    uint32_t Composed(int x, int y, int width = 4) { return player().ComposedPixels().at(size_t(y) * width + x); }
    // Whether the frame timer comes due within `ms` (the clock is advanced that far).
    bool TimerWithin(uint64_t ms) {
        clock_.Advance(ms);
        win::MSG msg;
        return win::PeekMessageW(&msg, hwnd_, win::WM_TIMER, win::WM_TIMER, win::PM_REMOVE) && msg.wParam == 1;
    }

    TempProgramFolder folder_;
    ManualClock clock_;
    win::HWND hwnd_;
    std::unique_ptr<GifPlayer> player_;
};

FrameSpec Full(uint8_t fill, uint16_t delay = 10, uint8_t disposal = 1) {
    FrameSpec f;
    f.width = 4;
    f.height = 4;
    f.fill = fill;
    f.delay = delay;
    f.disposal = disposal;
    return f;
}

TEST_F(GifPlayerTest, LoadReadsTheScreenAndGrowsTheWindowByAnOverlappedFrameWithMenu) {
    struct Case {
        uint8_t aspect;
        int pixelWidth, pixelHeight;
    };
    // Ratio (b + 15) / 64: 49 is 1.0, 113 is 2.0 (height halved), 17 is 0.5 (width halved).
    for (const Case c : {Case{0, 40, 20}, Case{49, 40, 20}, Case{113, 40, 10}, Case{17, 20, 20}}) {
        SCOPED_TRACE(c.aspect);
        GifSpec spec;
        spec.width = 40;
        spec.height = 20;
        spec.aspect = c.aspect;
        spec.frames = {FrameSpec{}};
        ASSERT_EQ(Load(spec), 0);
        EXPECT_EQ(player().pixelWidth(), win::UINT(c.pixelWidth));
        EXPECT_EQ(player().pixelHeight(), win::UINT(c.pixelHeight));
        win::RECT r;
        win::GetWindowRect(hwnd_, &r);
        EXPECT_EQ(r.left, kX);
        EXPECT_EQ(r.top, kY);
        EXPECT_EQ(r.right - r.left, c.pixelWidth + 16);
        EXPECT_EQ(r.bottom - r.top, c.pixelHeight + 59);
    }
}

// A picture may make the player allocate its window and compose targets and a surface per frame,
// all of the picture's size: the logical screen and each frame are held to the largest monitor's
// sides and to one surface (16M pixels), so a small file cannot cost more than that.
TEST_F(GifPlayerTest, PicturesBeyondTheLargestMonitorOrOneSurfaceAreRefused) {
    struct Case {
        const char* name;
        std::vector<win::desktop::Monitor> monitors;
        int width, height;    // the logical screen
        int frameWidth = 1;   // its frame
        bool loads;
    };
    const win::desktop::Monitor hd{win::RECT{0, 0, 1920, 1080}, win::RECT{0, 0, 1920, 1040}};
    const win::desktop::Monitor portrait{win::RECT{1920, 0, 3000, 1920}, win::RECT{1920, 0, 3000, 1920}};
    const win::desktop::Monitor large{win::RECT{0, 0, 5000, 4000}, win::RECT{0, 0, 5000, 4000}};
    const Case cases[] = {
        {"the monitor's size", {hd}, 1920, 1080, 1, true},
        {"wider than the monitor", {hd}, 1921, 10, 1, false},
        {"higher than the monitor", {hd}, 10, 1081, 1, false},
        {"a frame wider than the monitor", {hd}, 100, 100, 1921, false},
        {"the larger sides of two monitors", {hd, portrait}, 1920, 1920, 1, true},
        {"one surface on a large monitor", {large}, 4000, 4000, 1, true},
        {"more than one surface", {large}, 4500, 4000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::desktop::SetMonitors(c.monitors);
        player_.reset();
        win::MoveWindow(hwnd_, kX, kY, 1, 1, FALSE);
        GifSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        FrameSpec frame;
        frame.width = c.frameWidth;
        spec.frames = {frame};
        const win::HRESULT hr = Load(spec);
        win::RECT r;
        win::GetWindowRect(hwnd_, &r);
        if (c.loads) {
            EXPECT_EQ(hr, 0);
            EXPECT_EQ(r.right - r.left, c.width + 16);
        } else {
            EXPECT_EQ(hr, d2d::WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
            if (c.frameWidth <= c.width) {
                EXPECT_EQ(r.right - r.left, 1);  // the window was never grown
            }
        }
    }
    win::desktop::SetMonitors({hd});

    // The 35 bytes that made the player allocate more than 2 GB: a 14841 x 14649 screen.
    player_.reset();
    const std::string small = std::string("GIF89a\xF9\x39\x39\x39\x80\x00\x00", 13) +
                              std::string("\x00\x00\x00\xFF\xFF\xFF,\x00\x00\x00\x00\x01\x00\x01\x00\x00", 16) +
                              std::string("\x02\x02\x44\x01\x00;", 6);
    ASSERT_EQ(small.size(), 35u);
    EXPECT_EQ(player().Load(Write(small)), d2d::WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
    EXPECT_TRUE(player().ComposedPixels().empty());
}

TEST_F(GifPlayerTest, DisposalAndTransparencyShapeTheNextComposition) {
    struct Case {
        bool globalTable;
        uint8_t disposal;
        uint32_t outside;      // (0, 0): left by frame 0 and its disposal
        uint32_t transparent;  // (2, 2): the second frame's transparent pixel
    };
    const Case cases[] = {
        {true, 0, kRed, kRed},
        {true, 1, kRed, kRed},
        {true, 2, kWhite, kWhite},  // the frame rectangle cleared to the background colour
        {false, 2, 0, 0},           // no global table: the background is transparent
        {true, 3, 0, 0},            // back to what was composed before frame 0: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "global " << c.globalTable << " disposal " << int(c.disposal));
        GifSpec spec;
        spec.globalTable = c.globalTable;
        FrameSpec second;
        second.left = second.top = 2;
        second.width = second.height = 2;
        second.indices = {2, 1, 1, 1};
        second.transparent = 2;
        spec.frames = {Full(0, 10, c.disposal), second};
        ASSERT_EQ(Load(spec), 0);
        EXPECT_EQ(Composed(0, 0), kRed);
        EXPECT_EQ(Composed(3, 3), kRed);
        ASSERT_EQ(player().ComposeNextFrame(), 0);
        EXPECT_EQ(Composed(0, 0), c.outside);
        EXPECT_EQ(Composed(2, 2), c.transparent);
        EXPECT_EQ(Composed(3, 3), kGreen);
        EXPECT_EQ(Composed(3, 2), kGreen);
    }
}

TEST_F(GifPlayerTest, AnUnknownDisposalFailsEveryStepButKeepsTheTimerAndTheLastComposition) {
    GifSpec spec;
    spec.frames = {Full(0, 10, 5), Full(1)};
    ASSERT_EQ(Load(spec), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(player().ComposeNextFrame(), 0);
        EXPECT_EQ(Composed(1, 1), kRed);
        EXPECT_TRUE(TimerWithin(100));
    }
}

TEST_F(GifPlayerTest, LoopCountDecidesHowOftenTheFramesPlay) {
    struct Case {
        std::optional<uint16_t> loops;
        int expectedSteps;  // compositions until no timer is armed; -1: still playing after 20
    };
    for (const Case c : {Case{std::nullopt, -1}, Case{0, -1}, Case{2, 6}, Case{1, 4}}) {
        SCOPED_TRACE(c.loops ? int(*c.loops) : -2);
        GifSpec spec;
        spec.loops = c.loops;
        spec.frames = {Full(0, 3), Full(1, 3)};
        ASSERT_EQ(Load(spec), 0);
        int steps = 1;  // the load composed the first frame
        while (steps <= 20 && TimerWithin(30)) {
            ASSERT_EQ(player().ComposeNextFrame(), 0);
            ++steps;
        }
        EXPECT_EQ(steps > 20 ? -1 : steps, c.expectedSteps);
        if (c.expectedSteps > 0) {
            EXPECT_EQ(Composed(0, 0), kGreen);  // stays on the last frame
        }
    }
}

TEST_F(GifPlayerTest, ZeroDelayFramesAreComposedWithTheNextDelayedOne) {
    GifSpec spec;
    FrameSpec corner;
    corner.delay = 0;
    FrameSpec tenMs = Full(1, 1);
    tenMs.left = 2;
    tenMs.width = 2;
    spec.frames = {corner, tenMs, Full(2, 0)};
    // corner: red (0, 0) only, no delay; then green right half, 10 ms; then blue, no delay.
    spec.frames[0].fill = 0;
    ASSERT_EQ(Load(spec), 0);
    EXPECT_EQ(player().nextFrame(), 2u);
    EXPECT_EQ(player().frameDelay(), 10u);
    EXPECT_EQ(Composed(0, 0), kRed);
    EXPECT_EQ(Composed(3, 0), kGreen);
    EXPECT_FALSE(TimerWithin(9));
    EXPECT_TRUE(TimerWithin(1));
    // The last frame of the pass has no delay: it is shown (the timer's minimum follows).
    ASSERT_EQ(player().ComposeNextFrame(), 0);
    EXPECT_EQ(player().nextFrame(), 0u);
    EXPECT_EQ(Composed(0, 0), kBlue);
}

TEST_F(GifPlayerTest, OneFrameIsComposedOnceAndArmsNoTimer) {
    GifSpec spec;
    spec.frames = {Full(2)};
    ASSERT_EQ(Load(spec), 0);
    EXPECT_EQ(Composed(2, 2), kBlue);
    EXPECT_FALSE(TimerWithin(1000));
}

TEST_F(GifPlayerTest, PaintStretchesTheFrameBesideTheCloseSquareAndSurvivesALostDevice) {
    GifSpec spec;
    spec.width = 8;
    spec.height = 8;
    FrameSpec left = Full(0);
    left.width = 4;
    left.height = 8;
    FrameSpec right = left;
    right.left = 4;
    right.fill = 2;
    spec.frames = {left, right};
    ASSERT_EQ(Load(spec), 0);
    ASSERT_EQ(player().ComposeNextFrame(), 0);  // red left half, blue right half
    ASSERT_EQ(player().Paint(), 0);
    EXPECT_TRUE(player().hasClosePicture());

    win::detail::WindowPixels shown;
    ASSERT_TRUE(win::detail::GetWindowPixels(hwnd_, &shown));
    ASSERT_EQ(shown.width, 8 + 16);
    ASSERT_EQ(shown.height, 8 + 59);
    auto at = [&](int x, int y) { return shown.argb[size_t(y) * shown.width + x]; };
    // Picture in (0, 16)-(8, 67): stretched to 8 x 51 (width unchanged), halves kept.
    EXPECT_EQ(at(1, 40), kRed);
    EXPECT_EQ(at(6, 40), kBlue);
    EXPECT_EQ(at(2, 5), 0xFF000000u);   // the strip above the picture is opaque black
    EXPECT_EQ(at(12, 40), 0xFF000000u); // and so is the one at its right
    EXPECT_EQ(at(23, 0), 0xFF000000u);  // the close picture's transparent corner, over black
    const uint32_t cross = at(16, 8);     // centre of the close square (8, 0)-(24, 16): its white cross
    EXPECT_GT(cross & 0xFF, 0xC0u);
    win::WriteSurfacePng(hwnd_, (folder_.root() / "painted.png").wstring());
    std::filesystem::create_directories(VESK_BACKGROUND_TEST_OUTPUT);
    std::filesystem::copy_file(folder_.root() / "painted.png",
                               std::filesystem::path(VESK_BACKGROUND_TEST_OUTPUT) / "painted.png",
                               std::filesystem::copy_options::overwrite_existing);

    d2d::testing::LoseDevice();
    EXPECT_EQ(player().Paint(), 0);
    EXPECT_FALSE(player().hasClosePicture());
    EXPECT_EQ(player().nextFrame(), 1u);  // restarted: frame 0 composed again
    EXPECT_EQ(Composed(6, 4, 8), kWhite);  // the right half is the background again
    ASSERT_EQ(player().Paint(), 0);
    EXPECT_TRUE(player().hasClosePicture());
}

TEST_F(GifPlayerTest, BadFilesFailTheLoadAndLeaveThePlayerUsable) {
    GifSpec good;
    good.frames = {Full(0), Full(1)};
    const std::string bytes = MakeGif(good);
    struct Case {
        const char* name;
        std::wstring path;
    };
    const Case cases[] = {
        {"missing", (folder_.root() / "none.gif").wstring()},
        {"empty", Write("", "empty.gif")},
        {"text", Write("this is no picture at all", "text.gif")},
        {"header only", Write(bytes.substr(0, 13), "header.gif")},
        {"cut in the first frame", Write(bytes.substr(0, bytes.size() / 2), "half.gif")},
        {"path of 260 characters", std::wstring(L"/") + std::wstring(259, L'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(player().Load(c.path), 0);
        EXPECT_NE(player().Paint(), 1);  // nothing to crash on; may still paint an older picture
    }
    EXPECT_EQ(player().Load(Write(bytes)), 0);
    EXPECT_EQ(Composed(0, 0), kRed);
}

TEST_F(GifPlayerTest, EveryTruncationOfAFileLoadsOrFailsCleanly) {
    GifSpec spec;
    spec.loops = 3;
    FrameSpec small;
    small.left = small.top = 1;
    small.width = small.height = 2;
    small.indices = {0, 1, 2, 3};
    small.transparent = 3;
    spec.frames = {Full(0, 10, 3), small, Full(1, 0, 2)};
    const std::string bytes = MakeGif(spec);
    ASSERT_FALSE(bytes.empty());
    int loaded = 0;
    for (size_t n = 0; n < bytes.size(); ++n) {
        const win::HRESULT hr = player().Load(Write(bytes.substr(0, n), "cut.gif"));
        if (hr == 0) {
            ++loaded;
            player().ComposeNextFrame();
            player().Paint();
        }
    }
    EXPECT_GT(loaded, 0);  // a file missing only its trailer still plays
    EXPECT_EQ(player().Load(Write(bytes)), 0);
}

}  // namespace

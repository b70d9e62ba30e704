// The price label in the ball's own template, on a real layered window of the ball's size: its
// texts and colours, and the arrow after the text, read back from PNGs.
#include "tray/sprite/ball_price_label.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/duilib/builder.h"
#include "platform/duilib/factory.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/desktop.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/uicore/skin_testing.h"
#include "tray/uicore/workspace_testing.h"

namespace {

using DuiLib::CBallPriceLabelUI;
using DuiLib::CControlUI;
using DuiLib::CLabelUI;
using gdi_testing::A;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;
using testing_support::TempProgramFolder;
using testing_support::UiThread;
using uicore_testing::TestSpriteWindow;

constexpr uint32_t kRise = 0xFFFE4043, kFall = 0xFF26B173, kFlat = 0xFF666666;

TEST(BallPriceLabel, AnswersItsOwnInterfacesAndIsMadeByTheFactoryAndTheBuilder) {
    CBallPriceLabelUI label;
    EXPECT_STREQ(label.GetClass(), L"BallPriceLabelUI");
    for (const wchar_t* name : {L"BallPriceLabel", L"ballpricelabel", L"LABEL", L"Control"}) {
        EXPECT_EQ(label.GetInterface(name), &label) << name;
    }
    for (const wchar_t* name : {L"Button", L"Container", L"IContainer", L""}) {
        EXPECT_EQ(label.GetInterface(name), nullptr) << name;
    }
    EXPECT_EQ(label.GetTrend(), 0);

    DuiLib::RegisterBallPriceLabel();
    DuiLib::RegisterBallPriceLabel();  // once is enough; again changes nothing
    std::unique_ptr<CControlUI> made(
        DuiLib::CControlFactory::GetInstance()->CreateControl(L"CBallPriceLabelUI"));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClass(), L"BallPriceLabelUI");
    DuiLib::CDialogBuilder builder;
    std::unique_ptr<CControlUI> built(builder.Create(L"<BallPriceLabel name=\"lblPrice\" text=\"1.00\"/>"));
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built->GetInterface(L"BallPriceLabel"), nullptr);
    EXPECT_EQ(built->GetText(), L"1.00");
}

TEST(BallPriceLabel, TrendIsClampedToNoneUpOrDownAndOtherControlsAreLeftAlone) {
    CBallPriceLabelUI label;
    const struct { int given, kept; } cases[] = {{1, 1}, {2, 2}, {0, 0}, {-5, 0}, {3, 2}, {1000, 2}, {-1, 0}};
    for (const auto& c : cases) {
        DuiLib::SetPriceTrend(&label, c.given);
        EXPECT_EQ(label.GetTrend(), c.kept) << c.given;
    }
    CLabelUI plain;
    DuiLib::SetPriceTrend(&plain, 1);  // not a price label: nothing to set, nothing broken
    DuiLib::SetPriceTrend(nullptr, 1);
}

// The ball's quote line as the carousel shows it, on a white body.
class PriceLabelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::desktop::Reset();
        ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
        DuiLib::RegisterBallPriceLabel();
        ui.Run([this] {
            window = std::make_unique<TestSpriteWindow>(std::vector<std::wstring>{L"template_ball"});
            hwnd = window->Open(win::RECT{200, 200, 398, 270});
        });
        ASSERT_TRUE(hwnd);
        ASSERT_NE(window->Container(L"template_ball"), nullptr);
    }
    void TearDown() override {
        ui.Run([this] { window.reset(); });
    }

    CControlUI* Find(const wchar_t* name) const {
        return window->Container(L"template_ball")->FindControl(name);
    }

    // Shows one quote, paints and reads the window back from the PNG it is written to.
    std::unique_ptr<Gdiplus::Bitmap> Show(const wchar_t* price, const wchar_t* change, uint32_t colour,
                                          int trend, const std::string& png) {
        const std::wstring path = gdi_testing::OutputPath(png);
        const bool written = ui.Call([&] {
            Find(L"lblName")->SetText(L"上证指数");
            for (const wchar_t* name : {L"lblPrice", L"lblChange"}) {
                static_cast<CLabelUI*>(Find(name))->SetTextColor(colour);
            }
            Find(L"lblPrice")->SetText(price);
            Find(L"lblChange")->SetText(change);
            DuiLib::SetPriceTrend(Find(L"lblPrice"), trend);
            win::UpdateWindow(hwnd);
            return win::WriteSurfacePng(hwnd, path);
        });
        if (!written) return nullptr;
        return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path.c_str()));
    }

    win::RECT PosOf(const wchar_t* name) {
        return ui.Call([&] { return Find(name)->GetPos(); });
    }

    TempProgramFolder prog;
    UiThread ui;
    std::unique_ptr<TestSpriteWindow> window;
    win::HWND hwnd;
};

bool Like(uint32_t p, uint32_t colour) {
    return A(p) == 255 && std::abs(R(p) - R(colour)) < 60 && std::abs(G(p) - G(colour)) < 60 &&
           std::abs(B(p) - B(colour)) < 60 && !(R(p) > 230 && G(p) > 230 && B(p) > 230);
}

// The box of the pixels where two pictures differ, and how much of the difference lies in its
// upper and lower halves.
struct Difference {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0, inColour = 0;
    double upper = 0, lower = 0;
};

Difference Compare(Gdiplus::Bitmap& a, Gdiplus::Bitmap& b, uint32_t colour) {
    Difference d;
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < static_cast<int>(a.GetHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(a.GetWidth()); ++x) {
            const uint32_t p = gdi_testing::PixelAt(a, x, y), q = gdi_testing::PixelAt(b, x, y);
            if (std::abs(R(p) - R(q)) + std::abs(G(p) - G(q)) + std::abs(B(p) - B(q)) < 48) continue;
            points.emplace_back(x, y);
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
            ++d.count;
            d.inColour += Like(q, colour);
        }
    }
    const double middle = (d.top + d.bottom) / 2.0;
    for (auto [x, y] : points) (y < middle ? d.upper : d.lower) += 1;
    return d;
}

// The rightmost column holding ink of the colour inside the rectangle, -1 when none.
int RightmostInk(Gdiplus::Bitmap& png, win::RECT r, uint32_t colour) {
    int right = -1;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (Like(gdi_testing::PixelAt(png, x, y), colour)) right = std::max(right, x);
        }
    }
    return right;
}

int CountInk(Gdiplus::Bitmap& png, win::RECT r, uint32_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) n += Like(gdi_testing::PixelAt(png, x, y), colour);
    }
    return n;
}

TEST_F(PriceLabelWindowTest, RisingAndFallingQuotesDrawTheirArrowRightAfterThePriceInTheirColour) {
    const struct {
        const char* png;
        const wchar_t* change;
        uint32_t colour;
        int trend;
        bool pointsUp;
    } cases[] = {
        {"price_label_up.png", L"+2.00%", kRise, 1, true},
        {"price_label_down.png", L"-1.50%", kFall, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        auto plain = Show(L"3051.28", c.change, c.colour, 0, std::string("no_arrow_") + c.png);
        auto arrow = Show(L"3051.28", c.change, c.colour, c.trend, c.png);
        ASSERT_TRUE(plain && arrow);
        const win::RECT price = PosOf(L"lblPrice"), change = PosOf(L"lblChange");
        // Both texts are drawn in the quote's colour.
        EXPECT_GT(CountInk(*arrow, price, c.colour), 20);
        EXPECT_GT(CountInk(*arrow, change, c.colour), 20);

        const Difference d = Compare(*plain, *arrow, c.colour);
        ASSERT_GT(d.count, 12) << "no arrow drawn";
        EXPECT_GT(d.inColour * 2, d.count);  // the arrow's own colour, but for its smoothed edge
        // One gap pixel after the price's last ink, and before the change text.
        const int priceInk = RightmostInk(*plain, price, c.colour);
        EXPECT_GE(d.left, priceInk);
        EXPECT_LE(d.left, priceInk + 3);
        EXPECT_LT(d.right, change.left + 2);
        EXPECT_LE(d.right - d.left + 1, 8);
        // Centred on the text's line, at most the 14-pixel square high.
        EXPECT_LE(d.bottom - d.top + 1, 14);
        EXPECT_NEAR((d.top + d.bottom) / 2.0, (price.top + price.bottom) / 2.0, 2.5);
        // The wide head at the end it points to, the thin stem at the other.
        if (c.pointsUp) {
            EXPECT_GE(d.upper, d.lower + 3);
        } else {
            EXPECT_GE(d.lower, d.upper + 3);
        }
    }
}

TEST_F(PriceLabelWindowTest, NoArrowForAFlatQuoteAnEmptyTextOrMissingPictures) {
    auto flat = Show(L"3051.28", L"0.00%", kFlat, 0, "price_label_flat.png");
    ASSERT_TRUE(flat);
    EXPECT_GT(CountInk(*flat, PosOf(L"lblChange"), kFlat), 20);
    EXPECT_EQ(CountInk(*flat, PosOf(L"lblPrice"), kRise), 0);

    auto emptyPlain = Show(L"", L"--", kRise, 0, "price_label_empty_plain.png");
    auto emptyUp = Show(L"", L"--", kRise, 1, "price_label_empty_up.png");
    ASSERT_TRUE(emptyPlain && emptyUp);
    EXPECT_EQ(Compare(*emptyPlain, *emptyUp, kRise).count, 0);

    // The down picture is loaded at its first use: without the file there is text and no arrow.
    std::filesystem::remove(prog.bin() / "res/tray/down.png");
    auto textOnly = Show(L"3051.28", L"-1.50%", kFall, 0, "price_label_missing_plain.png");
    auto missing = Show(L"3051.28", L"-1.50%", kFall, 2, "price_label_missing.png");
    ASSERT_TRUE(textOnly && missing);
    EXPECT_GT(CountInk(*missing, PosOf(L"lblPrice"), kFall), 20);
    EXPECT_EQ(Compare(*textOnly, *missing, kFall).count, 0);
}

}  // namespace

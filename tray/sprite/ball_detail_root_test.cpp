// The detail panel's painting on a real layered window of the panel's size with the panel's own
// template on top, read back by pixel from the PNGs each state is written to.
#include "tray/sprite/ball_detail_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/uicore/skin_testing.h"
#include "tray/uicore/workspace_testing.h"

namespace {

using gdi_testing::A;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;
using testing_support::TempProgramFolder;
using testing_support::UiThread;

// Colours are ARGB with alpha in the top byte. kCard is 245, 245, 249, just 10 below white in red
// and green, so a check that must tell the card from a white area needs a tolerance under 10.
constexpr uint32_t kRed = 0xfffe4043, kWhite = 0xffffffff, kCard = 0xfff5f5f9;
constexpr int kOff = CBallDetailRootUI::kCardOffset;

// Each channel must lie within the tolerance by itself, alpha included, so a transparent pixel
// does not pass for an opaque one and a large miss in one colour is not evened out by the others.
bool Near(uint32_t p, uint32_t colour, int tolerance = 6) {
    return std::abs(A(p) - A(colour)) <= tolerance && std::abs(R(p) - R(colour)) <= tolerance &&
           std::abs(G(p) - G(colour)) <= tolerance && std::abs(B(p) - B(colour)) <= tolerance;
}

TEST(BallDetailPaint, TintKeepsEightPercentOfTheDistanceFromWhite) {
    // The products are divided as integers, dropping the fraction. Red 0xdb in the last case shows
    // it: (255 - 219) * 8 / 100 is 2.88, cut to 2, giving 253 (0xfd), where rounding would give
    // 0xfc. Black gives 255 - 20 = 235 (0xeb) in each channel.
    const struct { uint32_t in, out; } cases[] = {
        {0xffef9402, 0xfffef7eb},  // 255 - 16 * 8 / 100, 255 - 107 * 8 / 100, 255 - 253 * 8 / 100
        {0xff000000, 0xffebebeb},
        {0x00ffffff, 0xffffffff},  // alpha is always opaque
        {0xffdb423d, 0xfffdf0f0},  // the default case tag background
    };
    for (const auto& c : cases) EXPECT_EQ(TintColor(c.in), c.out) << std::hex << c.in;
}

TEST(BallDetailPaint, RoundRectPathResetsAndLeavesTheCornersOut) {
    Gdiplus::Bitmap bitmap(40, 30);
    Gdiplus::Graphics g(&bitmap);
    Gdiplus::GraphicsPath path;
    // This rectangle covers the whole bitmap. If AddRoundRectPath kept it, pixel (1, 1) would be
    // filled and the first expectation below would fail.
    path.AddRectangle(Gdiplus::RectF(0, 0, 40, 30));  // dropped by the reset
    // The shape spans x 5 to 35 and y 5 to 25. Its top left arc is centred at (13, 13), so the
    // middle of pixel (6, 6) lies about 9.2 away, beyond the radius of 8, while pixels (20, 6) and
    // (34, 15) touch straight edges.
    AddRoundRectPath(path, 5, 5, 30, 20, 8);
    Gdiplus::SolidBrush brush(Gdiplus::Color(0xff0000ff));
    g.FillPath(&brush, &path);
    EXPECT_EQ(A(gdi_testing::PixelAt(bitmap, 1, 1)), 0);
    EXPECT_EQ(A(gdi_testing::PixelAt(bitmap, 6, 6)), 0);  // cut by the corner arc
    EXPECT_EQ(gdi_testing::PixelAt(bitmap, 20, 15), 0xff0000ffu);
    EXPECT_EQ(gdi_testing::PixelAt(bitmap, 20, 6), 0xff0000ffu);   // straight top edge
    EXPECT_EQ(gdi_testing::PixelAt(bitmap, 34, 15), 0xff0000ffu);  // straight right edge
}

// A root that counts its paints, to tell whether a setter invalidated it.
class CountingRoot : public CBallDetailRootUI {
public:
    // Counts the call and then paints as the base does, so the same root serves both the pixel
    // checks and the invalidation test.
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override {
        ++paints;
        return CBallDetailRootUI::DoPaint(hDC, rcPaint);
    }
    int paints = 0;
};

// A test window holding the panel's template over a counting root. The cast in Root() is valid
// because MakeRoot creates a CountingRoot; the two must be changed together.
class DetailWindow : public uicore_testing::TestSpriteWindow {
public:
    DetailWindow() : TestSpriteWindow({L"template_detail"}, std::wstring(), 0) {}
    CountingRoot* Root() const { return static_cast<CountingRoot*>(root); }

protected:
    DuiLib::CContainerUI* MakeRoot() override { return new CountingRoot; }
};

// Each test arranges files in a temporary program folder, calls Open and then Paint, possibly many
// times. The window lives across those calls, so state set by one Paint carries over to the next,
// and the order of cases inside a test matters.
class DetailPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::desktop::Reset();
        ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
    }
    void TearDown() override {
        // A window can be destroyed only by the thread that created it, so it goes here on the
        // user-interface thread and not with the fixture's other members, whose destructors run on
        // the test thread.
        ui.Run([this] { window.reset(); });
    }

    // Opens the panel (after the pictures were arranged, since they load at construction).
    void Open() {
        ui.Run([this] {
            window = std::make_unique<DetailWindow>();
            // The rectangle is 592 x 640. Taking the 48 pixel margin off each side leaves a card
            // of 496 x 544, the frame for the card coordinates used in the tests.
            hwnd = window->Open(win::RECT{100, 100, 692, 740});
        });
        ASSERT_TRUE(hwnd);
        ASSERT_NE(window->Container(L"template_detail"), nullptr);
    }

    // Applies the state on the user-interface thread, paints and reads the PNG back.
    std::unique_ptr<Gdiplus::Bitmap> Paint(const std::string& png,
                                           const std::function<void(CBallDetailRootUI&)>& state = {}) {
        const std::wstring path = gdi_testing::OutputPath(png);
        // State, paint and capture run in one call on the user-interface thread, so no other
        // message comes between them. UpdateWindow paints what the setters invalidated before the
        // surface is written; without it the PNG could show the previous state.
        const bool written = ui.Call([&] {
            if (state) state(*window->Root());
            win::UpdateWindow(hwnd);
            return win::WriteSurfacePng(hwnd, path);
        });
        // The gtest ASSERT macros need a function returning void, so a failed write comes back as
        // a null pointer, which the callers assert on.
        if (!written) return nullptr;
        return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path.c_str()));
    }

    // Pixel in card coordinates.
    static uint32_t At(Gdiplus::Bitmap& png, int x, int y) { return gdi_testing::PixelAt(png, x + kOff, y + kOff); }

    // Shows the named page and hides the other two. It touches controls, so it has to be called on
    // the user-interface thread, as from within a state function given to Paint. A name outside
    // the three hides them all.
    void ShowPage(const wchar_t* page) {
        for (const wchar_t* name : {L"pageSelf", L"pageLive", L"pageCase"}) {
            window->Container(L"template_detail")->FindControl(name)->SetVisible(std::wstring(name) == page);
        }
    }

    // How many pixels of the rectangle (card coordinates) look like the test.
    static int Count(Gdiplus::Bitmap& png, int x, int y, int w, int h, const std::function<bool(uint32_t)>& test) {
        // The right and bottom edges are exclusive, so a match on the whole area gives exactly w *
        // h. Each test result adds 0 or 1.
        int n = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) n += test(At(png, i, j));
        }
        return n;
    }
    // Takes the panel's red (254, 64, 67) but not its pink tints, whose green and blue are far
    // above 120, nor grey, whose channels are equal.
    static bool Reddish(uint32_t p) { return R(p) > 200 && G(p) < 120 && B(p) < 120; }
    // The limits are strict, so the card colour with red and green at 245 does not count as white.
    // Tests that look for a white area on the card depend on this.
    static bool Whitish(uint32_t p) { return R(p) > 245 && G(p) > 245 && B(p) > 245; }

    // Whether the picture of "res\tray\" stands at (x, y) of the card on a white ground.
    bool ShowsPicture(Gdiplus::Bitmap& png, const char* file, int x, int y) {
        std::unique_ptr<Gdiplus::Bitmap> picture(
            Gdiplus::Bitmap::FromFile((prog.bin() / "res/tray" / file).wstring().c_str()));
        // A picture that cannot be read has no width. It counts as not shown, so a missing file
        // cannot make the comparison succeed with nothing compared.
        if (!picture || picture->GetWidth() == 0) return false;
        int checked = 0, inked = 0;
        // Every fifth pixel in both directions is enough to notice a wrong picture or a shifted
        // position, and keeps the number of reads at one twenty-fifth.
        for (int j = 0; j < static_cast<int>(picture->GetHeight()); j += 5) {
            for (int i = 0; i < static_cast<int>(picture->GetWidth()); i += 5) {
                const uint32_t p = gdi_testing::PixelAt(*picture, i, j);
                // A premultiplied channel is at most its alpha, so the sum stays within 255 and
                // does not spill into the next channel below. Half-transparent black, for example,
                // has c = 0 and A = 128 and becomes 0 + 127, a mid grey.
                const auto over = [&](int c) { return c + (255 - A(p)); };  // premultiplied on white
                const uint32_t expected = 0xff000000u | (over(R(p)) << 16) | (over(G(p)) << 8) | over(B(p));
                if (!Near(At(png, x + i, y + j), expected, 12)) return false;
                ++checked;
                inked += !Whitish(expected);
            }
        }
        // More than ten samples must differ from white; otherwise a blank picture would match an
        // empty white area.
        return checked > 0 && inked > 10;
    }

    TempProgramFolder prog;
    UiThread ui;
    std::unique_ptr<DetailWindow> window;
    win::HWND hwnd;
};

TEST_F(DetailPaintTest, CardShadowHeaderAndEachTabSelected) {
    Open();
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        auto png = Paint("detail_tab" + std::to_string(tab) + ".png", [tab](CBallDetailRootUI& r) {
            r.SetCurrentTab(tab);
        });
        ASSERT_TRUE(png);
        // Read in window coordinates, without the card offset: this pixel and the next lie in the
        // margin. The shadow is taken at y = 48 + 544 + 6, six pixels below the card's bottom
        // edge, where it must be present but faint.
        EXPECT_EQ(A(gdi_testing::PixelAt(*png, 2, 2)), 0);          // beyond the shadow
        const uint32_t shadow = gdi_testing::PixelAt(*png, 300, kOff + 544 + 6);
        EXPECT_GT(A(shadow), 0);
        EXPECT_LT(A(shadow), 60);
        EXPECT_TRUE(Near(At(*png, 80, 300), kCard));                // card between column and content
        EXPECT_TRUE(Near(At(*png, 300, 20), kWhite));               // header
        EXPECT_TRUE(Near(At(*png, 36, 530), kWhite));               // tab column's foot
        // Selected tab red-tinted, the others white; the selected icon has red ink, the others none.
        for (int t = 0; t < 3; ++t) {
            // The tabs start at 42, 134 and 226. The tint is read four pixels in from the corner,
            // left of the icon area that begins at x = 16.
            const int top = 42 + 92 * t;
            EXPECT_TRUE(Near(At(*png, 4, top + 4), t == tab ? 0xffffeded : kWhite)) << t;
            int redInk = 0;
            for (int y = top + 20; y < top + 72; ++y) {
                for (int x = 16; x < 56; ++x) {
                    const uint32_t p = At(*png, x, y);
                    redInk += R(p) > 200 && G(p) < 120 && B(p) < 120;
                }
            }
            // Comparing the two truth values checks both directions: enough red on the selected
            // tab and too little on the others.
            EXPECT_EQ(redInk > 20, t == tab) << t << " red " << redInk;
        }
        // The guest's gradient avatar: blue-violet at its centre.
        const uint32_t avatar = At(*png, 26, 21);
        EXPECT_GT(B(avatar), 230);
        EXPECT_LT(G(avatar), 160);
    }
}


TEST_F(DetailPaintTest, LiveRowsDotsButtonsAndCaptions) {
    Open();
    auto png = Paint("detail_live_rows.png", [this](CBallDetailRootUI& r) {
        // In the panel itself CBallDetailWnd::UpdateLoginState shows the page that belongs to the
        // tab. This window has no such code, so the test switches the page along with the tab.
        ShowPage(L"pageLive");
        r.SetCurrentTab(1);
        r.SetSelectedDay(2);
        r.SetLiveButton(0, true, L"进入");
        r.SetLiveNow(0, true);
        r.SetLiveButton(1, false, L"回放");
        r.SetLiveButton(2, true, L"未开始");
        r.SetLiveScroll(0, 3);
        r.SetLiveListReady(true);
    });
    ASSERT_TRUE(png);
    // Day pills repeat every 53 pixels, so index 2 starts at 102 + 2 * 53 = 208, and three pixels
    // further is inside its left edge.
    EXPECT_TRUE(Near(At(*png, 102 + 106 + 3, 133), kRed));  // third day pill
    EXPECT_TRUE(Near(At(*png, 102 + 3, 133), kWhite));      // first day not selected
    EXPECT_TRUE(Near(At(*png, 400, 62), 0xfffff0f2));        // bookings pill
    EXPECT_TRUE(Near(At(*png, 96, 174), kRed, 20));          // live-now dot
    EXPECT_TRUE(Near(At(*png, 95, 266), 0xffcccccc, 20));    // plain dot
    const struct { int row; bool highlighted; } buttons[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.row);
        // Rows repeat every 92 pixels, which puts the three buttons at 188, 280 and 372. The dots
        // above follow the same step, from 174 to 266.
        const int top = 188 + 92 * b.row;
        EXPECT_TRUE(Near(At(*png, 397, top + 3), b.highlighted ? kRed : 0xffffe4e5));
        EXPECT_TRUE(Near(At(*png, 147, top - 20), 0xffe0e0e0, 30));  // the row card's border
        // The caption: white on red, red on pink.
        const int ink = Count(*png, 394, top, 66, 30, b.highlighted ? &Whitish : &Reddish);
        EXPECT_GT(ink, 15);
    }
    // No fourth row: no card border, no button.
    EXPECT_TRUE(Near(At(*png, 147, 148 + 92 * 3 + 40), kWhite));
    // Row 3 still has its default highlighted state, so a button at 188 + 276 = 464 would be red.
    // It is the programme count of 3 that keeps it from being drawn.
    EXPECT_TRUE(Near(At(*png, 397, 188 + 92 * 3 + 3), kWhite));
}

TEST_F(DetailPaintTest, LiveScrollThumbFollowsTheFirstRow) {
    Open();
    // Track 0x14000000 on white, the thumb 0x33000000 over it.
    const auto thumb = [](uint32_t p) { return R(p) > 178 && R(p) < 198; };
    // Alpha 0x14 is 20 and takes white to 255 - 20 = 235; alpha 0x33 is 51 and takes that on to
    // 235 * 204 / 255 = 188. Both ranges reach ten to either side of these values and do not
    // overlap.
    const auto track = [](uint32_t p) { return R(p) > 225 && R(p) < 245; };
    // Four rows are visible, so ten programmes can scroll to first row 10 - 4 = 6 at most. A first
    // row of 50 must therefore look like 6, and four programmes fit without a bar.
    const struct {
        int first, count;
        bool shown, atBottom;
        const char* png;
    } cases[] = {
        {6, 10, true, true, "detail_live_scroll_bottom.png"},
        {50, 10, true, true, "detail_live_scroll_past_end.png"},  // held at the end
        {0, 10, true, false, "detail_live_scroll_top.png"},
        {0, 4, false, false, "detail_live_no_scroll.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        auto png = Paint(c.png, [&](CBallDetailRootUI& r) {
            r.SetCurrentTab(1);
            // The list-ready flag is left false here, so the rows and the bar have to appear from
            // the count alone.
            r.SetLiveScroll(c.first, c.count);
        });
        ASSERT_TRUE(png);
        const uint32_t top = At(*png, 473, 152), bottom = At(*png, 473, 500);
        if (!c.shown) {
            EXPECT_TRUE(Near(top, kWhite) && Near(bottom, kWhite));
            continue;
        }
        // Samples near both ends of the bar must differ, with the thumb at one and bare track at
        // the other. A thumb filling the whole bar would fail.
        EXPECT_TRUE(c.atBottom ? track(top) && thumb(bottom) : thumb(top) && track(bottom));
        // Four rows drawn either way.
        EXPECT_TRUE(Near(At(*png, 397, 188 + 92 * 3 + 3), kRed));
    }
}

TEST_F(DetailPaintTest, SelfRowsWithTagsOfEachKind) {
    Open();
    // The rows cover a width of 0, which falls back to a default, and a row of kind 0 that has a
    // width but must still show no tag.
    const struct { int kind, width; uint32_t colour; } rows[] = {
        {1, 40, 0xffffeded}, {2, 0, 0xffebf8f2}, {3, 30, 0xfff2f2f2}, {0, 50, kWhite}, {1, 100, 0xffffeded},
    };
    auto png = Paint("detail_self_rows.png", [&](CBallDetailRootUI& r) {
        r.SetCurrentTab(0);
        for (int i = 0; i < 5; ++i) r.SetSelfTag(i, rows[i].kind, rows[i].width);
        r.SetSelfListReceived(true);
        r.SetSelfCount(5);
    });
    ASSERT_TRUE(png);
    const int tops[] = {96, 178, 260, 342, 424};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(At(*png, 300, tops[i] + 10), kWhite));  // the row card
        EXPECT_TRUE(Near(At(*png, 300, tops[i] - 5), kCard));     // the gap above it
        // A tag is the text width plus 16, or 64 when the width is below 1. Width 40 ends at 100 +
        // 56 = 156 and width 0 at 164; the checks fall two pixels to each side of that edge.
        const int right = 100 + (rows[i].width < 1 ? 64 : rows[i].width + 16);
        EXPECT_TRUE(Near(At(*png, 102, tops[i] + 52), rows[i].colour));
        if (rows[i].kind) {
            EXPECT_TRUE(Near(At(*png, right - 2, tops[i] + 52), rows[i].colour));
        }
        EXPECT_TRUE(Near(At(*png, right + 2, tops[i] + 52), kWhite));
    }
}

TEST_F(DetailPaintTest, CaseRowsWithAndWithoutTags) {
    Open();
    auto png = Paint("detail_case_rows.png", [](CBallDetailRootUI& r) {
        r.SetCurrentTab(2);
        r.SetCaseAnswerArrived(true);
        // The setter takes the finished background colour, so the tint is applied by the caller
        // before the call.
        r.SetCaseTag(0, true, TintColor(0xffef9402));
        r.SetCaseTag(2, true, TintColor(0xff1c68e0));
        r.SetCaseCount(3);
    });
    ASSERT_TRUE(png);
    // Case rows repeat every 108 pixels, giving tag samples at 110, 218 and 326. A fourth row
    // would sit at 434, so the card colour at 450 shows that the count of 3 ends the list.
    EXPECT_TRUE(Near(At(*png, 102, 110), TintColor(0xffef9402)));
    EXPECT_TRUE(Near(At(*png, 102, 218), kWhite));  // untagged row
    EXPECT_TRUE(Near(At(*png, 102, 326), TintColor(0xff1c68e0)));
    EXPECT_TRUE(Near(At(*png, 300, 450), kCard));   // no fourth row card
}

TEST_F(DetailPaintTest, EmptyStatesAndLoginShowTheirPictures) {
    Open();
    // The login case has to stay last: its flag remains set on the shared window and would hide
    // the contents of a case after it. The x offset of 96 on either side leaves 200 of the area's
    // 392 pixels.
    const struct {
        const char* png;
        const char* picture;
        int x, y;  // where the picture stands (centred in its area)
        std::function<void(CBallDetailRootUI&)> state;
    } cases[] = {
        {"detail_self_empty.png", "yd_e.png", 88 + 96, 96 + 125,
         [](CBallDetailRootUI& r) {
             r.SetCurrentTab(0);
             r.SetSelfListReceived(true);
             r.SetSelfCount(0);
         }},
        {"detail_live_empty.png", "zb_e.png", 88 + 96, 96 + 139,
         [](CBallDetailRootUI& r) {
             r.SetCurrentTab(1);
             r.SetLiveScroll(0, 0);
             r.SetLiveListReady(true);
         }},
        {"detail_case_empty.png", "al_e.png", 88 + 96, 100 + 136,
         [](CBallDetailRootUI& r) {
             r.SetCurrentTab(2);
             r.SetCaseCount(0);
             r.SetCaseAnswerArrived(true);
         }},
        {"detail_login_required.png", "login_n.png", 194, 191,
         [](CBallDetailRootUI& r) {
             r.SetCurrentTab(0);
             r.SetLoginRequired(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        auto png = Paint(c.png, c.state);
        ASSERT_TRUE(png);
        EXPECT_TRUE(ShowsPicture(*png, c.picture, c.x, c.y));
    }
    // Login hides every tab's content: no row cards, pills or buttons; the picture stays.
    for (int tab = 0; tab < 3; ++tab) {
        // The counts give the case and live tabs rows to draw, and tab 0 would have its white
        // empty area. Point (100, 150) would be white on any of the three, so card colour there
        // shows that login suppressed them.
        auto png = Paint("detail_login_tab" + std::to_string(tab) + ".png", [tab](CBallDetailRootUI& r) {
            r.SetCurrentTab(tab);
            r.SetCaseCount(2);
            r.SetLiveScroll(0, 4);
        });
        ASSERT_TRUE(png);
        EXPECT_TRUE(Near(At(*png, 100, 150), kCard)) << tab;
        EXPECT_TRUE(ShowsPicture(*png, "login_n.png", 194, 191)) << tab;
    }
    // The rectangle is 374 - 194 = 180 wide and 429 - 191 = 238 high, the same size as the
    // fallback used when the picture is missing.
    EXPECT_TRUE(ui.Call([this] {
        const win::RECT r = window->Root()->GetLoginPictureRect();
        return r.left == 194 && r.top == 191 && r.right == 374 && r.bottom == 429;
    }));
}

TEST_F(DetailPaintTest, WithoutPicturesTabsShowLineIconsAndStatesOnlyTheirWhiteAreas) {
    for (const char* file : {"yd.png", "yd_c.png", "zb.png", "zb_c.png", "al.png", "al_c.png", "zb_e.png",
                             "yd_e.png", "al_e.png", "login_n.png"}) {
        // The files must go before Open, because the root loads them in its constructor. remove
        // returns false for a file that was not there, so a renamed picture stops the test here.
        ASSERT_TRUE(std::filesystem::remove(prog.bin() / "res/tray" / file)) << file;
    }
    Open();
    // Again login comes last because it stays set. It names no tab, so the case tab chosen before
    // it remains the selected one.
    const struct {
        const char* png;
        int x, y, w, h;  // the white area
        std::function<void(CBallDetailRootUI&)> state;
    } cases[] = {
        {"detail_nopictures_live_empty.png", 88, 96, 392, 428,
         [](CBallDetailRootUI& r) {
             r.SetCurrentTab(1);
             r.SetLiveListReady(true);
         }},
        {"detail_nopictures_case_empty.png", 88, 100, 392, 98,  // as a row list: nothing but the cards
         [](CBallDetailRootUI& r) {
             r.SetCurrentTab(2);
             r.SetCaseAnswerArrived(true);
         }},
        {"detail_nopictures_login.png", 194, 191, 180, 238, [](CBallDetailRootUI& r) { r.SetLoginRequired(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        auto png = Paint(c.png, c.state);
        ASSERT_TRUE(png);
        // Away from the rounded corners; the day pill of the live tab is the only ink there.
        const int inside = Count(*png, c.x + 8, c.y + 60, c.w - 16, c.h - 68, &Whitish);
        if (std::string(c.png).find("case") != std::string::npos) {
            // The whole first row area is counted, not the inner part: with an answer but no rows,
            // neither a white card nor a picture may appear there.
            EXPECT_EQ(Count(*png, 88, 100, 392, 98, &Whitish), 0);  // no row kept: no card
            EXPECT_TRUE(Near(At(*png, 300, 300), kCard));
        } else {
            // Every pixel must be white. For the live tab that is 376 * 360 = 135360, for the
            // login area 164 * 170 = 27880.
            EXPECT_EQ(inside, (c.w - 16) * (c.h - 68));
        }
        // The selected tab's line icon in red, the others in grey.
        for (int t = 0; t < 3; ++t) {
            const int red = Count(*png, 16, 42 + 92 * t + 16, 40, 30, &Reddish);
            // The expected tab is read back from the root, since the login case does not set one
            // itself.
            EXPECT_EQ(red > 15, t == window->Root()->GetCurrentTab()) << t << " " << red;
        }
    }
}

TEST_F(DetailPaintTest, HeadImageFillsTheAvatarAndABadFileFallsBackToTheGradient) {
    Gdiplus::Bitmap green(48, 48);
    {
        Gdiplus::Graphics g(&green);
        g.Clear(Gdiplus::Color(0xff20c040));
    }
    ASSERT_TRUE(win::WriteSurfacePng(&green, (prog.bin() / "head.png").wstring()));
    {
        std::FILE* bad = std::fopen((prog.bin() / "bad.png").c_str(), "wb");
        ASSERT_TRUE(bad);
        std::fputs("not a picture", bad);
        std::fclose(bad);
    }
    Open();
    // The good picture comes first, so the bad and missing files also prove that a new path drops
    // the picture loaded before. It returns at the end to show that a failed load does not prevent
    // a later one.
    const struct { const char* file; bool picture; } cases[] = {
        {"head.png", true}, {"bad.png", false}, {"missing.png", false}, {"head.png", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto png = Paint(std::string("detail_avatar_") + c.file, [&](CBallDetailRootUI& r) {
            r.SetHeadImagePath((prog.bin() / c.file).wstring());
        });
        ASSERT_TRUE(png);
        const uint32_t centre = At(*png, 26, 21);
        EXPECT_EQ(Near(centre, 0xff20c040, 10), c.picture);
        if (!c.picture) {
            EXPECT_GT(B(centre), 230);
        }
        // The point lies in a corner of the avatar's square, so it stays white only if the picture
        // is clipped to the circle.
        EXPECT_TRUE(Near(At(*png, 15, 10), kWhite, 30));  // outside the circle
    }
}

TEST_F(DetailPaintTest, SettersInvalidateOnlyOnChange) {
    Open();
    using Setter = std::function<void(CBallDetailRootUI&)>;
    // Each "same" setter repeats the value in force when its case runs, and "changed" alters one
    // thing, sometimes a single argument such as the button's text or a tag's width. The self
    // count of 9 is stored as 5, so setting 9 again must be compared after limiting or it would
    // repaint.
    const struct {
        const char* name;
        Setter same, changed;
    } cases[] = {
        {"tab", [](auto& r) { r.SetCurrentTab(0); }, [](auto& r) { r.SetCurrentTab(2); }},
        {"tab out of range", [](auto& r) { r.SetCurrentTab(3); }, [](auto& r) { r.SetCurrentTab(1); }},
        {"day", [](auto& r) { r.SetSelectedDay(0); }, [](auto& r) { r.SetSelectedDay(4); }},
        {"button", [](auto& r) { r.SetLiveButton(1, true, L"进入"); },
         [](auto& r) { r.SetLiveButton(1, true, L"回放"); }},
        {"live now", [](auto& r) { r.SetLiveNow(3, false); }, [](auto& r) { r.SetLiveNow(3, true); }},
        {"scroll", [](auto& r) { r.SetLiveScroll(0, 0); }, [](auto& r) { r.SetLiveScroll(0, 7); }},
        {"ready", [](auto& r) { r.SetLiveListReady(false); }, [](auto& r) { r.SetLiveListReady(true); }},
        {"head", [](auto& r) { r.SetHeadImagePath(L""); }, [](auto& r) { r.SetHeadImagePath(L"x.png"); }},
        {"self tag", [](auto& r) { r.SetSelfTag(4, 0, 0); }, [](auto& r) { r.SetSelfTag(4, 2, 0); }},
        {"self tag row out of range", [](auto& r) { r.SetSelfTag(5, 2, 30); }, [](auto& r) { r.SetSelfTag(0, 0, 9); }},
        {"self received", [](auto& r) { r.SetSelfListReceived(false); },
         [](auto& r) { r.SetSelfListReceived(true); }},
        {"self count", [](auto& r) { r.SetSelfCount(0); }, [](auto& r) { r.SetSelfCount(9); }},
        {"case tag", [](auto& r) { r.SetCaseTag(0, false, 0xfffdf0f0); },
         [](auto& r) { r.SetCaseTag(0, false, 0xff000000); }},
        {"login", [](auto& r) { r.SetLoginRequired(false); }, [](auto& r) { r.SetLoginRequired(true); }},
        {"case arrived", [](auto& r) { r.SetCaseAnswerArrived(false); },
         [](auto& r) { r.SetCaseAnswerArrived(true); }},
        {"case count", [](auto& r) { r.SetCaseCount(0); }, [](auto& r) { r.SetCaseCount(4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paintsAfter = [&](const Setter& set) {
            // UpdateWindow paints at once if something is invalid and otherwise does nothing, so
            // the difference is 0 or 1 for a single setter. The first case expects 0, so opening
            // the window must have left no paint pending.
            return ui.Call([&] {
                CountingRoot* root = window->Root();
                const int before = root->paints;
                set(*root);
                win::UpdateWindow(hwnd);
                return root->paints - before;
            });
        };
        EXPECT_EQ(paintsAfter(c.same), 0);
        EXPECT_EQ(paintsAfter(c.changed), 1);
        EXPECT_EQ(paintsAfter(c.changed), 0);  // set again: no change
    }
}

TEST_F(DetailPaintTest, HoveredButtonsTakeTheirHotColour) {
    Open();
    // "查看全部" at card 6,484 to 66,512: grey, then red under the pointer.
    auto plain = Paint("detail_view_all.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(Count(*plain, 6, 484, 60, 28, &Reddish), 0);
    auto hovered = Paint("detail_view_all_hovered.png", [this](CBallDetailRootUI&) {
        // The message carries client coordinates: the middle of the button, (36, 498) on the card,
        // plus the margin gives (84, 546). Sending it handles the move at once, so Paint's
        // UpdateWindow already draws the hot colour.
        win::SendMessageW(hwnd, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(kOff + 36, kOff + 498));
    });
    ASSERT_TRUE(hovered);
    EXPECT_GT(Count(*hovered, 6, 484, 60, 28, &Reddish), 20);
}

}  // namespace

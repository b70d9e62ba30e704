// Our own skin as the sprite windows use it: every template builds with the kit, every control
// the windows look up by name is there once, the detail panel's layout lies where its painting
// and its hit tests expect it, and every picture the windows load is there and loads.
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/container.h"
#include "platform/duilib/label.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/desktop.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/sprite/ball_price_label.h"
#include "tray/uicore/skin_testing.h"
#include "tray/uicore/workspace_testing.h"

namespace {

using DuiLib::CControlUI;
using testing_support::TempProgramFolder;
using testing_support::UiThread;
using uicore_testing::TestSpriteWindow;

// Counting starts at 1, so the stem lblDay with 7 gives lblDay1 to lblDay7; the layout checks
// therefore add 1 to their zero-based rows.
std::vector<std::wstring> Numbered(const std::wstring& stem, int count) {
    std::vector<std::wstring> names;
    for (int i = 1; i <= count; ++i) names.push_back(stem + std::to_wstring(i));
    return names;
}

// The names each window looks up in its template.
std::map<std::wstring, std::vector<std::wstring>> NamesLookedUp() {
    std::map<std::wstring, std::vector<std::wstring>> names{
        {L"template_ball", {L"lblName", L"lblPrice", L"lblChange", L"lblPushLine1", L"lblPushLine2"}},
        {L"template_abnormal",
         {L"lblAbEmpty", L"lblAbName", L"lblAbPrice", L"lblAbZDF", L"lblAbDisplay", L"lblAbType"}},
        {L"template_setting", {L"btnOpenPc", L"btnCloseBall"}},
        {L"template_detail",
         {L"btnClose", L"btnTabSelf", L"btnTabLive", L"btnTabCase", L"btnViewAll", L"btnMyLiveBook",
          L"pageSelf", L"pageLive", L"pageCase", L"lblPageTitle", L"lblOnline"}},
    };
    auto& detail = names[L"template_detail"];
    const std::pair<const wchar_t*, int> rows[] = {
        {L"lblSelfName", 5}, {L"lblSelfTime", 5},   {L"lblSelfTag", 5}, {L"lblSelfVal", 5},
        {L"lblDay", 7},      {L"lblDate", 7},       {L"btnDate", 7},    {L"lblLiveTitle", 4},
        {L"lblLiveTag", 4},  {L"lblLiveStatus", 4}, {L"lblTime", 4},    {L"btnLive", 4},
        {L"lblTag", 4},      {L"lblNum", 4},        {L"lblName", 4},    {L"lblDesc", 4},
    };
    // Twenty names come from the four stems with 5 rows, 21 from the three with 7 and 36 from the
    // nine with 4; with the 11 fixed names the detail template must hold 88.
    for (const auto& [stem, count] : rows) {
        for (const std::wstring& n : Numbered(stem, count)) detail.push_back(n);
    }
    return names;
}

// Walks the tree depth first and adds one for each named control. Unnamed controls are not
// counted, but their children are still visited, so a name nested in a plain layout box is found.
void CountNames(CControlUI* control, std::map<std::wstring, int>& counts) {
    if (!control->GetName().IsEmpty()) {
        std::wstring lower = control->GetName().str();
        // Lower case folds names that differ only in case into one entry: lblName beside lblname
        // counts as 2 and fails the uniqueness check.
        for (auto& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
        ++counts[lower];
    }
    if (auto* c = static_cast<DuiLib::CContainerUI*>(control->GetInterface(L"Container"))) {
        for (int i = 0; i < c->GetCount(); ++i) CountNames(c->GetItemAt(i), counts);
    }
}

class SpriteSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::desktop::Reset();
        ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
        // Has to precede Open, since a template can build the price label only once its class is
        // registered.
        DuiLib::RegisterBallPriceLabel();
    }
    void TearDown() override {
        // Windows lets a window be destroyed only by the thread that created it, so the list is
        // emptied there and not by the fixture's destructor on the test thread.
        ui.Run([this] { windows.clear(); });
    }

    // A window of the sprite window's size with one template built in it.
    TestSpriteWindow* Open(const std::wstring& name, win::RECT at) {
        // The window is created on the user-interface thread and the caller gets a borrowed
        // pointer. A later call may grow the vector, but that moves the owning pointers and not
        // the windows, so earlier results hold until TearDown.
        return ui.Call([&] {
            windows.push_back(std::make_unique<TestSpriteWindow>(std::vector<std::wstring>{name}));
            windows.back()->Open(at);
            return windows.back().get();
        });
    }

    TempProgramFolder prog;
    UiThread ui;
    std::vector<std::unique_ptr<TestSpriteWindow>> windows;
};

// The detail window is 592 x 640 around a card of 496 x 544, which leaves 48 pixels on each side:
// 592 - 2 * 48 = 496 and 640 - 2 * 48 = 544.
const win::RECT kBall{0, 0, 198, 70}, kSetting{0, 0, 172, 126}, kDetail{0, 0, 592, 640};

TEST_F(SpriteSkinTest, EveryTemplateBuildsAndHoldsEveryNameItsWindowLooksUpOnce) {
    const std::map<std::wstring, win::RECT> sizes{{L"template_ball", kBall},
                                                  {L"template_abnormal", kBall},
                                                  {L"template_setting", kSetting},
                                                  {L"template_detail", kDetail}};
    for (const auto& [name, wanted] : NamesLookedUp()) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // at() throws for a template without a size, so a template added to the lookup list needs
        // an entry in this map too.
        TestSpriteWindow* w = Open(name, sizes.at(name));
        ui.Run([&] {
            // A failed ASSERT leaves just this lambda, so the loop still goes on to the next
            // template.
            ASSERT_TRUE(w->skinApplied);
            VeskUICore::CContainerBase* container = w->Container(name);
            ASSERT_NE(container, nullptr);
            std::map<std::wstring, int> counts;
            CountNames(container->GetRoot(), counts);
            for (const std::wstring& n : wanted) {
                SCOPED_TRACE(std::string(n.begin(), n.end()));
                // Two questions are asked per name: FindControl shows that a lookup reaches it,
                // and the count shows that no second control shares it, which a lookup returning
                // one control would hide.
                EXPECT_NE(container->FindControl(n.c_str()), nullptr);
                std::wstring lower = n;
                for (auto& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
                // An absent name gets a fresh entry of 0 through operator[] and so fails the
                // comparison instead of throwing.
                EXPECT_EQ(counts[lower], 1);
            }
        });
    }
}

TEST_F(SpriteSkinTest, TheGlobalStyleGivesFontNineAndTheScrollBarListsInTheCjkFace) {
    TestSpriteWindow* w = Open(L"template_ball", kBall);
    ui.Run([&] {
        DuiLib::CPaintManagerUI& pm = w->pm;
        const DuiLib::TFontInfo* nine = pm.GetFontInfo(9);
        // duilib answers an unknown font id with its default font, so a pointer equal to the
        // default would mean that font 9 was not defined.
        ASSERT_NE(nine, pm.GetDefaultFontInfo());
        EXPECT_EQ(nine->iSize, 13);
        for (int id : {0, 1, 2, 3, 9}) {
            Gdiplus::FontFamily family(pm.GetFontInfo(id)->sFontName);
            EXPECT_TRUE(family.IsAvailable()) << id;
        }
        EXPECT_FALSE(pm.GetDefaultAttributeList(L"VScrollBar").IsEmpty());
        EXPECT_FALSE(pm.GetDefaultAttributeList(L"HScrollBar").IsEmpty());
    });
}

TEST_F(SpriteSkinTest, TheBallsQuoteLineSitsInItsBodyRightOfTheLogoWithThePriceLabelAsItsPriceLabel) {
    TestSpriteWindow* w = Open(L"template_ball", kBall);
    ui.Run([&] {
        VeskUICore::CContainerBase* ball = w->Container(L"template_ball");
        CControlUI* price = ball->FindControl(L"lblPrice");
        // The control answers to this name when the template built it from the class registered in
        // SetUp and not as an ordinary label.
        EXPECT_NE(price->GetInterface(L"BallPriceLabel"), nullptr);
        for (const wchar_t* n : {L"lblName", L"lblPushLine1", L"lblPushLine2"}) {
            const win::RECT r = ball->FindControl(n)->GetFloatPos();
            EXPECT_GE(r.left, 50) << n;  // the logo ends at 50
            EXPECT_GE(r.top, 8) << n;
            EXPECT_LE(r.right, 190) << n;
            EXPECT_LE(r.bottom, 62) << n;
        }
        // Nothing has touched the visibility since the template was built, so hiding the push
        // lines has to be the template's own doing.
        EXPECT_FALSE(ball->FindControl(L"lblPushLine1")->IsVisible());
        EXPECT_FALSE(ball->FindControl(L"lblPushLine2")->IsVisible());
        EXPECT_EQ(static_cast<DuiLib::CLabelUI*>(ball->FindControl(L"lblPushLine2"))->GetFont(), 9);
    });
    TestSpriteWindow* menu = Open(L"template_setting", kSetting);
    ui.Run([&] {
        for (const wchar_t* n : {L"btnOpenPc", L"btnCloseBall"}) {
            // These positions are in window coordinates. The card leaves 28 pixels on each side of
            // the 172 x 126 window: 172 - 144 = 28 and 126 - 98 = 28.
            const win::RECT r = menu->Container(L"template_setting")->FindControl(n)->GetPos();
            EXPECT_GE(r.left, 28) << n;  // on the card 28,28 to 144,98
            EXPECT_GE(r.top, 28) << n;
            EXPECT_LE(r.right, 144) << n;
            EXPECT_LE(r.bottom, 98) << n;
        }
    });
}

TEST_F(SpriteSkinTest, TheDetailLayoutMatchesThePaintedCardAndTheHitRectangles) {
    TestSpriteWindow* w = Open(L"template_detail", kDetail);
    ui.Run([&] {
        VeskUICore::CContainerBase* detail = w->Container(L"template_detail");
        auto pos = [&](const std::wstring& n) { return detail->FindControl(n.c_str())->GetFloatPos(); };
        // Shared edges count as inside. A failure prints the real rectangle, because the limits
        // alone would not show how far the control strays.
        auto inside = [&](const std::wstring& n, win::RECT box) {
            const win::RECT r = pos(n);
            EXPECT_TRUE(r.left >= box.left && r.top >= box.top && r.right <= box.right &&
                        r.bottom <= box.bottom)
                << std::string(n.begin(), n.end()) << " at " << r.left << "," << r.top << "," << r.right
                << "," << r.bottom;
        };
        auto equal = [&](const std::wstring& n, win::RECT want) {
            const win::RECT r = pos(n);
            EXPECT_TRUE(r.left == want.left && r.top == want.top && r.right == want.right &&
                        r.bottom == want.bottom)
                << std::string(n.begin(), n.end());
        };
        // The template's root lies on the card, 48 pixels into the window; the pages cover it.
        EXPECT_TRUE(DuiLib::EqualRectUI(detail->GetRoot()->GetPos(), win::RECT{48, 48, 544, 592}));
        // The three pages share the root's full rectangle, 544 - 48 = 496 wide and 592 - 48 = 544
        // high, so a page that took the mouse itself could swallow input meant for what it covers.
        for (const wchar_t* page : {L"pageSelf", L"pageLive", L"pageCase"}) {
            equal(page, win::RECT{0, 0, 496, 544});
            EXPECT_FALSE(detail->FindControl(page)->IsMouseEnabled());
        }
        EXPECT_TRUE(
            DuiLib::EqualRectUI(detail->FindControl(L"btnClose")->GetPos(), win::RECT{508, 62, 534, 89}));
        // The same button as an offset from the template's root: 508 - 48 = 460 and 62 - 48 = 14.
        // The other rectangles read through pos are offsets of this kind as well.
        equal(L"btnClose", win::RECT{460, 14, 486, 41});
        // The tabs stack without gaps, 92 pixels each: the third runs from 226 to 318, exactly
        // where the area for btnViewAll begins.
        for (int i = 0; i < 3; ++i) {
            const wchar_t* tab[] = {L"btnTabSelf", L"btnTabLive", L"btnTabCase"};
            equal(tab[i], win::RECT{0, 42 + 92 * i, 72, 134 + 92 * i});
        }
        equal(L"btnMyLiveBook", win::RECT{394, 58, 480, 88});
        inside(L"btnViewAll", win::RECT{0, 318, 72, 544});  // below the tabs, out of the dragged header
        inside(L"lblPageTitle", win::RECT{88, 42, 394, 96});
        for (int d = 0; d < 7; ++d) {
            const std::wstring n = std::to_wstring(d + 1);
            // The button covers the day's pill and its weekday above it.
            const win::RECT pill{102 + 53 * d, 122, 143 + 53 * d, 144};
            // Containment is reversed here: the button must enclose the pill, so that a click on
            // any part of the pill lands on it, while its top may not rise above 96, where the
            // title's area ends.
            const win::RECT button = pos(L"btnDate" + n);
            EXPECT_TRUE(button.left <= pill.left && button.top <= pill.top && button.right >= pill.right &&
                        button.bottom >= pill.bottom && button.top >= 96)
                << d;
            inside(L"lblDate" + n, win::RECT{102 + 53 * d, 122, 143 + 53 * d, 144});
            inside(L"lblDay" + n, win::RECT{102 + 53 * d, 96, 143 + 53 * d, 122});
        }
        for (int i = 0; i < 5; ++i) {
            const std::wstring n = std::to_wstring(i + 1);
            // Cards are 72 high and repeat every 82, leaving gaps of 10; the fifth spans 424 to
            // 496 and stays inside the 544 pixel page.
            const win::RECT card{88, 96 + 82 * i, 480, 168 + 82 * i};
            for (const wchar_t* stem : {L"lblSelfName", L"lblSelfTime", L"lblSelfTag", L"lblSelfVal"})
                inside(stem + n, card);
            // The tag's background starts 8 pixels before its text, at x 100 and y row + 40.
            EXPECT_EQ(pos(L"lblSelfTag" + n).left, 100);
            EXPECT_EQ(pos(L"lblSelfTag" + n).top, card.top + 40);
            EXPECT_EQ(static_cast<DuiLib::CLabelUI*>(detail->FindControl((L"lblSelfTag" + n).c_str()))
                          ->GetTextPadding()
                          .left,
                      8);
        }
        for (int i = 0; i < 4; ++i) {
            const std::wstring n = std::to_wstring(i + 1);
            const win::RECT live{147, 148 + 92 * i, 467, 228 + 92 * i};
            for (const wchar_t* stem : {L"lblLiveTitle", L"lblLiveTag", L"lblLiveStatus", L"lblTime"})
                inside(stem + n, live);
            equal(L"btnLive" + n, win::RECT{394, 188 + 92 * i, 460, 218 + 92 * i});
            const win::RECT caseRow{88, 100 + 108 * i, 480, 198 + 108 * i};
            for (const wchar_t* stem : {L"lblNum", L"lblName", L"lblDesc"}) inside(stem + n, caseRow);
            // The tag is 64 x 24 and sits 12 pixels right of and 8 below its row's corner: the
            // fourth row starts at 424, its tag at 432.
            equal(L"lblTag" + n, win::RECT{100, 108 + 108 * i, 164, 132 + 108 * i});
        }
        // Only the first tab's page shows before the panel decides.
        EXPECT_TRUE(detail->FindControl(L"pageSelf")->IsVisible());
        EXPECT_FALSE(detail->FindControl(L"pageLive")->IsVisible());
        EXPECT_FALSE(detail->FindControl(L"pageCase")->IsVisible());
    });
}

TEST_F(SpriteSkinTest, EveryPictureTheWindowsLoadIsThereAndLoads) {
    struct Want {
        const char* file;
        int width, height;  // 0: any size
    } pictures[] = {
        {"res/tray/up.png", 28, 28},           {"res/tray/down.png", 28, 28},
        {"res/tray/yd.png", 40, 52},           {"res/tray/yd_c.png", 40, 52},
        {"res/tray/zb.png", 40, 52},           {"res/tray/zb_c.png", 40, 52},
        {"res/tray/al.png", 40, 52},           {"res/tray/al_c.png", 40, 52},
        {"res/tray/yd_e.png", 0, 0},           {"res/tray/zb_e.png", 0, 0},
        {"res/tray/al_e.png", 0, 0},           {"res/tray/login_n.png", 180, 238},
        {"res/tray/DefaultHeadImg.png", 0, 0},
    };
    for (const Want& p : pictures) {
        const std::wstring path = prog.binW() + L"\\" + std::wstring(p.file, p.file + std::strlen(p.file));
        Gdiplus::Image image(path.c_str());
        ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok) << p.file;
        EXPECT_GT(image.GetWidth(), 0u) << p.file;
        if (p.width) {
            EXPECT_EQ(image.GetWidth(), static_cast<unsigned>(p.width)) << p.file;
            EXPECT_EQ(image.GetHeight(), static_cast<unsigned>(p.height)) << p.file;
        }
    }
    // The logo: an icon file that loads at 32 x 32 as a red rounded square.
    const std::wstring ico = prog.binW() + L"\\res\\Main.ico";
    auto icon = static_cast<win::HICON>(
        win::LoadImageW(nullptr, ico.c_str(), win::IMAGE_ICON, 32, 32, win::LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    win::BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = 40;
    // The negative height makes the bitmap top-down, so pixel x, y is at index y * 40 + x. Its
    // width of 40 leaves 8 columns beside the 32 pixel icon.
    bmi.bmiHeader.biHeight = -40;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win::HBITMAP dib = win::CreateDIBSection(nullptr, &bmi, win::DIB_RGB_COLORS, &bits, nullptr, 0);
    win::HDC dc = win::CreateCompatibleDC(nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, dib);
    ASSERT_TRUE(win::DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, win::DI_NORMAL));
    const auto* px = static_cast<const uint32_t*>(bits);
    // A pixel is stored as blue, green, red, alpha and reads as 0xAARRGGBB; row 16, column 3 is
    // index 643 and must be fully opaque.
    EXPECT_EQ(px[16 * 40 + 3], 0xFFDD1828u);  // inside, left of the white line
    EXPECT_EQ(px[0], 0u);                     // the rounded corner
    // A new DIB section starts zeroed, so column 35 keeps its 0 unless the icon is drawn wider
    // than asked.
    EXPECT_EQ(px[16 * 40 + 35], 0u);          // beyond the icon's 32 pixels
    // The bitmap has to leave the device context first, because GDI does not delete a bitmap that
    // is still selected. Its memory goes with it, so the pixels are read before this.
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(dib);
    win::DestroyIcon(icon);
}

}  // namespace

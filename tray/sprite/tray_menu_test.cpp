// The notification icon's menu on the desktop model, owned by a recording window that stands in
// for the hidden dialog: placement, items, the hit table, the mouse, keyboard and capture, the
// painting (read back from PNGs) and the copy into a DIB section.
#include "tray/sprite/tray_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/monitors.h"
#include "testing/message_log.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/sprite/sprite_testing.h"

namespace {

using gdi_testing::A;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;
using testing_support::MessageLog;
using testing_support::TempProgramFolder;
using testing_support::UiThread;

// Window calls run inside ui.Run or ui.Call, while the win::desktop functions feed in mouse and
// keyboard input from the test body. ui.Settle() sits between the two, so that the menu has
// handled its queued messages before a test reads its state. The recording window `dialog` is the
// menu's owner, and the WM_COMMAND messages logged for it are how a test sees which item was
// chosen.
class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop model is reached through free functions and outlives a single test, so what
        // an earlier test set up, such as its two monitors, is dropped before the windows are
        // made.
        win::desktop::Reset();
        ui.Run([&] {
            dialog = log.Create(L"dialog", win::WS_POPUP, 0, win::RECT{0, 0, 10, 10});
            menu = std::make_unique<CTrayMenuWnd>();
            menu->SetOwner(dialog);
            // As the dialog makes it.
            hwnd = menu->Create(dialog, L"托盘菜单", win::WS_POPUP,
                                win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, 0, 0,
                                CTrayMenuWnd::kWidth, CTrayMenuWnd::kHeight);
        });
        ASSERT_TRUE(hwnd);
    }
    void TearDown() override {
        ui.Run([&] {
            // Both windows go on the thread that created them, as DestroyWindow requires, and the
            // menu goes before the owner it still refers to.
            menu.reset();
            win::DestroyWindow(dialog);
        });
    }

    void Popup(win::POINT at, bool ballVisible) {
        ui.Run([&] { menu->Popup(at, ballVisible); });
        ui.Settle();
    }
    bool Visible() {
        return ui.Call([&] { return win::IsWindowVisible(hwnd) != FALSE; });
    }
    win::RECT Where() {
        return ui.Call([&] {
            win::RECT r;
            win::GetWindowRect(hwnd, &r);
            return r;
        });
    }
    std::vector<win::WPARAM> Commands() {
        // The command is posted rather than sent, so it may still be queued when the click
        // returns; without settling first the list could come back empty.
        ui.Settle();
        std::vector<win::WPARAM> out;
        for (const auto& e : log.Entries(dialog, {win::WM_COMMAND})) out.push_back(e.wParam);
        return out;
    }
    // Screen point of a window point of the menu.
    win::POINT Screen(int x, int y) {
        const win::RECT r = Where();
        return win::POINT{r.left + x, r.top + y};
    }
    // The middle of an item's text row, on the screen.
    win::POINT ItemPoint(int item) { return Screen(90, 35 + 28 * item); }

    std::unique_ptr<Gdiplus::Bitmap> Png(const std::string& name) {
        return sprite_testing::WindowPng(ui, hwnd, name);
    }

    // Members are destroyed in reverse order, so the log outlives the UI thread whose windows
    // write to it.
    MessageLog log;
    UiThread ui;
    win::HWND dialog;
    std::unique_ptr<CTrayMenuWnd> menu;
    win::HWND hwnd;
};

TEST_F(TrayMenuTest, PlacesTheCardAtTheCursorInsideTheWorkArea) {
    // Two monitors side by side; the primary one has its taskbar below (work bottom 1040).
    win::desktop::SetMonitors({{win::RECT{0, 0, 1920, 1080}, win::RECT{0, 0, 1920, 1040}},
                               {win::RECT{1920, 0, 3200, 1024}, win::RECT{1920, 0, 3200, 1024}}});
    // The card is 168 wide and 74 high with two items or 102 with three, one 28-pixel row more.
    // Its bottom left corner goes to the cursor, then the card is pushed back inside the work
    // area. For (1850, 1060) with three items, 1850 + 168 passes 1920, so left becomes 1752; 1060
    // - 102 = 958 would end below 1040, so top becomes 938.
    const struct {
        win::POINT at;
        bool ballVisible;
        int left, top;  // of the card
    } cases[] = {
        {{500, 600}, true, 500, 600 - 74},  // above and right of the cursor
        {{500, 600}, false, 500, 600 - 102},
        {{1850, 1060}, false, 1920 - 168, 1040 - 102},  // from the taskbar in the corner: on both work edges
        {{1800, 1060}, true, 1920 - 168, 1040 - 74},
        {{10, 30}, false, 10, 0},                     // near the top: held at the work top
        {{-5, 50}, true, 0, 0},                       // left of the work area
        {{3150, 1000}, true, 3200 - 168, 1000 - 74},  // the second monitor's own right edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        Popup(c.at, c.ballVisible);
        ASSERT_TRUE(Visible());
        const win::RECT r = Where();
        // The window is larger than the card by a shadow margin of 12 at the left and top. Only
        // the card is held inside the work area, so the window itself may start at -12.
        EXPECT_EQ(r.left, c.left - 12);
        EXPECT_EQ(r.top, c.top - 12);
        EXPECT_EQ(r.right - r.left, CTrayMenuWnd::kWidth);  // no size change
        EXPECT_EQ(r.bottom - r.top, CTrayMenuWnd::kHeight);
        ui.Run([&] {
            EXPECT_EQ(win::GetForegroundWindow(), hwnd);
            EXPECT_EQ(win::GetCapture(), hwnd);
            EXPECT_NE(win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST, 0);
            // Hiding here makes each case start from a hidden menu without capture, so the checks
            // above cannot pass on what the previous case left.
            menu->Hide();
        });
    }
}

TEST_F(TrayMenuTest, TwoItemsWithTheBallVisibleAndThreeWithout) {
    Popup({500, 500}, true);
    ui.Run([&] {
        CTrayMenuRootUI* root = menu->GetRoot();
        ASSERT_EQ(root->GetItemCount(), 2);
        EXPECT_STREQ(root->GetItemText(0), L"打开鹭岩智投");
        EXPECT_STREQ(root->GetItemText(1), L"退出");
        EXPECT_EQ(root->GetItemCommand(0), 101);
        EXPECT_EQ(root->GetItemCommand(1), 102);
        // Item 1 exists in both modes, so the -1 expected after the next popup shows that the
        // hover was cleared and not merely rejected as out of range.
        root->SetHover(1);
    });
    // The menu is still shown from the first popup, so this also covers a change of mode without a
    // Hide in between.
    Popup({500, 500}, false);
    ui.Run([&] {
        CTrayMenuRootUI* root = menu->GetRoot();
        ASSERT_EQ(root->GetItemCount(), 3);
        EXPECT_EQ(root->GetHover(), -1);  // cleared by the new mode
        const wchar_t* texts[] = {L"打开鹭岩智投", L"显示桌面精灵", L"退出"};
        // The extra item sits between the other two but has the highest number, so a command
        // cannot be worked out from the item's index.
        const int commands[] = {101, 103, 102};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(root->GetItemText(i), texts[i]);
            EXPECT_EQ(root->GetItemCommand(i), commands[i]);
        }
        root->SetHover(3);  // outside the items
        EXPECT_EQ(root->GetHover(), -1);
        root->SetHover(2);
        EXPECT_EQ(root->GetHover(), 2);
    });
}

// The card covers x 12 to 179 and starts at y 12. Rows begin at y 21, 49 and 77, with 9 pixels of
// padding above the first and below the last; the padding counts as part of the nearest item.
// Three items therefore end at 21 + 84 + 9 = 114, the first y that misses, and two items at 21 +
// 56 + 9 = 86.
TEST_F(TrayMenuTest, HitTable) {
    const struct {
        bool twoItems;
        int x, y, item;
    } cases[] = {
        {false, 11, 50, -1}, {false, 12, 50, 1},  {false, 179, 50, 1},  {false, 180, 50, -1},
        {false, 50, 11, -1}, {false, 50, 12, 0},  {false, 50, 20, 0},   {false, 50, 21, 0},
        {false, 50, 48, 0},  {false, 50, 49, 1},  {false, 50, 77, 2},   {false, 50, 104, 2},
        {false, 50, 105, 2}, {false, 50, 113, 2}, {false, 50, 114, -1}, {true, 50, 20, 0},
        {true, 50, 49, 1},   {true, 50, 76, 1},   {true, 50, 77, 1},    {true, 50, 85, 1},
        {true, 50, 86, -1},  {true, 50, 100, -1},
    };
    for (bool twoItems : {false, true}) {
        // Two-item mode is what Popup picks when the ball is visible, so the flag is passed
        // straight on as ballVisible.
        Popup({500, 500}, twoItems);
        for (const auto& c : cases) {
            if (c.twoItems != twoItems) continue;
            EXPECT_EQ(ui.Call([&] { return menu->HitTest(c.x, c.y); }), c.item)
                << (twoItems ? "two" : "three") << " items at " << c.x << "," << c.y;
        }
    }
}

TEST_F(TrayMenuTest, PressAndReleaseOnOneItemPostsItsCommand) {
    const struct {
        bool ballVisible;
        int item;
        win::WPARAM command;
    } cases[] = {{true, 0, 101}, {true, 1, 102}, {false, 0, 101}, {false, 1, 103}, {false, 2, 102}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + (c.ballVisible ? " of two" : " of three"));
        // Commands() returns everything logged since the last Clear, so the previous case's
        // command has to go before the exact comparison below.
        log.Clear();
        Popup({500, 500}, c.ballVisible);
        const win::POINT at = ItemPoint(c.item);
        // The move is made and settled before the click so that the hover can be checked on its
        // own; after the click the menu is hidden and its hover is back at -1.
        win::desktop::MoveCursor(at.x, at.y);
        ui.Settle();
        EXPECT_EQ(ui.Call([&] { return menu->GetRoot()->GetHover(); }), c.item);
        win::desktop::Click(win::desktop::Button::Left);
        EXPECT_EQ(Commands(), std::vector<win::WPARAM>{c.command});
        // Windows sends WM_COMMAND with a zero lParam when it comes from a menu, and a non-zero
        // one would be read as a control's handle.
        EXPECT_EQ(log.Entries(dialog, {win::WM_COMMAND})[0].lParam, 0);
        EXPECT_FALSE(Visible());
        ui.Run([&] {
            // Choosing an item must also end the capture, or later clicks anywhere would keep
            // going to the hidden menu. The pressed item and hover are reset so that the next
            // popup starts without a highlight.
            EXPECT_EQ(win::GetCapture(), win::HWND());
            EXPECT_EQ(menu->GetPressedItem(), -1);
            EXPECT_EQ(menu->GetRoot()->GetHover(), -1);
        });
    }
    // The band at y 12 to 20 above the first text row is the first item.
    log.Clear();
    // The popup position and mode decide the window's place, so `band` stays valid for the later
    // popup at the same point after the owner is destroyed.
    Popup({500, 500}, false);
    const win::POINT band = Screen(90, 14);
    win::desktop::ClickAt(band.x, band.y);
    EXPECT_EQ(Commands(), std::vector<win::WPARAM>{101});

    // With its owner gone the command goes nowhere, and the menu still hides.
    ui.Run([&] { win::DestroyWindow(dialog); });
    Popup({500, 500}, false);
    win::desktop::ClickAt(band.x, band.y);
    ui.Settle();
    EXPECT_FALSE(Visible());
}

// A command needs press and release on the same item. The press records item 0, the release finds
// item 2, and the mismatch hides the menu without posting anything.
TEST_F(TrayMenuTest, PressOnOneItemAndReleaseOnAnotherOnlyHides) {
    Popup({500, 500}, false);
    const win::POINT first = ItemPoint(0), last = ItemPoint(2);
    win::desktop::MoveCursor(first.x, first.y);
    win::desktop::ButtonDown(win::desktop::Button::Left);
    ui.Settle();
    // Read while the button is still down, because the release resets the pressed item to -1.
    EXPECT_EQ(ui.Call([&] { return menu->GetPressedItem(); }), 0);
    win::desktop::MoveCursor(last.x, last.y);
    win::desktop::ButtonUp(win::desktop::Button::Left);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(Visible());
    EXPECT_EQ(ui.Call([&] { return menu->GetPressedItem(); }), -1);
}

// Each act is a different way to dismiss the menu. All must end in the same state: hidden, no
// command posted, capture given up and the window still alive for the next popup.
TEST_F(TrayMenuTest, EscapeDeactivationAClickOutsideAndALostCaptureHideAndReleaseTheCapture) {
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"escape", [] { win::desktop::PressKey(win::VK_ESCAPE); }},
        {"another window activated", [&] { ui.Run([&] { win::SetForegroundWindow(dialog); }); }},
        {"click outside", [] { win::desktop::ClickAt(200, 200); }},
        {"click on the shadow",
         [&] {
             // Window point (5, 125) is left of the card's first column 12 and below its last row
             // 113, so it lies in the window but on no item.
             const win::POINT p = Screen(5, 125);
             win::desktop::ClickAt(p.x, p.y);
         }},
        {"right button",
         [&] {
             const win::POINT p = ItemPoint(0);
             // The point is on a real item, which shows that the right button dismisses the menu
             // and does not choose.
             win::desktop::ClickAt(p.x, p.y, win::desktop::Button::Right);
         }},
        {"capture taken", [&] { ui.Run([&] { win::SetCapture(dialog); }); }},
        {"closed", [&] { ui.Run([&] { win::SendMessageW(hwnd, win::WM_CLOSE, 0, 0); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Popup({500, 500}, false);
        ASSERT_TRUE(Visible());
        c.act();
        ui.Settle();
        EXPECT_FALSE(Visible());
        EXPECT_TRUE(Commands().empty());
        ui.Run([&] {
            // The test is for "not the menu" and not for "nobody", because in the "capture taken"
            // case the dialog holds the capture at this point.
            EXPECT_NE(win::GetCapture(), hwnd);
            EXPECT_TRUE(win::IsWindow(hwnd));  // hidden, not destroyed
            // Gives back the capture the dialog may have taken, so that it does not reach into the
            // next case.
            win::ReleaseCapture();
        });
    }
    // The menu capturing again itself is no reason to hide.
    Popup({500, 500}, false);
    ui.Run([&] { win::SetCapture(hwnd); });
    EXPECT_TRUE(Visible());
}

TEST_F(TrayMenuTest, LeavingTheWindowClearsTheHover) {
    Popup({500, 500}, false);
    const win::POINT item = ItemPoint(1);
    win::desktop::MoveCursor(item.x, item.y);
    ui.Settle();
    EXPECT_EQ(ui.Call([&] { return menu->GetRoot()->GetHover(); }), 1);
    win::desktop::MoveCursor(1500, 200);  // still captured: the move reaches the menu, then the leave
    ui.Settle();
    EXPECT_EQ(ui.Call([&] { return menu->GetRoot()->GetHover(); }), -1);
    // Leaving only drops the highlight; the menu stays open until a click, a key or a loss of
    // activation or capture dismisses it.
    EXPECT_TRUE(Visible());
}

// Counts a pixel as text when it is opaque and all three channels are below 110. The white card
// and the 0xf5f6f8 hover band are far brighter, and the translucent shadow fails the alpha test,
// so only dark glyph pixels remain.
bool Inked(uint32_t p) {
    return A(p) == 255 && R(p) < 110 && G(p) < 110 && B(p) < 110;
}

// Counts the inked pixels in the half-open rectangle from (x, y) to (x + w, y + h); the caller
// keeps it inside the picture.
int InkIn(Gdiplus::Bitmap& png, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) n += Inked(gdi_testing::PixelAt(png, i, j));
    }
    return n;
}

TEST_F(TrayMenuTest, CardShadowHoverBandAndTextInkInTheLayeredWindow) {
    // Three items are painted first, so anything of the taller card left behind would show up in
    // the two-item picture.
    for (bool twoItems : {false, true}) {
        SCOPED_TRACE(twoItems ? "two items" : "three items");
        Popup({500, 500}, twoItems);
        const win::POINT second = ItemPoint(1);
        win::desktop::MoveCursor(second.x, second.y);
        ui.Settle();
        auto png = Png(twoItems ? "tray_menu_two_items.png" : "tray_menu_three_items.png");
        ASSERT_TRUE(png);
        const int cardHeight = twoItems ? 74 : 102;
        EXPECT_EQ(A(gdi_testing::PixelAt(*png, 1, 1)), 0);  // beyond the shadow
        // Shadow: faint, deeper below the card than above it.
        const int below = A(gdi_testing::PixelAt(*png, 96, 12 + cardHeight + 3));
        // Both samples are at x 96, the middle of the card (12 + 168 / 2), and 3 pixels off its
        // top edge at 12 and its bottom edge at 12 + cardHeight, so the comparison shows the
        // shadow's downward offset.
        const int above = A(gdi_testing::PixelAt(*png, 96, 9));
        EXPECT_GT(below, above);
        EXPECT_GT(below, 10);
        EXPECT_LT(below, 90);
        // With two items the sample is at y 12 + 74 + 25 = 111, which the three-item card would
        // cover. With three items the same sum gives 139, below that picture, so the check is made
        // for two items only.
        if (twoItems) {
            EXPECT_EQ(A(gdi_testing::PixelAt(*png, 96, 12 + cardHeight + 25)), 0);  // below it
        }
        EXPECT_LT(A(gdi_testing::PixelAt(*png, 12, 12)), 255);       // rounded corner
        // y 60 lies in the hovered second row, 49 to 76, so the white pixel also shows that the
        // band does not reach the card's left edge.
        EXPECT_EQ(gdi_testing::PixelAt(*png, 14, 60), 0xffffffffu);  // card's left margin
        // The hover band on the second item only.
        EXPECT_EQ(gdi_testing::PixelAt(*png, 20, 21 + 28 + 12), 0xfff5f6f8u);
        // y 33 is 12 pixels into the first row, the same depth as the sample in the second row, so
        // the two differ only by the hover.
        EXPECT_EQ(gdi_testing::PixelAt(*png, 20, 21 + 12), 0xffffffffu);
        EXPECT_EQ(gdi_testing::PixelAt(*png, 14, 21 + 28 + 12), 0xffffffffu);  // left of the band
        // Black text in each item's row, none in the band's free end.
        const int items = twoItems ? 2 : 3;
        for (int i = 0; i < items; ++i) EXPECT_GT(InkIn(*png, 30, 21 + 28 * i, 138, 28), 40) << i;
        // The texts end before x 150, so ink at x 150 to 177 would mean that a text was misplaced
        // or stretched.
        EXPECT_EQ(InkIn(*png, 150, 21, 28, 28 * items), 0);  // short texts, no ink at the far right
        ui.Run([&] { menu->Hide(); });
    }
}

// The copy the root paints with: top-down and bottom-up sections, cut to the rectangle and sizes.
TEST(TrayMenuPaint, CopyBitmapToDibFillsTheRectangleInEitherRowOrder) {
    Gdiplus::Bitmap source(8, 6, Gdiplus::PixelFormat32bppPARGB);
    {
        Gdiplus::BitmapData data;
        Gdiplus::Rect all(0, 0, 8, 6);
        ASSERT_EQ(source.LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data),
                  Gdiplus::Ok);
        for (int y = 0; y < 6; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(data.Scan0) + y * data.Stride);
            // Each pixel holds its own position, x in the low byte and y in the next, so a
            // misplaced copy shows where it came from: (3, 2) is 0xff000203.
            for (int x = 0; x < 8; ++x) row[x] = 0xff000000u | (y << 8) | x;
        }
        // GDI+ does not let a bitmap be used elsewhere while its bits are locked, so the lock ends
        // before the copies below.
        source.UnlockBits(&data);
    }
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        // The fill value cannot occur in the source, whose alpha is 0xff, so a pixel the copy
        // should leave alone is recognisable.
        std::vector<uint32_t> dib(6 * 5, 0x11111111u);  // 6 x 5, narrower and lower than the bitmap
        ASSERT_TRUE(CopyBitmapToDib(&source, dib.data(), 6, 5, 6 * 4, topDown, win::RECT{2, 1, 100, 100}));
        for (int y = 0; y < 5; ++y) {
            // A bottom-up section keeps the last image row first in memory: of 5 rows, image row 1
            // is memory row 3.
            const int row = topDown ? y : 4 - y;
            for (int x = 0; x < 6; ++x) {
                // Source and target share coordinates, so target (2, 1) gets source (2, 1) and not
                // the source's corner. The rectangle's 100s are cut to the 6 x 5 section.
                const uint32_t want = x >= 2 && y >= 1 ? 0xff000000u | (y << 8) | x : 0x11111111u;
                EXPECT_EQ(dib[row * 6 + x], want) << x << "," << y;
            }
        }
    }
    std::vector<uint32_t> dib(4, 0);
    // The rectangle starts at (3, 3), past the 2 x 2 target, so nothing is left after the cut and
    // the result is false.
    EXPECT_FALSE(CopyBitmapToDib(&source, dib.data(), 2, 2, 8, true, win::RECT{3, 3, 5, 5}));  // outside
    EXPECT_FALSE(CopyBitmapToDib(nullptr, dib.data(), 2, 2, 8, true, win::RECT{0, 0, 2, 2}));
    // Two pixels of 4 bytes need rows of 8 bytes, so a row length of 4 is refused.
    EXPECT_FALSE(CopyBitmapToDib(&source, dib.data(), 2, 2, 4, true, win::RECT{0, 0, 2, 2}));  // short rows
}

// Painted onto a bottom-up section and onto a DC without accessible bits (the GDI+ path), the
// card comes out the same.
TEST(TrayMenuPaint, BottomUpSectionsAndPlainBitmapsGetTheSameCard) {
    CTrayMenuRootUI root;
    root.SetTwoItemMode(false);
    // 192 is the 168-pixel card with 12 on either side. No window is involved here; the root
    // paints straight into the DC it is given.
    root.SetPos(win::RECT{0, 0, 192, 130}, false);
    root.SetHover(0);
    // Paints into the given bitmap, writes the DC's surface to a PNG and reads that back, so both
    // kinds of bitmap are compared in the same form. The bitmap is selected out before the DC is
    // deleted, which leaves it usable by the caller.
    auto paintInto = [&](win::HBITMAP bitmap, const std::string& png) {
        win::HDC dc = win::CreateCompatibleDC(nullptr);
        win::HGDIOBJ old = win::SelectObject(dc, bitmap);
        EXPECT_TRUE(root.DoPaint(dc, win::RECT{0, 0, 192, 130}));
        EXPECT_TRUE(win::WriteSurfacePng(dc, gdi_testing::OutputPath(png)));
        win::SelectObject(dc, old);
        win::DeleteDC(dc);
        return std::unique_ptr<Gdiplus::Bitmap>(
            Gdiplus::Bitmap::FromFile(gdi_testing::OutputPath(png).c_str()));
    };
    win::BITMAPINFO info;
    info.bmiHeader.biWidth = 192;
    info.bmiHeader.biHeight = 130;  // bottom-up
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // `bits` points into the section's own memory and is valid only until DeleteObject(section),
    // so the direct read below comes before the clean-up.
    win::HBITMAP section = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(section);
    win::HBITMAP plain = win::CreateCompatibleBitmap(nullptr, 192, 130);
    ASSERT_TRUE(plain);
    auto fromSection = paintInto(section, "tray_menu_bottom_up.png");
    auto fromPlain = paintInto(plain, "tray_menu_plain_bitmap.png");
    ASSERT_TRUE(fromSection && fromPlain);
    // The section's first memory row is the card's last image row.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[(130 - 1 - 60) * 192 + 14], 0xffffffffu);
    // One point for each kind of area: outside the shadow, the card's margin, the hover band on
    // the first item, and the shadow below (12 + 102 + 3 = 117) and above the card.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{1, 1}, {14, 60}, {20, 33}, {96, 117}, {96, 9}}) {
        EXPECT_EQ(gdi_testing::PixelAt(*fromSection, x, y), gdi_testing::PixelAt(*fromPlain, x, y))
            << x << "," << y;
    }
    EXPECT_EQ(gdi_testing::PixelAt(*fromSection, 20, 33), 0xfff5f6f8u);
    EXPECT_GT(InkIn(*fromPlain, 30, 21, 138, 84), 100);
    // Equal ink counts over the three rows (3 * 28 = 84) also compare the text, which the five
    // sample points do not touch.
    EXPECT_EQ(InkIn(*fromSection, 30, 21, 138, 84), InkIn(*fromPlain, 30, 21, 138, 84));
    win::DeleteObject(section);
    win::DeleteObject(plain);
}

}  // namespace

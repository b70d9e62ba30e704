/*
 * Exercises device contexts, DIB sections, window painting, layered windows and text measurement
 * by drawing through one call and reading the outcome through another. Most tests draw with a
 * Graphics on a DC, then look at the DIB's own memory or at the pixels recorded for the window.
 * Handle rules are checked along the way: an object must leave its DC before it can be deleted,
 * and a handle is refused once its object is gone. The tests therefore keep what SelectObject
 * returned and put it back before cleaning up.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"
#include "testing/message_log.h"

namespace {

using namespace win;

// The sign of the height passes straight through, so callers choose the row order: negative for
// top-down, positive for bottom-up.
HBITMAP NewDib(int width, int height, void** bits) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 32;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The half-pixel offset makes whole coordinates fall on pixel edges, so even with antialiasing a
// rectangle covers exactly w x h pixels and exact colours can be compared. A failed ASSERT_EQ
// leaves only this helper; the calling test goes on.
void FillRect(HDC dc, int x, int y, int w, int h, Gdiplus::ARGB color) {
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    ASSERT_EQ(g.FillRectangle(&brush, x, y, w, h), Gdiplus::Ok);
}

// The class is registered once, by the static's initializer on the first call, because a second
// registration under the same name would fail. Later calls reuse the stored result.
HWND NewWindow(DWORD exStyle, int x, int y, int w, int h) {
    static bool registered = [] {
        WNDCLASSEXW wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"GdiTestWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(exStyle, L"GdiTestWindow", L"", 0, x, y, w, h, HWND(), nullptr, nullptr, nullptr);
}

TEST(GdiDibSection, BitsAreTheSurfaceBitsInBothRowOrders) {
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const int w = 6, h = 4;
        void* bits = nullptr;
        HBITMAP dib = NewDib(w, topDown ? -h : h, &bits);
        ASSERT_TRUE(dib);
        ASSERT_TRUE(bits);
        auto* px = static_cast<uint32_t*>(bits);
        // Maps a row of the picture to its row in memory. With h = 4, picture row 0 is memory row
        // 0 in a top-down section but row 3 in a bottom-up one, so the same expectations serve
        // both orders.
        auto memoryRow = [&](int imageRow) { return topDown ? imageRow : h - 1 - imageRow; };

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dib);
        ASSERT_TRUE(old);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), dib);

        // Drawing lands in the bits at once, in the DIB's row order.
        FillRect(dc, 0, 0, 2, 1, 0xFFFF0000);
        EXPECT_EQ(px[memoryRow(0) * w + 0], 0xFFFF0000u);
        EXPECT_EQ(px[memoryRow(0) * w + 1], 0xFFFF0000u);
        EXPECT_EQ(px[memoryRow(1) * w + 0], 0u);

        // What the program writes into the bits is what the next drawing blends with.
        px[memoryRow(3) * w + 5] = 0xFF0000FF;
        FillRect(dc, 5, 3, 1, 1, 0x80FF0000);
        // Source-over on premultiplied values: red comes in as 0x80 at alpha 0x80, and the opaque
        // blue beneath keeps 255 - 128 = 127, or 0x7F. Alpha adds up to 128 + 127 = 255.
        EXPECT_EQ(px[memoryRow(3) * w + 5], 0xFF80007Fu);

        DIBSECTION ds;
        ASSERT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof(DIBSECTION)));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBm.bmWidth, w);
        // The BITMAP part reports a positive height in both orders; only the header's biHeight
        // keeps the sign.
        EXPECT_EQ(ds.dsBm.bmHeight, h);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, w * 4);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
        EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -h : h);

        // A selected bitmap is not deleted; put back the DC's own and it is.
        EXPECT_FALSE(DeleteObject(dib));
        EXPECT_EQ(SelectObject(dc, old), dib);
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_TRUE(DeleteObject(dib));
        EXPECT_EQ(GetObject(dib, sizeof ds, &ds), 0);  // the handle is gone
        EXPECT_FALSE(DeleteObject(dib));
    }
}

TEST(GdiDibSection, BitmapsGoIntoOneMemoryDcAndOnlyValidSectionsAreMade) {
    HBITMAP plain = CreateCompatibleBitmap(nullptr, 3, 3);
    ASSERT_TRUE(plain);
    BITMAP bm;
    EXPECT_EQ(GetObject(plain, sizeof(DIBSECTION), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBits, nullptr);

    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(a);
    // A new memory DC holds the stock 1 x 1 bitmap, which deleting leaves in place.
    HGDIOBJ stock = GetCurrentObject(b, OBJ_BITMAP);
    ASSERT_EQ(GetObject(stock, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_TRUE(DeleteObject(stock));
    // The bitmap read from b is also the one in a, so the stock bitmap is shared and exempt from
    // the rule that a bitmap sits in one DC at a time.
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), stock);
    EXPECT_TRUE(SelectObject(a, plain));
    EXPECT_EQ(SelectObject(b, plain), nullptr);  // already in a
    EXPECT_TRUE(DeleteDC(a));                    // deleting the DC lets it go
    EXPECT_TRUE(SelectObject(b, plain));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(plain));

    // Each row breaks one rule: no width, no height, a depth other than 32, a compression other
    // than BI_RGB, and a size whose 100000 x 100000 x 4 bytes come to 40,000,000,000, far beyond
    // 32 bits.
    const struct {
        LONG width, height;
        WORD bits;
        DWORD compression;
    } bad[] = {{0, 4, 32, BI_RGB},
               {4, 0, 32, BI_RGB},
               {4, 4, 24, BI_RGB},
               {4, 4, 32, 3},
               {100000, 100000, 32, BI_RGB}};
    for (const auto& c : bad) {
        BITMAPINFO info;
        info.bmiHeader.biWidth = c.width;
        info.bmiHeader.biHeight = c.height;
        info.bmiHeader.biBitCount = c.bits;
        info.bmiHeader.biCompression = c.compression;
        // Starts as a non-null value so that the null check below proves the failing call cleared
        // it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.width;
        EXPECT_EQ(bits, nullptr);
    }
}

TEST(GdiWindowDc, PaintingAWindowUpdatesWhatItShows) {
    HWND hwnd = NewWindow(0, 0, 0, 20, 10);
    ASSERT_TRUE(hwnd);
    {
        // Marks the left half of the 20 x 10 window as needing paint by writing to its record
        // under the table's mutex. The block ends the lock before BeginPaint is called.
        auto record = detail::FindWindowRecord(hwnd);
        std::lock_guard<std::mutex> lock(detail::TableMutex());
        record->needsPaint = true;
        record->updateRect = RECT{0, 0, 10, 10};
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    ASSERT_TRUE(dc);
    EXPECT_EQ(ps.rcPaint.right, 10);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), nullptr);  // no DIB behind a window DC
    FillRect(dc, 0, 0, 20, 10, 0xFF00FF00);                // clipped to the update rectangle
    EXPECT_TRUE(EndPaint(hwnd, &ps));

    detail::WindowPixels shown;
    ASSERT_TRUE(detail::GetWindowPixels(hwnd, &shown));
    ASSERT_EQ(shown.width, 20);
    ASSERT_EQ(shown.height, 10);
    // Row 5, on both sides of the clip edge: column 9 is the last one inside, and column 10 is
    // already outside because a RECT's right edge is exclusive.
    EXPECT_EQ(shown.argb[5 * 20 + 9], 0xFF00FF00u);
    EXPECT_EQ(shown.argb[5 * 20 + 10], 0u);

    // GetDC draws on what the window shows already, unclipped.
    dc = GetDC(hwnd);
    FillRect(dc, 15, 0, 5, 10, 0xFFFF0000);
    // The refused release must leave the DC usable, as the next line releases it to its real
    // window.
    EXPECT_EQ(ReleaseDC(HWND(), dc), 0);  // not that window's DC
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    ASSERT_TRUE(detail::GetWindowPixels(hwnd, &shown));
    // Column 0 still has the green from the paint, column 19 has the new red, and column 12 lies
    // in the gap between them that neither drawing touched.
    EXPECT_EQ(shown.argb[0], 0xFF00FF00u);
    EXPECT_EQ(shown.argb[19], 0xFFFF0000u);
    EXPECT_EQ(shown.argb[12], 0u);

    // Nothing left to paint: the paint DC draws nothing.
    dc = BeginPaint(hwnd, &ps);
    FillRect(dc, 0, 0, 20, 10, 0xFF0000FF);
    EndPaint(hwnd, &ps);
    ASSERT_TRUE(detail::GetWindowPixels(hwnd, &shown));
    EXPECT_EQ(shown.argb[12], 0u);
    DestroyWindow(hwnd);
}

TEST(GdiLayeredWindow, UpdateFromADibSectionDcShowsItsPixelsAndWritesAPng) {
    testing_support::MessageLog log;
    // Starts at 10 x 10, so the later move and resize to 198 x 70 are real changes that must show
    // up in the rectangle and in the messages.
    HWND hwnd = log.Create(L"layered", 0, WS_EX_LAYERED, RECT{100, 50, 110, 60});
    ASSERT_TRUE(hwnd);
    const int w = 198, h = 70;  // the desktop ball
    void* bits = nullptr;
    HBITMAP dib = NewDib(w, -h, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    {
        // Shadow layers, the rounded body, a logo square and a quote line.
        Gdiplus::Graphics g(dc);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
        Gdiplus::GraphicsPath path;
        // Goes from the widest, faintest layer to the narrowest: d = 6 gives a 194 x 66 rectangle
        // at (2, 3) with alpha 5, d = 1 gives 184 x 56 at (7, 8) with alpha 10. The layers
        // overlap, so the shadow darkens towards the body.
        for (int d = 6; d >= 1; --d) {
            gdi_testing::AddRoundRect(path, 8.0f - d, 9.0f - d, 182.0f + 2 * d, 54.0f + 2 * d, d + 10.0f);
            Gdiplus::SolidBrush shadow(Gdiplus::Color(static_cast<Gdiplus::BYTE>(11 - d), 0, 0, 0));
            g.FillPath(&shadow, &path);
        }
        gdi_testing::AddRoundRect(path, 8, 8, 182, 54, 10);
        Gdiplus::SolidBrush body(Gdiplus::Color(0xFF, 0xFF, 0xED, 0xED));
        g.FillPath(&body, &path);
        gdi_testing::AddRoundRect(path, 16, 18, 34, 34, 0.26f * 34);
        Gdiplus::SolidBrush logo(Gdiplus::Color(0xFF, 221, 24, 40));
        g.FillPath(&logo, &path);
        Gdiplus::Font font(L"Microsoft YaHei", 14, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush red(Gdiplus::Color(0xFF, 0xFE, 0x40, 0x43));
        Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        g.DrawString(L"上证指数 +1.25%", -1, &font, Gdiplus::RectF(58, 8, 128, 54), &format, &red);
    }
    // Points into the DIB's own memory, so it is valid only until the bitmap is deleted at the end
    // of the test.
    const auto* src = static_cast<const uint32_t*>(bits);

    POINT to{300, 200};
    SIZE size{w, h};
    POINT from{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(hwnd, nullptr, &to, &size, dc, &from, 0, &blend, ULW_ALPHA));
    detail::WindowPixels shown;
    ASSERT_TRUE(detail::GetWindowPixels(hwnd, &shown));
    ASSERT_EQ(shown.width, w);
    ASSERT_EQ(shown.height, h);
    // With a constant alpha of 255 nothing is scaled, so the window must show the source words
    // unchanged. They can be compared in sequence because the DIB was made top-down, like the
    // window's pixels.
    EXPECT_TRUE(std::equal(shown.argb.begin(), shown.argb.end(), src));
    EXPECT_EQ(shown.argb[0], 0u);                            // transparent corner stays transparent
    EXPECT_EQ(shown.argb[12 * w + 12], 0xFFFFEDEDu);         // the opaque body
    EXPECT_EQ(shown.argb[30 * w + 30], 0xFFDD1828u);         // the logo square
    // The body ends at y = 62. A shadow layer reaches down to 63 + d, so row 64 is covered by the
    // layers with d from 2 to 6.
    EXPECT_GT(gdi_testing::A(shown.argb[64 * w + 100]), 0);  // shadow below the body
    // The window was moved and sized as the desktop does it, with its messages.
    RECT placed;
    ASSERT_TRUE(GetWindowRect(hwnd, &placed));
    EXPECT_EQ(placed.left, 300);
    EXPECT_EQ(placed.bottom, 200 + h);
    auto sized = log.Entries(hwnd, {WM_SIZE});
    // Moving and sizing in one update must produce a single WM_SIZE, carrying the new 198 x 70.
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_EQ(sized[0].lParam, MAKELPARAM(w, h));
    const std::wstring png = gdi_testing::OutputPath("layered_window.png");
    ASSERT_TRUE(WriteSurfacePng(hwnd, png));
    // FromFile returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<Gdiplus::Bitmap> back(Gdiplus::Bitmap::FromFile(png.c_str()));
    ASSERT_EQ(back->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(back->GetWidth(), static_cast<UINT>(w));
    EXPECT_EQ(gdi_testing::PixelAt(*back, 12, 12), 0xFFFFEDEDu);

    // A constant alpha scales every premultiplied channel; a part of the source can be shown.
    blend.SourceConstantAlpha = 128;
    // Shows the lower right quarter: 99 x 35 pixels starting at (99, 35).
    size = SIZE{w / 2, h / 2};
    from = POINT{w / 2, h / 2};
    ASSERT_TRUE(UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dc, &from, 0, &blend, ULW_ALPHA));
    ASSERT_TRUE(detail::GetWindowPixels(hwnd, &shown));
    ASSERT_EQ(shown.width, w / 2);
    // The same pixel on both sides: column 2, row 2 of the shown part is column 101, row 37 of the
    // source. The shown pixels are indexed with the new width of 99.
    const uint32_t s = src[(h / 2 + 2) * w + w / 2 + 2];
    const uint32_t d = shown.argb[2 * (w / 2) + 2];
    // 128 / 255 is slightly more than a half, so a channel of 255 becomes 128 where the halving
    // here gives 127; the tolerance of 1 covers that and rounding.
    EXPECT_NEAR(gdi_testing::A(d), gdi_testing::A(s) / 2, 1);
    EXPECT_NEAR(gdi_testing::R(d), gdi_testing::R(s) / 2, 1);

    // Refused: a window that is not layered, a source part outside the DIB, colour keys.
    HWND plain = NewWindow(0, 0, 0, 10, 10);
    EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, nullptr, &size, dc, nullptr, 0, &blend, ULW_ALPHA));
    // Starting at x = 100, the 99 columns would end at 199, one past the 198 the DIB has.
    from = POINT{w / 2 + 1, 0};
    EXPECT_FALSE(UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dc, &from, 0, &blend, ULW_ALPHA));
    EXPECT_FALSE(UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dc, nullptr, 0, &blend, ULW_COLORKEY));
    DestroyWindow(plain);

    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    DestroyWindow(hwnd);
    // A destroyed window has no pixels left to write, so the call must fail even though the path
    // worked before.
    EXPECT_FALSE(WriteSurfacePng(hwnd, png));
}

TEST(GdiText, ExtentsAndAbcWidthsFollowTheSelectedFont) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
    ASSERT_TRUE(font);
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    SIZE chinese;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"精灵球", 3, &chinese));
    // A height of -14 asks for a 14-pixel em, so three ideographs come to about 42 pixels.
    EXPECT_NEAR(chinese.cx, 3 * 14, 1);  // ideographs are one em wide
    EXPECT_GE(chinese.cy, 14);

    // A larger font measures larger; the selected font decides.
    HFONT big = CreateFontW(-28, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"SimSun");
    SelectObject(dc, big);
    SIZE twice;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"精灵球", 3, &twice));
    // The em doubles to 28, so the expected width is about 84. The other face and the bold weight
    // do not matter, because an ideograph still takes one em.
    EXPECT_NEAR(twice.cx, 2 * chinese.cx, 2);

    // A, B and C add up to the advance that the extent counts.
    SelectObject(dc, font);
    SIZE one;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"8", 1, &one));
    ABC abc[2];
    // The range includes both ends, so '8' to '9' fills two entries.
    ASSERT_TRUE(GetCharABCWidthsW(dc, L'8', L'9', abc));
    // abcB is unsigned and the side bearings may be negative, so it is cast to keep the sum
    // signed.
    EXPECT_EQ(abc[0].abcA + static_cast<int>(abc[0].abcB) + abc[0].abcC, one.cx);
    EXPECT_GT(abc[0].abcB, 0u);
    // A range whose last character comes before its first is refused.
    EXPECT_FALSE(GetCharABCWidthsW(dc, L'9', L'8', abc));

    LOGFONTW lf;
    ASSERT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    // The font hands back the request it was made from: the height keeps its negative sign and the
    // face name is the one asked for.
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"Microsoft YaHei");
    EXPECT_FALSE(DeleteObject(font));  // still selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(font));
    // This one left the DC when the first font was selected again, so it can be deleted without
    // another SelectObject.
    EXPECT_TRUE(DeleteObject(big));
    EXPECT_FALSE(GetTextExtentPoint32W(reinterpret_cast<HDC>(font), L"x", 1, &one));  // not a DC
    DeleteDC(dc);
}

}  // namespace

/*
 * Paints the same card on one thread first, then eight times on each of six threads at once, and
 * requires every copy to match the first in pixels and measured width. A paint makes, uses and
 * deletes its own DIB section, DC and fonts, so the threads share only what the library keeps
 * behind those calls, such as its font mapping. The expected picture is made before any thread
 * starts and is only read afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"

namespace {

using namespace win;

// Pango hands font matches between its threads with glib's futex locks, which ThreadSanitizer
// cannot see: under it the text is left out (the other builds run it).
#if defined(__SANITIZE_THREAD__)
constexpr bool kWithText = false;
#else
constexpr bool kWithText = true;
#endif

// One UI thread's paint: a DIB-section DC with a card, a font and a measured Chinese line.
std::vector<uint32_t> PaintCard(LONG* measuredWidth) {
    const int w = 120, h = 40;
    BITMAPINFO info;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    HFONT font = CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"SimHei");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{};
    if (kWithText) GetTextExtentPoint32W(dc, L"异动提醒", 4, &size);
    *measuredWidth = size.cx;
    {
        Gdiplus::Graphics g(dc);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
        Gdiplus::GraphicsPath path;
        gdi_testing::AddRoundRect(path, 2, 2, 116, 36, 8);
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF));
        g.FillPath(&white, &path);
        Gdiplus::FontFamily family(L"Microsoft YaHei");
        Gdiplus::Font text(&family, 14, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush red(Gdiplus::Color(0xFF, 0xFE, 0x40, 0x43));
        if (kWithText) g.DrawString(L"直播节目单", -1, &text, Gdiplus::PointF(10, 10), &red);
    }
    // The pixels are copied out here because the bits belong to the section and go with it. Rows
    // are w x 4 bytes without padding, so one run of 120 x 40 = 4800 words holds the picture.
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + w * h);
    // The old objects go back first, since DeleteObject refuses a font or bitmap that is still
    // selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteDC(dc);
    DeleteObject(dib);
    return pixels;
}

TEST(GdiConcurrency, ThreadsPaintTheirOwnSurfacesAlike) {
    LONG referenceWidth = 0;
    const std::vector<uint32_t> reference = PaintCard(&referenceWidth);
    // Without text the width stays 0, so both sides are false.
    ASSERT_EQ(referenceWidth > 0, kWithText);

    constexpr int kThreads = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    // Each thread writes only its own counter, and the counters are read after the joins, so no
    // lock is needed.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                // Fresh family names race the mapping cache with known ones.
                InstalledFontFace(L"Family " + std::to_wstring(t * 100 + i));
                LONG width = 0;
                mismatches[t] += PaintCard(&width) != reference || width != referenceWidth;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace

/*
 * Checks icon loading and drawing through the Win32-style calls LoadImageW, DrawIconEx, DrawIcon
 * and DestroyIcon. ICO files are assembled in memory, written into a temporary program folder and
 * loaded back by a relative path. Loaded icons are drawn on a DIB section, whose pixels are then
 * compared as premultiplied 0xAARRGGBB words. One three-entry ICO serves the loading and scaling
 * tests, and damaged files serve the test of refusals.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon_testing.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"

namespace {

using namespace win;

using gdi_testing::Entry;
using gdi_testing::Ico;
using gdi_testing::Put16;
using gdi_testing::Put32;
using gdi_testing::SolidPng;

// A 32-bit BMP entry: header, bottom-up BGRA rows (straight alpha) and the AND mask.
std::string BmpEntry(int size, const std::function<uint32_t(int x, int y)>& argb,
                     const std::function<bool(int x, int y)>& masked) {
    std::string s;
    Put32(s, 40);
    Put32(s, size);
    // An icon's bitmap header counts the colour rows and the mask rows together, so a 16-pixel
    // entry announces a height of 32.
    Put32(s, size * 2);
    Put16(s, 1);
    Put16(s, 32);
    // Six zero words fill bytes 16 to 39 of the header, which leaves the compression field at 0,
    // uncompressed.
    for (int i = 0; i < 6; ++i) Put32(s, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) Put32(s, argb(x, y));
    }
    // The mask has one bit a pixel and its rows are padded to four bytes: size 16 gives 4 bytes a
    // row, size 48 gives 8.
    const int maskRow = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::string row(maskRow, '\0');
        for (int x = 0; x < size; ++x) {
            // The leftmost pixel is the high bit of its byte, so x = 3 sets 0x10 in byte 0.
            if (masked(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        s += row;
    }
    return s;
}

// 16: old-style, alpha all zero, left half masked out, right half green. 32: a red PNG.
// 48: half-transparent blue with its own alpha.
std::string ThreeSizeIco() {
    // The order of the entries matters: the case that asks for size 0 without LR_DEFAULTSIZE
    // expects the first one, 16.
    return Ico({
        {16, BmpEntry(
                 16, [](int, int) { return 0x0000FF00u; }, [](int x, int) { return x < 8; })},
        {32, SolidPng(32, 1, 0, 0)},
        {48, BmpEntry(
                 48, [](int, int) { return 0x800000FFu; }, [](int, int) { return false; })},
    });
}

// Draws the icon at its own size on a fresh DIB and returns the pixel at (x, y) of it.
uint32_t DrawnPixel(HICON icon, int x, int y) {
    void* bits = nullptr;
    BITMAPINFO info;
    info.bmiHeader.biWidth = 64;
    // A negative height makes the rows top-down, so that y * 64 + x finds the pixel without a
    // flip.
    info.bmiHeader.biHeight = -64;
    info.bmiHeader.biBitCount = 32;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // The pixel has to be read before DeleteObject, because the DIB section's memory goes with the
    // bitmap.
    const uint32_t p = static_cast<uint32_t*>(bits)[y * 64 + x];
    // The DC gets its first bitmap back before the deletions, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    return p;
}

// The scaled case asks for 20, which is 4 away from 16 and 12 away from 32. Its pixel x = 16 falls
// at 16 * 16 / 20 = 12.8 in the source, inside the green half that starts at 8. For size 48, full
// blue at alpha 0x80 premultiplies to 0x80000080.
TEST(GdiIcons, TheEntryNearestTheSizeAskedIsLoadedAtThatSize) {
    testing_support::TempProgramFolder folder;
    folder.Write("res/Main.ico", ThreeSizeIco());
    const struct {
        int ask;
        UINT flags;
        int size;           // of the loaded icon
        int x, y;           // a pixel of it
        uint32_t expected;  // premultiplied
    } cases[] = {
        {16, 0, 16, 12, 4, 0xFF00FF00},  // the BMP entry's opaque half
        {16, 0, 16, 3, 4, 0x00000000},   // and its masked half
        {32, 0, 32, 16, 16, 0xFFFF0000},
        {48, 0, 48, 24, 24, 0x80000080},
        {20, 0, 20, 16, 10, 0xFF00FF00},  // nearest is 16, scaled up
        {0, LR_DEFAULTSIZE, 32, 5, 5, 0xFFFF0000},
        {0, 0, 16, 15, 15, 0xFF00FF00},  // the first entry's own size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ask " << c.ask << " pixel " << c.x << "," << c.y);
        auto icon = static_cast<HICON>(
            LoadImageW(nullptr, L"res\\Main.ico", IMAGE_ICON, c.ask, c.ask, LR_LOADFROMFILE | c.flags));
        // The assertion ends the test on a null handle, because the next lines read through it.
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, c.size);
        EXPECT_EQ(icon->height, c.size);
        EXPECT_EQ(DrawnPixel(icon, c.x, c.y), c.expected);
        EXPECT_TRUE(DestroyIcon(icon));
        // A handle that has been destroyed once must be refused the second time.
        EXPECT_FALSE(DestroyIcon(icon));
    }
}

TEST(GdiIcons, DrawIconExScalesIntoTheRectangleAndDrawIconUsesTheSystemSize) {
    testing_support::TempProgramFolder folder;
    folder.Write("res/Main.ico", ThreeSizeIco());
    auto icon =
        static_cast<HICON>(LoadImageW(nullptr, L"res\\Main.ico", IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
    ASSERT_TRUE(icon);
    void* bits = nullptr;
    BITMAPINFO info;
    info.bmiHeader.biWidth = 100;
    info.bmiHeader.biHeight = 60;  // bottom-up: drawing still lands at image coordinates
    info.bmiHeader.biBitCount = 32;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    ASSERT_TRUE(DrawIconEx(dc, 16, 18, icon, 34, 34, 0, nullptr, DI_NORMAL));  // the ball's logo
    ASSERT_TRUE(DrawIcon(dc, 60, 0, icon));
    const auto* px = static_cast<const uint32_t*>(bits);
    // The DIB is bottom-up, so image row y is stored at row 59 - y: y = 18 is row 41 in memory.
    auto at = [&](int x, int y) { return px[(59 - y) * 100 + x]; };
    // A 34-pixel square at (16, 18) covers x 16 to 49 and y 18 to 51. Both of these corners must
    // be red, and the three pixels just outside it must stay 0.
    EXPECT_EQ(at(16, 18), 0xFFFF0000u);
    EXPECT_EQ(at(49, 51), 0xFFFF0000u);
    EXPECT_EQ(at(15, 18), 0u);
    EXPECT_EQ(at(50, 30), 0u);
    EXPECT_EQ(at(16, 52), 0u);
    // At (60, 0) a 32-pixel icon ends at (91, 31), so the next column and the next row must stay
    // 0.
    EXPECT_EQ(at(91, 31), 0xFFFF0000u);
    EXPECT_EQ(at(92, 31), 0u);
    EXPECT_EQ(at(91, 32), 0u);
    ASSERT_TRUE(WriteSurfacePng(dc, gdi_testing::OutputPath("icons.png")));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    DestroyIcon(icon);
}

TEST(GdiIcons, MalformedFilesGiveNoIcon) {
    testing_support::TempProgramFolder folder;
    const std::string good = ThreeSizeIco();
    std::string wrongType = good;
    wrongType[2] = 2;  // a cursor directory
    // The reserved word and the type are kept and only the count becomes 0, so the count alone is
    // what is wrong.
    std::string noEntries = good.substr(0, 4) + std::string(2, '\0');
    // That keeps 30 bytes: the header, one full entry and half of the second.
    std::string truncatedDirectory = good.substr(0, 6 + 16 + 8);  // three entries announced
    std::string offsetPastEnd = Ico({{16, SolidPng(16, 0, 0, 1)}});
    // Byte 15 of an entry is the top byte of its data offset, which turns 22 into 0x7F000016.
    offsetPastEnd[6 + 15] = '\x7F';
    std::string sizePastEnd = Ico({{16, SolidPng(16, 0, 0, 1)}});
    // Byte 11 of an entry is the top byte of its data size.
    sizePastEnd[6 + 11] = '\x7F';
    // The data stops after ten of 64 colour rows. Ico() takes the entry's size from the shortened
    // data, so the directory is consistent and only the bitmap's own dimensions reveal the loss.
    std::string shortBmp =
        Ico({{64, BmpEntry(
                      64, [](int, int) { return 0xFF000000u; }, [](int, int) { return false; })
                      .substr(0, 40 + 64 * 4 * 10)}});
    std::string paletteBmp = Ico({{16, BmpEntry(
                                           16, [](int, int) { return 0; }, [](int, int) { return false; })}});
    // The entry's data begins at 6 + 16, and the bit count is at byte 14 of the bitmap header.
    paletteBmp[6 + 16 + 14] = 8;  // 8 bits per pixel
    std::string hugeBmp = Ico({{16, BmpEntry(
                                        16, [](int, int) { return 0; }, [](int, int) { return false; })}});
    hugeBmp[6 + 16 + 7] = '\x7F';  // width 0x7F000010
    // Thirty bytes end inside the checksum of the PNG's first chunk, after the signature and the
    // dimensions.
    std::string badPng = Ico({{16, SolidPng(16, 0, 0, 1).substr(0, 30)}});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"wrong type", wrongType},
        {"no entries", noEntries},
        {"truncated directory", truncatedDirectory},
        {"offset past end", offsetPastEnd},
        {"size past end", sizePastEnd},
        {"short bitmap rows", shortBmp},
        {"palette bitmap", paletteBmp},
        {"huge bitmap", hugeBmp},
        {"truncated png", badPng},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("bad.ico", c.bytes);
        EXPECT_EQ(LoadImageW(nullptr, L"bad.ico", IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
    }
    EXPECT_EQ(LoadImageW(nullptr, L"missing.ico", IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
    // The error code is read straight after the failed load, before another call can replace it.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Only icons from files are loaded.
    folder.Write("good.ico", good);
    // The file itself is valid here, so the refusals must come from the arguments: first the image
    // type, then the absent LR_LOADFROMFILE.
    EXPECT_EQ(LoadImageW(nullptr, L"good.ico", IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageW(nullptr, L"good.ico", IMAGE_ICON, 16, 16, 0), nullptr);
}

}  // namespace

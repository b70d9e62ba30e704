/*
 * Draws with the GDI+ classes into small premultiplied bitmaps in memory and compares single
 * pixels with values worked out by hand. The usual path is a Bitmap, a Graphics on it, a brush or
 * pen, a drawing call, then PixelAt or LockBits to read the result back. Smooth sets the modes
 * that put whole-number edges on pixel borders, which many exact colours rely on. The tests that
 * load files write them into a temporary program folder and open them by relative Windows paths;
 * the text tests rely on the installed CJK face.
 */
#include "platform/gdi/gdiplus.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "platform/gdi/pixel_testing.h"
#include "testing/temp_program_folder.h"

namespace {

using namespace Gdiplus;
using gdi_testing::A;
using gdi_testing::AddRoundRect;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::PixelAt;
using gdi_testing::R;

// Makes pixel (x, y) stand for the square from (x, y) to (x + 1, y + 1), so a shape with
// whole-number edges covers its border pixels fully and leaves the next ones empty. Without the
// offset mode those edges would give partly covered pixels and the exact comparisons would fail.
void Smooth(Graphics& g) {
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
}

TEST(GdiplusShapes, RoundedRectangleCoversItsBodyAndLeavesItsCornersOpen) {
    Bitmap bmp(40, 30, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    Smooth(g);
    GraphicsPath path;
    // The body spans columns 5 to 34 and rows 5 to 24, so (20, 4) and (35, 15) are the first
    // pixels beyond its top and right edges.
    AddRoundRect(path, 5, 5, 30, 20, 6);
    SolidBrush brush(Color(0x80, 0xFF, 0, 0));
    ASSERT_EQ(g.FillPath(&brush, &path), Ok);

    const uint32_t half = 0x80800000;  // 50% red, premultiplied
    EXPECT_EQ(PixelAt(bmp, 20, 15), half);
    EXPECT_EQ(PixelAt(bmp, 20, 5), half);   // top edge row, between the corners
    EXPECT_EQ(PixelAt(bmp, 34, 15), half);  // last column inside the right edge
    EXPECT_EQ(PixelAt(bmp, 20, 4), 0u);
    EXPECT_EQ(PixelAt(bmp, 35, 15), 0u);
    // The arc's centre is (11, 11). The nearest point of this pixel is (6, 6), about 7.07 away and
    // beyond the radius of 6, so no trace of alpha may appear.
    EXPECT_EQ(PixelAt(bmp, 5, 5), 0u);    // outside the top-left arc
    EXPECT_EQ(PixelAt(bmp, 34, 24), 0u);  // outside the bottom-right arc
    // The arc itself runs through (6.76, 6.76): that pixel is partly covered.
    const int edge = A(PixelAt(bmp, 6, 6));
    // The pixel's corners lie between 5.66 and 7.07 from the arc's centre, so the radius of 6 cuts
    // through it. Only bounds are checked, because the exact coverage depends on the rasteriser.
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 0x80);
}

TEST(GdiplusShapes, EllipseFillsInsideItsBoundingBoxOnly) {
    Bitmap bmp(40, 20, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    Smooth(g);
    SolidBrush brush(Color(0xFF, 0, 0xFF, 0));
    ASSERT_EQ(g.FillEllipse(&brush, 10.0f, 5.0f, 20.0f, 10.0f), Ok);

    EXPECT_EQ(PixelAt(bmp, 19, 9), 0xFF00FF00u);
    // With centre (20, 10) and radii 10 and 5, the farthest corner of this pixel is (11, 9): 0.9²
    // + 0.2² = 0.85, below 1, so the pixel is fully covered.
    EXPECT_EQ(PixelAt(bmp, 11, 9), 0xFF00FF00u);  // near both ends of the long axis
    EXPECT_EQ(PixelAt(bmp, 28, 9), 0xFF00FF00u);
    // At x = 19 the curve starts about 0.025 below the top of the box, so this pixel is nearly but
    // not wholly covered; hence a bound and not an exact colour.
    EXPECT_GT(A(PixelAt(bmp, 19, 5)), 240);  // top row of the short axis
    EXPECT_EQ(PixelAt(bmp, 19, 4), 0u);
    EXPECT_EQ(PixelAt(bmp, 10, 5), 0u);  // bounding-box corners
    EXPECT_EQ(PixelAt(bmp, 29, 14), 0u);
    EXPECT_EQ(PixelAt(bmp, 9, 9), 0u);
}

TEST(GdiplusShapes, DashLengthsScaleWithThePenWidth) {
    // The expected on and off lengths are the pattern's numbers times the pen width: {2, 2} at
    // width 2 gives 4 and 4, and a dot, one unit on and one off, gives 3 and 3 at width 3.
    struct Case {
        REAL width;
        DashStyle style;
        std::vector<REAL> pattern;  // custom pattern when not empty
        int on, off;                // pixels
    };
    const Case cases[] = {
        {2, DashStyleCustom, {2, 2}, 4, 4},
        {1, DashStyleDash, {}, 3, 1},
        {3, DashStyleDot, {}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " style " << c.style);
        Bitmap bmp(32, 12, PixelFormat32bppPARGB);
        Graphics g(&bmp);
        Smooth(g);
        Pen pen(Color(0x80, 0, 0, 0xFF), c.width);
        // When a pattern is given the style is not passed to the pen; it then shows up only in the
        // trace.
        if (c.pattern.empty()) {
            pen.SetDashStyle(c.style);
        } else {
            pen.SetDashPattern(c.pattern.data(), static_cast<INT>(c.pattern.size()));
        }
        // The line runs through the middle of row 5, so all three widths cover that row fully:
        // width 2 spans 4.5 to 6.5. Width 3 ends at 7, which is why row 8 must stay empty.
        ASSERT_EQ(g.DrawLine(&pen, 0.0f, 5.5f, 32.0f, 5.5f), Ok);
        for (int x = 0; x < 32; ++x) {
            // The pattern starts at x = 0 with its drawn part. For the dash at width 1 the period
            // is 4, so x = 3, 7, 11 and so on are gaps.
            const bool on = x % (c.on + c.off) < c.on;
            EXPECT_EQ(PixelAt(bmp, x, 5), on ? 0x80000080u : 0u) << "x " << x;
        }
        EXPECT_EQ(PixelAt(bmp, 0, 8), 0u);  // nothing beyond the pen's width
    }
}

TEST(GdiplusShapes, PixelOffsetModeDecidesWherePixelCentresLie) {
    struct Case {
        PixelOffsetMode mode;
        int first, last;  // alpha of pixels (2, 2) and (6, 6) under a rectangle from 2 to 6
    };
    // With centres on integers, pixel 2 spans 1.5 to 2.5, so the rectangle's corner covers half of
    // it in each direction: a quarter, 255 / 4 or about 64. In the half modes pixel 2 spans 2 to 3
    // and is full, while pixel 6 spans 6 to 7 and is empty.
    const Case cases[] = {
        {PixelOffsetModeDefault, 64, 64},  // centres on integers: the edges cut pixels in half
        {PixelOffsetModeNone, 64, 64},
        {PixelOffsetModeHalf, 255, 0},
        {PixelOffsetModeHighQuality, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bitmap bmp(10, 10, PixelFormat32bppPARGB);
        Graphics g(&bmp);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetPixelOffsetMode(c.mode);
        SolidBrush black(Color(0xFF, 0, 0, 0));
        g.FillRectangle(&black, 2, 2, 4, 4);
        EXPECT_NEAR(A(PixelAt(bmp, 2, 2)), c.first, 2);
        EXPECT_NEAR(A(PixelAt(bmp, 6, 6)), c.last, 2);
        EXPECT_EQ(A(PixelAt(bmp, 4, 4)), 255);
    }
}

TEST(GdiplusShapes, PathsJoinPartsWithinAFigureAndFillAsTheirModeSays) {
    // Two lines of one figure: the second starts where the first ended, so this is a square.
    Bitmap bmp(30, 30, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    Smooth(g);
    SolidBrush brush(Color(0xFF, 0xFF, 0xFF, 0xFF));
    GraphicsPath square;
    // The second AddLine also adds the edge from (10, 0) to (10, 10), and CloseFigure the one from
    // (0, 10) back to the start. As two separate figures the lines would enclose no area and (9,
    // 5) would stay empty.
    square.AddLine(0, 0, 10, 0);
    square.AddLine(10, 10, 0, 10);
    square.CloseFigure();
    ASSERT_EQ(g.FillPath(&brush, &square), Ok);
    EXPECT_EQ(PixelAt(bmp, 9, 5), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(bmp, 10, 5), 0u);

    // Overlapping figures: alternate leaves the overlap open, winding fills it.
    for (FillMode mode : {FillModeAlternate, FillModeWinding}) {
        Bitmap b(30, 30, PixelFormat32bppPARGB);
        Graphics gb(&b);
        Smooth(gb);
        GraphicsPath path(mode);
        path.AddRectangle(RectF(0, 0, 20, 20));
        path.AddRectangle(RectF(10, 10, 20, 20));
        gb.FillPath(&brush, &path);
        // The rectangles overlap from 10 to 20 in both directions and run the same way round, so
        // (15, 15) is enclosed twice. Two is even, so alternate leaves it open; it is not zero, so
        // winding fills it.
        EXPECT_EQ(PixelAt(b, 15, 15), mode == FillModeWinding ? 0xFFFFFFFFu : 0u) << mode;
        EXPECT_EQ(PixelAt(b, 5, 5), 0xFFFFFFFFu);
    }
}

TEST(GdiplusGraphics, ClipsStayInDeviceSpaceWhileTheTransformMoves) {
    Bitmap bmp(30, 30, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    Smooth(g);
    SolidBrush brush(Color(0xFF, 0xFF, 0, 0));
    // Set before the translation, the clip stays on device pixels 0 to 9. The moved rectangle
    // covers 5 to 24, so only 5 to 9 are painted. A clip that moved along would reach 14 and let
    // (10, 10) be filled.
    ASSERT_EQ(g.SetClip(Rect(0, 0, 10, 10)), Ok);
    g.TranslateTransform(5, 5);
    g.FillRectangle(&brush, 0, 0, 20, 20);
    EXPECT_EQ(PixelAt(bmp, 4, 4), 0u);  // before the translated rectangle
    EXPECT_EQ(PixelAt(bmp, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(bmp, 9, 9), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(bmp, 10, 10), 0u);  // clipped

    // A combine mode that is not supported has to be refused with a status, not quietly treated as
    // a replacement of the clip.
    EXPECT_EQ(g.SetClip(Rect(0, 0, 5, 5), CombineModeExclude), NotImplemented);
    EXPECT_EQ(g.GetLastStatus(), NotImplemented);
    EXPECT_EQ(g.GetLastStatus(), Ok);  // reading resets it
    g.ResetClip();
    // (15, 15) lies outside the old clip, so paint here shows both that the clip is gone and that
    // ResetClip kept the translation.
    g.FillRectangle(&brush, 10, 10, 2, 2);  // at (15, 15) after the translation
    EXPECT_EQ(PixelAt(bmp, 15, 15), 0xFFFF0000u);
}

TEST(GdiplusBrushes, TextureAndGradientFollowTheirOwnCoordinates) {
    // The avatar: a 24 x 24 picture as a texture shifted to the circle's corner.
    Bitmap face(24, 24, PixelFormat32bppPARGB);
    {
        Graphics fg(&face);
        SolidBrush blue(Color(0xFF, 0, 0, 0xFF));
        SolidBrush red(Color(0xFF, 0xFF, 0, 0));
        fg.FillRectangle(&blue, 0, 0, 24, 24);
        fg.FillRectangle(&red, 0, 0, 12, 24);  // left half red
    }
    Bitmap bmp(60, 40, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    Smooth(g);
    TextureBrush texture(&face);
    // Moves texel (0, 0) to (14, 9): pixel (20, 21) then reads texel (6, 12), which is red, and
    // (32, 21) reads (18, 12), which is blue. Without the shift (20, 21) would read column 20,
    // which is blue.
    texture.TranslateTransform(14, 9);
    ASSERT_EQ(g.FillEllipse(&texture, 14, 9, 24, 24), Ok);
    EXPECT_EQ(PixelAt(bmp, 20, 21), 0xFFFF0000u);  // left half of the circle
    EXPECT_EQ(PixelAt(bmp, 32, 21), 0xFF0000FFu);  // right half
    EXPECT_EQ(PixelAt(bmp, 14, 9), 0u);            // outside the circle

    // A gradient from (0, 0) to (40, 0): halfway is halfway between the colours.
    LinearGradientBrush gradient(PointF(0, 0), PointF(40, 0), Color(0xFF, 0, 0, 0),
                                 Color(0xFF, 0xFF, 0xFF, 0xFF));
    // Rows 35 to 39 lie below the circle, which ends at row 32, so the colours do not mix.
    // Sampling happens at pixel centres: column 20 is 20.5 / 40 of the way, about 131, column 1
    // gives about 10 and column 39 about 252.
    g.FillRectangle(&gradient, 0, 35, 40, 5);
    EXPECT_LT(R(PixelAt(bmp, 1, 37)), 16);
    EXPECT_NEAR(R(PixelAt(bmp, 20, 37)), 128, 8);
    EXPECT_GT(R(PixelAt(bmp, 39, 37)), 240);
}

// A 4 x 4 PNG: red, green / blue, half-transparent white quadrants.
std::string WriteQuadrantPng(const testing_support::TempProgramFolder& folder, const std::string& name) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(s);
    // Each row holds x, y, red, green, blue and alpha. The colours are straight here; cairo
    // premultiplies them when it stores them.
    const double quads[4][6] = {
        {0, 0, 1, 0, 0, 1}, {2, 0, 0, 1, 0, 1}, {0, 2, 0, 0, 1, 1}, {2, 2, 1, 1, 1, 0.5}};
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (const auto& q : quads) {
        cairo_set_source_rgba(cr, q[2], q[3], q[4], q[5]);
        cairo_rectangle(cr, q[0], q[1], 2, 2);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    std::filesystem::create_directories(folder.bin() / "res");
    std::string path = (folder.bin() / "res" / name).string();
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
    // functions. On failure the path is still returned.
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    return path;
}

TEST(GdiplusImages, PngLoadsFromAProgramPathAndDrawsScaled) {
    testing_support::TempProgramFolder folder;
    WriteQuadrantPng(folder, "quad.png");
    // The relative path with a backslash has to resolve to the file that the helper put under
    // bin() / "res". The caller owns the returned object.
    std::unique_ptr<Image> image(Image::FromFile(L"res\\quad.png"));
    ASSERT_EQ(image->GetLastStatus(), Ok);
    EXPECT_EQ(image->GetWidth(), 4u);
    EXPECT_EQ(image->GetHeight(), 4u);

    Bitmap bmp(40, 40, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    ASSERT_EQ(g.DrawImage(image.get(), 0, 0, 40, 40), Ok);
    // Each source pixel grows to 10 x 10, so 5 falls in source pixel 0 and 34 in source pixel 3,
    // well away from the colour borders at 20. The tolerances leave room for the bicubic filter's
    // overshoot.
    const uint32_t red = PixelAt(bmp, 5, 5), green = PixelAt(bmp, 34, 5), blue = PixelAt(bmp, 5, 34),
                   white = PixelAt(bmp, 34, 34);
    EXPECT_TRUE(A(red) == 255 && R(red) > 245 && G(red) < 10) << std::hex << red;
    EXPECT_TRUE(A(green) == 255 && G(green) > 245 && R(green) < 10) << std::hex << green;
    EXPECT_TRUE(A(blue) == 255 && B(blue) > 245 && R(blue) < 10) << std::hex << blue;
    EXPECT_NEAR(A(white), 128, 3);  // premultiplied: colour channels follow alpha
    EXPECT_NEAR(R(white), 128, 3);
    // If the filter mixed in transparent surroundings from beyond the picture, alpha would drop
    // below 255 along the edges.
    EXPECT_EQ(A(PixelAt(bmp, 0, 0)), 255);  // the picture reaches the rectangle's edges
    EXPECT_EQ(A(PixelAt(bmp, 39, 0)), 255);
}

TEST(GdiplusImages, FilesThatAreNoPictureFailCleanly) {
    testing_support::TempProgramFolder folder;
    std::string png = testing_support::TempProgramFolder::Read(WriteQuadrantPng(folder, "good.png"));
    folder.Write("res/text.png", "not a picture at all");
    // Half of the file still begins with a valid PNG signature, so this case has to fail in
    // decoding and not at the check of the first bytes.
    folder.Write("res/half.png", png.substr(0, png.size() / 2));
    folder.Write("res/empty.png", "");
    const struct {
        const wchar_t* path;
        Status status;
    } cases[] = {
        {L"res\\missing.png", FileNotFound},
        {L"res\\text.png", UnknownImageFormat},
        {L"res\\half.png", UnknownImageFormat},
        {L"res\\empty.png", UnknownImageFormat},
    };
    Bitmap target(4, 4, PixelFormat32bppPARGB);
    Graphics g(&target);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        // FromFile must return an object even when loading fails, since the status is read through
        // it. Such an image has no size and is refused both as a drawing source and for locking.
        std::unique_ptr<Bitmap> image(Bitmap::FromFile(c.path));
        EXPECT_EQ(image->GetLastStatus(), c.status);
        EXPECT_EQ(image->GetWidth(), 0u);
        EXPECT_EQ(g.DrawImage(image.get(), 0, 0, 4, 4), InvalidParameter);
        BitmapData data;
        EXPECT_EQ(image->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data),
                  InvalidParameter);
    }
}

TEST(GdiplusImages, LockBitsGivesThePixelsInPlaceOrStraight) {
    Bitmap bmp(8, 4, PixelFormat32bppPARGB);
    {
        Graphics g(&bmp);
        SolidBrush half(Color(0x80, 0xFF, 0, 0));
        g.FillRectangle(&half, 0, 0, 8, 4);
    }
    BitmapData data;
    Rect r(2, 1, 3, 2);
    ASSERT_EQ(bmp.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data), Ok);
    EXPECT_EQ(data.Width, 3u);
    // The stride is that of the whole bitmap, 8 * 4 = 32 bytes and not 3 * 4 = 12, because Scan0
    // points at pixel (2, 1) in the bitmap's own memory.
    EXPECT_EQ(data.Stride, 8 * 4);
    EXPECT_EQ(*static_cast<uint32_t*>(data.Scan0), 0x80800000u);
    // A second lock is refused while the first is open. It must leave data as it was, since the
    // next write still goes through its Scan0.
    EXPECT_EQ(bmp.LockBits(&r, ImageLockModeRead, PixelFormat32bppPARGB, &data), WrongState);
    static_cast<uint32_t*>(data.Scan0)[1] = 0xFF00FF00u;  // pixel (3, 1)
    ASSERT_EQ(bmp.UnlockBits(&data), Ok);
    EXPECT_EQ(PixelAt(bmp, 3, 1), 0xFF00FF00u);

    // Straight alpha: read un-premultiplied, written back premultiplied.
    ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    auto* px = static_cast<uint32_t*>(data.Scan0);
    // Red 0x80 at alpha 0x80 un-premultiplies to 0xFF. On the way back, blue 0xFF at alpha 0x40
    // becomes 0xFF * 0x40 / 0xFF = 0x40.
    EXPECT_EQ(px[0], 0x80FF0000u);
    px[0] = 0x400000FFu;
    ASSERT_EQ(bmp.UnlockBits(&data), Ok);
    EXPECT_EQ(PixelAt(bmp, 0, 0), 0x40000040u);

    // Columns 6 to 9 do not fit a width of 8. The refused call takes no lock, so the UnlockBits
    // after it finds nothing to release.
    Rect outside(6, 0, 4, 1);
    EXPECT_EQ(bmp.LockBits(&outside, ImageLockModeRead, PixelFormat32bppPARGB, &data), InvalidParameter);
    EXPECT_EQ(bmp.UnlockBits(&data), WrongState);
}

TEST(GdiplusText, ChineseTextInTheMappedFaceMeasuresAndDraws) {
    ASSERT_EQ(win::InstalledFontFace(L"Microsoft YaHei"), win::kCjkFontFace) << "fonts-wqy-microhei missing";
    Bitmap bmp(200, 40, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    g.Clear(Color(0xFF, 0xFF, 0xFF, 0xFF));
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    FontFamily family(L"Microsoft YaHei");
    ASSERT_TRUE(family.IsAvailable());
    Font font(&family, 14, FontStyleBold, UnitPixel);
    ASSERT_TRUE(font.IsAvailable());
    StringFormat format(StringFormatFlagsNoWrap);
    format.SetLineAlignment(StringAlignmentCenter);
    format.SetTrimming(StringTrimmingEllipsisCharacter);
    const wchar_t* text = L"精灵球行情 上证指数";
    const RectF box(10, 0, 180, 40);

    RectF measured;
    // A length of -1 means up to the terminating null. Font, box and format are the same as for
    // DrawString below, so the measured box can be compared with the ink.
    ASSERT_EQ(g.MeasureString(text, -1, &font, box, &format, &measured), Ok);
    EXPECT_NEAR(measured.Width, 9 * 14 + 5, 12);  // nine ideographs of one em and a space
    EXPECT_NEAR(measured.Y + measured.Height / 2, 20, 1);
    SolidBrush black(Color(0xFF, 0, 0, 0));
    ASSERT_EQ(g.DrawString(text, -1, &font, box, &format, &black), Ok);
    ASSERT_TRUE(win::WriteSurfacePng(&bmp, gdi_testing::OutputPath("chinese_text.png")));

    auto ink = [](int, int, uint32_t p) { return p != 0xFFFFFFFFu; };
    const int inked = gdi_testing::CountPixels(bmp, ink);
    EXPECT_GT(inked, 600);  // bold strokes of nine ideographs
    const int outside = gdi_testing::CountPixels(bmp, [&](int x, int y, uint32_t p) {
        // One pixel of margin on each side allows for antialiased fringes and for fractional box
        // edges.
        return ink(x, y, p) && (x < measured.X - 1 || x > measured.X + measured.Width + 1 ||
                                y < measured.Y - 1 || y > measured.Y + measured.Height + 1);
    });
    EXPECT_EQ(outside, 0);
}

TEST(GdiplusText, AlignmentAndTrimmingPlaceTheMeasuredBox) {
    // Text is only measured here, so the bitmap can be smaller than the layout box.
    Bitmap bmp(10, 10, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    Font font(L"SimSun", 14, FontStyleRegular, UnitPixel);
    const wchar_t* text = L"打开客户端";
    RectF natural;
    ASSERT_EQ(g.MeasureString(text, -1, &font, PointF(0, 0), &natural), Ok);
    const RectF box(10, 10, 200, 30);
    for (StringAlignment align : {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar}) {
        StringFormat format(StringFormatFlagsNoWrap);
        format.SetAlignment(align);
        RectF m;
        ASSERT_EQ(g.MeasureString(text, -1, &font, box, &format, &m), Ok);
        // With a natural width of 70, say, the box from 10 to 210 puts the text at 10 when near,
        // at 10 + 130 / 2 = 75 when centred and at 140 when far.
        const REAL expected = align == StringAlignmentNear     ? 10
                              : align == StringAlignmentCenter ? 10 + (200 - natural.Width) / 2
                                                               : 210 - natural.Width;
        EXPECT_NEAR(m.X, expected, 0.5) << align;
        EXPECT_NEAR(m.Width, natural.Width, 0.5);
    }
    // Too narrow: the ellipsis keeps the line inside the box.
    StringFormat trimmed(StringFormatFlagsNoWrap);
    trimmed.SetTrimming(StringTrimmingEllipsisCharacter);
    RectF narrow;
    // Five ideographs of 14 pixels need about 70, so a width of 40 forces trimming. The lower
    // bound below rules out an empty result.
    ASSERT_EQ(g.MeasureString(text, -1, &font, RectF(0, 0, 40, 20), &trimmed, &narrow), Ok);
    EXPECT_LE(narrow.Width, 40);
    EXPECT_GT(narrow.Width, 0);
}

TEST(GdiplusText, FamiliesThatCannotBeMadeAreReported) {
    for (const wchar_t* name :
         {L"Microsoft YaHei", L"SimHei", L"SimSun", L"微软雅黑", L"宋体", L"WenQuanYi Micro Hei"}) {
        EXPECT_EQ(win::InstalledFontFace(name), win::kCjkFontFace) << name;
    }
    FontFamily missing(L"No Such Family 123");
    EXPECT_FALSE(missing.IsAvailable());
    // This is read after IsAvailable, which therefore must not clear the status.
    EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
    // The failure carries on: a font made from the missing family is unavailable too, and
    // DrawString rejects it where it might have picked another face.
    Font font(&missing, 14, FontStyleBold, UnitPixel);
    EXPECT_FALSE(font.IsAvailable());
    Bitmap bmp(10, 10, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    SolidBrush black(Color(0xFF, 0, 0, 0));
    EXPECT_EQ(g.DrawString(L"x", 1, &font, PointF(0, 0), &black), InvalidParameter);
}

}  // namespace

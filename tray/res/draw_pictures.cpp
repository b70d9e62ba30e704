// Draws the tray program's pictures into a folder laid out as the installation has it:
//   <out>/Main.ico                     the logo (16, 32 and 48 pixels)
//   <out>/tray/up.png, down.png        the price arrows
//   <out>/tray/yd*.png, zb*.png, al*.png   the panel's tab icons (normal, "_c" selected)
//   <out>/tray/*_e.png, login_n.png    the panel's empty and login states
//   <out>/tray/DefaultHeadImg.png      the avatar of a guest
// Every picture is drawn here; the build runs this program with the output folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"

namespace {

using namespace Gdiplus;

// Colours are 0xAARRGGBB, and FF in front makes them opaque. Red serves both the rising price and
// whatever is selected or can be clicked.
constexpr ARGB kRed = 0xFFFE4043;
constexpr ARGB kGreen = 0xFF26B173;
constexpr ARGB kGrey = 0xFF666666;
constexpr ARGB kLightGrey = 0xFFCCCCCC;
constexpr ARGB kPale = 0xFFF2F3F7;
constexpr ARGB kLogoRed = 0xFFDD1828;
constexpr wchar_t kFace[] = L"Microsoft YaHei";

// Set once by main before the first picture; PathOf puts it in front of each relative name.
std::filesystem::path g_out;

// Builds the outline from four quarter arcs, clockwise from the left edge; GDI+ joins consecutive
// arcs with straight lines, which become the sides. The radius may be at most half the shorter
// side: at height 36 and radius 18 the arcs meet and the ends are half circles.
void RoundRect(GraphicsPath& path, REAL x, REAL y, REAL w, REAL h, REAL r) {
    path.Reset();
    const REAL d = 2 * r;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
}

void FillRound(Graphics& g, ARGB color, REAL x, REAL y, REAL w, REAL h, REAL r) {
    GraphicsPath path;
    RoundRect(path, x, y, w, h, r);
    SolidBrush brush{Color(color)};
    g.FillPath(&brush, &path);
}

// The pen is centred on the outline, so half its width lies outside the given rectangle.
void StrokeRound(Graphics& g, ARGB color, REAL width, REAL x, REAL y, REAL w, REAL h, REAL r) {
    GraphicsPath path;
    RoundRect(path, x, y, w, h, r);
    Pen pen{Color(color), width};
    g.DrawPath(&pen, &path);
}

void Polyline(Graphics& g, ARGB color, REAL width, const PointF* points, int count) {
    GraphicsPath path;
    // The figure is left open, so no line runs from the last point back to the first.
    path.AddLines(points, count);
    Pen pen{Color(color), width};
    g.DrawPath(&pen, &path);
}

void Text(Graphics& g, const wchar_t* text, REAL px, int style, ARGB color, const RectF& box) {
    // UnitPixel ties the text's size to the picture's pixels and not to a screen resolution.
    Font font(kFace, px, style, UnitPixel);
    StringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    format.SetFormatFlags(StringFormatFlagsNoWrap);
    SolidBrush brush{Color(color)};
    // A length of -1 means that the text ends at its terminator.
    g.DrawString(text, -1, &font, box, &format, &brush);
}

std::wstring PathOf(const std::string& relative) {
    return (g_out / relative).wstring();
}

// A transparent picture of the size, drawn by `draw`, written as PNG.
bool Picture(const std::string& relative, int width, int height, const std::function<void(Graphics&)>& draw) {
    Bitmap bitmap(width, height, PixelFormat32bppPARGB);
    {
        // The inner block ends the Graphics before the bitmap is saved, so all drawing has reached
        // the pixels by then.
        Graphics g(&bitmap);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        draw(g);
    }
    if (!win::WriteSurfacePng(&bitmap, PathOf(relative))) {
        std::fprintf(stderr, "cannot write %s\n", relative.c_str());
        return false;
    }
    return true;
}

// --- the price arrows: 28 x 28, the arrow in x 8 to 20 (the label draws them 8/28 to the left)

void Arrow(Graphics& g, ARGB color, bool up) {
    // A wide head and a thin stem, so the direction reads at 14 pixels.
    const REAL tip = up ? 4 : 24, base = up ? 15 : 13, end = up ? 24 : 4;
    const PointF head[3] = {PointF(8, base), PointF(14, tip), PointF(20, base)};
    SolidBrush brush{Color(color)};
    g.FillPolygon(&brush, head, 3);
    // A rectangle needs its upper edge and a positive height, hence the swap by direction. The
    // stem's 12.5 to 15.5 is centred on the tip's x of 14.
    g.FillRectangle(&brush, 12.5f, up ? base : end, 3.0f, up ? end - base : base - end);
}

// --- the tab icons: 40 x 52, a 24-pixel glyph above the tab's caption. A glyph is drawn in
// the icon's coordinates, scaled by k about the origin and moved to (ox, oy).

struct Place {
    REAL ox = 0, oy = 0, k = 1;
    // Points are scaled and moved, lengths only scaled. With Place{60, 8, 2} the point (8, 6)
    // lands at (76, 20) and a length of 24 becomes 48; the default Place changes nothing.
    PointF P(REAL x, REAL y) const { return PointF(ox + k * x, oy + k * y); }
    REAL L(REAL v) const { return k * v; }
};

void Bar(Graphics& g, ARGB color, const Place& at, REAL x, REAL y, REAL w, REAL h) {
    SolidBrush brush{Color(color)};
    const PointF p = at.P(x, y);
    g.FillRectangle(&brush, p.X, p.Y, at.L(w), at.L(h));
}

void Frame(Graphics& g, ARGB color, const Place& at, REAL x, REAL y, REAL w, REAL h, REAL r) {
    const PointF p = at.P(x, y);
    // The line width scales with the glyph, so an enlarged glyph keeps its proportions.
    StrokeRound(g, color, at.L(2), p.X, p.Y, at.L(w), at.L(h), at.L(r));
}

// The frame covers x 8 to 32 and y 6 to 30, so its middle is (20, 18), the point that EmptyState
// places on its disc.
void SelfGlyph(Graphics& g, ARGB color, const Place& at) {
    Frame(g, color, at, 8, 6, 24, 24, 4);
    const PointF line[5] = {at.P(12, 22), at.P(17, 16), at.P(21, 20), at.P(25, 13), at.P(28, 16)};
    Polyline(g, color, at.L(2), line, 5);
}

void LiveGlyph(Graphics& g, ARGB color, const Place& at) {
    Frame(g, color, at, 7, 8, 26, 20, 4);
    SolidBrush brush{Color(color)};
    const PointF play[3] = {at.P(17, 13), at.P(17, 23), at.P(25, 18)};
    g.FillPolygon(&brush, play, 3);
}

void CaseGlyph(Graphics& g, ARGB color, const Place& at) {
    // A short bar above the frame, like the edge of a second sheet behind it.
    Bar(g, color, at, 10, 4, 12, 2);
    Frame(g, color, at, 9, 8, 22, 22, 3);
    Bar(g, color, at, 14, 13, 12, 2);
    Bar(g, color, at, 14, 18, 12, 2);
    Bar(g, color, at, 14, 23, 8, 2);
}

using Glyph = void (*)(Graphics&, ARGB, const Place&);

// Writes two files per name, for example yd.png in grey and yd_c.png in red with a bold caption.
bool TabIcon(const std::string& name, const wchar_t* caption, Glyph glyph) {
    bool ok = true;
    for (bool selected : {false, true}) {
        const ARGB color = selected ? kRed : kGrey;
        // &= does not short-circuit, so the selected picture is still drawn when the normal one
        // could not be written.
        ok &= Picture("tray/" + name + (selected ? "_c" : "") + ".png", 40, 52, [&](Graphics& g) {
            glyph(g, color, Place{});
            // The caption's box starts at y 34, below the glyphs, which end near 30.
            Text(g, caption, 12, selected ? FontStyleBold : FontStyleRegular, color, RectF(0, 34, 40, 16));
        });
    }
    return ok;
}

// --- the empty states: 200 x 150, a pale disc with a faint glyph and a caption

bool EmptyState(const std::string& name, const wchar_t* caption, const wchar_t* action, Glyph glyph) {
    // The name is a full file name here, whereas TabIcon adds the extension itself. A null action
    // leaves out the red second line.
    return Picture("tray/" + name, 200, 150, [&](Graphics& g) {
        SolidBrush pale{Color(kPale)};
        g.FillEllipse(&pale, 60.0f, 4.0f, 80.0f, 80.0f);
        // The glyph's middle (20, 18) at the disc's middle (100, 44), twice its size.
        glyph(g, kLightGrey, Place{60, 8, 2});
        Text(g, caption, 13, FontStyleRegular, 0xFF999999, RectF(0, 96, 200, 20));
        if (action) Text(g, action, 13, FontStyleRegular, kRed, RectF(0, 120, 200, 20));
    });
}

// --- the login picture: 180 x 238

bool LoginPicture() {
    return Picture("tray/login_n.png", 180, 238, [](Graphics& g) {
        SolidBrush pale{Color(kPale)};
        g.FillEllipse(&pale, 40.0f, 16.0f, 100.0f, 100.0f);
        SolidBrush grey{Color(kLightGrey)};
        g.FillEllipse(&grey, 74.0f, 36.0f, 32.0f, 32.0f);
        GraphicsPath body;
        // Sweeping 180 degrees from the left gives the upper half of the circle, y 72 to 100;
        // closing the figure adds the flat lower edge of the shoulders.
        body.AddArc(62.0f, 72.0f, 56.0f, 56.0f, 180, 180);
        body.CloseFigure();
        g.FillPath(&grey, &body);
        Text(g, L"登录后查看更多内容", 13, FontStyleRegular, 0xFF999999, RectF(0, 136, 180, 20));
        // The radius is half the button's height, so its ends are round, and x 30 to 150 centres
        // it in the 180 pixels.
        FillRound(g, kRed, 30, 176, 120, 36, 18);
        Text(g, L"立即登录", 14, FontStyleBold, 0xFFFFFFFF, RectF(30, 176, 120, 36));
    });
}

// --- the guest avatar: 48 x 48

bool GuestAvatar() {
    return Picture("tray/DefaultHeadImg.png", 48, 48, [](Graphics& g) {
        SolidBrush back{Color(0xFFDCE3F0)};
        g.FillEllipse(&back, 0.0f, 0.0f, 48.0f, 48.0f);
        GraphicsPath clip;
        clip.AddEllipse(0.0f, 0.0f, 48.0f, 48.0f);
        // The shoulders' ellipse reaches down to y 63, past the picture and the disc; the clip
        // cuts it off along the disc's edge.
        g.SetClip(&clip);
        SolidBrush white{Color(0xFFFFFFFF)};
        g.FillEllipse(&white, 15.0f, 8.0f, 18.0f, 18.0f);
        g.FillEllipse(&white, 6.0f, 29.0f, 36.0f, 34.0f);
    });
}

// --- the logo: a red rounded square with a white rising line

void Logo(Graphics& g, int size) {
    // All measures are fractions of the size, so one drawing serves each icon size: the line is
    // 1.6 pixels wide at 16 and 4.8 at 48.
    const REAL s = static_cast<REAL>(size);
    FillRound(g, kLogoRed, 0, 0, s, s, s * 0.26f);
    const PointF line[4] = {PointF(s * 0.2f, s * 0.68f), PointF(s * 0.42f, s * 0.46f),
                            PointF(s * 0.58f, s * 0.6f), PointF(s * 0.8f, s * 0.3f)};
    Polyline(g, 0xFFFFFFFF, s / 10, line, 4);
}

// Icon files store numbers with the low byte first, whatever the machine's own order: 0x0120
// becomes 20 01.
void Put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, unsigned v) {
    // The low half goes first, which continues the same byte order over four bytes.
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// An icon file of PNG entries.
bool LogoIcon() {
    std::vector<std::pair<int, std::string>> entries;
    for (int size : {16, 32, 48}) {
        // Picture can only write files, so each size takes a detour through a temporary PNG in the
        // output folder, which is read back and removed.
        const std::string name = "logo" + std::to_string(size) + ".png";
        if (!Picture(name, size, size, [size](Graphics& g) { Logo(g, size); })) return false;
        std::ifstream in(g_out / name, std::ios::binary);
        entries.emplace_back(size, std::string(std::istreambuf_iterator<char>(in), {}));
        std::filesystem::remove(g_out / name);
    }
    std::string ico;
    // The 6-byte header: a reserved zero, type 1 for icons and the number of entries.
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, static_cast<unsigned>(entries.size()));
    // The images follow the header and one 16-byte entry per size, so with three sizes the first
    // image starts at 6 + 48 = 54.
    unsigned offset = 6 + 16 * static_cast<unsigned>(entries.size());
    for (const auto& [size, png] : entries) {
        // Width and height take one byte each, which is enough for sizes up to 48.
        ico.push_back(static_cast<char>(size));
        ico.push_back(static_cast<char>(size));
        // These two zero bytes are the palette's colour count and a reserved field; one plane and
        // 32 bits per pixel follow.
        Put16(ico, 0);
        Put16(ico, 1);
        Put16(ico, 32);
        Put32(ico, static_cast<unsigned>(png.size()));
        Put32(ico, offset);
        offset += static_cast<unsigned>(png.size());
    }
    // Must run in the same order as the entries above, whose offsets were added up in that order.
    for (const auto& entry : entries) ico += entry.second;
    std::ofstream out(g_out / "Main.ico", std::ios::binary | std::ios::trunc);
    out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    std::error_code error;
    // Creates missing parents too, so the output folder itself need not exist; the pictures are
    // written without creating any folder.
    std::filesystem::create_directories(g_out / "tray", error);
    if (error) {
        std::fprintf(stderr, "cannot create %s\n", (g_out / "tray").c_str());
        return 1;
    }
    // Each picture is attempted even after a failure, so one run names all that could not be
    // written, and the exit code is 1 if any failed.
    bool ok = true;
    ok &= Picture("tray/up.png", 28, 28, [](Graphics& g) { Arrow(g, kRed, true); });
    ok &= Picture("tray/down.png", 28, 28, [](Graphics& g) { Arrow(g, kGreen, false); });
    ok &= TabIcon("yd", L"异动", &SelfGlyph);
    ok &= TabIcon("zb", L"直播", &LiveGlyph);
    ok &= TabIcon("al", L"案例", &CaseGlyph);
    ok &= EmptyState("yd_e.png", L"自选股暂无异动", L"去添加自选股 ›", &SelfGlyph);
    ok &= EmptyState("zb_e.png", L"当天暂无直播节目", nullptr, &LiveGlyph);
    ok &= EmptyState("al_e.png", L"暂无案例股消息", nullptr, &CaseGlyph);
    ok &= LoginPicture();
    ok &= GuestAvatar();
    ok &= LogoIcon();
    return ok ? 0 : 1;
}

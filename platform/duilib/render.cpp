/*
 * Draws fills, borders, texts and pictures through GDI+. Each drawing method drops work that
 * cannot show, intersects the clip with its target and makes a short-lived Graphics limited to
 * that overlap. Shapes and text layout are still computed from the whole target, so repainting a
 * part gives the same picture as repainting everything. Measuring and drawing of text share
 * NewFont and SetUpFormat and must keep doing so, or measured sizes stop fitting what is drawn.
 */
#include "platform/duilib/render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/duilib/attributes.h"
#include "platform/duilib/manager.h"
#include "platform/gdi/gdiplus.h"

namespace DuiLib {

namespace {

// The face used when the manager has no such font or the font's family is not available.
constexpr wchar_t kFallbackFace[] = L"Microsoft YaHei";

// GDI+ takes a position and a size where RECT holds edges: {10, 20, 110, 70} becomes X 10, Y 20,
// width 100, height 50.
Gdiplus::RectF ToRectF(const RECT& rc) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                          static_cast<Gdiplus::REAL>(rc.right - rc.left),
                          static_cast<Gdiplus::REAL>(rc.bottom - rc.top));
}

// A graphics on the DC clipped to `clip`; null when nothing of it can be drawn.
std::unique_ptr<Gdiplus::Graphics> NewGraphics(HDC hDC, const RECT& clip) {
    if (!hDC || IsRectEmptyUI(clip)) return nullptr;
    auto g = std::make_unique<Gdiplus::Graphics>(hDC);
    // GDI+ constructors report failure through the status, not by an exception.
    if (g->GetLastStatus() != Gdiplus::Ok) return nullptr;
    g->SetClip(Gdiplus::Rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    return g;
}

// `round` holds whole ellipse diameters, so a corner's radius is half of it. Both are limited to
// the rectangle's size: a round of 30 on a width of 20 becomes 20, and the two arcs meet in the
// middle instead of overlapping. The arcs run clockwise from the left edge; GDI+ joins them with
// straight lines, and CloseFigure adds the last one on the left.
void AddRoundRect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, SIZE round) {
    const Gdiplus::REAL dx = std::min<Gdiplus::REAL>(static_cast<Gdiplus::REAL>(round.cx), r.Width);
    const Gdiplus::REAL dy = std::min<Gdiplus::REAL>(static_cast<Gdiplus::REAL>(round.cy), r.Height);
    path.AddArc(r.X, r.Y, dx, dy, 180, 90);
    path.AddArc(r.X + r.Width - dx, r.Y, dx, dy, 270, 90);
    path.AddArc(r.X + r.Width - dx, r.Y + r.Height - dy, dx, dy, 0, 90);
    path.AddArc(r.X, r.Y + r.Height - dy, dx, dy, 90, 90);
    path.CloseFigure();
}

// Both diameters must be positive, since an ellipse with a zero axis has no arc to add.
bool Rounded(SIZE round) {
    return round.cx > 0 && round.cy > 0;
}

// Translates DT_ flags to GDI+ settings. DT_LEFT and DT_TOP are zero and cannot be tested, so they
// are what remains when no other flag is set; centring wins when it is combined with right or
// bottom.
void SetUpFormat(Gdiplus::StringFormat& format, UINT style) {
    format.SetAlignment((style & DT_CENTER)  ? Gdiplus::StringAlignmentCenter
                        : (style & DT_RIGHT) ? Gdiplus::StringAlignmentFar
                                             : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment((style & DT_VCENTER)  ? Gdiplus::StringAlignmentCenter
                            : (style & DT_BOTTOM) ? Gdiplus::StringAlignmentFar
                                                  : Gdiplus::StringAlignmentNear);
    format.SetTrimming((style & DT_END_ELLIPSIS) ? Gdiplus::StringTrimmingEllipsisCharacter
                                                 : Gdiplus::StringTrimmingNone);
    // Lines wrap only with DT_WORDBREAK and without DT_SINGLELINE.
    if (!(style & DT_WORDBREAK) || (style & DT_SINGLELINE)) {
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    }
}

}  // namespace

// The caller owns the returned font; the methods here hold it in a unique_ptr. A missing manager
// or an unknown font index falls back to a default TFontInfo with the fallback face.
Gdiplus::Font* CRenderEngine::NewFont(CPaintManagerUI* manager, int font) {
    TFontInfo fallback;
    fallback.sFontName = kFallbackFace;
    const TFontInfo* info = manager ? manager->GetFontInfo(font) : nullptr;
    if (!info) info = &fallback;
    // The manager's scale is the only scaling applied: the font is made in pixels, so the
    // resolution of the DC or bitmap does not change it.
    const int pixels = manager ? manager->ScaleValue(info->iSize) : info->iSize;
    const int style = (info->bBold ? Gdiplus::FontStyleBold : 0) |
                      (info->bItalic ? Gdiplus::FontStyleItalic : 0) |
                      (info->bUnderline ? Gdiplus::FontStyleUnderline : 0) |
                      (info->bStrikeout ? Gdiplus::FontStyleStrikeout : 0);
    // GDI substitutes a face it does not know; the kit's texts do the same.
    Gdiplus::FontFamily family(info->sFontName.IsEmpty() ? kFallbackFace : info->sFontName.GetData());
    const wchar_t* face = family.IsAvailable() ? info->sFontName.GetData() : kFallbackFace;
    return new Gdiplus::Font(face, static_cast<Gdiplus::REAL>(pixels > 0 ? pixels : 1), style,
                             Gdiplus::UnitPixel);
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& clip, const RECT& rc, DWORD color, SIZE round) {
    // The top byte is alpha: 0x00FF0000 draws nothing, 0x80FF0000 is a half-transparent red.
    if ((color >> 24) == 0) return;
    RECT part;
    if (!IntersectRectUI(&part, clip, rc)) return;
    auto g = NewGraphics(hDC, part);
    if (!g) return;
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    if (Rounded(round)) {
        g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        // Puts whole coordinates on pixel edges instead of pixel centres, so the straight sides
        // stay sharp under antialiasing.
        g->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        Gdiplus::GraphicsPath path;
        AddRoundRect(path, ToRectF(rc), round);
        g->FillPath(&brush, &path);
    } else {
        g->FillRectangle(&brush, ToRectF(rc));
    }
}

void CRenderEngine::DrawBorder(HDC hDC, const RECT& clip, const RECT& rc, int size, DWORD color, SIZE round) {
    if (size <= 0 || (color >> 24) == 0) return;
    RECT part;
    if (!IntersectRectUI(&part, clip, rc)) return;
    auto g = NewGraphics(hDC, part);
    if (!g) return;
    Gdiplus::Pen pen(Gdiplus::Color(color), static_cast<Gdiplus::REAL>(size));
    // The pen's middle runs half its width inside the rectangle.
    const Gdiplus::REAL half = static_cast<Gdiplus::REAL>(size) / 2;
    // For {0, 0, 100, 50} and size 2 the path is at 1, 1 with 98 by 48. The pen then covers 0 to 2
    // on the left and 98 to 100 on the right, and nothing falls outside the rectangle.
    const Gdiplus::RectF r(static_cast<Gdiplus::REAL>(rc.left) + half,
                           static_cast<Gdiplus::REAL>(rc.top) + half,
                           static_cast<Gdiplus::REAL>(rc.right - rc.left - size),
                           static_cast<Gdiplus::REAL>(rc.bottom - rc.top - size));
    g->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    if (Rounded(round)) {
        g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Gdiplus::GraphicsPath path;
        AddRoundRect(path, r, round);
        g->DrawPath(&pen, &path);
    } else {
        g->DrawRectangle(&pen, r);
    }
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* manager, const RECT& clip, const RECT& rc,
                             LPCTSTR text, DWORD color, int font, UINT style) {
    if (!text || !*text || (color >> 24) == 0) return;
    RECT part;
    if (!IntersectRectUI(&part, clip, rc)) return;
    auto g = NewGraphics(hDC, part);
    if (!g) return;
    std::unique_ptr<Gdiplus::Font> f(NewFont(manager, font));
    Gdiplus::StringFormat format;
    SetUpFormat(format, style);
    g->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    g->DrawString(text, -1, f.get(), ToRectF(rc), &format, &brush);
}

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* manager, LPCTSTR text, int font, UINT style, int maxWidth) {
    if (!text || !*text) return SIZE{};
    // Measuring needs a Graphics but no window, so a one-pixel bitmap serves.
    Gdiplus::Bitmap scratch(1, 1);
    Gdiplus::Graphics g(&scratch);
    std::unique_ptr<Gdiplus::Font> f(NewFont(manager, font));
    Gdiplus::StringFormat format;
    // `maxWidth` decides about wrapping and overrules the caller's own flags on it, in both
    // directions.
    SetUpFormat(format, maxWidth > 0 ? (style | DT_WORDBREAK) & ~DT_SINGLELINE : style | DT_SINGLELINE);
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    Gdiplus::RectF box;
    // A zero extent means no limit to GDI+: the height is always open, the width only for a single
    // line.
    const Gdiplus::RectF layout(0, 0, static_cast<Gdiplus::REAL>(maxWidth > 0 ? maxWidth : 0), 0);
    if (g.MeasureString(text, -1, f.get(), layout, &format, &box) != Gdiplus::Ok) return SIZE{};
    // Rounded up, so 41.2 becomes 42 and a whole-pixel rectangle is never smaller than the
    // measured text.
    return SIZE{static_cast<LONG>(std::ceil(box.Width)), static_cast<LONG>(std::ceil(box.Height))};
}

// The result tells whether the picture was found, not whether anything was drawn: a target outside
// the clip still gives true.
bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& clip, const RECT& rc,
                                    LPCTSTR image) {
    if (!manager || !image || !*image) return false;
    std::wstring file = image;
    RECT dest = rc;
    // An equals sign marks a description with attributes, so a plain file name must not contain
    // one.
    if (std::wstring(image).find(L'=') != std::wstring::npos) {
        file.clear();
        RECT offset;
        // Stays false when `dest` is absent or does not parse; `offset` is then not read and the
        // picture fills `rc`.
        bool hasDest = false;
        detail::ForEachAttribute(image, [&](const std::wstring& name, const std::wstring& value) {
            if (EqualsNoCase(name.c_str(), L"file")) file = value;
            if (EqualsNoCase(name.c_str(), L"dest") && detail::ParseRect(value.c_str(), &offset))
                hasDest = true;
        });
        if (hasDest) {
            // All four numbers are offsets from the left top corner, scaled first. At double scale
            // "2,3,18,19" in a rectangle at 100, 50 gives 104, 56, 136, 88. The result may reach
            // beyond `rc`; only the clip limits it.
            const RECT d = manager->ScaleRect(offset);
            dest = RECT{rc.left + d.left, rc.top + d.top, rc.left + d.right, rc.top + d.bottom};
        }
    }
    Gdiplus::Image* picture = manager->GetImage(file.c_str());
    if (!picture) return false;
    RECT part;
    if (!IntersectRectUI(&part, clip, dest)) return true;
    auto g = NewGraphics(hDC, part);
    if (!g) return true;
    g->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g->DrawImage(picture, ToRectF(dest));
    return true;
}

}  // namespace DuiLib

// Internal to platform/gdi: pango layouts for GDI and GDI+ text.
#pragma once

#include <pango/pangocairo.h>

#include <string>

namespace win::gdi_detail {

struct TextStyle {
    std::string face;       // an installed face (InstalledFontFace or the CJK face)
    double pixelSize = 12;  // em height in pixels
    int weight = 400;       // 100..900
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// The face GDI uses for a family name: the installed one, else the CJK face (GDI substitutes
// rather than fail).
std::string GdiFace(const std::wstring& family);

// Text as UTF-8; `length` -1 takes it up to its NUL. Code points that UTF-8 cannot carry
// (surrogates, beyond U+10FFFF) become U+FFFD.
std::string TextToUtf8(const wchar_t* text, int length);

// A layout on `cr` (its matrix decides hinting) with the style and fixed font options, so the
// same text measures and draws alike on every machine.
PangoLayout* NewLayout(cairo_t* cr, const TextStyle& style, const std::string& utf8, bool antialias);

// A 1 x 1 context for measuring text without a target; free with cairo_destroy.
cairo_t* NewMeasureContext();

// Em height for a GDI cell height (ascent + descent) in the face.
double EmForCellHeight(const std::string& face, double cellHeight);

}  // namespace win::gdi_detail

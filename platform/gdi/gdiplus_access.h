// Internal to platform/gdi: what Graphics reads of the other GDI+ objects.
#pragma once

#include <cairo.h>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/text_layout.h"

namespace Gdiplus::detail {

struct Access {
    static cairo_pattern_t* NewPattern(const Brush* brush) { return brush->NewPattern(); }
    static cairo_surface_t* Surface(const Image* image) { return image->surface_; }
    static int Width(const Image* image) { return image->width_; }
    static int Height(const Image* image) { return image->height_; }
    // Adds the path's figures to the context's current path.
    static void AddPath(cairo_t* cr, const GraphicsPath* path);
    static FillMode PathFillMode(const GraphicsPath* path) { return path->fillMode_; }
    // Width, dashes, caps and joins of the pen on the context.
    static void ApplyPen(cairo_t* cr, const Pen* pen);
    static cairo_pattern_t* PenPattern(const Pen* pen);
    static win::gdi_detail::TextStyle Style(const Font* font);
};

}  // namespace Gdiplus::detail

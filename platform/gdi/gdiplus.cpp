// GDI+ Graphics over a cairo context on a DC's surface or an image.
#include "platform/gdi/gdiplus.h"

#include <cmath>
#include <functional>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdiplus_access.h"

namespace Gdiplus {

namespace {

using detail::Access;
using Shape = std::function<void(cairo_t*)>;

// Translates drawing calls into cairo operations on a DC's surface or an image's pixels. Public
// methods mostly wrap their geometry in a Shape closure and hand it to the shared State, which
// checks the context, loads the combined matrix, runs the closure to build the path, then paints,
// strokes or clips. Transforms and mode settings are only stored when set and take effect at the
// next drawing call. A constructor that gets no context leaves the object alive, but drawing
// through it returns InvalidParameter. Failures are recorded with Set and stay until the status is
// read.
constexpr double kPi = 3.14159265358979323846;

Shape RectShape(double x, double y, double w, double h) {
    return [=](cairo_t* cr) { cairo_rectangle(cr, x, y, w, h); };
}

// Builds a unit circle under a temporary translate and scale: x = 10, w = 20 gives centre 20 and
// radius 10. Width and height must be positive, because a zero scale is a singular matrix and puts
// the cairo context into a permanent error state.
Shape EllipseShape(double x, double y, double w, double h) {
    return [=](cairo_t* cr) {
        // Without a new sub-path, cairo_arc would draw a line from any current point to the start
        // of the arc.
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, x + w / 2, y + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        // The path survives the restore, but the scale does not. A later stroke therefore keeps an
        // even pen width instead of one stretched with the ellipse.
        cairo_restore(cr);
        cairo_close_path(cr);
    };
}

// The closure keeps the pointer, not a copy of the points, so it must run while the caller's array
// is alive. The callers here run it before they return.
template <class P>
Shape PolygonShape(const P* points, INT count, bool close) {
    return [=](cairo_t* cr) {
        // With no current point, the first cairo_line_to acts as a move, so this relies on
        // UseMatrix having emptied the path.
        for (INT i = 0; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
        if (close) cairo_close_path(cr);
    };
}

// Default, LowQuality and Bilinear, along with unlisted values, end up as bilinear.
cairo_filter_t FilterFor(InterpolationMode mode) {
    switch (mode) {
        case InterpolationModeNearestNeighbor:
            return CAIRO_FILTER_NEAREST;
        case InterpolationModeHighQuality:
        case InterpolationModeBicubic:
        case InterpolationModeHighQualityBilinear:
        case InterpolationModeHighQualityBicubic:
            return CAIRO_FILTER_BEST;
        default:
            return CAIRO_FILTER_BILINEAR;
    }
}

// Offset of a text block inside its box: box 100 and size 40 give 30 for centre and 60 for far.
// The result may be negative: with box 0, as used for text placed at a point, the same block gets
// -20 or -40, so it is centred on the point or ends there.
double AlignOffset(StringAlignment align, double box, double size) {
    if (align == StringAlignmentCenter) return (box - size) / 2;
    if (align == StringAlignmentFar) return box - size;
    return 0;
}

}  // namespace

// Per-Graphics drawing state and the shared steps behind the public calls. It owns the context
// reference and keeps the target surface beside it. The world matrix is kept apart from cairo's
// own matrix, which each drawing step overwrites through UseMatrix or BaseClip.
struct Graphics::State {
    cairo_t* cr = nullptr;
    win::gdi_detail::DrawTarget target;
    cairo_matrix_t orientation;  // image to surface coordinates
    cairo_matrix_t world;        // user to image coordinates
    SmoothingMode smoothing = SmoothingModeDefault;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
    InterpolationMode interpolation = InterpolationModeDefault;

    // Both matrices start as identity, so transform calls work on defined values even when no
    // context could be made.
    State() {
        cairo_matrix_init_identity(&orientation);
        cairo_matrix_init_identity(&world);
    }
    ~State() {
        if (cr) cairo_destroy(cr);
    }

    // A cairo error status is sticky: once the context has failed, later drawing through it is
    // refused here.
    bool Usable() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

    // Geometry sees pixel centres on integer coordinates unless the offset mode is Half or
    // HighQuality; text and images are placed in the pixel grid as given.
    void UseMatrix(bool geometry) {
        // cairo_matrix_multiply applies its first operand first, so the order is world, half-pixel
        // shift, orientation. With a world translation of (10, 0), point (3, 4) becomes (13.5,
        // 4.5) in image coordinates before orientation. A one-pixel horizontal line at y = 4 then
        // spans 4 to 5, exactly one row, rather than straddling two.
        cairo_matrix_t m = world;
        if (geometry && pixelOffset != PixelOffsetModeHalf && pixelOffset != PixelOffsetModeHighQuality) {
            cairo_matrix_t half;
            cairo_matrix_init_translate(&half, 0.5, 0.5);
            cairo_matrix_multiply(&m, &m, &half);
        }
        cairo_matrix_multiply(&m, &m, &orientation);
        // Cairo stores path points already transformed, so leftovers from an earlier operation
        // would join the new shape whatever the matrix.
        cairo_new_path(cr);
        cairo_set_matrix(cr, &m);
    }

    void Done() {
        cairo_new_path(cr);
        // Flushing completes pending cairo drawing, so code that reads the surface's pixels
        // directly sees the result once the call returns.
        cairo_surface_flush(target.surface.get());
    }

    cairo_antialias_t Antialias() const {
        const bool smooth = smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeAntiAlias8x8 ||
                            smoothing == SmoothingModeHighQuality;
        return smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
    }

    // Takes over the caller's pattern reference and releases it after drawing. A null pattern,
    // meaning a brush that cannot paint, is reported before the context is touched.
    Status Paint(cairo_pattern_t* pattern, const Shape& shape, bool stroke, FillMode fill) {
        if (!pattern) return InvalidParameter;
        UseMatrix(true);
        shape(cr);
        cairo_set_fill_rule(cr,
                            fill == FillModeAlternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr, Antialias());
        // Cairo fixes a pattern to the user space in force when it becomes the source, so this
        // must follow UseMatrix for gradients and textures to move with the world transform. The
        // context takes its own reference, which lets the local one be dropped below.
        cairo_set_source(cr, pattern);
        if (stroke) {
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        cairo_pattern_destroy(pattern);
        Done();
        return Ok;
    }

    Status Fill(const Brush* brush, const Shape& shape, FillMode fill = FillModeAlternate) {
        if (!Usable() || !brush) return InvalidParameter;
        return Paint(Access::NewPattern(brush), shape, false, fill);
    }

    Status Stroke(const Pen* pen, const Shape& shape) {
        if (!Usable() || !pen) return InvalidParameter;
        // Cairo reads line width and dashes in the user space of the stroke call, so they can be
        // set before Paint loads the matrix.
        Access::ApplyPen(cr, pen);
        return Paint(Access::PenPattern(pen), shape, true, FillModeAlternate);
    }

    // Clips are pixel regions: aliased, without the pixel offset.
    Status Clip(CombineMode mode, const Shape& shape, FillMode fill) {
        if (!Usable()) return InvalidParameter;
        // Unsupported modes are turned away before anything changes, so the current clip survives
        // a NotImplemented result.
        if (mode != CombineModeReplace && mode != CombineModeIntersect) return NotImplemented;
        // cairo_clip can only shrink the clip, so Replace first widens it back to the base and
        // then intersects. This must come before UseMatrix, since BaseClip loads a matrix of its
        // own.
        if (mode == CombineModeReplace) BaseClip();
        UseMatrix(false);
        shape(cr);
        cairo_set_fill_rule(cr,
                            fill == FillModeAlternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_clip(cr);
        return Ok;
    }

    // The DC's own clip (a paint rectangle) stays under every clip the program sets.
    void BaseClip() {
        cairo_reset_clip(cr);
        if (!target.hasClip) return;
        const win::RECT& c = target.clip;
        cairo_new_path(cr);
        // The DC clip is in image coordinates, so only the orientation applies; using the world
        // matrix would shift it with the program's translation. Left 10 and right 30 give a width
        // of 20.
        cairo_set_matrix(cr, &orientation);
        cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
        cairo_clip(cr);
    }

    // Draws the whole image scaled into the rectangle. The smoothing mode plays no part: edges at
    // fractional positions are blended even when shapes are drawn aliased.
    Status Picture(Image* image, double x, double y, double w, double h) {
        if (!Usable() || !image || !Access::Surface(image)) return InvalidParameter;
        // An empty or non-finite size counts as nothing to draw, not as an error, and never
        // reaches the scaling pattern. Negative sizes pass on.
        if (w == 0 || h == 0 || !std::isfinite(w) || !std::isfinite(h)) return Ok;
        UseMatrix(false);
        cairo_pattern_t* p =
            win::gdi_detail::NewScaledPattern(Access::Surface(image), Access::Width(image),
                                              Access::Height(image), x, y, w, h, FilterFor(interpolation));
        cairo_rectangle(cr, x, y, w, h);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        Done();
        return Ok;
    }

    // Lays out the text in the box; draws it with `brush` when one is given.
    Status Text(const WCHAR* text, INT length, const Font* font, const RectF& box, const StringFormat* format,
                const Brush* brush, RectF* measured) {
        if (!text || !font || !font->IsAvailable() || length < -1) return InvalidParameter;
        // Only drawing needs the context. Measuring uses one of its own, so it works even when
        // this Graphics has no target.
        if (brush && !Usable()) return InvalidParameter;
        cairo_pattern_t* pattern = brush ? Access::NewPattern(brush) : nullptr;
        // All failure returns come before the layout is created, so none of them has anything to
        // release.
        if (brush && !pattern) return InvalidParameter;
        cairo_t* c = cr;
        if (brush) {
            UseMatrix(false);
        } else {
            c = win::gdi_detail::NewMeasureContext();
        }
        const bool antialias = textHint != TextRenderingHintSingleBitPerPixel &&
                               textHint != TextRenderingHintSingleBitPerPixelGridFit;
        PangoLayout* layout = win::gdi_detail::NewLayout(
            c, Access::Style(font), win::gdi_detail::TextToUtf8(text, length), antialias);

        const INT flags = format ? format->GetFormatFlags() : 0;
        const StringTrimming trimming = format ? format->GetTrimming() : StringTrimmingNone;
        // Relies on the enum order: the three ellipsis modes are 3, 4 and 5, above None, Character
        // and Word.
        const bool ellipsis = trimming >= StringTrimmingEllipsisCharacter;
        const bool wrap = !(flags & StringFormatFlagsNoWrap);
        // A zero width leaves the layout unconstrained, so text placed at a point neither wraps
        // nor gets an ellipsis. Pango sizes are in units of 1/PANGO_SCALE, hence the
        // multiplications here and the divisions below.
        if (box.Width > 0 && (ellipsis || wrap)) {
            pango_layout_set_width(layout, static_cast<int>(box.Width * PANGO_SCALE));
            if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (ellipsis) {
                pango_layout_set_ellipsize(layout, trimming == StringTrimmingEllipsisPath
                                                       ? PANGO_ELLIPSIZE_MIDDLE
                                                       : PANGO_ELLIPSIZE_END);
                // With a height, wrapped lines are ellipsized where they leave the box; without
                // one each paragraph stays on one line.
                if (wrap && box.Height > 0)
                    pango_layout_set_height(layout, static_cast<int>(box.Height * PANGO_SCALE));
            }
        }
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double tw = static_cast<double>(logical.width) / PANGO_SCALE;
        const double th = static_cast<double>(logical.height) / PANGO_SCALE;
        // Alignment moves the whole block by its logical size, and it applies to an empty box too.
        const double ox = AlignOffset(format ? format->GetAlignment() : StringAlignmentNear, box.Width, tw);
        const double oy =
            AlignOffset(format ? format->GetLineAlignment() : StringAlignmentNear, box.Height, th);
        if (measured) *measured = RectF(box.X + static_cast<REAL>(ox), box.Y + static_cast<REAL>(oy), tw, th);

        if (brush) {
            // The save and restore keep the layout box clip local to this text; otherwise it would
            // go on narrowing the program's own clip in later calls.
            cairo_save(cr);
            if (box.Width > 0 && box.Height > 0 && !(flags & StringFormatFlagsNoClip)) {
                cairo_rectangle(cr, box.X, box.Y, box.Width, box.Height);
                cairo_clip(cr);
            }
            cairo_set_source(cr, pattern);
            // Subtracting the logical origin puts the logical rectangle's corner, rather than the
            // layout's origin, at the aligned position. Drawn text therefore lands where the
            // measured box says.
            cairo_move_to(cr, box.X + ox - static_cast<double>(logical.x) / PANGO_SCALE,
                          box.Y + oy - static_cast<double>(logical.y) / PANGO_SCALE);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
            cairo_pattern_destroy(pattern);
            Done();
        } else {
            // In this branch c is the separate measuring context; when drawing it is the shared
            // cr, which must stay alive.
            cairo_destroy(c);
        }
        g_object_unref(layout);
        return Ok;
    }
};

Graphics::Graphics(win::HDC hdc) : s_(std::make_unique<State>()) {
    // On failure cr stays null, which later drawing calls detect through Usable.
    if (!win::gdi_detail::DcTarget(hdc, &s_->target)) {
        Set(InvalidParameter);
        return;
    }
    s_->cr = win::gdi_detail::NewContext(s_->target, &s_->orientation);
    if (!s_->cr) Set(InvalidParameter);
}

Graphics::Graphics(Image* image) : s_(std::make_unique<State>()) {
    cairo_surface_t* s = image ? Access::Surface(image) : nullptr;
    if (!s) {
        Set(InvalidParameter);
        return;
    }
    // An extra reference is taken on the surface, so the pixels stay valid even if the Image is
    // destroyed before this Graphics.
    s_->target.surface = win::gdi_detail::SurfaceRef(cairo_surface_reference(s));
    s_->target.width = Access::Width(image);
    s_->target.height = Access::Height(image);
    s_->cr = win::gdi_detail::NewContext(s_->target, &s_->orientation);
}

// Defined here because the unique_ptr needs the complete State type to delete it.
Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    // The valid values run without gaps from 0 to 5, so a range test is enough; it also rejects
    // SmoothingModeInvalid (-1). The other mode setters work the same way, and a rejected value
    // leaves the previous setting in place.
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return Set(InvalidParameter);
    s_->smoothing = mode;
    return Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const {
    return s_->smoothing;
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
    if (mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf) return Set(InvalidParameter);
    s_->pixelOffset = mode;
    return Ok;
}
PixelOffsetMode Graphics::GetPixelOffsetMode() const {
    return s_->pixelOffset;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) {
        return Set(InvalidParameter);
    }
    s_->textHint = hint;
    return Ok;
}
TextRenderingHint Graphics::GetTextRenderingHint() const {
    return s_->textHint;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return Set(InvalidParameter);
    s_->interpolation = mode;
    return Ok;
}
InterpolationMode Graphics::GetInterpolationMode() const {
    return s_->interpolation;
}

Status Graphics::SetClip(const RectF& r, CombineMode mode) {
    return Set(s_->Clip(mode, RectShape(r.X, r.Y, r.Width, r.Height), FillModeAlternate));
}

Status Graphics::SetClip(const Rect& r, CombineMode mode) {
    return Set(s_->Clip(mode, RectShape(r.X, r.Y, r.Width, r.Height), FillModeAlternate));
}

Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
    // Checked first because the path's fill mode is read while the arguments are being built.
    if (!path) return Set(InvalidParameter);
    return Set(s_->Clip(
        mode, [path](cairo_t* cr) { Access::AddPath(cr, path); }, Access::PathFillMode(path)));
}

// Returns to the DC's own clip when there is one, not to an unlimited surface.
Status Graphics::ResetClip() {
    if (!s_->Usable()) return Set(InvalidParameter);
    s_->BaseClip();
    return Ok;
}

// Prepend applies the new shift before the existing transform, and any other order value applies
// it after. The world matrix only ever holds translations, so both give the same sum: 10 followed
// by 5 is 15 either way.
Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, dx, dy);
    if (order == MatrixOrderPrepend) {
        cairo_matrix_multiply(&s_->world, &t, &s_->world);
    } else {
        cairo_matrix_multiply(&s_->world, &s_->world, &t);
    }
    return Ok;
}

Status Graphics::ResetTransform() {
    cairo_matrix_init_identity(&s_->world);
    return Ok;
}

Status Graphics::Clear(const Color& color) {
    if (!s_->Usable()) return Set(InvalidParameter);
    cairo_t* cr = s_->cr;
    cairo_save(cr);
    // SOURCE replaces pixels along with their alpha, so clearing to a transparent colour really
    // empties them; the default OVER would leave them unchanged. The restore brings the previous
    // operator back. The current clip still limits the area.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0,
                          color.GetA() / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
    s_->Done();
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    return Set(s_->Fill(brush, RectShape(x, y, width, height)));
}
// Integers go straight to double here, avoiding the rounding that REAL would bring above 16777216.
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return Set(s_->Fill(brush, RectShape(x, y, width, height)));
}
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    return Set(s_->Stroke(pen, RectShape(x, y, width, height)));
}
Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
    return Set(s_->Stroke(pen, RectShape(x, y, width, height)));
}
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) {
    return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    // Written as a negated comparison so that NaN is caught too. It keeps EllipseShape from
    // getting a zero scale, and it returns Ok even for a null brush.
    if (!(width > 0) || !(height > 0)) return Ok;  // nothing to fill
    return Set(s_->Fill(brush, EllipseShape(x, y, width, height)));
}
Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillEllipse(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                       static_cast<REAL>(height));
}
Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
    return FillEllipse(brush, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!(width > 0) || !(height > 0)) return Ok;
    return Set(s_->Stroke(pen, EllipseShape(x, y, width, height)));
}
Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
    return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode) {
    // Fewer than three points enclose no area. DrawPolygon accepts two, which gives a line out and
    // back.
    if (!points || count < 3) return Set(InvalidParameter);
    return Set(s_->Fill(brush, PolygonShape(points, count, true), fillMode));
}
Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode) {
    if (!points || count < 3) return Set(InvalidParameter);
    return Set(s_->Fill(brush, PolygonShape(points, count, true), fillMode));
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
    if (!points || count < 2) return Set(InvalidParameter);
    return Set(s_->Stroke(pen, PolygonShape(points, count, true)));
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    if (!path) return Set(InvalidParameter);
    // The fill rule comes from the path itself, unlike polygons, where the caller passes it.
    return Set(s_->Fill(
        brush, [path](cairo_t* cr) { Access::AddPath(cr, path); }, Access::PathFillMode(path)));
}
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (!path) return Set(InvalidParameter);
    return Set(s_->Stroke(pen, [path](cairo_t* cr) { Access::AddPath(cr, path); }));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    const PointF points[2] = {{x1, y1}, {x2, y2}};
    // The array is captured by value, so the closure carries its own copy of both end points.
    return Set(s_->Stroke(pen, [points](cairo_t* cr) {
        cairo_move_to(cr, points[0].X, points[0].Y);
        cairo_line_to(cr, points[1].X, points[1].Y);
    }));
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
    return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                    static_cast<REAL>(y2));
}
Status Graphics::DrawLine(const Pen* pen, const PointF& p1, const PointF& p2) {
    return DrawLine(pen, p1.X, p1.Y, p2.X, p2.Y);
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    return Set(s_->Picture(image, x, y, width, height));
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return Set(s_->Picture(image, x, y, width, height));
}
Status Graphics::DrawImage(Image* image, const RectF& r) {
    return DrawImage(image, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::DrawImage(Image* image, const Rect& r) {
    return DrawImage(image, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
    // Tested here because the image's size is read before Picture makes its own check. A non-null
    // image without pixels reports size 0, but Picture still returns InvalidParameter, as it tests
    // the surface before the size.
    if (!image) return Set(InvalidParameter);
    return Set(s_->Picture(image, x, y, image->GetWidth(), image->GetHeight()));
}
Status Graphics::DrawImage(Image* image, INT x, INT y) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y));
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                            const StringFormat* format, const Brush* brush) {
    // Text takes a null brush as a request to measure only, so without this check the call would
    // succeed and draw nothing.
    if (!brush) return Set(InvalidParameter);
    return Set(s_->Text(text, length, font, layoutRect, format, brush, nullptr));
}
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
    // A zero-sized box turns off wrapping and clipping, while alignment still works around the
    // origin: centred text 40 wide starts 20 to its left.
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                               const StringFormat* format, RectF* boundingBox) const {
    // The null brush passed below selects measuring. On failure the caller's boundingBox is left
    // untouched.
    if (!boundingBox) return Set(InvalidParameter);
    return Set(s_->Text(text, length, font, layoutRect, format, nullptr, boundingBox));
}
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               RectF* boundingBox) const {
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, boundingBox);
}
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* boundingBox) const {
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, boundingBox);
}

}  // namespace Gdiplus

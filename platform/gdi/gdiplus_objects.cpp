// GDI+ objects other than Graphics: images, brushes, pens, paths, fonts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/fonts.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/gdiplus_access.h"
#include "platform/gdi/image_file.h"

namespace Gdiplus {

namespace {

// Turns GDI+ style images, brushes, pens, paths and fonts into cairo surfaces, patterns, path
// segments and text styles. Constructors don't report errors directly: they record a status
// through Set, and callers find a null surface or an empty face behind it. Brushes, pens and paths
// hold plain values until NewPattern or detail::Access replays them for a cairo context. Surfaces
// hold premultiplied pixels, so a LockBits and UnlockBits pair converts through the straight_
// buffer when another 32-bit layout is asked for.
constexpr double kPi = 3.14159265358979323846;

// The caller owns the returned pattern and must destroy it. Cairo wants straight, not
// premultiplied, components from 0 to 1, so a byte of 128 becomes about 0.502.
cairo_pattern_t* ColorPattern(const Color& c) {
    return cairo_pattern_create_rgba(c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
}

void AddStop(cairo_pattern_t* p, double offset, const Color& c) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0,
                                      c.GetA() / 255.0);
}

// Gates both bitmap creation and LockBits, so other pixel formats end in InvalidParameter.
bool Is32Bit(PixelFormat f) {
    return f == PixelFormat32bppARGB || f == PixelFormat32bppPARGB || f == PixelFormat32bppRGB;
}

// The parametric angle of the point at `degrees` (a true angle) on an ellipse of radii rx, ry.
double ParametricAngle(double degrees, double rx, double ry) {
    // An arc is drawn as a unit circle stretched by rx and ry, and the stretch shifts angles. With
    // rx 2 and ry 1, a true 45 degrees gives atan2(2, 1), about 63.4 degrees, before stretching.
    // The result stays within half a turn of zero, so whole turns are lost and AddArc has to put
    // them back.
    double rad = degrees * kPi / 180.0;
    return std::atan2(rx * std::sin(rad), ry * std::cos(rad));
}

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, void*) {
    if (!token) return InvalidParameter;
    *token = 1;
    return Ok;
}

// Startup acquires nothing, so there is nothing to release and the token is ignored.
void GdiplusShutdown(ULONG_PTR) {}

// --- Images ---------------------------------------------------------------------------------

Image::Image(const WCHAR* filename, BOOL) {
    Load(filename);
}

// Returns an object even when loading fails, with the reason in its status. The caller deletes it.
Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Image(filename, useEmbeddedColorManagement);
}

Image::~Image() {
    // Drops only this object's reference. A TextureBrush made from the image holds its own, so the
    // pixels can outlive the image.
    if (surface_) cairo_surface_destroy(surface_);
}

void Image::Load(const WCHAR* filename) {
    std::vector<uint8_t> bytes;
    // A null name and every kind of read failure give the same status, and the members stay as
    // they were.
    if (!filename ||
        !win::gdi_detail::ReadWholeFile(filename, win::gdi_detail::kMaxPictureFileBytes, &bytes)) {
        Set(FileNotFound);
        return;
    }
    win::gdi_detail::SurfaceRef s = win::gdi_detail::DecodePicture(bytes.data(), bytes.size());
    if (!s) {
        Set(UnknownImageFormat);
        return;
    }
    // The local wrapper gives up its reference on return, so the image takes another, which its
    // destructor drops.
    surface_ = cairo_surface_reference(s.get());
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
    // Decoded pictures report this format whatever layout the file stored.
    format_ = PixelFormat32bppARGB;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    win::gdi_detail::SurfaceRef s;
    // An unsupported format leaves the surface empty, so it and a failed allocation share the
    // single error path below.
    if (Is32Bit(format)) s = win::gdi_detail::NewArgbSurface(width, height);
    if (!s) {
        Set(InvalidParameter);
        return;
    }
    surface_ = cairo_surface_reference(s.get());
    width_ = width;
    height_ = height;
    format_ = format;
}

Bitmap::Bitmap(const WCHAR* filename, BOOL) {
    Load(filename);
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Bitmap(filename, useEmbeddedColorManagement);
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
    // Caller-supplied buffers are refused because the method always hands out its own memory,
    // either the surface itself or straight_.
    if (!valid() || !data || !Is32Bit(format) || (flags & ImageLockModeUserInputBuf))
        return Set(InvalidParameter);
    // One lock at a time, since there is a single set of lock fields and a single straight_
    // buffer.
    if (locked_) return Set(WrongState);
    Rect r = rect ? *rect : Rect(0, 0, width_, height_);
    // Comparing with width_ - r.Width avoids the overflow that r.X + r.Width could hit; the
    // earlier tests already made the sizes positive. For a width of 100, X 90 and Width 20 fail
    // because 90 > 80.
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X > width_ - r.Width ||
        r.Y > height_ - r.Height) {
        return Set(InvalidParameter);
    }
    // Pending drawing must reach memory before the pixels are read or written directly.
    cairo_surface_flush(surface_);
    unsigned char* bits = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // The stride counts bytes, so the row offset is added before the cast and the column offset,
    // in whole pixels, after it.
    auto* first = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(r.Y) * stride) + r.X;
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    data->PixelFormat = format;
    // This layout matches the surface, so the caller works on the surface memory itself. The
    // stride is then that of the full surface row, even for a narrow rectangle.
    if (format == PixelFormat32bppPARGB) {
        data->Stride = stride;
        data->Scan0 = first;
    } else {
        // The copy covers only the locked rectangle and starts as zeros. Without the read flag it
        // stays zero, and a write lock stores the whole rectangle back, so pixels the caller
        // doesn't fill overwrite what was there.
        straight_.assign(static_cast<size_t>(r.Width) * r.Height, 0);
        if (flags & ImageLockModeRead) {
            for (int y = 0; y < r.Height; ++y) {
                const uint32_t* src = first + static_cast<size_t>(y) * (stride / 4);
                for (int x = 0; x < r.Width; ++x) {
                    const uint32_t p = src[x];
                    const uint32_t a = p >> 24;
                    uint32_t out = format == PixelFormat32bppRGB ? 0xFF000000u : (a << 24);
                    // Undoes premultiplication with rounding: alpha 128 and channel 64 give (64 *
                    // 255 + 64) / 128 = 128. The minimum caps a channel that exceeds its alpha.
                    // Testing a in the loop condition prevents division by zero and leaves the
                    // colour of fully transparent pixels at 0.
                    for (int shift = 0; shift < 24 && a; shift += 8) {
                        out |= std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift;
                    }
                    straight_[static_cast<size_t>(y) * r.Width + x] = out;
                }
            }
        }
        data->Stride = r.Width * 4;
        // The pointer is good only until UnlockBits, which clears the buffer.
        data->Scan0 = straight_.data();
    }
    // UnlockBits ignores its argument and works from these saved values, so later edits to the
    // caller's BitmapData don't change what is written back.
    locked_ = true;
    lockRect_ = r;
    lockFlags_ = flags;
    lockFormat_ = format;
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData*) {
    if (!locked_) return Set(WrongState);
    locked_ = false;
    // Without the write flag, changes made to the straight copy are discarded.
    if (!(lockFlags_ & ImageLockModeWrite)) {
        straight_.clear();
        return Ok;
    }
    // A PARGB lock wrote straight into the surface, so only the other formats need copying back.
    if (lockFormat_ != PixelFormat32bppPARGB) {
        unsigned char* bits = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        const Rect& r = lockRect_;
        std::vector<uint8_t> rgba(static_cast<size_t>(r.Width) * 4);
        for (int y = 0; y < r.Height; ++y) {
            auto* dst = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(r.Y + y) * stride) + r.X;
            const uint8_t* src =
                reinterpret_cast<const uint8_t*>(straight_.data() + static_cast<size_t>(y) * r.Width);
            for (int x = 0; x < r.Width; ++x) {  // little-endian BGRA words to RGBA bytes
                rgba[x * 4 + 0] = src[x * 4 + 2];
                rgba[x * 4 + 1] = src[x * 4 + 1];
                rgba[x * 4 + 2] = src[x * 4 + 0];
                // For the RGB format the fourth byte carries no alpha, so whatever the caller left
                // there is replaced by opaque.
                rgba[x * 4 + 3] = lockFormat_ == PixelFormat32bppRGB ? 255 : src[x * 4 + 3];
            }
            win::gdi_detail::StoreRgbaRow(rgba.data(), r.Width, dst);
        }
    }
    straight_.clear();
    // Cairo must be told that pixels changed behind its back, or it may go on using cached copies.
    cairo_surface_mark_dirty(surface_);
    return Ok;
}

// --- Brushes and pens -----------------------------------------------------------------------

Status SolidBrush::GetColor(Color* color) const {
    if (!color) return Set(InvalidParameter);
    *color = color_;
    return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
    color_ = color;
    return Ok;
}

cairo_pattern_t* SolidBrush::NewPattern() const {
    return ColorPattern(color_);
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : p1_(p1), p2_(p2), c1_(c1), c2_(c2) {
    if (p1.X == p2.X && p1.Y == p2.Y) Set(OutOfMemory);  // GDI+'s answer for a gradient of no length
}

LinearGradientBrush::LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2)
    : LinearGradientBrush(PointF(static_cast<REAL>(p1.X), static_cast<REAL>(p1.Y)),
                          PointF(static_cast<REAL>(p2.X), static_cast<REAL>(p2.Y)), c1, c2) {}

cairo_pattern_t* LinearGradientBrush::NewPattern() const {
    // A gradient without length has no direction, so callers get null and must handle it.
    if (p1_.X == p2_.X && p1_.Y == p2_.Y) return nullptr;
    cairo_pattern_t* p = cairo_pattern_create_linear(p1_.X, p1_.Y, p2_.X, p2_.Y);
    AddStop(p, 0, c1_);
    AddStop(p, 1, c2_);
    // Beyond either end the ramp repeats: just past p2 the colour jumps back to c1.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    return p;
}

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode) : wrap_(wrapMode) {
    cairo_surface_t* s = image ? detail::Access::Surface(image) : nullptr;
    if (!s) {
        Set(InvalidParameter);
        return;
    }
    // Holding a reference lets the caller delete the image while the brush is still in use.
    surface_ = cairo_surface_reference(s);
}

TextureBrush::~TextureBrush() {
    if (surface_) cairo_surface_destroy(surface_);
}

Status TextureBrush::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    cairo_matrix_t m, t;
    // transform_ is stored in the argument order of cairo_matrix_init: xx, yx, xy, yy, x0, y0.
    cairo_matrix_init(&m, transform_[0], transform_[1], transform_[2], transform_[3], transform_[4],
                      transform_[5]);
    cairo_matrix_init_translate(&t, dx, dy);
    // Prepend: the translation applies to texture coordinates before the current transform.
    if (order == MatrixOrderPrepend) {
        // Cairo applies the first operand first and lets the result alias an operand. Under a
        // scale of 2, prepending a shift of 10 moves the texture by 20, while appending it moves
        // the texture by 10.
        cairo_matrix_multiply(&m, &t, &m);
    } else {
        cairo_matrix_multiply(&m, &m, &t);
    }
    const double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    std::copy(v, v + 6, transform_);
    return Ok;
}

Status TextureBrush::ResetTransform() {
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, transform_);
    return Ok;
}

Status TextureBrush::SetWrapMode(WrapMode wrapMode) {
    wrap_ = wrapMode;
    return Ok;
}

cairo_pattern_t* TextureBrush::NewPattern() const {
    if (!surface_) return nullptr;
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface_);
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform_[0], transform_[1], transform_[2], transform_[3], transform_[4],
                      transform_[5]);
    // The brush transform maps texture to drawing space, but cairo's pattern matrix maps the other
    // way, hence the inverse. A matrix that can't be inverted gives null, after the pattern is
    // released.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(p);
        return nullptr;
    }
    cairo_pattern_set_matrix(p, &m);
    // Clamp leaves the area outside the texture transparent. Modes other than clamp and tile are
    // mirrored in both directions.
    cairo_pattern_set_extend(p, wrap_ == WrapModeClamp  ? CAIRO_EXTEND_NONE
                                : wrap_ == WrapModeTile ? CAIRO_EXTEND_REPEAT
                                                        : CAIRO_EXTEND_REFLECT);
    return p;
}

Status Pen::SetWidth(REAL width) {
    width_ = width;
    return Ok;
}

Status Pen::SetColor(const Color& color) {
    color_ = color;
    return Ok;
}

Status Pen::GetColor(Color* color) const {
    if (!color) return Set(InvalidParameter);
    *color = color_;
    return Ok;
}

Status Pen::SetDashStyle(DashStyle style) {
    // The range test relies on Solid and Custom being the lowest and highest enumerators.
    if (style < DashStyleSolid || style > DashStyleCustom) return Set(InvalidParameter);
    dashStyle_ = style;
    return Ok;
}

Status Pen::SetDashPattern(const REAL* dashArray, INT count) {
    if (!dashArray || count <= 0) return Set(InvalidParameter);
    for (INT i = 0; i < count; ++i) {
        // Written as a negated comparison so that NaN is refused along with zero and negatives.
        // The whole array is checked before anything is stored, so a bad one leaves the old
        // pattern in place.
        if (!(dashArray[i] > 0)) return Set(InvalidParameter);
    }
    dashPattern_.assign(dashArray, dashArray + count);
    // Setting a pattern also selects it, with no separate SetDashStyle call.
    dashStyle_ = DashStyleCustom;
    return Ok;
}

Status Pen::SetDashOffset(REAL offset) {
    dashOffset_ = offset;
    return Ok;
}

// --- Paths ----------------------------------------------------------------------------------

void GraphicsPath::LineTo(double x, double y) {
    // The marker is written once per figure. Two AddLine calls in a row record NewFigure and four
    // Line entries, so the end of the first line is joined to the start of the second.
    if (!figureOpen_) ops_.push_back(Op{Op::NewFigure, {}});
    figureOpen_ = true;
    ops_.push_back(Op{Op::Line, {x, y}});
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
    LineTo(x1, y1);
    LineTo(x2, y2);
    return Ok;
}

Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2) {
    LineTo(x1, y1);
    LineTo(x2, y2);
    return Ok;
}

Status GraphicsPath::AddLine(const PointF& p1, const PointF& p2) {
    return AddLine(p1.X, p1.Y, p2.X, p2.Y);
}

Status GraphicsPath::AddLines(const PointF* points, INT count) {
    if (!points || count <= 0) return Set(InvalidParameter);
    for (INT i = 0; i < count; ++i) LineTo(points[i].X, points[i].Y);
    return Ok;
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle) {
    // Also refuses NaN. A zero radius would later give cairo a scale that can't be inverted, which
    // puts the context in an error state.
    if (!(width > 0) || !(height > 0)) return Set(InvalidParameter);
    const double rx = width / 2.0, ry = height / 2.0;
    const double sweep = std::clamp<double>(sweepAngle, -360, 360);
    const double t1 = ParametricAngle(startAngle, rx, ry);
    // The end's parametric angle lies within half a turn of start + sweep; that picks the turn.
    double t2 = ParametricAngle(startAngle + sweep, rx, ry);
    const double approx = t1 + sweep * kPi / 180.0;
    // On a circle from 0 sweeping 270 degrees, atan2 returns -90; the estimate is 270, the
    // difference is one full turn, and t2 becomes 270. A 360 degree sweep likewise ends a turn
    // later instead of collapsing to nothing.
    t2 += 2 * kPi * std::round((approx - t2) / (2 * kPi));
    if (!figureOpen_) ops_.push_back(Op{Op::NewFigure, {}});
    figureOpen_ = true;
    // Centre, radii, then start and end angles: Access::AddPath reads them by these positions.
    ops_.push_back(Op{Op::Arc, {x + rx, y + ry, rx, ry, t1, t2}});
    return Ok;
}

Status GraphicsPath::AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
    return AddArc(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                  static_cast<REAL>(height), startAngle, sweepAngle);
}

Status GraphicsPath::AddArc(const RectF& r, REAL startAngle, REAL sweepAngle) {
    return AddArc(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
}

Status GraphicsPath::AddRectangle(const RectF& r) {
    // Sizes aren't checked, so a negative width or height just runs the corners the other way.
    const PointF corners[4] = {
        {r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X + r.Width, r.Y + r.Height}, {r.X, r.Y + r.Height}};
    return AddPolygon(corners, 4);
}

Status GraphicsPath::AddRectangle(const Rect& r) {
    return AddRectangle(RectF(static_cast<REAL>(r.X), static_cast<REAL>(r.Y), static_cast<REAL>(r.Width),
                              static_cast<REAL>(r.Height)));
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
    if (!(width > 0) || !(height > 0)) return Set(InvalidParameter);
    // Detaches the ellipse from an open figure, which would otherwise be joined to it by a line.
    StartFigure();
    AddArc(x, y, width, height, 0, 360);
    return CloseFigure();
}

Status GraphicsPath::AddEllipse(INT x, INT y, INT width, INT height) {
    return AddEllipse(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                      static_cast<REAL>(height));
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
    // Checked before StartFigure, so a refused call leaves the current figure open.
    if (!points || count < 3) return Set(InvalidParameter);
    StartFigure();
    AddLines(points, count);
    return CloseFigure();
}

Status GraphicsPath::StartFigure() {
    // Records nothing by itself. The next line or arc writes the marker, so repeated calls leave
    // no empty figures.
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::CloseFigure() {
    if (figureOpen_) ops_.push_back(Op{Op::Close, {}});
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::Reset() {
    ops_.clear();
    figureOpen_ = false;
    // Emptying the path also puts the fill mode back to alternate, so a caller wanting another
    // mode must set it again.
    fillMode_ = FillModeAlternate;
    return Ok;
}

Status GraphicsPath::SetFillMode(FillMode fillMode) {
    fillMode_ = fillMode;
    return Ok;
}

// --- Fonts ----------------------------------------------------------------------------------

FontFamily::FontFamily(const WCHAR* name, const FontCollection*) : name_(name ? name : L"") {
    // name_ keeps the name as requested, which GetFamilyName returns, while face_ holds the
    // installed face it resolved to.
    face_ = win::InstalledFontFace(name_);
    if (face_.empty()) Set(FontFamilyNotFound);
}

Status FontFamily::GetFamilyName(WCHAR name[win::LF_FACESIZE], LANGID) const {
    if (!name) return Set(InvalidParameter);
    // Long names are cut to leave room for the terminating null.
    const size_t n = std::min<size_t>(name_.size(), win::LF_FACESIZE - 1);
    std::copy(name_.begin(), name_.begin() + static_cast<std::ptrdiff_t>(n), name);
    name[n] = 0;
    return Ok;
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) {
    if (!family) {
        Set(InvalidParameter);
        return;
    }
    // A family that wasn't found passes an empty face, which Init reports as FontFamilyNotFound.
    Init(family->face_, emSize, style, unit);
}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const FontCollection*) {
    Init(win::InstalledFontFace(familyName ? familyName : L""), emSize, style, unit);
}

void Font::Init(const std::string& face, REAL emSize, INT style, Unit unit) {
    size_ = emSize;
    style_ = style;
    unit_ = unit;
    double perUnit = 1;  // pixels per unit at 96 dots per inch
    switch (unit) {
        case UnitPoint:
            perUnit = 96.0 / 72.0;
            break;
        case UnitInch:
            perUnit = 96.0;
            break;
        case UnitDocument:
            perUnit = 96.0 / 300.0;
            break;
        case UnitMillimeter:
            perUnit = 96.0 / 25.4;
            break;
        default:
            break;
    }
    // 12 points become 12 * 96 / 72 = 16 pixels. Units without a case above count as pixels
    // already.
    pixels_ = emSize * perUnit;
    // A missing face is reported ahead of a bad size. In both cases face_ stays unset, while size,
    // style and unit keep the requested values.
    if (face.empty()) {
        Set(FontFamilyNotFound);
    } else if (!(emSize > 0)) {
        Set(InvalidParameter);
    } else {
        face_ = face;
    }
}

}  // namespace Gdiplus

namespace Gdiplus::detail {

// Appends to whatever path the context already has, so the caller clears it first if it wants only
// these figures.
void Access::AddPath(cairo_t* cr, const GraphicsPath* path) {
    for (const GraphicsPath::Op& op : path->ops_) {
        switch (op.kind) {
            case GraphicsPath::Op::NewFigure:
                // Forgets the current point, so the next line or arc starts afresh instead of
                // being connected to the previous figure.
                cairo_new_sub_path(cr);
                break;
            case GraphicsPath::Op::Line:
                cairo_line_to(cr, op.v[0], op.v[1]);
                break;  // a figure's first point moves
            case GraphicsPath::Op::Arc:
                // Save and restore undo only the transform. The path isn't part of the saved
                // state, so the arc remains, and a later stroke isn't stretched by the radii.
                cairo_save(cr);
                cairo_translate(cr, op.v[0], op.v[1]);
                cairo_scale(cr, op.v[2], op.v[3]);
                // A negative sweep ends below its start. cairo_arc would raise the end by full
                // turns and draw the opposite part of the ellipse.
                if (op.v[5] >= op.v[4]) {
                    cairo_arc(cr, 0, 0, 1, op.v[4], op.v[5]);
                } else {
                    cairo_arc_negative(cr, 0, 0, 1, op.v[4], op.v[5]);
                }
                cairo_restore(cr);
                break;
            case GraphicsPath::Op::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

void Access::ApplyPen(cairo_t* cr, const Pen* pen) {
    // A zero width draws the thinnest line, one device pixel.
    const double width = pen->width_ > 0 ? pen->width_ : 1.0;
    cairo_set_line_width(cr, width);
    // Every stroke setting is written each time, so nothing carries over from the pen applied
    // before.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    std::vector<double> dashes;
    switch (pen->dashStyle_) {
        case DashStyleDash:
            dashes = {3, 1};
            break;
        case DashStyleDot:
            dashes = {1, 1};
            break;
        case DashStyleDashDot:
            dashes = {3, 1, 1, 1};
            break;
        case DashStyleDashDotDot:
            dashes = {3, 1, 1, 1, 1, 1};
            break;
        case DashStyleCustom:
            // With no pattern stored the list is empty and the line comes out solid.
            dashes.assign(pen->dashPattern_.begin(), pen->dashPattern_.end());
            break;
        default:
            break;
    }
    for (double& d : dashes) d *= width;  // dash lengths are in pen widths
    // At width 2, the dash pattern 3, 1 becomes 6, 2, and the offset scales the same way. A count
    // of zero turns dashing off, which clears dashes left by an earlier pen.
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), pen->dashOffset_ * width);
}

cairo_pattern_t* Access::PenPattern(const Pen* pen) {
    // The caller destroys the pattern.
    return ColorPattern(pen->color_);
}

win::gdi_detail::TextStyle Access::Style(const Font* font) {
    win::gdi_detail::TextStyle style;
    // The font's status isn't consulted here: one that failed in Init hands over a face that was
    // never set.
    style.face = font->face_;
    style.pixelSize = font->pixels_;
    style.weight = (font->style_ & FontStyleBold) ? 700 : 400;
    style.italic = (font->style_ & FontStyleItalic) != 0;
    style.underline = (font->style_ & FontStyleUnderline) != 0;
    style.strikeout = (font->style_ & FontStyleStrikeout) != 0;
    return style;
}

}  // namespace Gdiplus::detail

namespace win {

bool WriteSurfacePng(Gdiplus::Image* image, const std::wstring& path) {
    cairo_surface_t* s = image ? Gdiplus::detail::Access::Surface(image) : nullptr;
    if (!s) return false;
    gdi_detail::DrawTarget t;
    // The wrapper releases a reference when it goes away, so one is added first to keep the
    // image's own intact.
    t.surface = gdi_detail::SurfaceRef(cairo_surface_reference(s));
    t.width = Gdiplus::detail::Access::Width(image);
    t.height = Gdiplus::detail::Access::Height(image);
    return gdi_detail::WriteTargetPng(t, path);
}

}  // namespace win

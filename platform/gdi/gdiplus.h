// GDI+: graphics on a DC or an image, brushes, pens, paths, images and text, as the programs
// write them (namespace Gdiplus, Status results, REAL coordinates).
//
// Drawing follows GDI+'s model where the programs see it: SmoothingModeNone/Default draws
// aliased; pixel centres sit on integer coordinates unless the pixel-offset mode is Half or
// HighQuality; dash lengths are multiples of the pen width; paths fill alternate by default;
// images decode to 32-bit premultiplied pixels. Text goes through pango in the mapped face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

struct _cairo_surface;
struct _cairo_pattern;

namespace Gdiplus {

using BYTE = win::BYTE;
using INT = int;
using UINT = unsigned int;
using UINT32 = uint32_t;
using BOOL = win::BOOL;
using REAL = float;
using ARGB = uint32_t;
using WCHAR = wchar_t;
using LANGID = win::WORD;
using ULONG_PTR = uintptr_t;
using PixelFormat = INT;

namespace detail {
struct Access;
}

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

enum Unit { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };

enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x4 = 4,
    SmoothingModeAntiAlias8x8 = 5,
};

enum PixelOffsetMode {
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4,
};

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

enum CombineMode {
    CombineModeReplace,
    CombineModeIntersect,
    CombineModeUnion,
    CombineModeXor,
    CombineModeExclude,
    CombineModeComplement,
};

enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum FillMode { FillModeAlternate, FillModeWinding };
enum WrapMode { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };
enum DashStyle {
    DashStyleSolid,
    DashStyleDash,
    DashStyleDot,
    DashStyleDashDot,
    DashStyleDashDotDot,
    DashStyleCustom
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsDirectionVertical = 0x0002,
    StringFormatFlagsNoFitBlackBox = 0x0004,
    StringFormatFlagsDisplayFormatControl = 0x0020,
    StringFormatFlagsNoFontFallback = 0x0400,
    StringFormatFlagsMeasureTrailingSpaces = 0x0800,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsLineLimit = 0x2000,
    StringFormatFlagsNoClip = 0x4000,
};

enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};

enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

struct Point {
    INT X = 0, Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};

struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};

struct SizeF {
    REAL Width = 0, Height = 0;
    SizeF() = default;
    SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};

struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};

struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

class Color {
public:
    enum : ARGB { Black = 0xFF000000, White = 0xFFFFFFFF, Transparent = 0x00FFFFFF };
    Color() = default;
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    Color(ARGB argb) : argb_(argb) {}  // implicit: the programs pass ARGB values for colours
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(argb_); }
    BYTE GetAlpha() const { return GetA(); }
    BYTE GetRed() const { return GetR(); }
    BYTE GetGreen() const { return GetG(); }
    BYTE GetBlue() const { return GetB(); }
    ARGB GetValue() const { return argb_; }
    void SetValue(ARGB argb) { argb_ = argb; }
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        return (ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b};
    }

private:
    ARGB argb_ = Black;
};

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
// Nothing to start: drawing needs no process-wide set-up.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);

// Status of the last call; reading it resets it to Ok, as GDI+ does.
class StatusHolder {
public:
    Status GetLastStatus() const {
        Status s = last_;
        last_ = Ok;
        return s;
    }

protected:
    // A failure sticks until read; a success leaves it.
    Status Set(Status s) const {
        if (s != Ok) last_ = s;
        return s;
    }

private:
    mutable Status last_ = Ok;
};

// --- Images ---------------------------------------------------------------------------------

struct BitmapData {
    UINT Width = 0;
    UINT Height = 0;
    INT Stride = 0;
    Gdiplus::PixelFormat PixelFormat = 0;
    void* Scan0 = nullptr;
    uintptr_t Reserved = 0;
};

class Image : public StatusHolder {
public:
    // PNG, JPEG, BMP or GIF (first frame) from a program path.
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    UINT GetWidth() const { return valid() ? static_cast<UINT>(width_) : 0; }
    UINT GetHeight() const { return valid() ? static_cast<UINT>(height_) : 0; }
    PixelFormat GetPixelFormat() const { return format_; }

protected:
    Image() = default;
    void Load(const WCHAR* filename);
    bool valid() const { return surface_ != nullptr; }

    _cairo_surface* surface_ = nullptr;  // premultiplied ARGB32, top-down
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = 0;
    bool locked_ = false;

    friend struct detail::Access;
};

class Bitmap : public Image {
public:
    // 32-bit formats (RGB, ARGB, PARGB); starts transparent.
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);

    // PARGB locks the pixels in place; ARGB goes through a straight-alpha copy, written back
    // by UnlockBits when locked for writing.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);

private:
    Rect lockRect_;
    UINT lockFlags_ = 0;
    PixelFormat lockFormat_ = 0;
    std::vector<uint32_t> straight_;
};

// --- Brushes and pens -----------------------------------------------------------------------

class Brush : public StatusHolder {
public:
    virtual ~Brush() = default;
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

protected:
    Brush() = default;
    // A new cairo source pattern for the brush, or null when the brush cannot paint.
    virtual _cairo_pattern* NewPattern() const = 0;
    friend struct detail::Access;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);

protected:
    _cairo_pattern* NewPattern() const override;

private:
    Color color_;
};

// Repeats beyond its end points (WrapModeTile), as GDI+ does by default.
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
    LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2);

protected:
    _cairo_pattern* NewPattern() const override;

private:
    PointF p1_, p2_;
    Color c1_, c2_;
};

class TextureBrush : public Brush {
public:
    explicit TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
    ~TextureBrush() override;
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ResetTransform();
    Status SetWrapMode(WrapMode wrapMode);

protected:
    _cairo_pattern* NewPattern() const override;

private:
    _cairo_surface* surface_ = nullptr;  // a reference of the image's pixels
    WrapMode wrap_;
    double transform_[6] = {1, 0, 0, 1, 0, 0};  // texture to world: xx, yx, xy, yy, x0, y0
};

class Pen : public StatusHolder {
public:
    explicit Pen(const Color& color, REAL width = 1.0f) : color_(color), width_(width) {}
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    Status SetWidth(REAL width);
    REAL GetWidth() const { return width_; }
    Status SetColor(const Color& color);
    Status GetColor(Color* color) const;
    Status SetDashStyle(DashStyle style);
    DashStyle GetDashStyle() const { return dashStyle_; }
    // Lengths in multiples of the pen width; sets DashStyleCustom.
    Status SetDashPattern(const REAL* dashArray, INT count);
    Status SetDashOffset(REAL offset);

private:
    friend struct detail::Access;
    Color color_;
    REAL width_;
    DashStyle dashStyle_ = DashStyleSolid;
    std::vector<REAL> dashPattern_;
    REAL dashOffset_ = 0;
};

// --- Paths ----------------------------------------------------------------------------------

class GraphicsPath : public StatusHolder {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate) : fillMode_(fillMode) {}
    GraphicsPath(const GraphicsPath&) = delete;
    GraphicsPath& operator=(const GraphicsPath&) = delete;

    // Within a figure, each new part is joined to the previous one by a line.
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLine(INT x1, INT y1, INT x2, INT y2);
    Status AddLine(const PointF& p1, const PointF& p2);
    Status AddLines(const PointF* points, INT count);
    // Angles in degrees, clockwise from the x axis, on the ellipse inscribed in the rectangle.
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
    Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle);
    // Closed figures of their own.
    Status AddRectangle(const RectF& rect);
    Status AddRectangle(const Rect& rect);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddEllipse(INT x, INT y, INT width, INT height);
    Status AddPolygon(const PointF* points, INT count);
    Status StartFigure();
    Status CloseFigure();
    Status Reset();
    Status SetFillMode(FillMode fillMode);
    FillMode GetFillMode() const { return fillMode_; }

private:
    friend struct detail::Access;
    struct Op {
        enum Kind { NewFigure, Line, Arc, Close } kind;
        double v[6];  // Line: x, y. Arc: centre x, y, radii x, y, start and end (parametric radians)
    };
    void LineTo(double x, double y);
    std::vector<Op> ops_;
    bool figureOpen_ = false;
    FillMode fillMode_;
};

// --- Fonts and text -------------------------------------------------------------------------

class FontCollection;

class FontFamily : public StatusHolder {
public:
    FontFamily() = default;
    // FontFamilyNotFound (and not available) when the name maps to no installed face.
    explicit FontFamily(const WCHAR* name, const FontCollection* collection = nullptr);
    BOOL IsAvailable() const { return !face_.empty(); }
    Status GetFamilyName(WCHAR name[win::LF_FACESIZE], LANGID language = 0) const;

private:
    friend class Font;
    std::wstring name_;
    std::string face_;
};

class Font : public StatusHolder {
public:
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         const FontCollection* collection = nullptr);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    BOOL IsAvailable() const { return !face_.empty(); }
    REAL GetSize() const { return size_; }
    INT GetStyle() const { return style_; }
    Unit GetUnit() const { return unit_; }

private:
    friend struct detail::Access;
    void Init(const std::string& face, REAL emSize, INT style, Unit unit);
    std::string face_;
    REAL size_ = 0;
    INT style_ = FontStyleRegular;
    Unit unit_ = UnitPoint;
    double pixels_ = 0;
};

class StringFormat : public StatusHolder {
public:
    explicit StringFormat(INT formatFlags = 0, LANGID language = 0) : flags_(formatFlags) { (void)language; }
    Status SetAlignment(StringAlignment align) { return align_ = align, Ok; }
    StringAlignment GetAlignment() const { return align_; }
    Status SetLineAlignment(StringAlignment align) { return lineAlign_ = align, Ok; }
    StringAlignment GetLineAlignment() const { return lineAlign_; }
    Status SetTrimming(StringTrimming trimming) { return trimming_ = trimming, Ok; }
    StringTrimming GetTrimming() const { return trimming_; }
    Status SetFormatFlags(INT flags) { return flags_ = flags, Ok; }
    INT GetFormatFlags() const { return flags_; }

private:
    INT flags_;
    StringAlignment align_ = StringAlignmentNear;
    StringAlignment lineAlign_ = StringAlignmentNear;
    StringTrimming trimming_ = StringTrimmingCharacter;
};

// --- Graphics -------------------------------------------------------------------------------

class Graphics : public StatusHolder {
public:
    // On the DC's surface (its selected bitmap, or a window DC's pixels) within its clip.
    explicit Graphics(win::HDC hdc);
    explicit Graphics(Image* image);
    static Graphics* FromHDC(win::HDC hdc) { return new Graphics(hdc); }
    static Graphics* FromImage(Image* image) { return new Graphics(image); }
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const;
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;

    // Replace and Intersect; clips are kept in device space, so later transforms leave them.
    Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
    Status IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
    Status IntersectClip(const Rect& rect) { return SetClip(rect, CombineModeIntersect); }
    Status ResetClip();

    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ResetTransform();

    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, const RectF& rect);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, const RectF& rect);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, const RectF& rect);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count,
                       FillMode fillMode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const Point* points, INT count,
                       FillMode fillMode = FillModeAlternate);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen* pen, const PointF& p1, const PointF& p2);

    // The whole image scaled into the rectangle with the interpolation mode (at its own size
    // when no size is given).
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, const RectF& rect);
    Status DrawImage(Image* image, const Rect& rect);
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, INT x, INT y);

    // `length` -1 takes the text up to its NUL. An empty layout rectangle places the text at
    // its origin without clipping or wrapping.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* format, const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                      const StringFormat* format, const Brush* brush);
    // The box the text takes, placed as DrawString would place it.
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                         const StringFormat* format, RectF* boundingBox) const;
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                         RectF* boundingBox) const;
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* boundingBox) const;

    // Drawing lands in the target as each call returns; kept for the programs' calls.
    void Flush() {}

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace Gdiplus

namespace win {
// Writes a GDI+ image's pixels to a PNG file at a program path.
bool WriteSurfacePng(Gdiplus::Image* image, const std::wstring& path);
}  // namespace win

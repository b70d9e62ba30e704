/*
 * Implements bitmaps and render targets as plain pixel vectors that cairo draws on through
 * short-lived surfaces. Drawing calls change the target's bitmap at once, between BeginDraw and
 * EndDraw; EndDraw then calls Present, which for a window target copies or stretches the pixels
 * onto the window. The creating calls check sizes before they allocate, and report failure through
 * their result with the out pointer left null. Window targets also remember the device generation
 * they were made under, so that a lost device shows up at Present.
 */
#include "platform/d2d/d2d.h"

#include <cairo.h>

#include <algorithm>
#include <new>

#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace d2d {
namespace {

// Generation of the display device. A window target copies it when constructed, and Present
// compares the two, so raising it invalidates all the targets made before.
std::atomic<uint64_t> g_device{1};

// A cairo surface over a bitmap's pixels; valid while the pixels are not resized.
cairo_surface_t* SurfaceOf(ID2D1Bitmap* bitmap) {
    // Rows are packed without padding, so the stride is the width times four: 3 pixels take 12
    // bytes. The caller destroys the surface, which leaves the pixels alone, as the bitmap owns
    // them.
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bitmap->pixels.data()),
                                               CAIRO_FORMAT_ARGB32, static_cast<int>(size.width),
                                               static_cast<int>(size.height), static_cast<int>(size.width * 4));
}

constexpr UINT32 kMaxSide = 16384;

// Both limits apply: 16384 x 1024 is exactly the 2^24 pixels allowed, 16384 x 1025 is refused
// though each side is in range. The product is taken in 64 bits so that it cannot wrap.
bool SizeOk(UINT32 w, UINT32 h) { return w <= kMaxSide && h <= kMaxSide && uint64_t{w} * h <= kMaxSurfacePixels; }

}  // namespace

ID2D1Bitmap::ID2D1Bitmap(UINT32 width, UINT32 height)
    : pixels(size_t{width} * height, 0u), width_(width), height_(height) {}

HRESULT ID2D1Bitmap::CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* source,
                                    const D2D1_RECT_U* sourceRect) {
    if (!source) return E_INVALIDARG;
    const D2D1_SIZE_U from = source->GetPixelSize();
    D2D1_RECT_U r = sourceRect ? *sourceRect : D2D1_RECT_U{0, 0, from.width, from.height};
    const D2D1_POINT_2U at = destPoint ? *destPoint : D2D1_POINT_2U{0, 0};
    // The order of the edges is tested first because the sizes below are unsigned differences.
    // Nothing is clipped to fit: a part 2 wide placed at x = 3 of a bitmap 4 wide is refused, and
    // no pixel is changed.
    if (r.right < r.left || r.bottom < r.top || r.right > from.width || r.bottom > from.height ||
        at.x + (r.right - r.left) > width_ || at.y + (r.bottom - r.top) > height_) {
        return E_INVALIDARG;
    }
    for (UINT32 y = r.top; y < r.bottom; ++y) {
        std::copy_n(&source->pixels[size_t{y} * from.width + r.left], r.right - r.left,
                    &pixels[size_t{at.y + y - r.top} * width_ + at.x]);
    }
    return S_OK;
}

ID2D1RenderTarget::ID2D1RenderTarget(UINT32 width, UINT32 height) : target_(new ID2D1Bitmap(width, height)) {}

ID2D1RenderTarget::~ID2D1RenderTarget() { target_->Release(); }

// The new surface starts out fully transparent; the old picture is not carried over.
void ID2D1RenderTarget::ResizeSurface(UINT32 width, UINT32 height) {
    target_->Release();
    target_ = new ID2D1Bitmap(width, height);
}

// Clips left from an earlier round are dropped. Clear and DrawBitmap do nothing until this has
// been called.
void ID2D1RenderTarget::BeginDraw() {
    drawing_ = true;
    clips_.clear();
}

// Fails without a BeginDraw, or when a pushed clip was not popped; in both cases Present is not
// reached. What was drawn stays in the target's bitmap all the same.
HRESULT ID2D1RenderTarget::EndDraw() {
    if (!drawing_) return D2DERR_WRONG_STATE;
    drawing_ = false;
    const bool balanced = clips_.empty();
    clips_.clear();
    if (!balanced) return D2DERR_WRONG_STATE;
    return Present();
}

void ID2D1RenderTarget::PushAxisAlignedClip(const D2D1_RECT_F& clip, D2D1_ANTIALIAS_MODE) {
    clips_.push_back(clip);
}

void ID2D1RenderTarget::PopAxisAlignedClip() {
    if (!clips_.empty()) clips_.pop_back();
}

void ID2D1RenderTarget::Clear(const D2D1_COLOR_F* color) {
    if (!drawing_) return;
    cairo_surface_t* s = SurfaceOf(target_);
    cairo_t* cr = cairo_create(s);
    for (const D2D1_RECT_F& c : clips_) {
        // Each cairo_clip narrows the one before, so the drawable area is the intersection of all
        // pushed clips.
        cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
        cairo_clip(cr);
    }
    // Replaces pixels instead of blending over them; with the default operator a transparent
    // colour would erase nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (color) {
        cairo_set_source_rgba(cr, color->r, color->g, color->b, color->a);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void ID2D1RenderTarget::DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* dest, FLOAT opacity,
                                   D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) {
    if (!drawing_ || !bitmap) return;
    const D2D1_SIZE_U from = bitmap->GetPixelSize();
    if (from.width == 0 || from.height == 0) return;
    D2D1_RECT_F src = source ? *source : D2D1_RECT_F{0, 0, static_cast<FLOAT>(from.width), static_cast<FLOAT>(from.height)};
    D2D1_RECT_F dst = dest ? *dest : D2D1_RECT_F{0, 0, src.right - src.left, src.bottom - src.top};
    const double dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const double sw = src.right - src.left, sh = src.bottom - src.top;
    // Empty or inverted rectangles draw nothing, which also keeps the scale below from dividing by
    // zero.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    cairo_surface_t* s = SurfaceOf(target_);
    cairo_surface_t* from_s = SurfaceOf(bitmap);
    // The pixels are also written directly, without cairo, so it is told not to rely on anything
    // it knew of them.
    cairo_surface_mark_dirty(from_s);
    cairo_t* cr = cairo_create(s);
    for (const D2D1_RECT_F& c : clips_) {
        cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
        cairo_clip(cr);
    }
    // Limits the paint to the destination. The padded pattern has no end, so its edge pixels would
    // otherwise fill the rest of the clip area.
    cairo_rectangle(cr, dst.left, dst.top, dw, dh);
    cairo_clip(cr);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(from_s);
    cairo_matrix_t m;
    // A pattern matrix maps target points back to the source, and the step added last applies
    // first. With a source of 0 to 10 drawn to 20 to 40, x = 30 becomes (30 - 20) * 0.5 + 0 = 5.
    cairo_matrix_init_translate(&m, src.left, src.top);
    cairo_matrix_scale(&m, sw / dw, sh / dh);
    cairo_matrix_translate(&m, -dst.left, -dst.top);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR ? CAIRO_FILTER_BILINEAR
                                                                              : CAIRO_FILTER_NEAREST);
    // Repeats the edge pixels, so that bilinear sampling at the border does not mix in
    // transparency from outside the bitmap.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint_with_alpha(cr, std::clamp(static_cast<double>(opacity), 0.0, 1.0));
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(from_s);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
}

HRESULT ID2D1RenderTarget::CreateBitmap(D2D1_SIZE_U size, const void* data, UINT32 pitch,
                                        const D2D1_BITMAP_PROPERTIES&, ID2D1Bitmap** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!SizeOk(size.width, size.height)) return E_INVALIDARG;
    auto* b = new (std::nothrow) ID2D1Bitmap(size.width, size.height);
    if (!b) return E_OUTOFMEMORY;
    // Without data the bitmap stays transparent.
    if (data) {
        if (pitch < size.width * 4) {
            b->Release();
            return E_INVALIDARG;
        }
        // Copies row by row, since the caller's rows may be padded: at width 3 and pitch 16, 12
        // bytes are taken and 4 skipped.
        for (UINT32 y = 0; y < size.height; ++y) {
            std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data) + size_t{y} * pitch),
                        size.width, &b->pixels[size_t{y} * size.width]);
        }
    }
    *out = b;
    return S_OK;
}

HRESULT ID2D1RenderTarget::CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES*,
                                                     ID2D1Bitmap** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!source) return E_INVALIDARG;
    UINT w = 0, h = 0;
    HRESULT hr = source->GetSize(&w, &h);
    if (FAILED(hr)) return hr;
    std::vector<uint32_t> px;
    hr = source->CopyPixels(&px);
    if (FAILED(hr)) return hr;
    if (!SizeOk(w, h)) return E_INVALIDARG;
    // SurfaceOf hands cairo the vector with the bitmap's stated size, so a shorter one would be
    // read past its end.
    if (px.size() != size_t{w} * h) return E_FAIL;
    auto* b = new (std::nothrow) ID2D1Bitmap(w, h);
    if (!b) return E_OUTOFMEMORY;
    b->pixels = std::move(px);
    *out = b;
    return S_OK;
}

HRESULT ID2D1RenderTarget::CreateCompatibleRenderTarget(D2D1_SIZE_F desiredSize, ID2D1BitmapRenderTarget** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The negated comparisons also catch NaN. The range is tested before the casts because
    // converting an out-of-range float to an integer is undefined. Fractions are cut off: 10.7
    // gives 10 pixels.
    if (!(desiredSize.width >= 0) || !(desiredSize.height >= 0) || desiredSize.width > kMaxSide ||
        desiredSize.height > kMaxSide ||
        !SizeOk(static_cast<UINT32>(desiredSize.width), static_cast<UINT32>(desiredSize.height))) {
        return E_INVALIDARG;
    }
    auto* t = new (std::nothrow) ID2D1BitmapRenderTarget(static_cast<UINT32>(desiredSize.width),
                                                         static_cast<UINT32>(desiredSize.height));
    if (!t) return E_OUTOFMEMORY;
    *out = t;
    return S_OK;
}

// Hands out the live surface, not a snapshot: later drawing on the target shows in the bitmap. It
// stays valid after the target is released, until the caller releases it too.
HRESULT ID2D1BitmapRenderTarget::GetBitmap(ID2D1Bitmap** out) {
    if (!out) return E_POINTER;
    target_->AddRef();
    *out = target_;
    return S_OK;
}

ID2D1HwndRenderTarget::ID2D1HwndRenderTarget(HWND hwnd, UINT32 width, UINT32 height)
    : ID2D1RenderTarget(width, height), hwnd_(hwnd), device_(g_device.load()) {}

HRESULT ID2D1HwndRenderTarget::Resize(const D2D1_SIZE_U* size) {
    if (!size) return E_POINTER;
    if (!SizeOk(size->width, size->height)) return E_INVALIDARG;
    const D2D1_SIZE_U now = target_->GetPixelSize();
    // An unchanged size keeps the current picture; any other starts a blank one that must be
    // redrawn.
    if (now.width != size->width || now.height != size->height) ResizeSurface(size->width, size->height);
    return S_OK;
}

D2D1_WINDOW_STATE ID2D1HwndRenderTarget::CheckWindowState() {
    return win::IsWindowVisible(hwnd_) ? D2D1_WINDOW_STATE_NONE : D2D1_WINDOW_STATE_OCCLUDED;
}

HRESULT ID2D1HwndRenderTarget::Present() {
    // Checked before the window is touched, so what it showed last stays there.
    if (device_ != g_device.load()) return D2DERR_RECREATE_TARGET;
    const D2D1_SIZE_U size = target_->GetPixelSize();
    win::RECT client;
    if (!win::GetClientRect(hwnd_, &client)) return E_FAIL;
    const int width = client.right - client.left, height = client.bottom - client.top;
    win::detail::WindowPixels shown;
    shown.width = width;
    shown.height = height;
    if (width == static_cast<int>(size.width) && height == static_cast<int>(size.height)) {
        // Copied, not moved, because the target keeps its picture for the next round of drawing.
        shown.argb = target_->pixels;
    } else if (!SizeOk(static_cast<UINT32>(std::max(width, 0)), static_cast<UINT32>(std::max(height, 0)))) {
        // A window larger than any surface is shown without pixels.
        shown.width = shown.height = 0;
    } else if (width > 0 && height > 0 && size.width > 0 && size.height > 0) {
        // A target of another size than the window is stretched onto it, as the system presents it.
        shown.argb.assign(size_t(width) * size_t(height), 0u);
        cairo_surface_t* to = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(shown.argb.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
        cairo_surface_t* from = SurfaceOf(target_);
        cairo_t* cr = cairo_create(to);
        // A 100 x 50 target on a 200 x 100 window is scaled by 2 both ways; the two factors are
        // independent, so proportions may change.
        cairo_scale(cr, double(width) / size.width, double(height) / size.height);
        cairo_set_source_surface(cr, from, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(from);
        // Finishes cairo's writes before the vector is moved to the window.
        cairo_surface_flush(to);
        cairo_surface_destroy(to);
    } else {
        // Reached when the window or the target has an empty side. An empty window gets no pixels,
        // an empty target gives a transparent window.
        shown.argb.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0u);
    }
    win::detail::SetWindowPixels(hwnd_, std::move(shown));
    return S_OK;
}

HRESULT ID2D1Factory::CreateHwndRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES&,
                                             const D2D1_HWND_RENDER_TARGET_PROPERTIES& hwndProperties,
                                             ID2D1HwndRenderTarget** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The window must already exist. The target's size comes from the caller and need not match
    // it, as Present stretches.
    if (!win::IsWindow(hwndProperties.hwnd)) return E_INVALIDARG;
    if (!SizeOk(hwndProperties.pixelSize.width, hwndProperties.pixelSize.height)) return E_INVALIDARG;
    auto* t = new (std::nothrow) ID2D1HwndRenderTarget(hwndProperties.hwnd, hwndProperties.pixelSize.width,
                                                       hwndProperties.pixelSize.height);
    if (!t) return E_OUTOFMEMORY;
    *out = t;
    return S_OK;
}

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE, ID2D1Factory** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ID2D1Factory();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A target's stored generation is set only in its constructor, so Resize does not revive it; the
// caller has to create a new target.
void testing::LoseDevice() { ++g_device; }

}  // namespace d2d

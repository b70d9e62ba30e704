// Internal to platform/gdi: cairo surfaces as drawing targets, pixel reads and PNG output.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace win::gdi_detail {

// Owns one reference to a cairo surface.
class SurfaceRef {
public:
    SurfaceRef() = default;
    explicit SurfaceRef(cairo_surface_t* adopt) : s_(adopt) {}
    SurfaceRef(const SurfaceRef& o) : s_(o.s_ ? cairo_surface_reference(o.s_) : nullptr) {}
    SurfaceRef& operator=(SurfaceRef o) {
        std::swap(s_, o.s_);
        return *this;
    }
    ~SurfaceRef() {
        if (s_) cairo_surface_destroy(s_);
    }
    cairo_surface_t* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    cairo_surface_t* s_ = nullptr;
};

// A new transparent ARGB32 (premultiplied) image surface; null for a bad size or no memory.
SurfaceRef NewArgbSurface(int width, int height);

// Where a device context draws. A bottom-up DIB keeps its last image row first in memory;
// its surface is that memory as it stands, so drawing goes through a flipping matrix.
struct DrawTarget {
    SurfaceRef surface;
    int width = 0;
    int height = 0;
    bool bottomUp = false;
    bool hasClip = false;
    RECT clip;  // device clip of the DC (BeginPaint's paint rectangle)
};

// A cairo context on the target with its orientation and clip applied; `orientation` gets the
// matrix from image coordinates to surface coordinates.
cairo_t* NewContext(const DrawTarget& target, cairo_matrix_t* orientation = nullptr);
cairo_matrix_t OrientationMatrix(const DrawTarget& target);

// Copies the image rectangle (x, y, w, h) top-down into `out` (0xAARRGGBB premultiplied).
// False when the rectangle does not lie inside the surface.
bool ReadPixels(const DrawTarget& target, int x, int y, int w, int h, std::vector<uint32_t>* out);

// Writes top-down premultiplied pixels as a PNG at a program path.
bool WritePixelsPng(const uint32_t* argb, int width, int height, const std::wstring& path);
bool WriteTargetPng(const DrawTarget& target, const std::wstring& path);

// Pattern of a whole surface placed at (x, y, w, h) in user space, scaled to fit.
cairo_pattern_t* NewScaledPattern(cairo_surface_t* source, int sourceW, int sourceH, double x, double y,
                                  double w, double h, cairo_filter_t filter);

}  // namespace win::gdi_detail

/*
 * Allocates cairo image surfaces, opens drawing contexts on them, and moves pixels between them,
 * plain arrays and PNG files. Callers work in image coordinates with y growing downward. For a
 * bottom-up target NewContext gets there through a flipping matrix, while ReadPixels bypasses
 * cairo and flips the row index itself. WriteTargetPng feeds ReadPixels into WritePixelsPng, so
 * the PNG comes out top-down either way.
 */
#include "platform/gdi/surface.h"

#include <cstring>

#include "platform/win/files.h"

namespace win::gdi_detail {

namespace {

// Surfaces above this many pixels (4096 x 4096) are refused rather than allocated: nothing the
// programs draw comes near it, and a picture file must not choose the allocation.
constexpr int64_t kMaxPixels = int64_t{1} << 24;

}  // namespace

SurfaceRef NewArgbSurface(int width, int height) {
    // Widening before the product matters: 65536 x 65536 would wrap in 32 bits and slip past the
    // limit. Exactly 4096 x 4096 still passes.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return SurfaceRef();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface, not a null pointer, so the status decides.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return SurfaceRef();
    }
    return SurfaceRef(s);
}

cairo_matrix_t OrientationMatrix(const DrawTarget& target) {
    cairo_matrix_t m;
    if (target.bottomUp) {
        // Maps y to height - y: with height 10, image row 0 (y 0 to 1) lands on 9 to 10, the last
        // row in memory.
        cairo_matrix_init(&m, 1, 0, 0, -1, 0, target.height);
    } else {
        cairo_matrix_init_identity(&m);
    }
    return m;
}

cairo_t* NewContext(const DrawTarget& target, cairo_matrix_t* orientation) {
    if (!target.surface) return nullptr;
    // The program may have written the bits directly since the last drawing.
    cairo_surface_mark_dirty(target.surface.get());
    cairo_t* cr = cairo_create(target.surface.get());
    cairo_matrix_t m = OrientationMatrix(target);
    cairo_set_matrix(cr, &m);
    // The clip is added after the matrix is set, so its rectangle is read in image coordinates and
    // flips along with the drawing.
    if (target.hasClip) {
        const RECT& c = target.clip;
        cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
        cairo_clip(cr);
    }
    if (orientation) *orientation = m;
    return cr;
}

bool ReadPixels(const DrawTarget& target, int x, int y, int w, int h, std::vector<uint32_t>* out) {
    // Subtracting keeps x + w from overflowing: width 10 and w 4 allow x up to 6.
    if (!target.surface || x < 0 || y < 0 || w <= 0 || h <= 0 || x > target.width - w ||
        y > target.height - h) {
        return false;
    }
    cairo_surface_t* s = target.surface.get();
    // Drawing that cairo still holds back must reach memory before the bytes are read.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    out->resize(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        int imageRow = y + row;
        int memoryRow = target.bottomUp ? target.height - 1 - imageRow : imageRow;
        // Rows are copied singly because the stride may be wider than the pixels, while `out` is
        // packed.
        std::memcpy(out->data() + static_cast<size_t>(row) * w,
                    data + static_cast<size_t>(memoryRow) * stride + static_cast<size_t>(x) * 4,
                    static_cast<size_t>(w) * 4);
    }
    return true;
}

bool WritePixelsPng(const uint32_t* argb, int width, int height, const std::wstring& path) {
    if (!argb || path.empty()) return false;
    SurfaceRef s = NewArgbSurface(width, height);
    if (!s) return false;
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int row = 0; row < height; ++row) {
        std::memcpy(data + static_cast<size_t>(row) * stride, argb + static_cast<size_t>(row) * width,
                    static_cast<size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(s.get());
    return cairo_surface_write_to_png(s.get(), NativePath(path).c_str()) == CAIRO_STATUS_SUCCESS;
}

bool WriteTargetPng(const DrawTarget& target, const std::wstring& path) {
    std::vector<uint32_t> pixels;
    if (!ReadPixels(target, 0, 0, target.width, target.height, &pixels)) return false;
    return WritePixelsPng(pixels.data(), target.width, target.height, path);
}

// The matrix runs from user space to the source: a 20-pixel source drawn at x 100 with w 40 scales
// by 0.5, so user x 140 gives 20. Both w and h must be nonzero. The caller destroys the pattern.
cairo_pattern_t* NewScaledPattern(cairo_surface_t* source, int sourceW, int sourceH, double x, double y,
                                  double w, double h, cairo_filter_t filter) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
    cairo_matrix_t m;
    // Pattern space = (user - origin) scaled to the source's size.
    cairo_matrix_init_scale(&m, sourceW / w, sourceH / h);
    cairo_matrix_translate(&m, -x, -y);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, filter);
    // Edge pixels extend instead of fading into transparency at the border of the rectangle.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

}  // namespace win::gdi_detail

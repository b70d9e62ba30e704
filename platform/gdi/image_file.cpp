#include "platform/gdi/image_file.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "platform/win/files.h"

// The decoder's functions stay private to this file, so another stb user in the same program
// cannot clash with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 16384  // a side; the pixel count is capped before decoding
#include <stb/stb_image.h>

namespace win::gdi_detail {

bool ReadWholeFile(const std::wstring& path, size_t limit, std::vector<uint8_t>* out) {
    out->clear();
    if (path.empty()) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(path.c_str(), L"rb"), &std::fclose);
    if (!f) return false;
    uint8_t chunk[16384];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        if (n > limit - out->size()) return false;
        out->insert(out->end(), chunk, chunk + n);
        if (n < sizeof chunk) return std::ferror(f.get()) == 0;
    }
}

void StoreRgbaRow(const uint8_t* rgba, int width, uint32_t* row) {
    for (int x = 0; x < width; ++x, rgba += 4) {
        uint32_t a = rgba[3];
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        row[x] = (a << 24) | (mul(rgba[0]) << 16) | (mul(rgba[1]) << 8) | mul(rgba[2]);
    }
}

SurfaceRef DecodePicture(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) return SurfaceRef();
    const int len = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &channels)) return SurfaceRef();
    SurfaceRef s = NewArgbSurface(w, h);  // refuses sizes out of range before decoding
    if (!s) return SurfaceRef();
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load_from_memory(data, len, &w, &h, &channels, 4),
                                                   &stbi_image_free);
    if (!rgba || w != cairo_image_surface_get_width(s.get()) ||
        h != cairo_image_surface_get_height(s.get())) {
        return SurfaceRef();
    }
    unsigned char* bits = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y) {
        StoreRgbaRow(rgba.get() + static_cast<size_t>(y) * w * 4, w,
                     reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * stride));
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

}  // namespace win::gdi_detail

// Test helpers of platform/gdi's tests: reading pixels and where PNGs for a person go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/gdi/gdiplus.h"

namespace gdi_testing {

inline int A(uint32_t p) {
    return static_cast<int>(p >> 24);
}
inline int R(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int G(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int B(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

// A rounded rectangle as the sprite windows build theirs: four quarter arcs joined by lines.
inline void AddRoundRect(Gdiplus::GraphicsPath& path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL w,
                         Gdiplus::REAL h, Gdiplus::REAL r) {
    path.Reset();
    const Gdiplus::REAL d = 2 * r;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
}

// Premultiplied pixel of a GDI+ bitmap.
inline uint32_t PixelAt(Gdiplus::Bitmap& bitmap, int x, int y) {
    Gdiplus::BitmapData data;
    Gdiplus::Rect r(x, y, 1, 1);
    if (bitmap.LockBits(&r, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data) !=
        Gdiplus::Ok) {
        return 0xDEADBEEF;
    }
    uint32_t p = *static_cast<uint32_t*>(data.Scan0);
    bitmap.UnlockBits(&data);
    return p;
}

inline int CountPixels(Gdiplus::Bitmap& bitmap, const std::function<bool(int x, int y, uint32_t p)>& match) {
    int n = 0;
    for (int y = 0; y < static_cast<int>(bitmap.GetHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(bitmap.GetWidth()); ++x) n += match(x, y, PixelAt(bitmap, x, y));
    }
    return n;
}

// A file under the build's test-output folder, kept after the run for a person to look at.
inline std::wstring OutputPath(const std::string& name) {
    std::filesystem::path dir(VESK_GDI_TEST_OUTPUT);
    std::filesystem::create_directories(dir);
    return (dir / name).wstring();
}

}  // namespace gdi_testing

// Icons from ICO files: our own reader of the directory and of PNG and 32-bit BMP entries.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_file.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"

namespace win {

namespace {

using gdi_detail::SurfaceRef;

// An ICO file is a directory of pictures; larger files are not icons.
constexpr size_t kMaxIcoBytes = size_t{4} << 20;
// Bounds decoded pictures as well as the sizes that callers ask LoadIconFile for. At this limit a
// picture takes 1024 * 1024 * 4 bytes, so the size sums in DecodeBmpEntry stay small.
constexpr int kMaxIconSide = 1024;

// Builds the little-endian value byte by byte, so p needs no alignment. The caller has to make
// sure that the bytes exist.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One picture as the directory describes it. The sizes and depth only rank entries; the decoders
// take the real size from the picture itself. The data pointer leads into the file's buffer, which
// must outlive the entry.
struct Entry {
    int width = 0;
    int height = 0;
    int bits = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

bool IsPng(const uint8_t* p, size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(p, kSignature, 8) == 0;
}

// Entries whose bytes lie inside the file; empty for a file that is not an icon directory.
std::vector<Entry> ReadDirectory(const std::vector<uint8_t>& file) {
    std::vector<Entry> entries;
    const size_t n = file.size();
    if (n < 6 || U16(&file[0]) != 0 || U16(&file[2]) != 1) return entries;
    const size_t count = U16(&file[4]);
    // The count has 16 bits, so the product cannot overflow. Two entries, for example, need 6 + 2
    // * 16 = 38 bytes.
    if (count == 0 || 6 + count * 16 > n) return entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* d = &file[6 + i * 16];
        const size_t bytes = U32(d + 8);
        const size_t offset = U32(d + 12);
        // Testing the offset first keeps n - offset from wrapping, and comparing with the
        // remainder avoids the sum offset + bytes. With n = 100, offset 90 and 20 bytes, 20 > 10
        // and the entry is skipped. Other entries stay usable.
        if (offset > n || bytes > n - offset || bytes == 0) continue;
        Entry e;
        // A byte cannot hold 256, so the format writes that size as 0.
        e.width = d[0] ? d[0] : 256;
        e.height = d[1] ? d[1] : 256;
        e.bits = U16(d + 6);
        e.data = &file[offset];
        e.size = bytes;
        entries.push_back(e);
    }
    return entries;
}

// A 32-bit BI_RGB entry: header, bottom-up BGRA rows, then the 1-bit AND mask. Pictures whose
// alpha is all zero take their transparency from the mask.
SurfaceRef DecodeBmpEntry(const uint8_t* p, size_t n) {
    if (n < 40) return SurfaceRef();
    const size_t headerSize = U32(p);
    const auto width = static_cast<int32_t>(U32(p + 4));
    const auto doubleHeight = static_cast<int32_t>(U32(p + 8));
    if (headerSize < 40 || headerSize > n || U16(p + 14) != 32 || U32(p + 16) != 0) return SurfaceRef();
    // The header's height counts the picture and its mask together, 64 for an icon of 32 rows, so
    // it must be even and is halved before the limit is applied.
    if (width <= 0 || width > kMaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > kMaxIconSide) {
        return SurfaceRef();
    }
    const int height = doubleHeight / 2;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Mask rows are padded to 32 bits: a width of 48 needs 6 bytes and takes (48 + 31) / 32 * 4 =
    // 8.
    const size_t maskRowBytes = (static_cast<size_t>(width) + 31) / 32 * 4;
    if (rowBytes * height > n - headerSize) return SurfaceRef();
    const uint8_t* rows = p + headerSize;
    const uint8_t* mask = rows + rowBytes * height;
    // The check above keeps this subtraction from wrapping. A missing or short mask is tolerated:
    // the picture then uses its own alpha, or is opaque if that is all zero.
    const bool hasMask = maskRowBytes * height <= n - headerSize - rowBytes * height;

    bool anyAlpha = false;
    for (size_t i = 3; i < rowBytes * height && !anyAlpha; i += 4) anyAlpha = rows[i] != 0;

    SurfaceRef s = gdi_detail::NewArgbSurface(width, height);
    if (!s) return s;
    unsigned char* out = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    std::vector<uint8_t> rgba(rowBytes);
    for (int y = 0; y < height; ++y) {
        const int fileRow = height - 1 - y;
        const uint8_t* src = rows + rowBytes * fileRow;
        for (int x = 0; x < width; ++x) {
            uint8_t a = src[x * 4 + 3];
            if (!anyAlpha) {
                // Mask bits run from the highest down, and a set bit means transparent. For x = 10
                // that is byte 1 and bit 0x80 >> 2 = 0x20. The mask is stored bottom-up like the
                // picture, hence fileRow.
                const bool masked = hasMask && (mask[maskRowBytes * fileRow + x / 8] & (0x80 >> (x % 8)));
                a = masked ? 0 : 255;
            }
            rgba[x * 4 + 0] = src[x * 4 + 2];
            rgba[x * 4 + 1] = src[x * 4 + 1];
            rgba[x * 4 + 2] = src[x * 4 + 0];
            rgba[x * 4 + 3] = a;
        }
        gdi_detail::StoreRgbaRow(rgba.data(), width,
                                 reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride));
    }
    // The pixels were written behind cairo's back, so it has to be told before the surface is used
    // as a source.
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Chooses the decoder by the entry's first bytes. A PNG's size is checked after decoding, while
// DecodeBmpEntry checks its header before it allocates.
SurfaceRef DecodeEntry(const Entry& e) {
    if (IsPng(e.data, e.size)) {
        SurfaceRef s = gdi_detail::DecodePicture(e.data, e.size);
        if (s && (cairo_image_surface_get_width(s.get()) > kMaxIconSide ||
                  cairo_image_surface_get_height(s.get()) > kMaxIconSide)) {
            return SurfaceRef();
        }
        return s;
    }
    return DecodeBmpEntry(e.data, e.size);
}

SurfaceRef Scaled(const SurfaceRef& s, int cx, int cy) {
    const int w = cairo_image_surface_get_width(s.get());
    const int h = cairo_image_surface_get_height(s.get());
    // At the right size the result shares the surface with the input, so it must not be drawn
    // into.
    if (w == cx && h == cy) return s;
    SurfaceRef out = gdi_detail::NewArgbSurface(cx, cy);
    if (!out) return out;
    cairo_t* cr = cairo_create(out.get());
    cairo_pattern_t* p = gdi_detail::NewScaledPattern(s.get(), w, h, 0, 0, cx, cy, CAIRO_FILTER_BEST);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

std::mutex& IconMutex() {
    static std::mutex m;
    return m;
}

// Handles that LoadIconFile has given out and DestroyIcon has not taken back. Hold IconMutex while
// using it. The set is never freed, so destructors running at exit cannot take it away.
std::unordered_set<HICON>& LiveIcons() {
    static auto* icons = new std::unordered_set<HICON>;
    return *icons;
}

// Compares the handle by value without following it, so a null or already erased handle is simply
// not found.
bool IsLiveIcon(HICON icon) {
    std::lock_guard<std::mutex> lock(IconMutex());
    return LiveIcons().count(icon) != 0;
}

HICON LoadIconFile(const std::wstring& path, int cx, int cy, UINT flags) {
    std::vector<uint8_t> file;
    if (!gdi_detail::ReadWholeFile(path, kMaxIcoBytes, &file)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<Entry> entries = ReadDirectory(file);
    if (entries.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // This must run before the sort, because front() here means the first entry in the file. Width
    // and height get their defaults separately.
    if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : entries.front().width;
    if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : entries.front().height;
    if (cx < 0 || cy < 0 || cx > kMaxIconSide || cy > kMaxIconSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Nearest size first; between equally near ones the larger (scaling down keeps detail),
    // then the deeper colour.
    std::stable_sort(entries.begin(), entries.end(), [cx, cy](const Entry& a, const Entry& b) {
        // For a request of 32 x 32, entries of 24 and 40 are both 16 away, and the larger area
        // puts 40 first. Entries equal in all three respects keep the file's order, since the sort
        // is stable.
        const int da = std::abs(a.width - cx) + std::abs(a.height - cy);
        const int db = std::abs(b.width - cx) + std::abs(b.height - cy);
        if (da != db) return da < db;
        if (a.width * a.height != b.width * b.height) return a.width * a.height > b.width * b.height;
        return a.bits > b.bits;
    });
    for (const Entry& e : entries) {
        SurfaceRef picture = DecodeEntry(e);
        // A damaged or unsupported best match does not fail the load; the next nearest entry is
        // tried.
        if (!picture) continue;
        SurfaceRef sized = Scaled(picture, cx, cy);
        if (!sized) break;
        auto* icon = new HICON__;
        icon->width = cx;
        icon->height = cy;
        // The icon holds a reference of its own, because sized drops its one on return.
        // DestroyIcon releases it.
        icon->surface = cairo_surface_reference(sized.get());
        std::lock_guard<std::mutex> lock(IconMutex());
        LiveIcons().insert(icon);
        return icon;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

}  // namespace

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name || type != IMAGE_ICON || !(flags & LR_LOADFROMFILE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadIconFile(name, cx, cy, flags);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    gdi_detail::DrawTarget target;
    // The handle is checked before icon is followed further down. One of the bits in DI_NORMAL is
    // enough to pass.
    if (!IsLiveIcon(icon) || !gdi_detail::DcTarget(hdc, &target) || !(flags & DI_NORMAL)) return FALSE;
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon->height;
    if (cx < 0 || cy < 0) return FALSE;
    cairo_t* cr = gdi_detail::NewContext(target);
    if (!cr) return FALSE;
    auto* surface = static_cast<cairo_surface_t*>(icon->surface);
    cairo_pattern_t* p =
        gdi_detail::NewScaledPattern(surface, icon->width, icon->height, x, y, cx, cy, CAIRO_FILTER_BEST);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, x, y, cx, cy);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(target.surface.get());
    return TRUE;
}

// Copies the premultiplied pixels under the lock, so DestroyIcon cannot release the surface
// halfway. The outputs are touched only after the checks have passed.
bool ReadIconPixels(HICON icon, int* width, int* height, std::vector<uint32_t>* argb) {
    std::lock_guard<std::mutex> lock(IconMutex());
    if (!LiveIcons().count(icon) || !icon->surface || !width || !height || !argb) return false;
    auto* surface = static_cast<cairo_surface_t*>(icon->surface);
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
    argb->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        // Rows are copied one at a time because the surface's stride may be wider than the packed
        // rows of argb.
        std::memcpy(argb->data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                    data + static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(w) * 4);
    }
    *width = w;
    *height = h;
    return true;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // Zero sizes together with DI_DEFAULTSIZE draw at the system icon size, not at the size the
    // icon was loaded with.
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL DestroyIcon(HICON icon) {
    {
        std::lock_guard<std::mutex> lock(IconMutex());
        // Erasing under the lock decides who frees the icon: a second call with the same handle
        // finds nothing and returns FALSE before touching it.
        if (!LiveIcons().erase(icon)) return FALSE;
    }
    cairo_surface_destroy(static_cast<cairo_surface_t*>(icon->surface));
    delete icon;
    return TRUE;
}

}  // namespace win

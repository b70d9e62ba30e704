/*
 * Reads a file into memory up to a limit, and turns PNG, JPEG, GIF or BMP bytes into premultiplied
 * ARGB32 cairo surfaces. DecodePicture bounds the input and picks a decoder by the leading
 * signature bytes. Each decoder reads the dimensions, has NewArgbSurface accept them before it
 * decodes pixels, and returns an empty SurfaceRef on failure. PNG and JPEG pass through a buffer
 * of straight RGBA that StoreRgbaRow premultiplies, while GIF and BMP write words directly into
 * the surface. Whoever writes the surface's memory marks it dirty afterwards, as cairo requires.
 */
#include "platform/gdi/image_file.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win/files.h"

namespace win::gdi_detail {

// The file is read in chunks, so its length need not be known beforehand. When a later chunk fails
// or passes the limit, `out` still holds the earlier ones, so the result has to be tested before
// the bytes are used.
bool ReadWholeFile(const std::wstring& path, size_t limit, std::vector<uint8_t>* out) {
    out->clear();
    if (path.empty()) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(path.c_str(), L"rb"), &std::fclose);
    if (!f) return false;
    uint8_t chunk[16384];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        // The size never passes `limit`, so this subtraction cannot wrap. With a limit of 20000,
        // the first chunk of 16384 fits and the second may bring at most 3616 bytes.
        if (n > limit - out->size()) return false;
        out->insert(out->end(), chunk, chunk + n);
        // A short read means either the end of the file or an error, and ferror tells them apart.
        // A file of exactly 16384 bytes takes a second read that returns 0.
        if (n < sizeof chunk) return std::ferror(f.get()) == 0;
    }
}

void StoreRgbaRow(const uint8_t* rgba, int width, uint32_t* row) {
    for (int x = 0; x < width; ++x, rgba += 4) {
        uint32_t a = rgba[3];
        // Adding 127 rounds the division to the nearest value: 255 at alpha 128 gives 32767 / 255
        // = 128. The result never exceeds the alpha, which premultiplied pixels require.
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        // Cairo's ARGB32 pixel is a native-endian word with alpha on top, so it is built by shifts
        // and not byte by byte.
        row[x] = (a << 24) | (mul(rgba[0]) << 16) | (mul(rgba[1]) << 8) | mul(rgba[2]);
    }
}

// The read callback that DecodeGif hands to giflib. At the end of the data it returns fewer bytes
// than wanted, or 0, which giflib takes as a read error.
int ReadGifMemory(GifFileType* gif, unsigned char* out, int wanted) {
    auto* s = static_cast<GifMemory*>(gif->UserData);
    // `at` never passes `size`, so the remainder cannot wrap. A negative request counts as 0,
    // because a plain cast would turn it into a huge length.
    const size_t n = std::min(wanted < 0 ? size_t{0} : static_cast<size_t>(wanted), s->size - s->at);
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
    return static_cast<int>(n);
}

namespace {

// A surface filled from straight RGBA rows, `rgba` holding width x height x 4 bytes.
SurfaceRef FromRgba(const std::vector<uint8_t>& rgba, int width, int height, SurfaceRef s) {
    unsigned char* bits = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < height; ++y) {
        // Source rows are packed at width * 4 bytes while surface rows lie `stride` bytes apart,
        // so the two offsets are worked out separately. The cast comes first so that the product
        // is formed in size_t.
        StoreRgbaRow(rgba.data() + static_cast<size_t>(y) * width * 4, width,
                     reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * stride));
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// ---- PNG: libpng's simplified reader, every colour type to straight RGBA.

SurfaceRef DecodePng(const uint8_t* data, size_t size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return SurfaceRef();
    // The output format is set after the header is read, because that call fills in the file's own
    // format. PNG_IMAGE_SIZE below depends on it: four bytes a pixel for RGBA.
    image.format = PNG_FORMAT_RGBA;
    // libpng's sizes are unsigned 32-bit values; clamping them keeps the cast from producing a
    // negative number.
    const int width = static_cast<int>(std::min<png_uint_32>(image.width, INT_MAX));
    const int height = static_cast<int>(std::min<png_uint_32>(image.height, INT_MAX));
    SurfaceRef s = NewArgbSurface(width, height);  // refuses sizes out of range before decoding
    if (!s) {
        // The reader opened above still holds memory when decoding is given up before the
        // finishing call, so it is released here.
        png_image_free(&image);
        return SurfaceRef();
    }
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the layout FromRgba expects.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return SurfaceRef();
    }
    return FromRgba(rgba, width, height, std::move(s));
}

// ---- JPEG: libjpeg-turbo, errors leave through longjmp back into the decoder's frame.

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return, so it jumps to the setjmp in ReadJpeg, whose frame is still live during every libjpeg
// call made there.
[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}
// Drops warnings and trace messages instead of printing them. libjpeg reports recoverable damage
// this way, so such a file can still give a picture.
void JpegQuiet(j_common_ptr, int) {}

// A progressive file may ask for any number of scans, each a pass over the whole picture.
constexpr int kMaxJpegScans = 1000;
// libjpeg calls this while it works. Scan 1000 is still accepted and scan 1001 ends the decode as
// an error, which bounds the time a small file can take.
void JpegProgress(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        JpegFail(info);
    }
}

// Decodes into `rgba`; false on any error. No C++ object with a destructor lives in this frame
// across the longjmp: the caller owns the buffer.
bool ReadJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, SurfaceRef& s) {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_progress_mgr progress;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &JpegFail;
    error.manager.emit_message = &JpegQuiet;
    // The jump target is set before the first libjpeg call that can fail. After a failure control
    // comes back here with a nonzero value, and the decoder's memory is released in this one
    // place.
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The progress hook is installed after jpeg_create_decompress, because that call zeroes the
    // struct apart from a few fields such as `err`.
    progress.progress_monitor = &JpegProgress;
    info.progress = &progress;
    // 256 << 20 is 268435456 bytes, the budget given to libjpeg's memory manager for its working
    // arrays.
    info.mem->max_memory_to_use = size_t{256} << 20;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Adobe's CMYK and YCCK files hold inverted inks; everything else becomes RGBA.
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg can turn YCCK into CMYK but neither of them into RGB, so ink files stay at four
    // channels and are converted by hand below. Both choices give four bytes a pixel.
    info.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
    // The checks made here leave through JpegFail too, so they share the clean-up at the setjmp.
    if (info.image_width > INT_MAX || info.image_height > INT_MAX) JpegFail(reinterpret_cast<j_common_ptr>(&info));
    // The surface belongs to the caller. If decoding fails later, `s` may be set although the
    // result is false.
    s = NewArgbSurface(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    if (!s) JpegFail(reinterpret_cast<j_common_ptr>(&info));
    jpeg_start_decompress(&info);
    // The buffer is laid out for four bytes a pixel; with more components, libjpeg would write
    // past the end of the rows.
    if (info.output_components != 4) JpegFail(reinterpret_cast<j_common_ptr>(&info));
    const size_t rowBytes = size_t{info.output_width} * 4;
    // The output dimensions are valid only after jpeg_start_decompress, so the buffer is sized
    // here and not earlier.
    rgba.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        // Each read advances output_scanline, so the row pointer is worked out anew on every turn.
        JSAMPROW row = rgba.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (inks) {
        // With inverted inks 255 means no ink, so each colour is its stored value times the stored
        // black, over 255. A stored cyan of 255 and black of 128 give red 128. The fourth byte
        // then becomes an opaque alpha.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const unsigned k = rgba[i + 3];
            for (size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * k + 127) / 255);
            rgba[i + 3] = 255;
        }
    }
    return true;
}

SurfaceRef DecodeJpeg(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rgba;
    SurfaceRef s;
    if (!ReadJpeg(data, size, rgba, s) || !s) return SurfaceRef();
    return FromRgba(rgba, cairo_image_surface_get_width(s.get()), cairo_image_surface_get_height(s.get()),
                    std::move(s));
}

// ---- GIF: the first frame with giflib, placed on its logical screen (transparent elsewhere).

SurfaceRef DecodeGif(const uint8_t* data, size_t size) {
    // giflib reads through a pointer to `source`, so it is declared before `gif` and therefore
    // outlives it.
    GifMemory source{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&source, &ReadGifMemory, &error),
                                                             [](GifFileType* g) {
                                                                 int e = 0;
                                                                 DGifCloseFile(g, &e);
                                                             });
    if (!gif) return SurfaceRef();
    // The surface has the size of the logical screen and not of the frame, which may cover only a
    // part of it.
    SurfaceRef s = NewArgbSurface(gif->SWidth, gif->SHeight);
    if (!s) return SurfaceRef();
    // Colour indices run from 0 to 255, so -1 matches none of them and means that no colour is
    // transparent.
    int transparent = -1;
    // Walks the records up to the first image descriptor. Extensions before it are read on the
    // way, and reaching the trailer or an error first means that there is no picture.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) return SurfaceRef();
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return SurfaceRef();
            // block[0] is the block's length, bit 0 of block[1] says whether a transparent colour
            // is given, and block[4] is its index. A later control block without that bit resets
            // the index to -1.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                transparent = (block[1] & 0x01) ? block[4] : -1;
            }
            // giflib hands out an extension one sub-block at a time, and all of them have to be
            // consumed before the next record can be read. A null block marks the end.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return SurfaceRef();
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return SurfaceRef();
        break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return SurfaceRef();
    const GifImageDesc& d = gif->Image;
    // The frame's area may not exceed the screen's, which the surface has already accepted, so the
    // index buffer stays bounded. Only the area counts: on a 10 x 10 screen a 50 x 2 frame passes
    // here and is clipped later.
    if (d.Width <= 0 || d.Height <= 0 || int64_t{d.Width} * d.Height > int64_t{gif->SWidth} * gif->SHeight) {
        return SurfaceRef();
    }
    std::vector<uint8_t> indices(static_cast<size_t>(d.Width) * d.Height);
    auto row = [&](int y) {
        return DGifGetLine(gif.get(), &indices[static_cast<size_t>(y) * d.Width], d.Width) != GIF_ERROR;
    };
    // Interlaced rows arrive in four passes. For a height of 8 the order is 0, then 4, then 2 and
    // 6, then 1, 3, 5 and 7.
    if (d.Interlace) {
        static const int offsets[] = {0, 4, 2, 1};
        static const int jumps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = offsets[pass]; y < d.Height; y += jumps[pass]) {
                if (!row(y)) return SurfaceRef();
            }
        }
    } else {
        for (int y = 0; y < d.Height; ++y) {
            if (!row(y)) return SurfaceRef();
        }
    }
    // A frame's own colour table takes precedence over the screen's. With neither, `colors` is 0
    // and every pixel that is not transparent becomes black.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    const int colors = map && map->Colors ? std::min(map->ColorCount, 256) : 0;
    unsigned char* bits = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    // The frame is clipped to the screen; an index beyond the colour table is opaque black.
    for (int y = 0; y < d.Height; ++y) {
        const int sy = d.Top + y;
        if (sy < 0 || sy >= gif->SHeight) continue;
        auto* out = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(sy) * stride);
        for (int x = 0; x < d.Width; ++x) {
            const int sx = d.Left + x;
            if (sx < 0 || sx >= gif->SWidth) continue;
            const int index = indices[static_cast<size_t>(y) * d.Width + x];
            // This comes before the table check, so a transparent index that lies beyond the table
            // still leaves the pixel untouched.
            if (index == transparent) continue;
            if (index >= colors) {
                out[sx] = 0xFF000000u;
                continue;
            }
            const GifColorType& c = map->Colors[index];
            out[sx] = 0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// ---- BMP: the file header, then a core (12-byte) or info header (40 bytes or more); 1, 4, 8,
// 16, 24 and 32 bits a pixel, uncompressed or with bit fields. Compressed (RLE) files are
// refused. Every read is bounded by the file's size.

uint32_t Le32(const uint8_t* p) {
    // Putting the value together byte by byte works at any alignment and on any byte order, which
    // matters because header fields can lie at odd addresses.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A channel's value scaled to 8 bits from the bits its mask selects; 0 for an empty mask.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // Without this return the loop below would never end, as a zero mask has no set bit to find.
    if (mask == 0) return 0;
    // For the mask 0x07E0 the loops find a shift of 5 and 6 bits. Only the lowest unbroken run of
    // set bits is counted.
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    int bits = 0;
    while (bits < 32 && (mask & (1u << bits))) ++bits;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask is handled apart.
    const uint32_t value = (pixel >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
    // Wide channels keep their top 8 bits. Narrow ones are stretched so that their maximum becomes
    // 255: with 5 bits, 31 gives 255 and 16 gives 131.
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
}

SurfaceRef DecodeBmp(const uint8_t* data, size_t size) {
    // 26 bytes, the file header and the smallest info header, cover the two fields read next.
    if (size < 14 + 12) return SurfaceRef();
    const uint32_t pixelsAt = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    const uint8_t* h = data + 14;
    if (headerSize < 12 || headerSize > size - 14) return SurfaceRef();
    int64_t width = 0, height = 0;
    unsigned bpp = 0;
    uint32_t compression = 0, paletteCount = 0;
    size_t paletteEntry = 4;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (headerSize == 12) {
        width = Le16(h + 4);
        // The 16-bit height is read as signed, so a negative one takes the same top-down path as
        // in the longer header.
        height = static_cast<int16_t>(Le16(h + 6));
        if (Le16(h + 8) != 1) return SurfaceRef();
        bpp = Le16(h + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 40) return SurfaceRef();
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        if (Le16(h + 12) != 1) return SurfaceRef();
        bpp = Le16(h + 14);
        compression = Le32(h + 16);
        paletteCount = Le32(h + 32);
        if (compression == 3 || compression == 6) {  // bit fields: in the header, else after it
            const size_t count = compression == 6 ? 4 : 3;
            const uint8_t* m = h + 40;
            // Headers shorter than 52 bytes have their masks behind them, which needs a bounds
            // check of its own: three masks after a 40-byte header need a file of at least 66
            // bytes.
            if (headerSize < 52) {
                if (14 + size_t{headerSize} + 4 * count > size) return SurfaceRef();
                m = h + headerSize;
            }
            for (size_t i = 0; i < count; ++i) masks[i] = Le32(m + 4 * i);
            if (headerSize >= 56) masks[3] = Le32(h + 52);
        } else if (compression != 0) {
            return SurfaceRef();
        }
    }
    const bool topDown = height < 0;
    // The height is held in 64 bits, so negating -2147483648 does not overflow; the result is
    // above INT_MAX and is refused on the next line.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return SurfaceRef();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return SurfaceRef();
    if (compression == 0) {
        // Uncompressed 16-bit pixels use five bits a channel and leave the top bit unused, so the
        // alpha mask stays 0.
        if (bpp == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (bpp == 32) {
            masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
        }
    } else if (bpp != 16 && bpp != 32) {
        return SurfaceRef();
    }
    SurfaceRef s = NewArgbSurface(static_cast<int>(width), static_cast<int>(height));
    if (!s) return SurfaceRef();

    // The colour table follows the header (and its masks, for a 40-byte header).
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        const size_t tableAt = 14 + size_t{headerSize};
        // A count of 0, or one too large for the depth, stands for the full table: 256 entries at
        // 8 bits.
        size_t count = paletteCount == 0 || paletteCount > (1u << bpp) ? (size_t{1} << bpp) : paletteCount;
        // The table may run up to the pixels, or to the end of the file when the pixel offset
        // points before the table. The count is then cut to the whole entries that fit, and
        // indices past them are drawn black.
        const size_t tableEnd = pixelsAt >= tableAt ? std::min<size_t>(pixelsAt, size) : size;
        if (tableAt > tableEnd) return SurfaceRef();
        count = std::min(count, (tableEnd - tableAt) / paletteEntry);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = data + tableAt + i * paletteEntry;
            palette.push_back(0xFF000000u | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0]);
        }
    }
    // Rows are padded to four bytes: three pixels at 24 bits are 72 bits, so a row takes 12 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // Dividing the remaining bytes by the height avoids an overflow in stride * height. Once this
    // holds, every row lies inside the file and the pixel loop needs no further bounds checks.
    if (pixelsAt > size || stride > (size - pixelsAt) / static_cast<size_t>(height)) return SurfaceRef();

    unsigned char* bits = cairo_image_surface_get_data(s.get());
    const int outStride = cairo_image_surface_get_stride(s.get());
    bool anyAlpha = false;
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first: with a height of 2, output row 0 comes from
        // file row 1.
        const uint8_t* in = data + pixelsAt + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * outStride);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t argb = 0xFF000000u;
            if (bpp <= 8) {
                const size_t bit = static_cast<size_t>(x) * bpp;
                // Pixels are packed from the high bits down. At 4 bits the byte 0x19 gives index 1
                // for x = 0 and index 9 for x = 1.
                const unsigned index = (in[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                argb = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (bpp == 24) {
                const uint8_t* p = in + x * 3;
                argb = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            } else {
                const uint32_t pixel = bpp == 16 ? Le16(in + x * 2) : Le32(in + x * 4);
                const uint32_t a = masks[3] ? Channel(pixel, masks[3]) : 255;
                // Only an alpha taken through a mask counts. Formats without one leave `anyAlpha`
                // false and are treated as opaque below.
                anyAlpha = anyAlpha || (masks[3] && a != 0);
                argb = (a << 24) | (uint32_t{Channel(pixel, masks[0])} << 16) |
                       (uint32_t{Channel(pixel, masks[1])} << 8) | Channel(pixel, masks[2]);
            }
            // The colour is stored straight for now, because whether the alpha bytes mean anything
            // is known only after the last pixel.
            out[x] = argb;
        }
    }
    // Straight colours to premultiplied; a 32-bit file whose alpha is 0 throughout (writers that
    // leave the byte unused) is opaque.
    const bool opaque = !anyAlpha;
    for (int64_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * outStride);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t p = out[x];
            if (opaque) {
                out[x] = p | 0xFF000000u;
                continue;
            }
            const uint32_t a = p >> 24;
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            // Red at half alpha, 0x80FF0000, becomes 0x80800000.
            out[x] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// The length is compared first, so memcmp never reads past the end of a short input.
bool Starts(const uint8_t* data, size_t size, const char* signature, size_t n) {
    return size >= n && std::memcmp(data, signature, n) == 0;
}

}  // namespace

// The file's name plays no part in choosing the decoder. An unknown signature gives an empty
// surface, just as a failed decode does.
SurfaceRef DecodePicture(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > kMaxPictureFileBytes) return SurfaceRef();
    if (Starts(data, size, "\x89PNG\r\n\x1a\n", 8)) return DecodePng(data, size);
    if (Starts(data, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg(data, size);
    if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6)) return DecodeGif(data, size);
    if (Starts(data, size, "BM", 2)) return DecodeBmp(data, size);
    return SurfaceRef();
}

}  // namespace win::gdi_detail

/*
 * Feeds DecodePicture with picture files made in memory and checks the size and pixels of the
 * surface it returns. PNG, JPEG and GIF bytes come from their own libraries, while BMP files are
 * put together by hand so that each header variant can be produced. Decode passes a byte string
 * on, and Pixels flattens the resulting surface into a list of premultiplied words. Lossless
 * formats are compared exactly and JPEG within a tolerance; the remaining tests use crafted, cut
 * and oversized files.
 */
#include "platform/gdi/image_file.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gif_writer_testing.h"

namespace {

using win::gdi_detail::DecodePicture;
using win::gdi_detail::SurfaceRef;

// Little-endian, as BMP fields are stored: 0x0102 becomes the bytes 02 01.
void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
// Big-endian, as PNG stores its lengths, dimensions and checksums: 13 becomes 00 00 00 0D.
void Put32Be(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG of straight RGBA pixels in the given libpng format, written by libpng.
std::string Png(int width, int height, uint32_t format, const std::vector<uint8_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports how much memory is needed. The second call writes the
    // file and sets `size` to the bytes used, to which the string is then trimmed.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// A JPEG of one colour (`components` 1 grey, 3 RGB), written by libjpeg.
std::string Jpeg(int width, int height, int components, const uint8_t color[3], bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager is attached before the compressor is created, since creation already
    // reports its errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and may replace it as it grows. It belongs to the caller, who
    // releases it with free once the bytes are copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before this call; quality and
    // progression adjust the defaults and come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    // One row is filled and written for every scanline. For grey only color[0] is copied.
    for (int x = 0; x < width; ++x) std::memcpy(&row[static_cast<size_t>(x) * components], color, components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    // Finishing flushes the last bytes and settles `buffer` and `size`, so the copy into the
    // string has to wait for it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// A 2 x 2 GIF whose logical screen is 3 x 2: its one frame at (1, 0), colours red, green, blue
// and (transparent) white; written by giflib.
std::string Gif(bool interlaced) {
    std::string out;
    int error = 0;
    GifFileType* gif = gdi_testing::OpenGifWriter(&out);
    const GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // Selects GIF89a, the version that has the graphics control extension written below.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 3, 2, 2, 0, map);
    // Flag bit 0 is set, the delay is 0 and the transparent index is 3, which makes the white
    // pixel see-through.
    const GifByteType control[4] = {0x01, 0, 0, 3};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    // The frame starts at column 1, so column 0 of the screen is left uncovered and must come out
    // transparent.
    EGifPutImageDesc(gif, 1, 0, 2, 2, interlaced, nullptr);
    // With only two rows the interlaced order is still 0, then 1, so the same lines serve both
    // variants and the expected pixels are equal.
    GifPixelType rows[2][2] = {{0, 1}, {2, 3}};
    for (auto& row : rows) EGifPutLine(gif, row, 2);
    EGifCloseFile(gif, &error);
    // giflib works with its own copy of the colour map, so this one is released separately.
    GifFreeMapObject(map);
    return out;
}

// A BMP file: `header` 12 (core), 40 or 108 bytes; bottom-up unless `topDown`.
std::string Bmp(int width, int height, int bpp, const std::string& pixels, int header = 40,
                const std::vector<uint32_t>& palette = {}, uint32_t compression = 0,
                const std::vector<uint32_t>& masks = {}, bool topDown = false) {
    std::string info;
    if (header == 12) {
        Put32(info, 12);
        Put16(info, width);
        Put16(info, height);
        Put16(info, 1);
        Put16(info, bpp);
    } else {
        Put32(info, header);
        Put32(info, width);
        Put32(info, static_cast<uint32_t>(topDown ? -height : height));
        Put16(info, 1);
        Put16(info, bpp);
        Put32(info, compression);
        Put32(info, static_cast<uint32_t>(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        // An empty palette writes a count of 0, which the decoder reads as a full table for depths
        // up to 8 bits.
        Put32(info, static_cast<uint32_t>(palette.size()));
        Put32(info, 0);
        // Longer headers hold the masks at byte 40 and are padded to their full length. A 40-byte
        // header has them appended behind it. Between them the two forms reach both places where
        // DecodeBmp looks for masks.
        if (header > 40) {
            for (size_t i = 0; i < 4; ++i) Put32(info, i < masks.size() ? masks[i] : 0);
            info.resize(header, '\0');
        } else {
            for (uint32_t m : masks) Put32(info, m);
        }
    }
    std::string table;
    for (uint32_t c : palette) {
        // Colour entries after a core header are three bytes, blue, green and red; the longer
        // headers use four.
        if (header == 12) {
            table.push_back(static_cast<char>(c & 0xFF));
            table.push_back(static_cast<char>((c >> 8) & 0xFF));
            table.push_back(static_cast<char>((c >> 16) & 0xFF));
        } else {
            Put32(table, c);
        }
    }
    std::string s = "BM";
    Put32(s, static_cast<uint32_t>(14 + info.size() + table.size() + pixels.size()));
    Put32(s, 0);
    // The offset of the pixels, which the decoder follows: 54 for a 24-bit file with a 40-byte
    // header and no palette.
    Put32(s, static_cast<uint32_t>(14 + info.size() + table.size()));
    return s + info + table + pixels;
}

std::vector<uint32_t> Pixels(const SurfaceRef& s) {
    std::vector<uint32_t> out;
    const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    const unsigned char* bits = cairo_image_surface_get_data(s.get());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(y) * stride);
        // Only the `w` pixels of each row are copied, so any padding within the stride stays out
        // of the comparison.
        out.insert(out.end(), row, row + w);
    }
    return out;
}

SurfaceRef Decode(const std::string& bytes) {
    return DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One decoding case with the exact result expected. The size is listed as well as the pixels,
// because a 3 x 2 and a 2 x 3 picture have equally many.
struct Exact {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows top-down
};

// Every format the programs load, chosen by its signature whatever the file's name.
TEST(PictureDecoders, EachFormatDecodesToPremultipliedPixels) {
    // Opaque red, green at alpha 128, blue at alpha 0 and opaque white. Premultiplied, the green
    // becomes 0x80008000 and the blue becomes all zero.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> grey = {0, 255, 128, 64};
    const std::vector<uint8_t> greyAlpha = {255, 255, 0, 0};
    // Two 24-bit pixels take 6 bytes, and 2 more pad the row to 8. Each pixel is stored blue
    // first.
    const std::string rows24 = std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) +  // bottom row: red, green
                               std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);   // top: blue, white
    // Some values traced: 0xA0 starts with the bits 1, 0, 1, giving white, black, white. The 4-bit
    // byte 0x19 holds index 1, red, and index 9, which the two-entry table lacks, so black. A lone
    // 32-bit pixel with alpha 0 is made opaque, but beside a pixel of alpha 0x80 an alpha of 0
    // stays transparent. The last case swaps the red and blue masks, so its first byte is red.
    const std::vector<Exact> cases = {
        {"png rgba", Png(2, 2, PNG_FORMAT_RGBA, rgba), 2, 2, {0xFFFF0000, 0x80008000, 0x00000000, 0xFFFFFFFF}},
        {"png grey", Png(2, 2, PNG_FORMAT_GRAY, grey), 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF404040}},
        {"png grey alpha", Png(2, 1, PNG_FORMAT_GA, greyAlpha), 2, 1, {0xFFFFFFFF, 0x00000000}},
        {"gif", Gif(false), 3, 2, {0x00000000, 0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF, 0x00000000}},
        {"gif interlaced", Gif(true), 3, 2, {0x00000000, 0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF, 0x00000000}},
        {"bmp 24", Bmp(2, 2, 24, rows24), 2, 2, {0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00}},
        {"bmp 24 top-down", Bmp(2, 2, 24, rows24, 40, {}, 0, {}, true), 2, 2,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {"bmp core 8", Bmp(3, 1, 8, std::string("\x01\x00\x02\x00", 4), 12, {0x000000FF, 0x00FF0000, 0x0000FF00}),
         3, 1, {0xFFFF0000, 0xFF0000FF, 0xFF00FF00}},
        {"bmp 1", Bmp(3, 1, 1, std::string("\xA0\x00\x00\x00", 4), 40, {0x00000000, 0x00FFFFFF}), 3, 1,
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"bmp 4 index past the table", Bmp(2, 1, 4, std::string("\x19\x00\x00\x00", 4), 40, {0, 0x00FF0000}), 2,
         1, {0xFFFF0000, 0xFF000000}},
        {"bmp 16 555", Bmp(2, 1, 16, std::string("\x00\x7C\xFF\x7F", 4)), 2, 1, {0xFFFF0000, 0xFFFFFFFF}},
        {"bmp 16 565 fields", Bmp(2, 1, 16, std::string("\x00\xF8\xE0\x07", 4), 40, {}, 3, {0xF800, 0x07E0, 0x001F}),
         2, 1, {0xFFFF0000, 0xFF00FF00}},
        {"bmp 32 unused alpha", Bmp(1, 1, 32, std::string("\x10\x20\x30\x00", 4)), 1, 1, {0xFF302010}},
        {"bmp 32 alpha", Bmp(2, 1, 32, std::string("\x00\x00\xFF\x80\x00\x00\xFF\x00", 8)), 2, 1,
         {0x80800000, 0x00000000}},
        {"bmp v4 fields", Bmp(1, 1, 32, std::string("\xFF\x00\x00\xFF", 4), 108, {}, 3,
                              {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}),
         1, 1, {0xFFFF0000}},
    };
    for (const Exact& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceRef s = Decode(c.bytes);
        // The reads that follow go through the surface, so a null one has to end the test here.
        ASSERT_TRUE(s);
        EXPECT_EQ(cairo_image_surface_get_width(s.get()), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(s.get()), c.height);
        const std::vector<uint32_t> got = Pixels(s);
        // Equal lengths are asserted before the loop indexes both lists.
        ASSERT_EQ(got.size(), c.pixels.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.pixels[i]) << std::hex << i;
    }
}

// JPEG is lossy, so each channel may differ by up to 4 from the colour encoded. The grey case uses
// only the first component, 250, and expects 0xFA in all three channels.
TEST(PictureDecoders, JpegsDecodeInTheirColours) {
    const uint8_t orange[3] = {250, 128, 10};
    const struct {
        const char* name;
        std::string bytes;
        uint32_t near;
    } cases[] = {
        {"rgb", Jpeg(16, 8, 3, orange), 0xFFFA800A},
        {"progressive", Jpeg(16, 8, 3, orange, true), 0xFFFA800A},
        {"grey", Jpeg(8, 8, 1, orange), 0xFFFAFAFA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceRef s = Decode(c.bytes);
        ASSERT_TRUE(s);
        const std::vector<uint32_t> got = Pixels(s);
        ASSERT_FALSE(got.empty());
        for (int shift : {24, 16, 8, 0}) {
            // The pictures are one flat colour and at least 8 pixels wide, so pixel 5 of the first
            // row stands for the rest.
            EXPECT_NEAR(static_cast<int>((got[5] >> shift) & 0xFF), static_cast<int>((c.near >> shift) & 0xFF), 4);
        }
    }
}

// Files crafted against the decoder the programs used before: a Huffman table whose code counts
// add up to more than the 256 symbols a table holds (it wrote past the table), and a PNG whose
// first image-data chunk is empty (a valid file; it made the old decoder copy from nowhere).
TEST(PictureDecoders, CraftedFilesAreRefusedOrDecodedSafely) {
    // One byte for the table's class and number, then 16 code counts of 17 each. Together they
    // announce 16 * 17 = 272 symbols, and that many follow, so the segment is complete and only
    // the total is wrong.
    std::string dht = std::string(1, '\0') + std::string(16, '\x11') + std::string(272, '\x01');
    std::string jpeg = std::string("\xFF\xD8\xFF\xC4", 4);
    // A segment's length is big-endian and includes its own two bytes: 289 + 2 = 291, stored as 01
    // 23.
    jpeg.push_back(static_cast<char>((dht.size() + 2) >> 8));
    jpeg.push_back(static_cast<char>((dht.size() + 2) & 0xFF));
    jpeg += dht + std::string("\xFF\xD9", 2);
    // The bytes begin with the JPEG signature, so the refusal must come from the JPEG decoder and
    // not from an unknown format.
    EXPECT_FALSE(Decode(jpeg));

    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c;
        // The length covers only the data, whereas the checksum covers the type and the data.
        Put32Be(c, static_cast<uint32_t>(data.size()));
        c += type + data;
        const std::string crcOver = type + data;
        Put32Be(c, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(crcOver.data()), static_cast<uInt>(crcOver.size()))));
        return c;
    };
    std::string ihdr;
    Put32Be(ihdr, 1);
    Put32Be(ihdr, 1);
    // The rest of the 13-byte header: 8 bits a channel, colour type 6 for RGBA, then compression,
    // filter and interlace methods of 0.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    // The row's filter byte, 0, followed by one opaque red pixel. The explicit length is needed
    // because the literal contains zero bytes.
    const std::string raw("\x00\xFF\x00\x00\xFF", 5);
    // compressBound gives the largest size the result can have; the string is cut to the real size
    // afterwards.
    std::string packed(compressBound(raw.size()), '\0');
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                       raw.size()),
              Z_OK);
    packed.resize(packedSize);
    // A PNG's compressed stream is all its IDAT chunks joined together, so an empty first one
    // changes nothing and the red pixel must still appear.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") +
                            chunk("IDAT", packed) + chunk("IEND", "");
    const SurfaceRef s = Decode(png);
    ASSERT_TRUE(s);
    EXPECT_EQ(Pixels(s), std::vector<uint32_t>{0xFFFF0000});
}

// Damaged and unknown files give no picture; sizes beyond one surface are refused before any
// pixel memory is taken.
TEST(PictureDecoders, DamagedUnknownAndOversizedFilesGiveNoPicture) {
    const std::vector<uint8_t> rgba(4 * 4 * 4, 200);
    const std::string png = Png(4, 4, PNG_FORMAT_RGBA, rgba);
    const uint8_t grey[3] = {9, 9, 9};
    const std::string jpeg = Jpeg(8, 8, 3, grey);
    std::string hugeBmp = Bmp(1, 1, 24, std::string(4, '\0'));
    // A BMP's width is at bytes 18 to 21 and its height at 22 to 25, low byte first. 65536 * 257
    // is 16842752 pixels.
    hugeBmp[18] = '\x00', hugeBmp[19] = '\x00', hugeBmp[20] = '\x01';  // 65536 wide
    hugeBmp[22] = '\x01', hugeBmp[23] = '\x01';                         // 257 high: over 16M pixels
    std::string hugePng = png;
    // A PNG's width is at bytes 16 to 19 and its height at 20 to 23, high byte first.
    hugePng[18] = '\x40', hugePng[19] = '\x00', hugePng[22] = '\x40', hugePng[23] = '\x00';  // 16384 x 16384
    // The checksum over the chunk's type and 13 data bytes is made anew, so that the size is the
    // reason for the refusal and not a wrong checksum.
    const uLong ihdrCrc = crc32(0, reinterpret_cast<const Bytef*>(hugePng.data() + 12), 17);
    for (int i = 0; i < 4; ++i) hugePng[29 + i] = static_cast<char>((ihdrCrc >> (24 - 8 * i)) & 0xFF);
    std::string screenGif = Gif(false);
    // The logical screen's width and height are at bytes 6 to 9, low byte first. The frame stays 2
    // x 2, so this tests the limit on the screen.
    screenGif[6] = '\x00', screenGif[7] = '\x40', screenGif[8] = '\x00', screenGif[9] = '\x40';  // 16384 x 16384
    // The GIF without a frame is cut at its first comma, the byte that introduces an image, and
    // closed with a semicolon, the trailer. The cut BMP supplies 10 pixel bytes where two padded
    // rows need 16. The RLE case differs from a supported 8-bit file by its compression value of
    // 1.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture"},
        {"png cut", png.substr(0, png.size() / 2)},
        {"png signature only", png.substr(0, 8)},
        {"jpeg cut", jpeg.substr(0, 40)},
        {"gif cut", Gif(false).substr(0, 20)},
        {"gif without a frame", Gif(false).substr(0, Gif(false).find(',')) + ";"},
        {"bmp header only", Bmp(2, 2, 24, "").substr(0, 30)},
        {"bmp pixels cut", Bmp(2, 2, 24, std::string(10, '\0'))},
        {"bmp rle", Bmp(2, 2, 8, std::string(8, '\0'), 40, {0, 0}, 1)},
        {"bmp bits 7", Bmp(2, 2, 7, std::string(8, '\0'))},
        {"bmp oversized", hugeBmp},
        {"png oversized", hugePng},
        {"gif screen oversized", screenGif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode(c.bytes));
    }
}

}  // namespace

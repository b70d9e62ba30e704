/*
 * Turns a GIF held in memory into a screen description plus frames of colour indices, and expands
 * one frame to 32-bit pixels on request. ParseGif walks the records in file order: a graphic
 * control extension fills a pending frame, and the next image descriptor sends that frame to
 * ReadFrame for its position, colours and rows. A byte budget passed by reference shrinks with
 * each frame before its buffers are allocated. A bad record discards the whole result, except
 * where the input simply ends after a complete frame.
 */
#include "platform/d2d/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/image_file.h"

namespace d2d::detail {
namespace {

constexpr int kMaxSide = 16384;
// The area needs its own limit: two sides of 16384 would give 2^28 pixels, while this allows 2^24,
// such as 4096 x 4096.
constexpr size_t kMaxFramePixels = size_t{1} << 24;  // the largest surface: a frame becomes one

// A missing or empty map gives an empty table, which FramePixels later shows as opaque black. Red
// (255, 0, 0) becomes 0xFFFF0000.
std::vector<uint32_t> Colors(const ColorMapObject* map) {
    std::vector<uint32_t> out;
    if (!map || !map->Colors || map->ColorCount <= 0) return out;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        out.push_back(0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue);
    }
    return out;
}

struct Closer {
    GifFileType* gif;
    ~Closer() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// `budget` is what the file's frames may still hold; the frame's share is taken off it.
bool ReadFrame(GifFileType* gif, GifFile& file, GifFrame frame, size_t& budget) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxSide || d.Height > kMaxSide ||
        size_t(d.Width) * size_t(d.Height) > kMaxFramePixels) {
        return false;
    }
    const size_t colors = d.ColorMap ? size_t(std::max(d.ColorMap->ColorCount, 0)) : file.globalColors.size();
    // Counted before anything is allocated. A 100 x 100 frame with two colours costs
    // sizeof(GifFrame) + 10000 + 8 bytes.
    const size_t held = sizeof(GifFrame) + size_t(d.Width) * size_t(d.Height) + 4 * std::min<size_t>(colors, 256);
    // Compared before subtracting, since an unsigned budget would wrap round to a huge value.
    if (held > budget) return false;
    budget -= held;
    frame.left = d.Left;
    frame.top = d.Top;
    frame.width = d.Width;
    frame.height = d.Height;
    frame.colors = d.ColorMap ? Colors(d.ColorMap) : file.globalColors;
    frame.indices.assign(size_t(d.Width) * size_t(d.Height), 0);
    auto row = [&](int y) { return DGifGetLine(gif, &frame.indices[size_t(y) * size_t(d.Width)], d.Width) != GIF_ERROR; };
    if (d.Interlace) {
        static const int offsets[] = {0, 4, 2, 1};
        static const int jumps[] = {8, 8, 4, 2};
        // Interlaced rows arrive in four passes but are written to their final place. For height
        // 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = offsets[pass]; y < d.Height; y += jumps[pass]) {
                if (!row(y)) return false;
            }
        }
    } else {
        for (int y = 0; y < d.Height; ++y) {
            if (!row(y)) return false;
        }
    }
    // Appended only once every row has been read, so a frame cut short never reaches the list.
    file.frames.push_back(std::move(frame));
    return true;
}

}  // namespace

std::optional<GifFile> ParseGif(const uint8_t* data, size_t size, size_t maxHeldBytes) {
    win::gdi_detail::GifMemory source{data, size, 0};
    int error = 0;
    // Declared after `source`, so it is destroyed first and giflib closes while its input still
    // exists.
    Closer closer{DGifOpen(&source, &win::gdi_detail::ReadGifMemory, &error)};
    GifFileType* gif = closer.gif;
    if (!gif) return std::nullopt;
    GifFile file;
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > kMaxSide || gif->SHeight > kMaxSide) {
        return std::nullopt;
    }
    file.width = gif->SWidth;
    file.height = gif->SHeight;
    file.aspect = gif->AspectByte;
    file.hasGlobalTable = gif->SColorMap != nullptr;
    file.backgroundIndex = static_cast<uint8_t>(gif->SBackGroundColor);
    file.globalColors = Colors(gif->SColorMap);

    GifFrame pending;  // carries the graphic control of the next frame
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            // A file cut after its last whole frame still shows those frames.
            if (!file.frames.empty() && source.at == source.size) break;
            return std::nullopt;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (!ReadFrame(gif, file, pending, maxHeldBytes)) return std::nullopt;
            // A control block applies to one image only; without the reset, a later frame lacking
            // its own would inherit this delay and transparent index.
            pending = GifFrame();
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return std::nullopt;
            // Decided before hasApplication is set, so this extension's sub-blocks are collected
            // while those of later application extensions are read and dropped.
            const bool application = code == APPLICATION_EXT_FUNC_CODE && !file.hasApplication && block;
            // block[0] is the length, so at least 4 makes block[1] to block[4] readable. A flags
            // byte of 0x09 gives disposal 2 and a transparent index; delay bytes 0x2C, 0x01 give
            // 300.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                pending.hasControl = true;
                pending.disposal = static_cast<uint8_t>((block[1] >> 2) & 0x07);
                pending.delay = static_cast<uint16_t>(block[2] | (block[3] << 8));
                pending.transparent = (block[1] & 0x01) ? block[4] : -1;
            }
            if (application) {
                file.hasApplication = true;
                file.applicationId.assign(block + 1, block + 1 + block[0]);
            }
            // Sub-blocks are read to the end even for ignored extensions, because the next record
            // starts only after them.
            for (;;) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return std::nullopt;
                if (!block) break;
                if (application) file.applicationData.insert(file.applicationData.end(), block, block + 1 + block[0]);
            }
        } else {
            return std::nullopt;
        }
    }
    if (file.frames.empty()) return std::nullopt;
    return file;
}

std::vector<uint32_t> FramePixels(const GifFrame& frame) {
    std::vector<uint32_t> out(frame.indices.size(), 0);
    for (size_t i = 0; i < frame.indices.size(); ++i) {
        const int index = frame.indices[i];
        // Indices run from 0 to 255, so the default of -1 matches none; skipped pixels keep their
        // initial zero.
        if (index == frame.transparent) continue;
        out[i] = index < static_cast<int>(frame.colors.size()) ? frame.colors[index] : 0xFF000000u;
    }
    return out;
}

}  // namespace d2d::detail

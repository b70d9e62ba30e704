// Internal to platform/d2d: a GIF file read whole with giflib, frames kept as colour indices.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace d2d::detail {

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> colors;  // the frame's colour table (local, else global), 0xAARRGGBB
    std::vector<uint8_t> indices;  // width x height, top-down, deinterlaced
    bool hasControl = false;
    uint16_t delay = 0;  // hundredths of a second
    uint8_t disposal = 0;
    int transparent = -1;
};

struct GifFile {
    int width = 0, height = 0;
    uint8_t aspect = 0;
    bool hasGlobalTable = false;
    uint8_t backgroundIndex = 0;
    std::vector<uint32_t> globalColors;
    bool hasApplication = false;
    std::vector<uint8_t> applicationId;    // the first block (11 bytes for the known ones)
    std::vector<uint8_t> applicationData;  // its sub-blocks, each with its size byte
    std::vector<GifFrame> frames;
};

// What the frames of one file may hold in all (their pixels and colour tables), so that a small
// file whose frames compress well cannot take more memory than this.
constexpr size_t kMaxHeldFrameBytes = size_t{512} << 20;

// Nothing for bytes that are not a whole GIF (a file that ends after its last whole frame is
// taken as ended there), whose sizes are out of range (a side above 16384, a frame above the
// largest surface), or whose frames hold more than `maxHeldBytes`.
std::optional<GifFile> ParseGif(const uint8_t* data, size_t size, size_t maxHeldBytes = kMaxHeldFrameBytes);

// The frame's pixels, premultiplied: its transparent index (when it has one) is fully
// transparent; an index beyond the colour table is opaque black.
std::vector<uint32_t> FramePixels(const GifFrame& frame);

}  // namespace d2d::detail

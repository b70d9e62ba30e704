// Internal to platform/gdi: picture files read whole (bounded) and decoded to surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"

struct GifFileType;

namespace win::gdi_detail {

// Bytes in memory that giflib reads through ReadGifMemory (the file's UserData points here).
struct GifMemory {
    const uint8_t* data;
    size_t size;
    size_t at;
};
int ReadGifMemory(GifFileType* gif, unsigned char* out, int wanted);

// Reads a whole file at a program path. False when it is missing, unreadable or larger than
// `limit` bytes (nothing beyond the limit is read).
bool ReadWholeFile(const std::wstring& path, size_t limit, std::vector<uint8_t>* out);

// Picture files larger than this are not pictures the programs show.
constexpr size_t kMaxPictureFileBytes = size_t{32} << 20;

// Decodes a PNG (or JPEG, BMP, GIF first frame) held in memory into a premultiplied ARGB32
// surface; null when the bytes are not a picture or its size is out of range.
SurfaceRef DecodePicture(const uint8_t* data, size_t size);

// Premultiplies straight RGBA bytes into a surface row (0xAARRGGBB words).
void StoreRgbaRow(const uint8_t* rgba, int width, uint32_t* row);

}  // namespace win::gdi_detail

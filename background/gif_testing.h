// Test support: small GIF files written with giflib, and a visible window on the test thread.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gif_testing {

// Palette of the pictures: 0 red, 1 green, 2 blue, 3 white.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

struct FrameSpec {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> indices;  // width x height; empty: all `fill`
    uint8_t fill = 0;
    bool control = true;
    uint16_t delay = 10;  // hundredths
    uint8_t disposal = 1;
    int transparent = -1;
};

struct GifSpec {
    int width = 4, height = 4;
    bool globalTable = true;  // else every frame has the palette as its local table
    uint8_t background = 3;
    uint8_t aspect = 0;
    std::optional<uint16_t> loops;  // a NETSCAPE2.0 extension with this count
    std::vector<FrameSpec> frames;
};

inline int Append(GifFileType* gif, const GifByteType* bytes, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), n);
    return n;
}

inline ColorMapObject* Palette() {
    const GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    return GifMakeMapObject(4, colors);
}

// The bytes of the GIF (empty when giflib refused to write it).
inline std::string MakeGif(const GifSpec& spec) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Append, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* palette = Palette();
    bool ok = EGifPutScreenDesc(gif, spec.width, spec.height, 8, spec.background,
                                spec.globalTable ? palette : nullptr) == GIF_OK;
    if (ok && spec.loops) {
        const uint8_t data[3] = {1, static_cast<uint8_t>(*spec.loops & 0xFF), static_cast<uint8_t>(*spec.loops >> 8)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, data) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (const FrameSpec& f : spec.frames) {
        if (!ok) break;
        if (f.control) {
            const uint8_t gce[4] = {static_cast<uint8_t>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)),
                                    static_cast<uint8_t>(f.delay & 0xFF), static_cast<uint8_t>(f.delay >> 8),
                                    static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false,
                                    spec.globalTable ? nullptr : palette) == GIF_OK;
        std::vector<uint8_t> indices = f.indices;
        if (indices.empty()) indices.assign(size_t(f.width) * f.height, f.fill);
        for (int y = 0; ok && y < f.height; ++y) ok = EGifPutLine(gif, &indices[size_t(y) * f.width], f.width) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(palette);
    if (!ok) return {};
    out[12] = static_cast<char>(spec.aspect);  // giflib writes no aspect byte of its own
    return out;
}

}  // namespace gif_testing

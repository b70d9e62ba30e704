// Test helper: GIF files written with giflib into memory.
#pragma once

#include <gif_lib.h>

#include <string>

namespace gdi_testing {

// Opens a giflib writer that appends to `out`; null when giflib refuses.
inline GifFileType* OpenGifWriter(std::string* out) {
    int error = 0;
    return EGifOpen(
        out,
        [](GifFileType* g, const GifByteType* bytes, int n) {
            static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(bytes), n);
            return n;
        },
        &error);
}

}  // namespace gdi_testing

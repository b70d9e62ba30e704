// Test helpers: ICO files made in memory, for the tests of icons and of what loads them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gdi_testing {

inline void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A PNG of one opaque colour, made with cairo in memory.
inline std::string SolidPng(int size, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

struct Entry {
    int size;
    std::string data;
};

// An ICO file of the entries, in order.
inline std::string Ico(const std::vector<Entry>& entries) {
    std::string s;
    Put16(s, 0);
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(entries.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
    for (const Entry& e : entries) {
        s.push_back(static_cast<char>(e.size & 0xFF));
        s.push_back(static_cast<char>(e.size & 0xFF));
        Put16(s, 0);
        Put16(s, 1);
        Put16(s, 32);
        Put32(s, static_cast<uint32_t>(e.data.size()));
        Put32(s, offset);
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const Entry& e : entries) s += e.data;
    return s;
}

}  // namespace gdi_testing

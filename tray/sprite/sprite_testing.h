// Test helper of the sprite's window tests: what a window shows, painted on its own thread,
// written to the test-output folder as PNG (kept for a person to look at) and read back.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/window.h"
#include "testing/ui_thread.h"

namespace sprite_testing {

// Null when nothing could be written.
inline std::unique_ptr<Gdiplus::Bitmap> WindowPng(testing_support::UiThread& ui, win::HWND hwnd,
                                                  const std::string& name) {
    const std::wstring path = gdi_testing::OutputPath(name);
    const bool written = ui.Call([&] {
        win::UpdateWindow(hwnd);
        return win::WriteSurfacePng(hwnd, path);
    });
    if (!written) return nullptr;
    return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path.c_str()));
}

}  // namespace sprite_testing

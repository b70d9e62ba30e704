// GIF files through the advertising window's player: load (window and compose targets of the
// picture's size), every frame composed twice round, painted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "background/gif_player.h"
#include "fuzz/fuzz_support.h"
#include "platform/win/window.h"

// Writes the input to a file and plays it in a fresh player. The temporary folder, COM and the
// window are set up on the first input only and serve the whole run, so the player is the part
// that starts anew each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto& folder = fuzz_support::Folder();
    static const win::HWND window = [] {
        d2d::CoInitialize(nullptr);
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = L"GifPlayerFuzz";
        win::RegisterClassExW(&wc);
        return win::CreateWindowExW(0, L"GifPlayerFuzz", L"", win::WS_POPUP | win::WS_VISIBLE, 10, 20, 1, 1,
                                    win::HWND(), nullptr, nullptr, nullptr);
    }();
    const std::wstring path = folder.Write("a.gif", std::string(reinterpret_cast<const char*>(data), size)).wstring();
    GifPlayer player;
    player.window_ = window;
    if (d2d::FAILED(player.Load(path))) return 0;
    // The cap bounds the time one input can take: 10 frames give 20 steps, 40 frames stop at 64.
    for (win::UINT i = 0; i < 2 * player.frameCount() && i < 64; ++i) {
        if (d2d::FAILED(player.ComposeNextFrame())) break;
    }
    player.Paint();
    (void)player.ComposedPixels();
    return 0;
}

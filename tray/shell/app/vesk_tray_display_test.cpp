// The whole tray program on a real display: started under Xvfb with a window manager and a
// compositor, its ball appears at its default place with its body, shadow and quote line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/x11/x11_testing.h"

namespace {

using x11_testing::Near;
using x11_testing::WaitFor;

// Channels of a 0x00RRGGBB pixel, summed: how light it is.
int Lightness(uint32_t p) {
    return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
}

TEST(VeskTrayDisplay, TheBallAppearsAtItsDefaultPlaceOnTheDisplay) {
    x11_testing::XServer server(1600, 900);
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(server.StartWindowManager());
    ASSERT_TRUE(server.StartCompositor());
    pid_t tray = x11_testing::Spawn({VESK_TRAY_EXE}, {"DISPLAY=" + server.display(), "VESK_HEADLESS=0"});
    ASSERT_GT(tray, 0);

    // The default place: 218 pixels left of the work area's right edge, a third of the way down.
    const int left = 1600 - 218, top = 900 / 3 - 35;
    const bool shown = WaitFor([&] { return Near(server.Pixel(left + 12, top + 40), 0xFFFFFF, 6); }, 20000);
    EXPECT_TRUE(
        server.WriteRootPng((std::filesystem::path(VESK_GDI_TEST_OUTPUT_W) / "vesk_tray_ball.png").string()));
    if (!shown) {
        x11_testing::Stop(tray);
        FAIL() << "no ball at its place: " << std::hex << server.Pixel(left + 12, top + 40);
    }
    EXPECT_TRUE(Near(server.Pixel(left + 54, top + 15), 0xFFFFFF, 6));
    const uint32_t background = server.Pixel(800, 800);  // the desktop as the compositor paints it
    // The shadow: a little darker than the desktop beside the body; the window's corner shows
    // the desktop itself.
    const uint32_t shadow = server.Pixel(left + 4, top + 35);
    EXPECT_LT(Lightness(shadow), Lightness(background));
    EXPECT_GT(Lightness(shadow), Lightness(background) - 120);
    EXPECT_TRUE(Near(server.Pixel(left, top), background, 2));
    // Ink on the white body: the code line, and the quote line's placeholders ("--") below it.
    auto ink = [&](int x, int y, int w, int h) {
        int n = 0;
        for (uint32_t p : server.Image(left + x, top + y, w, h)) n += Lightness(p) < 3 * 160;
        return n;
    };
    EXPECT_GT(ink(58, 10, 126, 22), 60);
    EXPECT_GT(ink(58, 35, 126, 21), 6);
    EXPECT_EQ(ink(120, 35, 60, 21), 0);  // nothing past the placeholders
    // The end of the login ends it cleanly, presenter and all.
    kill(tray, SIGTERM);
    int status = -1;
    if (WaitFor([&] { return waitpid(tray, &status, WNOHANG) == tray; }, 20000)) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        ADD_FAILURE() << "the program did not end";
        x11_testing::Stop(tray);
    }
}

}  // namespace

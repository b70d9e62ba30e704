// The presenter against a real X server: windows of the model at their place with their
// pixels, input from an outside client, monitors, the foreground window of another program,
// the notification icon on a private session bus, and the display going away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/desktop.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/monitors.h"
#include "platform/win/presenter.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"
#include "platform/x11/presenter.h"
#include "platform/x11/x11_testing.h"
#include "testing/message_log.h"
#include "testing/ui_thread.h"

namespace {

using namespace win;
using testing_support::MessageLog;
using testing_support::UiThread;
using x11_testing::Near;
using x11_testing::WaitFor;
using x11_testing::XServer;

std::string OutputPath(const std::string& name) { return std::string(VESK_X11_TEST_OUTPUT) + "/" + name; }

// The ball-like picture: a transparent margin, an opaque body, a half-transparent red strip at
// its right end and a faint shadow band below it. Premultiplied.
constexpr int kW = 160, kH = 90;
constexpr uint32_t kBody = 0xFF3070C0u, kStrip = 0xA0A00000u, kShadow = 0x40000000u;
constexpr uint32_t kBelow = 0x00C000u;  // what the normal window below paints

uint32_t PictureAt(int x, int y) {
    if (x < 8 || x >= kW - 8 || y < 8 || y >= kH - 8) return 0;
    if (y >= kH - 16) return kShadow;
    if (x >= kW - 28) return kStrip;
    return kBody;
}

// Shows the picture as a layered window's content at `at` (the window's own thread).
void ShowLayered(HWND hwnd, POINT at) {
    void* bits = nullptr;
    BITMAPINFO info;
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = -kH;
    info.bmiHeader.biBitCount = 32;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) px[y * kW + x] = PictureAt(x, y);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SIZE size{kW, kH};
    POINT from{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(UpdateLayeredWindow(hwnd, nullptr, &at, &size, dc, &from, 0, &blend, ULW_ALPHA));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

// A window that paints itself one colour.
void PaintSolid(MessageLog& log, HWND hwnd, Gdiplus::ARGB color) {
    log.OnMessage(hwnd, [color](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        {
            Gdiplus::Graphics g(dc);
            Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
            RECT r;
            GetClientRect(h, &r);
            g.FillRectangle(&brush, 0, 0, static_cast<int>(r.right), static_cast<int>(r.bottom));
        }
        EndPaint(h, &ps);
        return 0;
    });
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("VESK_HEADLESS");
        desktop::Reset();
    }
    void TearDown() override {
        x11::Stop();
        desktop::Reset();
    }
    XServer server;
};

// The root's pixel at a point once it settles on `want` (or the last one read).
uint32_t PixelBecomes(XServer& server, int x, int y, uint32_t want) {
    uint32_t got = 0;
    WaitFor([&] {
        x11::Flush();
        got = server.Pixel(x, y);
        return Near(got, want);
    });
    return got;
}

// What the window painted, seen in the root's pixels at its place; `composited` says whether
// the alpha blends over what lies below or the shape cuts the margin.
void ExpectPicture(XServer& server, int left, int top, bool composited, const char* png) {
    auto blend = [](uint32_t src, uint32_t dst) {
        const uint32_t a = src >> 24;
        uint32_t out = 0;
        for (int s = 0; s < 24; s += 8) {
            out |= std::min<uint32_t>(255, ((src >> s) & 0xFF) + ((dst >> s) & 0xFF) * (255 - a) / 255) << s;
        }
        return out;
    };
    ASSERT_TRUE(WaitFor([&] {
        x11::Flush();
        return Near(server.Pixel(left + 20, top + 20), kBody & 0xFFFFFF);
    })) << std::hex << server.Pixel(left + 20, top + 20);
    EXPECT_TRUE(server.WriteRootPng(OutputPath(png)));
    const auto px = server.Image(left, top, kW, kH);
    ASSERT_EQ(px.size(), static_cast<size_t>(kW * kH));
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint32_t src = PictureAt(x, y);
            uint32_t want;
            if (composited) {
                want = blend(src, kBelow);
            } else {
                // Under half opacity the pixel is cut; above it shows its own colour, opaque.
                const uint32_t a = src >> 24;
                want = a < 128 ? kBelow : a == 255 ? (src & 0xFFFFFF) : 0xFF0000;
            }
            if (!Near(px[static_cast<size_t>(y * kW + x)], want, 4) && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << px[static_cast<size_t>(y * kW + x)]
                              << ", not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

void LayeredWindowAboveANormalOne(XServer& server, bool composited) {
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    UiThread ui;
    MessageLog log;
    HWND normal, ball;
    ui.Run([&] {
        normal = log.Create(L"normal", WS_OVERLAPPEDWINDOW, 0, RECT{100, 100, 600, 500});
        PaintSolid(log, normal, 0xFF000000u | kBelow);
        ShowWindow(normal, SW_SHOW);
        ball = log.Create(L"ball", WS_POPUP, WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, RECT{0, 0, 10, 10});
        ShowLayered(ball, POINT{150, 150});
        ShowWindow(ball, SW_SHOWNA);
    });
    const std::string name = composited ? "composited" : "shaped";
    ASSERT_TRUE(Near(PixelBecomes(server, 105, 105, kBelow), kBelow));
    ExpectPicture(server, 150, 150, composited, (name + "_shown.png").c_str());

    // Hidden: the normal window shows there; shown again: the picture is back.
    ui.Run([&] { ShowWindow(ball, SW_HIDE); });
    EXPECT_TRUE(Near(PixelBecomes(server, 170, 170, kBelow), kBelow));
    ui.Run([&] { ShowWindow(ball, SW_SHOWNA); });
    ExpectPicture(server, 150, 150, composited, (name + "_shown_again.png").c_str());

    // Moved, also partly off the screen (a snapped ball): the model's place holds.
    ui.Run([&] { SetWindowPos(ball, HWND(), 300, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
    ExpectPicture(server, 300, 220, composited, (name + "_moved.png").c_str());
    ui.Run([&] { SetWindowPos(ball, HWND(), -40, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
    EXPECT_TRUE(Near(PixelBecomes(server, 0, 170, kBody & 0xFFFFFF), kBody & 0xFFFFFF));  // picture x 40
    EXPECT_TRUE(Near(server.Pixel(kW - 40 - 8 + 2, 170), kBelow));  // its right margin
    EXPECT_TRUE(server.WriteRootPng(OutputPath(name + "_off_screen.png")));
    RECT placed;
    GetWindowRect(ball, &placed);
    EXPECT_EQ(placed.left, -40);
    // The normal window stayed where the model put it, under the window manager too.
    EXPECT_TRUE(Near(server.Pixel(105, 105), kBelow));
    EXPECT_TRUE(Near(server.Pixel(595, 495), kBelow));
    EXPECT_FALSE(Near(server.Pixel(605, 505), kBelow));
}

TEST_F(DisplayTest, LayeredWindowBlendsAtItsPlaceUnderACompositor) {
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(server.StartWindowManager());
    ASSERT_TRUE(server.StartCompositor());
    LayeredWindowAboveANormalOne(server, true);
}

TEST_F(DisplayTest, LayeredWindowIsShapedByItsAlphaWithoutACompositor) {
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(server.StartWindowManager());
    LayeredWindowAboveANormalOne(server, false);
}

}  // namespace

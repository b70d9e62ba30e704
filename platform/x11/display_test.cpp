// The presenter against a real X server: windows of the model at their place with their
// pixels, input from an outside client, monitors, the foreground window of another program,
// the notification icon on a private session bus, and the display going away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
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

std::string OutputPath(const std::string& name) {
    return std::string(VESK_X11_TEST_OUTPUT) + "/" + name;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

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
    })) << std::hex
        << server.Pixel(left + 20, top + 20);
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
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << px[static_cast<size_t>(y * kW + x)] << ", not " << want;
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
        ball = log.Create(L"ball", WS_POPUP, WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                          RECT{0, 0, 10, 10});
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
    EXPECT_TRUE(Near(server.Pixel(kW - 40 - 8 + 2, 170), kBelow));                        // its right margin
    EXPECT_TRUE(server.WriteRootPng(OutputPath(name + "_off_screen.png")));
    RECT placed;
    GetWindowRect(ball, &placed);
    EXPECT_EQ(placed.left, -40);
    // The normal window stayed where the model put it, under the window manager too.
    EXPECT_TRUE(Near(server.Pixel(105, 105), kBelow));
    EXPECT_TRUE(Near(server.Pixel(595, 495), kBelow));
    EXPECT_FALSE(Near(server.Pixel(605, 505), kBelow));

    // Another client moves and raises the normal window: the window manager carries it out,
    // the presenter puts the model's place back and keeps the topmost band above; the model
    // itself hears nothing of it.
    log.Clear();
    const std::string normalId = server.Output({"xdotool", "search", "--name", "^normal$"});
    ASSERT_FALSE(normalId.empty());
    // The test hears the window's configuration too, to see the manager's move happen.
    const auto window = static_cast<xcb_window_t>(std::stoul(normalId));
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(server.connection(), window, XCB_CW_EVENT_MASK, &structure);
    xcb_flush(server.connection());
    server.Run({"xdotool", "windowmove", normalId, "700", "450", "windowraise", normalId});
    bool movedAway = false;
    EXPECT_TRUE(WaitFor([&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(server.connection())) {
            if ((e->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
                auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                movedAway |= c->x == 700 && c->y == 450;
            }
            free(e);
        }
        return movedAway;
    }));
    ui.Run([&] { SetWindowPos(ball, HWND(), 150, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
    EXPECT_TRUE(Near(PixelBecomes(server, 105, 105, kBelow), kBelow));
    EXPECT_TRUE(Near(PixelBecomes(server, 170, 170, kBody & 0xFFFFFF), kBody & 0xFFFFFF));
    EXPECT_FALSE(Near(server.Pixel(750, 500), kBelow));
    RECT normalRect;
    GetWindowRect(normal, &normalRect);
    EXPECT_TRUE(SameRect(normalRect, RECT{100, 100, 600, 500})) << Text(normalRect);
    EXPECT_TRUE(log.Entries(normal, {WM_WINDOWPOSCHANGED}).empty());
    EXPECT_TRUE(server.WriteRootPng(OutputPath(name + "_put_back.png")));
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

// The messages a window got, as (message, wParam, lParam) triples of the listed kinds.
bool Got(MessageLog& log, HWND hwnd, UINT message, std::function<bool(WPARAM, LPARAM)> match = nullptr) {
    for (const auto& e : log.Entries(hwnd, {message})) {
        if (!match || match(e.wParam, e.lParam)) return true;
    }
    return false;
}

bool GotSoon(MessageLog& log, HWND hwnd, UINT message, std::function<bool(WPARAM, LPARAM)> match = nullptr) {
    return WaitFor([&] { return Got(log, hwnd, message, match); });
}

bool At(LPARAM l, int x, int y) {
    return GET_X_LPARAM(l) == x && GET_Y_LPARAM(l) == y;
}

TEST_F(DisplayTest, PointerFromAnOutsideClientReachesTheWindowAndDragsItThroughTheMoveLoop) {
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(server.StartWindowManager());
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    UiThread ui;
    MessageLog log;
    HWND ball;
    ui.Run([&] {
        ball = log.Create(L"ball", WS_POPUP, WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                          RECT{0, 0, 10, 10});
        // Its left end is a caption to drag it by; it wants to hear when the mouse leaves.
        log.OnMessage(ball, [](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
            if (m == WM_NCHITTEST) {
                POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
                ScreenToClient(h, &p);
                return p.x < 40 ? HTCAPTION : HTCLIENT;
            }
            if (m == WM_MOUSEMOVE) {
                TRACKMOUSEEVENT t;
                t.dwFlags = TME_LEAVE;
                t.hwndTrack = h;
                TrackMouseEvent(&t);
            }
            return std::nullopt;
        });
        ShowLayered(ball, POINT{200, 200});
        ShowWindow(ball, SW_SHOWNA);
    });
    ASSERT_TRUE(Near(PixelBecomes(server, 300, 230, kBody & 0xFFFFFF), kBody & 0xFFFFFF));

    // Motion, a click and the wheel in client coordinates.
    server.Run({"xdotool", "mousemove", "300", "230"});
    EXPECT_TRUE(GotSoon(log, ball, WM_MOUSEMOVE, [](WPARAM, LPARAM l) { return At(l, 100, 30); }));
    server.Run({"xdotool", "click", "1"});
    EXPECT_TRUE(GotSoon(log, ball, WM_LBUTTONUP, [](WPARAM, LPARAM l) { return At(l, 100, 30); }));
    EXPECT_TRUE(Got(log, ball, WM_LBUTTONDOWN,
                    [](WPARAM w, LPARAM l) { return At(l, 100, 30) && (w & MK_LBUTTON); }));
    server.Run({"xdotool", "click", "3", "click", "4"});
    EXPECT_TRUE(GotSoon(log, ball, WM_RBUTTONDOWN, [](WPARAM, LPARAM l) { return At(l, 100, 30); }));
    EXPECT_TRUE(GotSoon(log, ball, WM_MOUSEWHEEL,
                        [](WPARAM w, LPARAM) { return GET_WHEEL_DELTA_WPARAM(w) == WHEEL_DELTA; }));

    // Leaving the window is heard once the mouse is elsewhere.
    server.Run({"xdotool", "mousemove", "800", "600"});
    EXPECT_TRUE(GotSoon(log, ball, WM_MOUSELEAVE));

    // A drag by the caption runs the move loop on the real pointer until the button is up.
    server.Run({"xdotool", "mousemove", "220", "230", "mousedown", "1"});
    ASSERT_TRUE(GotSoon(log, ball, WM_ENTERSIZEMOVE));
    server.Run({"xdotool", "mousemove", "260", "250", "mousemove", "320", "290", "mouseup", "1"});
    EXPECT_TRUE(GotSoon(log, ball, WM_EXITSIZEMOVE));
    RECT r{};
    EXPECT_TRUE(WaitFor([&] { return GetWindowRect(ball, &r) && r.left == 300 && r.top == 260; }))
        << r.left << "," << r.top;
    EXPECT_TRUE(Near(PixelBecomes(server, 320, 280, kBody & 0xFFFFFF), kBody & 0xFFFFFF));
    EXPECT_FALSE(Near(server.Pixel(220, 220), kBody & 0xFFFFFF));  // nothing left at the old place
    EXPECT_TRUE(server.WriteRootPng(OutputPath("dragged.png")));
}

// The foreground window of the model while it is a window of process `pid`.
HWND ForegroundOf(pid_t pid) {
    HWND found;
    WaitFor([&] {
        HWND fg = GetForegroundWindow();
        DWORD p = 0;
        GetWindowThreadProcessId(fg, &p);
        if (static_cast<pid_t>(p) == pid) found = fg;
        return static_cast<bool>(found);
    });
    return found;
}

TEST_F(DisplayTest, AMenuTakesEscapeAndAClickOnAnotherProgramDeactivatesIt) {
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(server.StartWindowManager());
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    const pid_t other = server.Start({"xterm", "-geometry", "40x10+700+400"});
    ASSERT_TRUE(ForegroundOf(other));
    UiThread ui;
    MessageLog log;
    HWND menu;
    ui.Run([&] {
        menu = log.Create(L"menu", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, RECT{100, 100, 300, 300});
        PaintSolid(log, menu, 0xFF804020u);
        ShowWindow(menu, SW_SHOW);
        SetFocus(menu);
    });
    const bool shown = Near(PixelBecomes(server, 150, 150, 0x804020), 0x804020);
    EXPECT_TRUE(server.WriteRootPng(OutputPath("menu.png")));
    ASSERT_TRUE(shown);
    ASSERT_EQ(GetForegroundWindow(), menu);

    server.Run({"xdotool", "key", "Escape", "key", "Down", "key", "Return"});
    EXPECT_TRUE(GotSoon(log, menu, WM_KEYDOWN, [](WPARAM w, LPARAM) { return w == VK_ESCAPE; }));
    EXPECT_TRUE(GotSoon(log, menu, WM_KEYDOWN, [](WPARAM w, LPARAM) { return w == VK_RETURN; }));
    EXPECT_TRUE(Got(log, menu, WM_KEYDOWN, [](WPARAM w, LPARAM) { return w == VK_DOWN; }));

    // While it has the capture the pointer is grabbed: a click outside comes to it, in its
    // client coordinates, and so does a key.
    ui.Run([&] { SetCapture(menu); });
    x11::Flush();
    server.Run({"xdotool", "mousemove", "50", "60", "click", "1", "key", "Escape"});
    EXPECT_TRUE(GotSoon(log, menu, WM_LBUTTONDOWN, [](WPARAM, LPARAM l) { return At(l, -50, -40); }));
    EXPECT_EQ(GetForegroundWindow(), menu);
    ui.Run([&] { ReleaseCapture(); });
    x11::Flush();

    server.Run({"xdotool", "mousemove", "760", "440", "click", "1"});
    EXPECT_TRUE(GotSoon(log, menu, WM_ACTIVATE, [](WPARAM w, LPARAM) { return LOWORD(w) == WA_INACTIVE; }));
    EXPECT_EQ(ForegroundOf(other), GetForegroundWindow());
}

TEST_F(DisplayTest, RandrMonitorsWithTheWorkAreaReachTheModelAndItsWindows) {
    X11_TEST_NEEDS_SERVER(server);
    // Two monitors on the one screen, the right one primary, and a panel along the bottom.
    ASSERT_EQ(server.Run({"xrandr", "--setmonitor", "A", "800/211x900/238+0+0", "screen"}), 0);
    ASSERT_EQ(server.Run({"xrandr", "--setmonitor", "*B", "800/211x900/238+800+0", "none"}), 0);
    auto setWork = [&](uint32_t bottom) {
        const uint32_t work[4] = {0, 0, 1600, bottom};
        xcb_change_property(server.connection(), XCB_PROP_MODE_REPLACE, server.root(),
                            server.Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, work);
        xcb_flush(server.connection());
    };
    setWork(860);
    UiThread ui;
    MessageLog log;
    HWND top = ui.Call([&] { return log.Create(L"top", WS_POPUP, 0, RECT{0, 0, 10, 10}); });
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    ASSERT_TRUE(WaitFor([] { return desktop::Monitors().size() == 2; }));
    auto m = desktop::Monitors();
    EXPECT_TRUE(SameRect(m[0].rect, RECT{800, 0, 1600, 900})) << Text(m[0].rect);
    EXPECT_TRUE(SameRect(m[0].work, RECT{800, 0, 1600, 860})) << Text(m[0].work);
    EXPECT_TRUE(SameRect(m[1].rect, RECT{0, 0, 800, 900})) << Text(m[1].rect);
    EXPECT_TRUE(SameRect(m[1].work, RECT{0, 0, 800, 860})) << Text(m[1].work);
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{100, 100}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_TRUE(SameRect(info.rcWork, RECT{0, 0, 800, 860})) << Text(info.rcWork);
    EXPECT_EQ(info.dwFlags, 0u);
    // The model's start-up monitor gave way to these: the windows heard it.
    EXPECT_TRUE(GotSoon(log, top, WM_DISPLAYCHANGE));
    ui.Settle();
    log.Clear();

    // The work area changes: the windows hear of the setting, not of the display.
    setWork(850);
    EXPECT_TRUE(GotSoon(log, top, WM_SETTINGCHANGE, [](WPARAM w, LPARAM) { return w == SPI_SETWORKAREA; }));
    EXPECT_FALSE(Got(log, top, WM_DISPLAYCHANGE));
    EXPECT_EQ(desktop::Monitors()[0].work.bottom, 850);

    // The screen changes its mode (the user-made monitors gone): one monitor of the new size.
    server.Run({"xrandr", "--delmonitor", "A"});
    server.Run({"xrandr", "--delmonitor", "B"});
    server.Run({"xrandr", "--newmode", "1280x900", "0", "1280", "0", "0", "0", "900", "0", "0", "0"});
    server.Run({"xrandr", "--addmode", "screen", "1280x900"});
    ASSERT_EQ(server.Run({"xrandr", "--output", "screen", "--mode", "1280x900"}), 0);
    EXPECT_TRUE(GotSoon(log, top, WM_DISPLAYCHANGE, [](WPARAM, LPARAM l) { return At(l, 1280, 900); }));
    m = desktop::Monitors();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(SameRect(m[0].work, RECT{0, 0, 1280, 850})) << Text(m[0].work);
}

std::mutex g_eventsMutex;
std::vector<std::pair<DWORD, HWND>> g_events;

void RecordEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    std::lock_guard<std::mutex> g(g_eventsMutex);
    g_events.emplace_back(event, hwnd);
}

bool EventSoon(DWORD event, HWND hwnd) {
    return WaitFor([&] {
        std::lock_guard<std::mutex> g(g_eventsMutex);
        return std::find(g_events.begin(), g_events.end(), std::make_pair(event, hwnd)) != g_events.end();
    });
}

TEST_F(DisplayTest, TheForegroundWindowOfAnotherProgramIsFollowedInTheModel) {
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(server.StartWindowManager());
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    UiThread ui;
    ui.Run([] {
        ASSERT_TRUE(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, RecordEvent, 0, 0, WINEVENT_OUTOFCONTEXT));
    });
    {
        std::lock_guard<std::mutex> g(g_eventsMutex);
        g_events.clear();
    }
    auto styleOf = [](HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); };

    // Full screen: the whole monitor, no caption, and the foreground event.
    pid_t full = server.Start({"xterm", "-fullscreen"});
    HWND fg = ForegroundOf(full);
    ASSERT_TRUE(fg);
    EXPECT_TRUE(EventSoon(EVENT_SYSTEM_FOREGROUND, fg));
    RECT r{};
    EXPECT_TRUE(WaitFor([&] {
        return GetWindowRect(fg, &r) && SameRect(r, RECT{0, 0, 1600, 900});
    })) << r.left
        << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(styleOf(fg) & WS_CAPTION, 0u);
    wchar_t cls[64];
    GetClassNameW(fg, cls, 64);
    EXPECT_STREQ(cls, L"XTerm");

    // Maximised with the manager's decoration: a caption.
    pid_t maximised = server.Start({"xterm"});
    HWND max = ForegroundOf(maximised);
    ASSERT_TRUE(max);
    server.AddStates(server.WindowOf(maximised), "_NET_WM_STATE_MAXIMIZED_VERT",
                     "_NET_WM_STATE_MAXIMIZED_HORZ");
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(max) != FALSE; }));
    EXPECT_EQ(styleOf(max) & WS_CAPTION, WS_CAPTION);
    EXPECT_FALSE(IsWindow(fg));               // only the foreground window is mirrored
    EXPECT_EQ(GetWindowTextLengthW(max), 0);  // and no title of it is read

    // A plain window moved by its program: the model hears the move.
    pid_t plain = server.Start({"xterm", "-geometry", "40x10+100+100"});
    HWND moved = ForegroundOf(plain);
    ASSERT_TRUE(moved);
    RECT before{};
    ASSERT_TRUE(WaitFor([&] { return GetWindowRect(moved, &before) && before.left > 0; }));
    EXPECT_EQ(styleOf(moved) & WS_CAPTION, WS_CAPTION);
    server.Run({"xdotool", "windowmove", std::to_string(server.WindowOf(plain)), "300", "200"});
    EXPECT_TRUE(EventSoon(EVENT_OBJECT_LOCATIONCHANGE, moved));
    RECT after{};
    GetWindowRect(moved, &after);
    EXPECT_GT(after.left, before.left + 100);

    // The desktop's own window counts as the shell window (clicking it is no other program).
    xcb_connection_t* c = server.connection();
    xcb_window_t desk = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, desk, server.root(), 0, 0, 1600, 900, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t type = server.Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, desk, server.Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &type);
    xcb_map_window(c, desk);
    xcb_flush(c);
    server.Run({"sh", "-c", "sleep 0.3; xdotool windowactivate " + std::to_string(desk)});
    EXPECT_TRUE(WaitFor([] { return GetForegroundWindow() == GetShellWindow(); }));
}

TEST_F(DisplayTest, ADisplayGoingAwayEndsThePresenterAndTheProgramGoesOnHeadless) {
    X11_TEST_NEEDS_SERVER(server);
    ASSERT_TRUE(x11::Start(server.display().c_str()));
    EXPECT_FALSE(x11::Start(server.display().c_str()));  // one presenter at a time
    UiThread ui;
    MessageLog log;
    HWND ball;
    ui.Run([&] {
        ball = log.Create(L"ball", WS_POPUP, WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                          RECT{0, 0, 10, 10});
        ShowLayered(ball, POINT{200, 200});
        ShowWindow(ball, SW_SHOWNA);
    });
    ASSERT_TRUE(Near(PixelBecomes(server, 220, 220, kBody & 0xFFFFFF), kBody & 0xFFFFFF));
    const std::string display = server.display();
    server.Kill();
    ASSERT_TRUE(WaitFor([] { return !x11::Running(); }));
    EXPECT_EQ(&presenter::Current(), &presenter::Headless());
    // The model goes on as before.
    ui.Run([&] {
        EXPECT_TRUE(SetWindowPos(ball, HWND(), 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
        ShowLayered(ball, POINT{310, 310});
        EXPECT_TRUE(ShowWindow(ball, SW_HIDE));
        EXPECT_FALSE(ShowWindow(ball, SW_SHOWNA));
    });
    RECT r;
    ASSERT_TRUE(GetWindowRect(ball, &r));
    EXPECT_EQ(r.left, 310);
    EXPECT_FALSE(x11::Start(display.c_str()));  // nothing answers there now
    x11::Stop();
}

TEST_F(DisplayTest, TheHeadlessSwitchKeepsTheModelOffTheDisplay) {
    X11_TEST_NEEDS_SERVER(server);
    const char* old = getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("VESK_HEADLESS", "1", 1);
    EXPECT_FALSE(x11::StartIfDisplay());
    EXPECT_FALSE(x11::Running());
    unsetenv("VESK_HEADLESS");
    EXPECT_TRUE(x11::StartIfDisplay());
    EXPECT_TRUE(x11::Running());
    x11::Stop();
    EXPECT_FALSE(x11::Running());
    unsetenv("DISPLAY");
    EXPECT_FALSE(x11::StartIfDisplay());
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace

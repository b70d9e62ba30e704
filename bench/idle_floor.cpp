// The floor of the tray program's idle cost: a bare program of ours on the same platform
// libraries that draws one line of Chinese text with cairo and pango (through the GDI+ stand-in)
// into a layered window the size of the ball, says "painted" on standard output, and sleeps in
// its message loop until the session ends (SIGTERM).
#include <cstdio>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/mfc/app.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

constexpr int kWidth = 198;
constexpr int kHeight = 70;

class FloorProgram : public mfc::CWinApp {
public:
    FloorProgram() : mfc::CWinApp(L"VeskIdleFloor") {}

    win::BOOL InitInstance() override {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = L"VeskIdleFloorWnd";
        if (!win::RegisterClassExW(&wc)) return FALSE;
        window_ = win::CreateWindowExW(win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST,
                                       L"VeskIdleFloorWnd", L"floor", win::WS_POPUP, 200, 200, kWidth, kHeight,
                                       win::HWND(), nullptr, nullptr, nullptr);
        if (!window_) return FALSE;
        win::ShowWindow(window_, win::SW_SHOWNOACTIVATE);
        if (!Paint()) return FALSE;
        std::puts("painted");
        std::fflush(stdout);
        return TRUE;
    }

private:
    bool Paint() {
        win::BITMAPINFO info;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        win::HBITMAP bitmap = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap) return false;
        win::HDC dc = win::CreateCompatibleDC(nullptr);
        win::HGDIOBJ old = win::SelectObject(dc, bitmap);
        {
            Gdiplus::Graphics g(dc);
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
            Gdiplus::SolidBrush back{Gdiplus::Color(0xFFFFEDED)};
            g.FillRectangle(&back, 8, 8, kWidth - 16, kHeight - 16);
            Gdiplus::FontFamily family(L"Microsoft YaHei");
            Gdiplus::Font font(&family, 14, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
            Gdiplus::SolidBrush ink{Gdiplus::Color(0xFFFE4043)};
            g.DrawString(L"上证指数 3245.12 +0.52%", -1, &font, Gdiplus::PointF(16, 25), &ink);
        }
        win::POINT source{0, 0};
        win::SIZE size{kWidth, kHeight};
        win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA};
        const bool shown =
            win::UpdateLayeredWindow(window_, nullptr, nullptr, &size, dc, &source, 0, &blend, win::ULW_ALPHA);
        win::SelectObject(dc, old);
        win::DeleteDC(dc);
        win::DeleteObject(bitmap);
        return shown;
    }

    win::HWND window_;
};

FloorProgram g_program;

}  // namespace

int main(int argc, char** argv) { return mfc::AfxWinMain(argc, argv); }

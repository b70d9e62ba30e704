// Draws the close square of the advertising windows: <out>/res/common/circle_close.png, 16 x 16,
// a grey disc with a white cross. The build runs this program with the output folder.
#include <cstdio>
#include <filesystem>

#include "platform/gdi/gdiplus.h"

using namespace Gdiplus;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "res" / "common";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return 1;
    Bitmap bitmap(16, 16, PixelFormat32bppPARGB);
    {
        Graphics g(&bitmap);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        SolidBrush disc{Color(0xE0666666)};
        g.FillEllipse(&disc, 0.5f, 0.5f, 15.0f, 15.0f);
        Pen cross{Color(0xFFFFFFFF), 1.8f};
        g.DrawLine(&cross, 5.0f, 5.0f, 11.0f, 11.0f);
        g.DrawLine(&cross, 11.0f, 5.0f, 5.0f, 11.0f);
    }
    return win::WriteSurfacePng(&bitmap, (folder / "circle_close.png").wstring()) ? 0 : 1;
}

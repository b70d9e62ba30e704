// Drawing of the kit's controls with GDI+ on a DC: colours, borders, texts in the manager's
// fonts and pictures, each clipped to a rectangle.
#pragma once

#include "platform/duilib/base.h"

namespace Gdiplus {
class Font;
}

namespace DuiLib {

class CPaintManagerUI;

class CRenderEngine {
public:
    // A rectangle filled with an ARGB colour; rounded with `round` (ellipse width and height
    // of the corners) when it is not empty. Nothing for a transparent colour.
    static void DrawColor(HDC hDC, const RECT& clip, const RECT& rc, DWORD color, SIZE round = SIZE{});
    // A border of `size` pixels inside the rectangle.
    static void DrawBorder(HDC hDC, const RECT& clip, const RECT& rc, int size, DWORD color,
                           SIZE round = SIZE{});
    // Text in the manager's font `font` (scaled by its DPI), laid out by the DT_ flags.
    static void DrawText(HDC hDC, CPaintManagerUI* manager, const RECT& clip, const RECT& rc, LPCTSTR text,
                         DWORD color, int font, UINT style);
    // The size the text takes in that font; `maxWidth` wraps it (0: one line).
    static SIZE GetTextSize(CPaintManagerUI* manager, LPCTSTR text, int font, UINT style, int maxWidth = 0);
    // A picture description ("file.png", or "file='file.png' dest='l,t,r,b'" with `dest`
    // relative to the rectangle's corner) drawn scaled into the rectangle; false when the
    // picture does not load.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& clip, const RECT& rc,
                                LPCTSTR image);
    // The GDI+ font for one of the manager's fonts, at its scale (the default face when the
    // family cannot be made).
    static Gdiplus::Font* NewFont(CPaintManagerUI* manager, int font);
};

}  // namespace DuiLib

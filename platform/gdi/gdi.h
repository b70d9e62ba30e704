// GDI: device contexts over window surfaces and bitmaps, DIB sections, fonts and text
// measurement, icons, layered-window updates, and PNG output of any surface.
//
// Pixels are premultiplied ARGB32, one 0xAARRGGBB word per pixel (a 32-bit DIB's BGRA bytes
// in memory). A DIB section's bits are the memory its surface draws into: what a drawing call
// leaves is in the bits at once, and what the program writes into them is drawn from.
// Objects belong to the thread that uses them; handles are checked, so a stale or foreign
// handle fails instead of being followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace win {

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;
using COLORREF = DWORD;

// What an icon handle holds: its picture, premultiplied ARGB32, at the size it was loaded.
struct HICON__ {
    int width = 0;
    int height = 0;
    void* surface = nullptr;  // cairo image surface, owned
};

// --- Device contexts ------------------------------------------------------------------------

// A window's DC draws onto a copy of what the window shows; ReleaseDC and EndPaint put the
// result back as the window's pixels.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[32] = {};
};
// The DC is clipped to the update rectangle, which is taken (validated).
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// A memory DC starts with a stock 1 x 1 bitmap selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

// --- Bitmaps --------------------------------------------------------------------------------

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize = sizeof(BITMAPINFOHEADER);
    LONG biWidth = 0;
    LONG biHeight = 0;  // negative: top-down rows
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;  // null for a bitmap that is not a DIB section
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;  // as created: a top-down section keeps its negative height
    DWORD dsBitfields[3] = {};
    HANDLE dshSection = nullptr;
    DWORD dsOffset = 0;
};

// 32 bits per pixel, BI_RGB, no section handle; rows of width x 4 bytes, zeroed.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A 32-bit top-down bitmap without accessible bits.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);

// --- Fonts and text -------------------------------------------------------------------------

constexpr int LF_FACESIZE = 32;
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;

struct LOGFONTW {
    LONG lfHeight = 0;  // negative: em height in pixels; positive: cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    WCHAR lfFaceName[LF_FACESIZE] = {};
};

HFONT CreateFontIndirectW(const LOGFONTW* lf);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);

struct ABC {
    int abcA = 0;
    UINT abcB = 0;
    int abcC = 0;
};

// Measured in the DC's selected font (a 12-pixel CJK face until one is selected).
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths);

// --- Objects --------------------------------------------------------------------------------

constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_MEMDC = 10;

// Bitmaps go into memory DCs only, and into one at a time; fonts into any DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// The selected bitmap of a memory DC (null for a window DC) or the selected font.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// BITMAP, DIBSECTION (for a DIB section) or LOGFONTW; a null buffer asks for the size.
int GetObjectW(HGDIOBJ object, int size, void* buffer);
inline int GetObject(HGDIOBJ object, int size, void* buffer) {
    return GetObjectW(object, size, buffer);
}
// An object still selected into a DC is not deleted (FALSE).
BOOL DeleteObject(HGDIOBJ object);

// --- Icons ----------------------------------------------------------------------------------

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_DEFAULTSIZE = 0x0008;

// IMAGE_ICON with LR_LOADFROMFILE: the ICO file's entry nearest the size asked (PNG or 32-bit
// BMP entries), scaled to it. A size of 0 takes the system icon size (SM_CXICON) with LR_DEFAULTSIZE, else the first
// entry's own. Null for anything else, or a file that is missing or malformed.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// A size of 0 draws at the icon's own size, or the system icon size with DI_DEFAULTSIZE (as DrawIcon does).
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);
// The icon's premultiplied ARGB32 pixels, top-down (what a display shows for it); false for an
// icon that is not (or no longer) loaded.
bool ReadIconPixels(HICON icon, int* width, int* height, std::vector<uint32_t>* argb);

// --- Layered windows ------------------------------------------------------------------------

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
constexpr DWORD ULW_COLORKEY = 0x00000001;
constexpr DWORD ULW_ALPHA = 0x00000002;
constexpr DWORD ULW_OPAQUE = 0x00000004;

struct BLENDFUNCTION {
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};

// Puts the source DC's pixels (from `srcPoint`, `size` of them) on a layered window as
// what it shows, scaled by the constant alpha (ULW_ALPHA) or opaque (ULW_OPAQUE); `dstPoint`
// and `size` move and size the window (through SetWindowPos, so the window hears of it). Colour
// keys are not supported (FALSE).
BOOL UpdateLayeredWindow(HWND hwnd, HDC hdcDst, const POINT* dstPoint, const SIZE* size, HDC hdcSrc,
                         const POINT* srcPoint, COLORREF key, const BLENDFUNCTION* blend, DWORD flags);

// --- PNG output -----------------------------------------------------------------------------

// Writes what a window shows, a DC's surface (its selected bitmap, or a window DC's copy) or
// a bitmap to a PNG file at a program path. False when there are no pixels or the write fails.
bool WriteSurfacePng(HWND hwnd, const std::wstring& path);
bool WriteSurfacePng(HDC hdc, const std::wstring& path);
bool WriteSurfacePng(HBITMAP bitmap, const std::wstring& path);

}  // namespace win

// Types the kit shares with the Windows stand-in, and the rectangle arithmetic it uses.
#pragma once

#include "platform/duilib/string.h"
#include "platform/gdi/gdi.h"
#include "platform/win/types.h"

namespace DuiLib {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::HDC;
using win::HFONT;
using win::HINSTANCE;
using win::HMENU;
using win::HWND;
using win::LONG;
using win::LPARAM;
using win::LPVOID;
using win::LRESULT;
using win::POINT;
using win::RECT;
using win::SIZE;
using win::UINT;
using win::UINT_PTR;
using win::WORD;
using win::WPARAM;

// Text layout flags of the kit's labels (the values of the system's text-drawing flags).
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;

inline bool IsRectEmptyUI(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
inline bool PtInRectUI(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// False (and an empty `out`) when the two do not overlap.
inline bool IntersectRectUI(RECT* out, const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsRectEmptyUI(r)) r = RECT{};
    *out = r;
    return !IsRectEmptyUI(r);
}
inline bool EqualRectUI(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace DuiLib

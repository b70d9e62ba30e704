/*
 * Implements GDI device contexts, bitmaps, fonts and layered windows over cairo surfaces and Pango
 * text. Handles are pointers to heap objects, looked up in one mutex-guarded registry so that an
 * unregistered pointer yields null. A window DC works on a private copy of the window's pixels,
 * made by GetDC or BeginPaint and written back by ReleaseDC or EndPaint. A memory DC uses the
 * bitmap selected into it. Selection counts keep fonts and bitmaps from being deleted while a DC
 * holds them, and UpdateLayeredWindow hands a source DC's pixels to the window.
 */
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace win::gdi_detail {

// Common base of bitmaps and fonts. The virtual destructor lets DeleteObject free either kind
// through this type and makes the dynamic_cast in Find possible; `type` decides the static casts
// in SelectObject and GetObjectW.
struct GdiObject {
    explicit GdiObject(UINT t) : type(t) {}
    virtual ~GdiObject() = default;
    const UINT type;
    bool stock = false;
    // Changed under the registry lock only; DeleteObject refuses while it is above zero.
    int selections = 0;  // DCs it is selected into
};

}  // namespace win::gdi_detail

struct win::HBITMAP__ : win::gdi_detail::GdiObject {
    HBITMAP__() : GdiObject(OBJ_BITMAP) {}
    gdi_detail::DrawTarget target;
    // Set for DIB sections, whose pixel memory is handed to the caller; GetObjectW gives the
    // address for these alone.
    bool dib = false;
};

struct win::HFONT__ : win::gdi_detail::GdiObject {
    HFONT__() : GdiObject(OBJ_FONT) {}
    LOGFONTW lf;
};

// A memory DC uses `bitmap` and leaves the window fields unused. A window DC uses `windowTarget`,
// and its `bitmap` stays null.
struct win::HDC__ {
    bool memory = false;
    HWND hwnd;              // window DCs
    bool painting = false;  // from BeginPaint
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    gdi_detail::DrawTarget windowTarget;  // window DCs: a copy of the window's pixels
    // CommitWindowDc compares the copy with this to tell whether anything was drawn.
    std::vector<uint32_t> startPixels;    // window DCs: that copy as it was made
};

namespace win {

namespace {

using gdi_detail::DrawTarget;
using gdi_detail::GdiObject;

// DCs have a set of their own because they are not GdiObjects. The one mutex guards both tables
// and the selection counts.
struct Registry {
    std::mutex m;
    std::unordered_map<const void*, GdiObject*> objects;
    std::unordered_set<const HDC__*> dcs;
};

Registry& R() {
    static Registry* r = new Registry;  // outlives objects that static destructors might free
    return *r;
}

void Register(void* handle, GdiObject* object) {
    std::lock_guard<std::mutex> lock(R().m);
    R().objects.emplace(handle, object);
}

template <class T>
T* Find(HGDIOBJ handle) {
    std::lock_guard<std::mutex> lock(R().m);
    auto it = R().objects.find(handle);
    if (it == R().objects.end()) return nullptr;
    // A handle of another kind gives null, for example a font where a bitmap is wanted.
    return dynamic_cast<T*>(it->second);
}

GdiObject* FindObject(HGDIOBJ handle) {
    return Find<GdiObject>(handle);
}

HDC__* FindDc(HDC hdc) {
    std::lock_guard<std::mutex> lock(R().m);
    // Only the pointer's value is looked up, so an unknown handle is not dereferenced.
    return R().dcs.count(hdc) ? hdc : nullptr;
}

// Unregisters the DC and gives back its selections under one lock, so its font and bitmap become
// deletable together with its disappearance. Window pixels must be committed before this call,
// because the copy dies with the DC.
void FreeDc(HDC__* dc) {
    {
        std::lock_guard<std::mutex> lock(R().m);
        R().dcs.erase(dc);
        if (dc->bitmap) --dc->bitmap->selections;
        if (dc->font) --dc->font->selections;
    }
    delete dc;
}

// Callers pass a positive width and height. Null means the surface could not be made, with the
// last error set; otherwise the bitmap is registered and lives until DeleteObject.
HBITMAP NewBitmap(int width, int height, bool bottomUp, bool dib) {
    gdi_detail::SurfaceRef s = gdi_detail::NewArgbSurface(width, height);
    if (!s) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* b = new HBITMAP__;
    b->target.surface = s;
    b->target.width = width;
    b->target.height = height;
    b->target.bottomUp = bottomUp;
    b->dib = dib;
    Register(b, b);
    return b;
}

// The bitmap a memory DC starts with, and the font every DC starts with; never deleted. The
// stock bitmap is shared by every memory DC on every thread, so it holds no pixels: drawing
// into a DC without a bitmap of its own does nothing.
HBITMAP StockBitmap() {
    // A local static is initialised once even when several threads ask together. The size of 1 by
    // 1 is what GetObjectW reports for it.
    static HBITMAP b = [] {
        auto* s = new HBITMAP__;
        s->target.width = 1;
        s->target.height = 1;
        s->stock = true;
        Register(s, s);
        return s;
    }();
    return b;
}

HFONT StockFont() {
    static HFONT f = [] {
        auto* font = new HFONT__;
        // Negative, so StyleOf reads it as a font size of 12 pixels rather than a cell height.
        font->lf.lfHeight = -12;
        font->lf.lfWeight = FW_NORMAL;
        font->stock = true;
        Register(font, font);
        return font;
    }();
    return f;
}

HDC NewDc(bool memory, HWND hwnd) {
    auto* dc = new HDC__;
    dc->memory = memory;
    dc->hwnd = hwnd;
    dc->bitmap = memory ? StockBitmap() : nullptr;
    dc->font = StockFont();
    // The stock objects are fetched before this lock: their first use calls Register, which takes
    // the same non-recursive mutex and would deadlock here.
    std::lock_guard<std::mutex> lock(R().m);
    if (dc->bitmap) ++dc->bitmap->selections;
    ++dc->font->selections;
    R().dcs.insert(dc);
    return dc;
}

// A window DC over a copy of what the window shows (transparent when it shows nothing yet or
// its size changed).
HDC NewWindowDc(HWND hwnd) {
    // Null when the client rectangle cannot be read, as for an invalid window.
    RECT rc;
    if (!GetClientRect(hwnd, &rc)) return nullptr;
    HDC dc = NewDc(false, hwnd);
    DrawTarget& t = dc->windowTarget;
    t.width = std::max<LONG>(0, rc.right - rc.left);
    t.height = std::max<LONG>(0, rc.bottom - rc.top);
    t.surface = gdi_detail::NewArgbSurface(t.width, t.height);
    detail::WindowPixels shown;
    // Rows are copied only when both sizes agree; with another width they would not line up with
    // the surface.
    if (t.surface && detail::GetWindowPixels(hwnd, &shown) && shown.width == t.width &&
        shown.height == t.height) {
        cairo_surface_t* s = t.surface.get();
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < t.height; ++y) {
            // Cairo may pad its rows, so the surface advances by its stride while the source
            // advances by the bare width.
            std::memcpy(data + static_cast<size_t>(y) * stride,
                        shown.argb.data() + static_cast<size_t>(y) * t.width,
                        static_cast<size_t>(t.width) * 4);
        }
        // Cairo must be told that its memory was written directly, or it may go on using cached
        // contents.
        cairo_surface_mark_dirty(s);
    }
    // The snapshot is read back from the surface by the same call CommitWindowDc uses, so an
    // untouched copy compares equal, including one that started out transparent.
    if (t.surface) gdi_detail::ReadPixels(t, 0, 0, t.width, t.height, &dc->startPixels);
    return dc;
}

void CommitWindowDc(HDC__* dc) {
    detail::WindowPixels pixels;
    pixels.width = dc->windowTarget.width;
    pixels.height = dc->windowTarget.height;
    if (gdi_detail::ReadPixels(dc->windowTarget, 0, 0, pixels.width, pixels.height, &pixels.argb)) {
        // A DC that drew nothing must not put back its stale copy over what another drawing
        // layer (a Direct2D window target) has shown since it was made.
        detail::WindowPixels now;
        // The write is skipped only if this DC drew nothing and the window now shows something
        // else. If the window's pixels cannot be fetched or are unchanged, the copy is written
        // anyway.
        if (pixels.argb == dc->startPixels && detail::GetWindowPixels(dc->hwnd, &now) &&
            (now.width != pixels.width || now.height != pixels.height || now.argb != dc->startPixels)) {
            return;
        }
        // The whole client area is replaced, not just the part that was drawn.
        detail::SetWindowPixels(dc->hwnd, std::move(pixels));
    }
}

// Translates a LOGFONTW into the layout code's style. The sign of lfHeight selects its meaning:
// -16 is a font size of 16 pixels, while 16 is a cell height of ascent plus descent. Zero keeps
// the TextStyle default.
gdi_detail::TextStyle StyleOf(const LOGFONTW& lf) {
    gdi_detail::TextStyle style;
    style.face = gdi_detail::GdiFace(lf.lfFaceName);
    if (lf.lfHeight < 0) {
        style.pixelSize = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // The face must be resolved first, since the ratio of cell height to font size differs
        // between faces.
        style.pixelSize = gdi_detail::EmForCellHeight(style.face, lf.lfHeight);
    }
    // Zero means "don't care" and becomes normal; other positive weights are held to 100..900, so
    // 1000 becomes 900.
    style.weight = lf.lfWeight > 0 ? std::clamp<LONG>(lf.lfWeight, 100, 900) : FW_NORMAL;
    style.italic = lf.lfItalic != 0;
    style.underline = lf.lfUnderline != 0;
    style.strikeout = lf.lfStrikeOut != 0;
    return style;
}

// A layout of the text in the DC's font on a measuring context; null for an unknown DC.
PangoLayout* MeasureLayout(HDC hdc, const std::string& utf8, cairo_t** cr) {
    // On success the caller owns both the layout and the context in `cr`. On null `cr` is left
    // untouched, so there is nothing to free.
    gdi_detail::TextStyle style;
    if (!gdi_detail::DcTextStyle(hdc, &style)) return nullptr;
    *cr = gdi_detail::NewMeasureContext();
    return gdi_detail::NewLayout(*cr, style, utf8, true);
}

}  // namespace

namespace gdi_detail {

bool DcTarget(HDC hdc, DrawTarget* out) {
    // A memory DC has a bitmap at all times: NewDc gives it the stock one and SelectObject only
    // swaps it for another.
    HDC__* dc = FindDc(hdc);
    if (!dc) return false;
    *out = dc->memory ? dc->bitmap->target : dc->windowTarget;
    return true;
}

bool DcTextStyle(HDC hdc, TextStyle* out) {
    // The style is worked out anew on each call, so a font with a positive lfHeight has its face
    // measured each time.
    HDC__* dc = FindDc(hdc);
    if (!dc) return false;
    *out = StyleOf(dc->font->lf);
    return true;
}

}  // namespace gdi_detail

// --- Device contexts ------------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
    return NewWindowDc(hwnd);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    HDC__* dc = FindDc(hdc);
    // A DC from BeginPaint must end with EndPaint and a memory DC with DeleteDC; both are refused
    // here, as is a window other than the DC's own.
    if (!dc || dc->memory || dc->painting || !(dc->hwnd == hwnd)) return 0;
    CommitWindowDc(dc);
    FreeDc(dc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *ps = PAINTSTRUCT{};
    // The structure was reset above, so if this fails its hdc stays null and EndPaint returns
    // FALSE.
    HDC dc = NewWindowDc(hwnd);
    if (!dc) return nullptr;
    RECT update;
    if (!detail::TakeUpdateRect(hwnd, &update)) update = RECT{};  // nothing to paint: empty clip
    dc->painting = true;
    // The clip is set after NewWindowDc has filled the copy and its snapshot, so those cover the
    // whole client area and only later drawing is confined to the update rectangle.
    dc->windowTarget.hasClip = true;
    dc->windowTarget.clip = update;
    ps->hdc = dc;
    ps->rcPaint = update;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    HDC__* dc = ps ? FindDc(ps->hdc) : nullptr;
    if (!dc || !dc->painting || !(dc->hwnd == hwnd)) return FALSE;
    // Commit comes first because FreeDc deletes the copy.
    CommitWindowDc(dc);
    FreeDc(dc);
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    // The reference DC does not matter, since bitmaps here are 32-bit ARGB whatever it is.
    return NewDc(true, HWND());
}

BOOL DeleteDC(HDC hdc) {
    HDC__* dc = FindDc(hdc);
    // Window DCs are refused: they have to be committed through ReleaseDC or EndPaint.
    if (!dc || !dc->memory) return FALSE;
    FreeDc(dc);
    return TRUE;
}

// --- Bitmaps --------------------------------------------------------------------------------

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before the checks, so a failed call leaves no stale pointer with the caller.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only uncompressed 32-bit images are accepted. INT32_MIN is excluded because the height is
    // negated below and its negation does not fit.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The sign of the height gives the row order: -70 makes 70 rows stored top-down, 70 makes 70
    // rows stored bottom-up.
    HBITMAP b = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biHeight > 0, true);
    // The caller gets the surface's own memory, so its writes change the bitmap directly. The
    // pointer must not be used after the bitmap is deleted.
    if (b && bits) *bits = cairo_image_surface_get_data(b->target.surface.get());
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewBitmap(width, height, false, false);
}

// --- Fonts and text -------------------------------------------------------------------------

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* f = new HFONT__;
    f->lf = *lf;
    // Ends a name that fills the whole array, because StyleOf reads it as a NUL-terminated string.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    Register(f, f);
    return f;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName) {
        // Keeps at most 31 characters of the name and leaves the last of the 32 places for the
        // terminator.
        for (int i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i) lf.lfFaceName[i] = faceName[i];
    }
    return CreateFontIndirectW(&lf);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    // A null text is accepted when the count is 0; the result is then the size of an empty line.
    if (!size || count < 0 || (count > 0 && !text)) return FALSE;
    cairo_t* cr = nullptr;
    PangoLayout* layout = MeasureLayout(hdc, gdi_detail::TextToUtf8(text ? text : L"", count), &cr);
    if (!layout) return FALSE;
    PangoRectangle logical;
    // Logical extents hold the advance width and line height, so trailing blanks count and the
    // height does not depend on which letters are used.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    size->cx = logical.width;
    size->cy = logical.height;
    g_object_unref(layout);
    cairo_destroy(cr);
    return TRUE;
}

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths) {
    if (!widths || last < first) return FALSE;
    // Each character is laid out alone, so kerning with neighbours plays no part, and each one
    // costs a layout and a context of its own.
    for (UINT ch = first; ch <= last; ++ch) {
        const wchar_t one = static_cast<wchar_t>(ch);
        cairo_t* cr = nullptr;
        PangoLayout* layout = MeasureLayout(hdc, gdi_detail::TextToUtf8(&one, 1), &cr);
        if (!layout) return FALSE;
        PangoRectangle ink, logical;
        pango_layout_get_extents(layout, &ink, &logical);
        ABC& abc = widths[ch - first];
        abc.abcA = PANGO_PIXELS(ink.x - logical.x);
        abc.abcB = static_cast<UINT>(PANGO_PIXELS(ink.width));
        // The remainder rather than a separately rounded value, so A + B + C equals the rounded
        // advance. With an advance of 10 pixels and ink 7 wide starting at 1, the result is 1, 7
        // and 2.
        abc.abcC = PANGO_PIXELS(logical.width) - abc.abcA - static_cast<int>(abc.abcB);
        g_object_unref(layout);
        cairo_destroy(cr);
        if (ch == last) break;  // last may be the largest UINT
    }
    return TRUE;
}

// --- Objects --------------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    HDC__* dc = FindDc(hdc);
    GdiObject* o = FindObject(object);
    if (!dc || !o) return nullptr;
    // Taken after both lookups, which lock the same mutex themselves.
    std::lock_guard<std::mutex> lock(R().m);
    if (o->type == OBJ_FONT) {
        HFONT previous = dc->font;
        // Releasing before acquiring keeps the count right when the font is already the selected
        // one: it drops by one and rises again.
        --previous->selections;
        dc->font = static_cast<HFONT>(o);
        ++dc->font->selections;
        return previous;
    }
    // A bitmap: memory DCs only, one DC at a time (the stock bitmap may serve many).
    auto* b = static_cast<HBITMAP>(o);
    // Selecting the DC's own bitmap again passes. For any other non-stock bitmap, a count above
    // zero means another DC holds it.
    if (!dc->memory || (b != dc->bitmap && !b->stock && b->selections > 0)) return nullptr;
    HBITMAP previous = dc->bitmap;
    --previous->selections;
    dc->bitmap = b;
    ++b->selections;
    // Callers select this back before deleting their own bitmap, which DeleteObject refuses while
    // it is selected.
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    HDC__* dc = FindDc(hdc);
    if (!dc) return nullptr;
    // Null for a window DC, which has no bitmap.
    if (type == OBJ_BITMAP) return dc->bitmap;
    if (type == OBJ_FONT) return dc->font;
    return nullptr;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
    GdiObject* o = FindObject(object);
    if (!o) return 0;
    if (o->type == OBJ_FONT) {
        // A null buffer asks only for the size needed.
        if (!buffer) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(buffer, &static_cast<HFONT>(o)->lf, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    auto* b = static_cast<HBITMAP>(o);
    // A DIB section is described in full when the buffer has room for a DIBSECTION; a smaller one
    // gets the plain BITMAP part.
    const bool dibSection = b->dib && (!buffer || size >= static_cast<int>(sizeof(DIBSECTION)));
    if (!buffer) return dibSection ? sizeof(DIBSECTION) : sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const DrawTarget& t = b->target;
    BITMAP bm;
    bm.bmWidth = t.width;
    bm.bmHeight = t.height;
    // Four bytes per pixel, so 198 pixels make a row of 792 bytes.
    bm.bmWidthBytes = t.width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    bm.bmBits = b->dib ? cairo_image_surface_get_data(t.surface.get()) : nullptr;
    if (!dibSection) {
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    DIBSECTION ds;
    ds.dsBm = bm;
    ds.dsBmih.biWidth = t.width;
    // Restores the sign CreateDIBSection was given: positive for bottom-up rows, negative for
    // top-down.
    ds.dsBmih.biHeight = t.bottomUp ? t.height : -t.height;
    ds.dsBmih.biBitCount = 32;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(t.width) * 4 * t.height;
    std::memcpy(buffer, &ds, sizeof ds);
    return sizeof(DIBSECTION);
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiObject* o = nullptr;
    {
        std::lock_guard<std::mutex> lock(R().m);
        auto it = R().objects.find(object);
        if (it == R().objects.end()) return FALSE;
        // Stock objects are shared, so deleting one reports success and leaves it in place.
        if (it->second->stock) return TRUE;
        // The caller must first select something else into the DC, or delete the DC.
        if (it->second->selections > 0) return FALSE;
        o = it->second;
        R().objects.erase(it);
    }
    // The object left the registry under the lock, so later lookups no longer find it when it is
    // freed here.
    delete o;
    return TRUE;
}

// --- Layered windows ------------------------------------------------------------------------

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* dstPoint, const SIZE* size, HDC hdcSrc,
                         const POINT* srcPoint, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return FALSE;
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    const bool alpha = (flags & ULW_ALPHA) != 0;
    // The window must have the layered style, and ULW_ALPHA needs a blend function. Colour keys
    // and unknown flags are rejected, as is an empty size.
    if (!(exStyle & WS_EX_LAYERED) || (flags & ULW_COLORKEY) || (flags & ~(ULW_ALPHA | ULW_OPAQUE)) ||
        (alpha && !blend) || (size && (size->cx <= 0 || size->cy <= 0))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a size the window keeps its present one, and that many source pixels are read.
    const LONG w = size ? size->cx : rc.right - rc.left;
    const LONG h = size ? size->cy : rc.bottom - rc.top;
    detail::WindowPixels pixels;
    // The source is read before the window is touched, so an unusable source DC fails without
    // moving or sizing anything.
    if (hdcSrc) {
        DrawTarget source;
        const LONG sx = srcPoint ? srcPoint->x : 0;
        const LONG sy = srcPoint ? srcPoint->y : 0;
        if (!gdi_detail::DcTarget(hdcSrc, &source) ||
            !gdi_detail::ReadPixels(source, sx, sy, w, h, &pixels.argb)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Without ULW_ALPHA the blend function is ignored: the constant is 255 and the source
        // counts as opaque.
        const uint32_t constant = alpha ? blend->SourceConstantAlpha : 255;
        const bool perPixel = alpha && (blend->AlphaFormat & AC_SRC_ALPHA);
        for (uint32_t& p : pixels.argb) {
            // Premultiplied: every channel scales with the constant alpha. Without per-pixel
            // alpha the source counts as opaque.
            if (!perPixel) p |= 0xFF000000u;
            if (constant != 255) {
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Adding 127 before dividing rounds to the nearest value: a channel of 101 at
                    // constant 128 gives (12928 + 127) / 255 = 51, where plain division would give
                    // 50.
                    out |= ((((p >> shift) & 0xFF) * constant + 127) / 255) << shift;
                }
                p = out;
            }
        }
        pixels.width = w;
        pixels.height = h;
    }
    // The desktop moves and sizes the window as for any other caller, with its messages; the
    // new pixels follow, so they match the new size.
    if (dstPoint || size) {
        // A missing point or size turns into the matching "no move" or "no size" flag, so the
        // placeholder values passed below have no effect.
        const UINT how = SWP_NOZORDER | SWP_NOACTIVATE | (dstPoint ? 0u : SWP_NOMOVE) | (size ? 0u : SWP_NOSIZE);
        if (!SetWindowPos(hwnd, HWND(), dstPoint ? dstPoint->x : 0, dstPoint ? dstPoint->y : 0, w, h, how)) {
            return FALSE;
        }
    }
    // Without a source DC the call only moves or sizes the window, and its pixels are not replaced
    // here.
    if (hdcSrc) detail::SetWindowPixels(hwnd, std::move(pixels));
    return TRUE;
}

// --- PNG output -----------------------------------------------------------------------------

bool WriteSurfacePng(HWND hwnd, const std::wstring& path) {
    detail::WindowPixels pixels;
    // False when the window has no pixels to write.
    if (!detail::GetWindowPixels(hwnd, &pixels) || pixels.argb.empty()) return false;
    return gdi_detail::WritePixelsPng(pixels.argb.data(), pixels.width, pixels.height, path);
}

bool WriteSurfacePng(HDC hdc, const std::wstring& path) {
    DrawTarget t;
    // For a window DC this writes its private copy, including drawing not yet committed to the
    // window.
    return gdi_detail::DcTarget(hdc, &t) && gdi_detail::WriteTargetPng(t, path);
}

bool WriteSurfacePng(HBITMAP bitmap, const std::wstring& path) {
    // The lookup turns away unregistered handles before the target is read.
    HBITMAP b = Find<HBITMAP__>(bitmap);
    return b && gdi_detail::WriteTargetPng(b->target, path);
}

}  // namespace win

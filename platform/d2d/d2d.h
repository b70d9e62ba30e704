// The Direct2D, imaging-component and COM subset the GIF player draws with, in namespace d2d.
//
// Render targets draw on cairo image surfaces (premultiplied BGRA, 96 DPI, so one
// device-independent pixel is one pixel); a window target's EndDraw puts its pixels on the
// window as what it shows. Decoders read GIF files with giflib (any other picture through the
// drawing layer's decoder, as one frame without metadata). Objects are reference counted: each
// creation hands out one reference, Release drops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/types.h"

namespace d2d {

using win::DWORD;
using win::HRESULT;
using win::HWND;
using win::UINT;
using win::ULONG;
using UINT32 = uint32_t;
using FLOAT = float;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = win::E_FAIL;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT D2DERR_RECREATE_TARGET = static_cast<HRESULT>(0x8899000Cu);
constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001u);
constexpr HRESULT WINCODEC_ERR_PROPERTYNOTFOUND = static_cast<HRESULT>(0x88982F40u);
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_IMAGESIZEOUTOFRANGE = static_cast<HRESULT>(0x88982F51u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = static_cast<HRESULT>(0x88982F62u);
constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = static_cast<HRESULT>(0x88982F0Cu);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// The largest bitmap or render target, in pixels (64 MiB of 32-bit pixels); larger ones are
// refused with E_INVALIDARG.
constexpr uint64_t kMaxSurfacePixels = uint64_t{1} << 24;

// Base of every object: one reference at creation.
class Object {
public:
    ULONG AddRef() { return ++count_; }
    ULONG Release() {
        const ULONG now = --count_;
        if (now == 0) delete this;
        return now;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    std::atomic<ULONG> count_{1};
};

template <class T>
void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// ---- COM ------------------------------------------------------------------------------------
using CLSID = win::GUID;
using IID = win::GUID;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr CLSID CLSID_WICImagingFactory = {0xcacaf262, 0x9370, 0x4615,
                                                  {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
inline constexpr IID IID_IWICImagingFactory = {0xec5ec8a9, 0xc395, 0x4314,
                                               {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
// Per thread, counted; CoCreateInstance needs it.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(const CLSID& clsid, void* outer, DWORD context, const IID& iid, void** out);

// ---- Direct2D types -------------------------------------------------------------------------
struct D2D1_COLOR_F {
    FLOAT r = 0, g = 0, b = 0, a = 0;
};
struct D2D1_RECT_F {
    FLOAT left = 0, top = 0, right = 0, bottom = 0;
};
struct D2D1_RECT_U {
    UINT32 left = 0, top = 0, right = 0, bottom = 0;
};
struct D2D1_POINT_2U {
    UINT32 x = 0, y = 0;
};
struct D2D1_SIZE_U {
    UINT32 width = 0, height = 0;
};
struct D2D1_SIZE_F {
    FLOAT width = 0, height = 0;
};
enum DXGI_FORMAT { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_B8G8R8A8_UNORM = 87 };
enum D2D1_ALPHA_MODE { D2D1_ALPHA_MODE_UNKNOWN = 0, D2D1_ALPHA_MODE_PREMULTIPLIED = 1 };
struct D2D1_PIXEL_FORMAT {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_UNKNOWN;
};
enum D2D1_RENDER_TARGET_TYPE { D2D1_RENDER_TARGET_TYPE_DEFAULT = 0 };
enum D2D1_RENDER_TARGET_USAGE { D2D1_RENDER_TARGET_USAGE_NONE = 0 };
enum D2D1_FEATURE_LEVEL { D2D1_FEATURE_LEVEL_DEFAULT = 0 };
struct D2D1_RENDER_TARGET_PROPERTIES {
    D2D1_RENDER_TARGET_TYPE type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX = 0, dpiY = 0;
    D2D1_RENDER_TARGET_USAGE usage = D2D1_RENDER_TARGET_USAGE_NONE;
    D2D1_FEATURE_LEVEL minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
};
enum D2D1_PRESENT_OPTIONS { D2D1_PRESENT_OPTIONS_NONE = 0 };
struct D2D1_HWND_RENDER_TARGET_PROPERTIES {
    HWND hwnd;
    D2D1_SIZE_U pixelSize;
    D2D1_PRESENT_OPTIONS presentOptions = D2D1_PRESENT_OPTIONS_NONE;
};
struct D2D1_BITMAP_PROPERTIES {
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX = 0, dpiY = 0;
};
enum D2D1_FACTORY_TYPE { D2D1_FACTORY_TYPE_SINGLE_THREADED = 0, D2D1_FACTORY_TYPE_MULTI_THREADED = 1 };
enum D2D1_ANTIALIAS_MODE { D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0, D2D1_ANTIALIAS_MODE_ALIASED = 1 };
enum D2D1_BITMAP_INTERPOLATION_MODE {
    D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
    D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1
};
enum D2D1_WINDOW_STATE { D2D1_WINDOW_STATE_NONE = 0, D2D1_WINDOW_STATE_OCCLUDED = 1 };

// ---- imaging types ---------------------------------------------------------------------------
using WICColor = uint32_t;  // 0xAARRGGBB
using WICPixelFormatGUID = win::GUID;
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat32bppPBGRA = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};
constexpr DWORD GENERIC_READ = 0x80000000u;
enum WICDecodeOptions { WICDecodeMetadataCacheOnDemand = 0, WICDecodeMetadataCacheOnLoad = 1 };
enum WICBitmapDitherType { WICBitmapDitherTypeNone = 0 };
enum WICBitmapPaletteType { WICBitmapPaletteTypeCustom = 0, WICBitmapPaletteTypeMedianCut = 1 };

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_VECTOR = 0x1000;
constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

// A metadata value: a byte, a 16-bit number, a boolean or a byte vector (caub, which points
// into the value's own storage).
struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    uint8_t bVal = 0;
    uint16_t uiVal = 0;
    int16_t boolVal = VARIANT_FALSE;
    struct {
        ULONG cElems = 0;
        const uint8_t* pElems = nullptr;
    } caub;
    std::vector<uint8_t> storage;
};
void PropVariantInit(PROPVARIANT* value);
HRESULT PropVariantClear(PROPVARIANT* value);

// ---- imaging objects -------------------------------------------------------------------------
class IWICMetadataQueryReader : public Object {
public:
    // WINCODEC_ERR_PROPERTYNOTFOUND for a name the block does not hold.
    virtual HRESULT GetMetadataByName(const wchar_t* name, PROPVARIANT* value) = 0;
};

class IWICBitmapSource : public Object {
public:
    virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
    // Premultiplied 0xAARRGGBB pixels, top-down (all this layer's sources give that format).
    virtual HRESULT CopyPixels(std::vector<uint32_t>* out) = 0;
};

class IWICBitmapFrameDecode : public IWICBitmapSource {
public:
    virtual HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** out) = 0;
};

class IWICPalette : public Object {
public:
    HRESULT GetColors(UINT count, WICColor* colors, UINT* actual);
    std::vector<WICColor> colors;
};

class IWICFormatConverter : public IWICBitmapSource {
public:
    virtual HRESULT Initialize(IWICBitmapSource* source, const WICPixelFormatGUID& format, WICBitmapDitherType dither,
                               IWICPalette* palette, double alphaThreshold, WICBitmapPaletteType translate) = 0;
};

class IWICBitmapDecoder : public Object {
public:
    virtual HRESULT GetFrameCount(UINT* count) = 0;
    virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** out) = 0;
    virtual HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** out) = 0;
    virtual HRESULT CopyPalette(IWICPalette* palette) = 0;
};

class IWICImagingFactory : public Object {
public:
    virtual HRESULT CreateDecoderFromFilename(const wchar_t* path, const win::GUID* vendor, DWORD access,
                                              WICDecodeOptions options, IWICBitmapDecoder** out) = 0;
    virtual HRESULT CreateFormatConverter(IWICFormatConverter** out) = 0;
    virtual HRESULT CreatePalette(IWICPalette** out) = 0;
};

// ---- Direct2D objects ------------------------------------------------------------------------
class ID2D1Bitmap : public Object {
public:
    ID2D1Bitmap(UINT32 width, UINT32 height);
    D2D1_SIZE_U GetPixelSize() const { return {width_, height_}; }
    D2D1_SIZE_F GetSize() const { return {static_cast<FLOAT>(width_), static_cast<FLOAT>(height_)}; }
    D2D1_PIXEL_FORMAT GetPixelFormat() const { return {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}; }
    void GetDpi(FLOAT* x, FLOAT* y) const {
        *x = 96.0f;
        *y = 96.0f;
    }
    // Whole copy (no point, no rectangle) or the given part; the sizes must fit.
    HRESULT CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* source, const D2D1_RECT_U* sourceRect);
    // Premultiplied 0xAARRGGBB, top-down, width x height.
    std::vector<uint32_t> pixels;

private:
    UINT32 width_;
    UINT32 height_;
};

class ID2D1BitmapRenderTarget;

class ID2D1RenderTarget : public Object {
public:
    void BeginDraw();
    HRESULT EndDraw();
    void Clear(const D2D1_COLOR_F* color);
    void PushAxisAlignedClip(const D2D1_RECT_F& clip, D2D1_ANTIALIAS_MODE mode);
    void PopAxisAlignedClip();
    void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* dest, FLOAT opacity, D2D1_BITMAP_INTERPOLATION_MODE mode,
                    const D2D1_RECT_F* source = nullptr);
    HRESULT CreateBitmap(D2D1_SIZE_U size, const void* data, UINT32 pitch, const D2D1_BITMAP_PROPERTIES& properties,
                         ID2D1Bitmap** out);
    HRESULT CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES* properties,
                                      ID2D1Bitmap** out);
    HRESULT CreateCompatibleRenderTarget(D2D1_SIZE_F desiredSize, ID2D1BitmapRenderTarget** out);
    D2D1_SIZE_U GetPixelSize() const { return {target_->GetPixelSize()}; }

protected:
    explicit ID2D1RenderTarget(UINT32 width, UINT32 height);
    ~ID2D1RenderTarget() override;
    virtual HRESULT Present() { return S_OK; }
    void ResizeSurface(UINT32 width, UINT32 height);
    ID2D1Bitmap* target_;  // the surface drawn on, owned

private:
    bool drawing_ = false;
    std::vector<D2D1_RECT_F> clips_;
};

class ID2D1BitmapRenderTarget : public ID2D1RenderTarget {
public:
    // The target's own surface (one more reference).
    HRESULT GetBitmap(ID2D1Bitmap** out);

private:
    friend class ID2D1RenderTarget;
    using ID2D1RenderTarget::ID2D1RenderTarget;
};

class ID2D1HwndRenderTarget : public ID2D1RenderTarget {
public:
    HRESULT Resize(const D2D1_SIZE_U* size);
    D2D1_WINDOW_STATE CheckWindowState();
    HWND GetHwnd() const { return hwnd_; }

private:
    friend class ID2D1Factory;
    ID2D1HwndRenderTarget(HWND hwnd, UINT32 width, UINT32 height);
    // EndDraw puts the pixels on the window; a lost device answers D2DERR_RECREATE_TARGET.
    HRESULT Present() override;
    HWND hwnd_;
    uint64_t device_;
};

class ID2D1Factory : public Object {
public:
    HRESULT CreateHwndRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES& properties,
                                   const D2D1_HWND_RENDER_TARGET_PROPERTIES& hwndProperties,
                                   ID2D1HwndRenderTarget** out);
};

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, ID2D1Factory** out);

namespace testing {
// Loses the display device: every window target made before answers its next EndDraw with
// D2DERR_RECREATE_TARGET.
void LoseDevice();
}  // namespace testing

}  // namespace d2d

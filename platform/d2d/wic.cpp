// The imaging component: decoders, metadata readers, format converters, palettes, and COM.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <new>
#include <string>

#include "platform/d2d/d2d.h"
#include "platform/d2d/gif_file.h"
#include "platform/gdi/image_file.h"
#include "platform/win/unknown.h"
#include "platform/win/window_extras.h"

namespace d2d {
namespace {

// Counted per thread: initializing one thread does not let another call CoCreateInstance.
thread_local int t_comInits = 0;

PROPVARIANT Byte(uint8_t v) {
    PROPVARIANT p;
    p.vt = VT_UI1;
    p.bVal = v;
    return p;
}
PROPVARIANT Word(uint16_t v) {
    PROPVARIANT p;
    p.vt = VT_UI2;
    p.uiVal = v;
    return p;
}
PROPVARIANT Bool(bool v) {
    PROPVARIANT p;
    p.vt = VT_BOOL;
    p.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return p;
}
// Fills only `storage`. The caub pointer is left to CopyValue, since a pointer set here would
// still refer to this object's buffer after a copy.
PROPVARIANT Bytes(const std::vector<uint8_t>& v) {
    PROPVARIANT p;
    p.vt = VT_UI1 | VT_VECTOR;
    p.storage = v;
    return p;
}

// Copying the struct duplicates the bytes but not a usable pointer, so caub is aimed at the
// destination's own storage. It stays valid only until that destination is changed, cleared or
// destroyed.
void CopyValue(const PROPVARIANT& from, PROPVARIANT* to) {
    *to = from;
    to->caub.cElems = static_cast<ULONG>(to->storage.size());
    to->caub.pElems = to->storage.empty() ? nullptr : to->storage.data();
}

// A flat table of metadata, filled by a Frame or Decoder before it is handed out. Keys are
// complete paths matched exactly, including letter case. The values are copies, so a reader does
// not depend on the picture staying alive.
class QueryReader : public IWICMetadataQueryReader {
public:
    std::map<std::wstring, PROPVARIANT> values;
    HRESULT GetMetadataByName(const wchar_t* name, PROPVARIANT* value) override {
        if (!name || !value) return E_INVALIDARG;
        auto it = values.find(name);
        // The caller's value is left untouched when the name is unknown.
        if (it == values.end()) return WINCODEC_ERR_PROPERTYNOTFOUND;
        CopyValue(it->second, value);
        return S_OK;
    }
};

// Decoded pictures are shared by the decoder and the frames it hands out.
struct Picture {
    // Exactly one form is filled in: when this is set, the `still` members stay empty, and the
    // other classes test it to choose their branch.
    std::optional<detail::GifFile> gif;       // a GIF
    std::vector<uint32_t> still;              // any other picture: one frame
    int stillWidth = 0, stillHeight = 0;
};

// One frame of a shared picture. The index is not checked here; Decoder::GetFrame checks it before
// constructing one. The shared pointer lets a frame outlive its decoder.
class Frame : public IWICBitmapFrameDecode {
public:
    Frame(std::shared_ptr<const Picture> picture, UINT index) : picture_(std::move(picture)), index_(index) {}
    HRESULT GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        // This is the frame's own rectangle, which may be smaller than the GIF's screen; its
        // offset is available only through the metadata.
        if (picture_->gif) {
            *width = picture_->gif->frames[index_].width;
            *height = picture_->gif->frames[index_].height;
        } else {
            *width = picture_->stillWidth;
            *height = picture_->stillHeight;
        }
        return S_OK;
    }
    // A GIF frame is expanded from its indices on each call and is not drawn over earlier frames,
    // so the caller must apply offset, disposal and blending.
    HRESULT CopyPixels(std::vector<uint32_t>* out) override {
        *out = picture_->gif ? detail::FramePixels(picture_->gif->frames[index_]) : picture_->still;
        return S_OK;
    }
    HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** out) override {
        if (!out) return E_INVALIDARG;
        auto* r = new (std::nothrow) QueryReader();
        if (!r) return E_OUTOFMEMORY;
        // A still picture gets an empty reader, so the call succeeds and each later lookup reports
        // that the property is not found.
        if (picture_->gif) {
            const detail::GifFrame& f = picture_->gif->frames[index_];
            // Narrowing loses nothing: GIF stores these four fields in 16 bits.
            r->values[L"/imgdesc/Left"] = Word(static_cast<uint16_t>(f.left));
            r->values[L"/imgdesc/Top"] = Word(static_cast<uint16_t>(f.top));
            r->values[L"/imgdesc/Width"] = Word(static_cast<uint16_t>(f.width));
            r->values[L"/imgdesc/Height"] = Word(static_cast<uint16_t>(f.height));
            // Without a graphic control the keys are absent, which lets a caller tell "no delay
            // given" from a delay of zero.
            if (f.hasControl) {
                r->values[L"/grctlext/Delay"] = Word(f.delay);
                r->values[L"/grctlext/Disposal"] = Byte(f.disposal);
            }
        }
        *out = r;
        return S_OK;
    }

private:
    std::shared_ptr<const Picture> picture_;
    UINT index_;
};

// Serves a picture that was fully decoded before construction, so none of these calls reads the
// file. Each frame receives a share of the same picture instead of a copy.
class Decoder : public IWICBitmapDecoder {
public:
    explicit Decoder(std::shared_ptr<const Picture> picture) : picture_(std::move(picture)) {}
    HRESULT GetFrameCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = picture_->gif ? static_cast<UINT>(picture_->gif->frames.size()) : 1;
        return S_OK;
    }
    HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        UINT count = 0;
        // The result can be ignored, as this call fails only on a null pointer.
        GetFrameCount(&count);
        if (index >= count) return WINCODEC_ERR_FRAMEMISSING;
        *out = new (std::nothrow) Frame(picture_, index);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Describes the file as a whole, while Frame's reader describes a single image. Still pictures
    // again give an empty reader.
    HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** out) override {
        if (!out) return E_INVALIDARG;
        auto* r = new (std::nothrow) QueryReader();
        if (!r) return E_OUTOFMEMORY;
        if (const auto& g = picture_->gif) {
            r->values[L"/logscrdesc/Width"] = Word(static_cast<uint16_t>(g->width));
            r->values[L"/logscrdesc/Height"] = Word(static_cast<uint16_t>(g->height));
            r->values[L"/logscrdesc/PixelAspectRatio"] = Byte(g->aspect);
            r->values[L"/logscrdesc/GlobalColorTableFlag"] = Bool(g->hasGlobalTable);
            r->values[L"/logscrdesc/BackgroundColorIndex"] = Byte(g->backgroundIndex);
            // The data entry may hold an empty vector when the application block had no
            // sub-blocks; both keys are missing when there was no such extension.
            if (g->hasApplication) {
                r->values[L"/appext/application"] = Bytes(g->applicationId);
                r->values[L"/appext/data"] = Bytes(g->applicationData);
            }
        }
        *out = r;
        return S_OK;
    }
    HRESULT CopyPalette(IWICPalette* palette) override {
        if (!palette) return E_INVALIDARG;
        // Only the global table counts as the file's palette; a GIF with just local tables reports
        // not found, and those colours are reached through the frames' pixels.
        if (!picture_->gif || !picture_->gif->hasGlobalTable) return WINCODEC_ERR_PROPERTYNOTFOUND;
        palette->colors = picture_->gif->globalColors;
        return S_OK;
    }

private:
    std::shared_ptr<const Picture> picture_;
};

// Converts nothing: the one accepted format is the premultiplied 32-bit layout that Frame already
// delivers, so size and pixels are forwarded from the source. Initialize must succeed first, or
// both calls return WINCODEC_ERR_NOTINITIALIZED.
class Converter : public IWICFormatConverter {
public:
    ~Converter() override { SafeRelease(source_); }
    HRESULT Initialize(IWICBitmapSource* source, const WICPixelFormatGUID& format, WICBitmapDitherType,
                       IWICPalette*, double, WICBitmapPaletteType) override {
        if (!source) return E_INVALIDARG;
        // Rejected before any state changes, so a failed second Initialize keeps the earlier
        // source.
        if (!win::IsEqualIID(format, GUID_WICPixelFormat32bppPBGRA)) return WINCODEC_ERR_COMPONENTNOTFOUND;
        // The new reference is taken before the old one is dropped; if both are the same object,
        // releasing first could destroy it.
        source->AddRef();
        SafeRelease(source_);
        source_ = source;
        return S_OK;
    }
    HRESULT GetSize(UINT* width, UINT* height) override {
        return source_ ? source_->GetSize(width, height) : WINCODEC_ERR_NOTINITIALIZED;
    }
    HRESULT CopyPixels(std::vector<uint32_t>* out) override {
        return source_ ? source_->CopyPixels(out) : WINCODEC_ERR_NOTINITIALIZED;
    }

private:
    IWICBitmapSource* source_ = nullptr;
};

class ImagingFactory : public IWICImagingFactory {
public:
    // Does all reading and decoding up front, so file and format errors appear here and not when a
    // frame is requested. `out` is null after each failure that follows the first check.
    HRESULT CreateDecoderFromFilename(const wchar_t* path, const win::GUID*, DWORD access, WICDecodeOptions,
                                      IWICBitmapDecoder** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!path || !(access & GENERIC_READ)) return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        if (!win::gdi_detail::ReadWholeFile(path, win::gdi_detail::kMaxPictureFileBytes, &bytes)) {
            // Whatever made the read fail, the caller sees "file not found".
            return win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND);
        }
        auto picture = std::make_shared<Picture>();
        // The size test keeps memcmp within the buffer; shorter input goes to the general decoder.
        if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF", 3) == 0) {
            picture->gif = detail::ParseGif(bytes.data(), bytes.size());
            // Data marked as GIF but unreadable is not tried with the other decoder.
            if (!picture->gif) return WINCODEC_ERR_BADIMAGE;
        } else {
            win::gdi_detail::SurfaceRef s = win::gdi_detail::DecodePicture(bytes.data(), bytes.size());
            if (!s) return WINCODEC_ERR_COMPONENTNOTFOUND;
            // ReadPixels works on a DrawTarget, so the decoded surface is wrapped in one covering
            // its full size.
            win::gdi_detail::DrawTarget t;
            t.surface = s;
            t.width = cairo_image_surface_get_width(s.get());
            t.height = cairo_image_surface_get_height(s.get());
            if (!win::gdi_detail::ReadPixels(t, 0, 0, t.width, t.height, &picture->still)) return WINCODEC_ERR_BADIMAGE;
            picture->stillWidth = t.width;
            picture->stillHeight = t.height;
        }
        *out = new (std::nothrow) Decoder(std::move(picture));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateFormatConverter(IWICFormatConverter** out) override {
        if (!out) return E_INVALIDARG;
        *out = new (std::nothrow) Converter();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreatePalette(IWICPalette** out) override {
        if (!out) return E_INVALIDARG;
        *out = new (std::nothrow) IWICPalette();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
};

}  // namespace

// A short buffer is not an error: `actual` tells how many colours were written, not how many
// exist. With 256 colours and a count of 16, it becomes 16.
HRESULT IWICPalette::GetColors(UINT count, WICColor* out, UINT* actual) {
    if (!out || !actual) return E_INVALIDARG;
    const UINT n = std::min<UINT>(count, static_cast<UINT>(colors.size()));
    std::copy_n(colors.begin(), n, out);
    *actual = n;
    return S_OK;
}

// Assigns over the old value, so the target must already be a constructed PROPVARIANT, and
// non-null, unlike in PropVariantClear.
void PropVariantInit(PROPVARIANT* value) { *value = PROPVARIANT(); }
HRESULT PropVariantClear(PROPVARIANT* value) {
    // Replaces the byte storage too, so a caub pointer taken from this value must not be used
    // afterwards.
    if (value) *value = PROPVARIANT();
    return S_OK;
}

HRESULT CoInitialize(void*) { return t_comInits++ == 0 ? S_OK : 1; /* S_FALSE: already */ }
void CoUninitialize() {
    // Surplus calls are ignored. A count of -1 would make the next CoInitialize return 1 and still
    // leave the thread at zero, where CoCreateInstance refuses to work.
    if (t_comInits > 0) --t_comInits;
}

// Creates the imaging factory and nothing else. The thread's initialization is checked before the
// ids, and a mismatch in either id gives E_NOINTERFACE.
HRESULT CoCreateInstance(const CLSID& clsid, void*, DWORD, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (t_comInits == 0) return CO_E_NOTINITIALIZED;
    if (!win::IsEqualIID(clsid, CLSID_WICImagingFactory) || !win::IsEqualIID(iid, IID_IWICImagingFactory)) {
        return E_NOINTERFACE;
    }
    IWICImagingFactory* f = new (std::nothrow) ImagingFactory();
    if (!f) return E_OUTOFMEMORY;
    *out = f;
    return S_OK;
}

}  // namespace d2d

/*
 * Turns a GIF file into a picture that advances on a window timer. Load decodes the global
 * metadata, sizes the window, builds the Direct2D targets and composes the first frames; after
 * that ComposeNextFrame runs once per timer tick and Paint copies the result to the window. Each
 * step first disposes of the frame on show and then overlays the next one, both on composeTarget_,
 * which keeps the accumulated picture between calls. frameRect_, disposal_ and frameDelay_
 * describe the frame drawn last, so disposal has to run before the next frame is read. When
 * Direct2D reports a lost device, Paint rebuilds the targets and playback restarts at frame 0.
 */
#include "background/gif_player.h"

#include <algorithm>
#include <cstring>

#include "platform/win/files.h"
#include "platform/win/monitors.h"
#include "platform/win/system.h"
#include "platform/win/window_extras.h"

using namespace d2d;
using win::HRESULT;
using win::UINT;

namespace {

// Side of the close square in client units. The picture gives up a strip this wide along the top
// and the right edge.
constexpr float kCloseSide = 16.0f;
// SetTimer is given no callback, so ticks arrive at window_ as WM_TIMER with this id in wParam.
constexpr UINT kFrameTimer = 1;
constexpr const wchar_t* kClosePicture = L"\\res\\common\\circle_close.png";

// The error of the last system call; a last error of 0 counts as success.
HRESULT LastError() { return win::HRESULT_FROM_WIN32(win::GetLastError()); }

// Reads one 16-bit unsigned value. Any other variant type is an error, and *out is written only on
// success.
HRESULT ReadUi2(IWICMetadataQueryReader* reader, const wchar_t* name, UINT* out) {
    PROPVARIANT v;
    HRESULT hr = reader->GetMetadataByName(name, &v);
    if (SUCCEEDED(hr)) hr = v.vt == VT_UI2 ? (*out = v.uiVal, S_OK) : E_FAIL;
    PropVariantClear(&v);
    return hr;
}

// Takes the maximum of width and height separately, so the result may match no single monitor:
// 2560 x 1440 and 1200 x 1920 give 2560 x 1920. Returning TRUE keeps the enumeration going.
win::BOOL WidenToMonitor(win::HMONITOR, win::HDC, win::RECT* rect, win::LPARAM data) {
    auto* largest = reinterpret_cast<win::POINT*>(data);
    largest->x = std::max(largest->x, rect->right - rect->left);
    largest->y = std::max(largest->y, rect->bottom - rect->top);
    return TRUE;
}

// What the window can show: each side within the largest monitor's, the whole within one
// surface. A larger picture would only cost memory (the window and compose targets are of the
// picture's size), so it is refused.
bool Showable(UINT width, UINT height) {
    // Starting from zero means that with no monitor reported every picture with a non-zero side is
    // refused. The area is multiplied in 64 bits so that two large sides cannot wrap round to a
    // small product.
    win::POINT largest{0, 0};
    win::EnumDisplayMonitors(nullptr, nullptr, &WidenToMonitor, reinterpret_cast<win::LPARAM>(&largest));
    return width <= static_cast<UINT>(std::max<win::LONG>(largest.x, 0)) &&
           height <= static_cast<UINT>(std::max<win::LONG>(largest.y, 0)) &&
           uint64_t{width} * height <= kMaxSurfacePixels;
}

// The variant's bytes carry no terminating zero, so the lengths are compared first. The caller
// must already have checked that v holds a byte vector.
bool BytesEqual(const PROPVARIANT& v, const char* text) {
    return v.caub.cElems == std::strlen(text) && std::memcmp(v.caub.pElems, text, v.caub.cElems) == 0;
}

}  // namespace

// A failure here is not reported; the pointers stay null and Load tests them before doing anything
// else.
GifPlayer::GifPlayer() {
    if (SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory_))) {
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&imaging_));
    }
}

// Bitmaps go before the targets that made them, and the decoder before its factory. COM must still
// be initialised on this thread when this runs.
GifPlayer::~GifPlayer() {
    SafeRelease(rawFrame_);
    SafeRelease(closePicture_);
    SafeRelease(savedFrame_);
    SafeRelease(composeTarget_);
    SafeRelease(windowTarget_);
    SafeRelease(decoder_);
    SafeRelease(imaging_);
    SafeRelease(factory_);
}

HRESULT GifPlayer::Load(const std::wstring& path) {
    path_ = path;
    if (!factory_ || !imaging_) return 1;
    if (path.size() >= win::MAX_PATH || path.find(L'\0') != std::wstring::npos) return E_INVALIDARG;
    // Disposal 1 means "leave in place", so the first compose step has no earlier frame to undo.
    // The saved frame goes because its size is that of the previous picture.
    nextFrame_ = 0;
    disposal_ = 1;
    loopNumber_ = 0;
    hasLoop_ = false;
    SafeRelease(savedFrame_);
    SafeRelease(decoder_);

    HRESULT hr = imaging_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnLoad, &decoder_);
    if (FAILED(hr)) return hr;
    hr = GetGlobalMetadata();
    if (FAILED(hr)) return hr;
    // Checked before the window grows and before any surface of the picture's size is allocated.
    if (!Showable(logicalWidth_, logicalHeight_)) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;

    win::RECT grown{0, 0, static_cast<win::LONG>(pixelWidth_), static_cast<win::LONG>(pixelHeight_)};
    win::RECT now;
    // Here a call that failed without a last error must not pass for success.
    if (!win::AdjustWindowRect(&grown, win::WS_OVERLAPPEDWINDOW, TRUE) || !win::GetWindowRect(window_, &now)) {
        const HRESULT hr = LastError();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Must come before CreateDeviceResources, which takes the window target's size from the client
    // area as it is then. The position stays; only the size changes.
    win::MoveWindow(window_, now.left, now.top, grown.right - grown.left, grown.bottom - grown.top, TRUE);

    hr = CreateDeviceResources();
    if (FAILED(hr)) return hr;
    if (frameCount_ > 0) {
        hr = ComposeNextFrame();
        // ComposeNextFrame draws off screen only, so a repaint has to be requested here. No erase
        // is needed because Paint clears the whole target itself.
        win::InvalidateRect(window_, nullptr, FALSE);
    }
    return hr;
}

HRESULT GifPlayer::GetGlobalMetadata() {
    IWICMetadataQueryReader* reader = nullptr;
    HRESULT hr = decoder_->GetFrameCount(&frameCount_);
    if (SUCCEEDED(hr)) hr = decoder_->GetMetadataQueryReader(&reader);
    // A missing background colour is tolerated and becomes fully transparent, whereas a missing
    // screen size fails the load.
    if (SUCCEEDED(hr) && FAILED(GetBackgroundColor(reader))) backgroundColor_ = D2D1_COLOR_F{0, 0, 0, 0};
    if (SUCCEEDED(hr)) hr = ReadUi2(reader, L"/logscrdesc/Width", &logicalWidth_);
    if (SUCCEEDED(hr)) hr = ReadUi2(reader, L"/logscrdesc/Height", &logicalHeight_);
    if (SUCCEEDED(hr)) {
        PROPVARIANT v;
        hr = reader->GetMetadataByName(L"/logscrdesc/PixelAspectRatio", &v);
        if (SUCCEEDED(hr) && v.vt != VT_UI1) hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            pixelWidth_ = logicalWidth_;
            pixelHeight_ = logicalHeight_;
            if (v.bVal != 0) {
                // The byte encodes width over height of one pixel, and 0 means no ratio is given.
                // One side is only ever shrunk: byte 33 gives 48 / 64 = 0.75, so a 40 x 20 screen
                // becomes 30 x 20. The result affects the window's size alone; composing stays in
                // logical pixels.
                const float ratio = (v.bVal + 15.0f) / 64.0f;
                if (ratio > 1.0f) {
                    pixelHeight_ = static_cast<UINT>(logicalHeight_ / ratio);
                } else {
                    pixelWidth_ = static_cast<UINT>(logicalWidth_ * ratio);
                }
            }
        }
        PropVariantClear(&v);
    }
    if (SUCCEEDED(hr)) {
        loopCount_ = 0;
        PROPVARIANT v;
        // The loop count lives in an application extension known by an 11-byte identifier. A file
        // without one loads normally and repeats without end.
        if (SUCCEEDED(reader->GetMetadataByName(L"/appext/application", &v)) && v.vt == (VT_UI1 | VT_VECTOR) &&
            v.caub.cElems == 11 && (BytesEqual(v, "NETSCAPE2.0") || BytesEqual(v, "ANIMEXTS1.0"))) {
            PROPVARIANT data;
            hr = reader->GetMetadataByName(L"/appext/data", &data);
            // Layout is block size, sub-block id 1, then the count with its low byte first: 44, 1
            // gives 44 + 256 = 300. A count of 0 means endless, so hasLoop_ stays false.
            if (SUCCEEDED(hr) && data.vt == (VT_UI1 | VT_VECTOR) && data.caub.cElems >= 4 && data.caub.pElems[0] > 0 &&
                data.caub.pElems[1] == 1) {
                loopCount_ = data.caub.pElems[2] | (UINT{data.caub.pElems[3]} << 8);
                hasLoop_ = loopCount_ != 0;
            }
            PropVariantClear(&data);
        }
        PropVariantClear(&v);
    }
    SafeRelease(reader);
    return hr;
}

HRESULT GifPlayer::GetBackgroundColor(IWICMetadataQueryReader* reader) {
    PROPVARIANT flag, index;
    HRESULT hr = reader->GetMetadataByName(L"/logscrdesc/GlobalColorTableFlag", &flag);
    // The background index points into the global colour table, so without that table it has no
    // meaning.
    if (SUCCEEDED(hr) && (flag.vt != VT_BOOL || !flag.boolVal)) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = reader->GetMetadataByName(L"/logscrdesc/BackgroundColorIndex", &index);
    if (SUCCEEDED(hr) && index.vt != VT_UI1) hr = E_FAIL;
    IWICPalette* palette = nullptr;
    if (SUCCEEDED(hr)) hr = imaging_->CreatePalette(&palette);
    if (SUCCEEDED(hr)) hr = decoder_->CopyPalette(palette);
    WICColor colors[256] = {};
    UINT read = 0;
    if (SUCCEEDED(hr)) hr = palette->GetColors(256, colors, &read);
    // The index byte can reach 255 while the palette may hold fewer colours; entries past read
    // were never filled from the file.
    if (SUCCEEDED(hr) && index.bVal >= read) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // WICColor is 0xAARRGGBB, so 0xFFFF8000 becomes red 1.0, green 128 / 255 = 0.50, blue 0,
        // alpha 1.0.
        const WICColor c = colors[index.bVal];
        backgroundColor_ = D2D1_COLOR_F{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                        (c >> 24) / 255.0f};
    }
    SafeRelease(palette);
    return FAILED(hr) ? E_FAIL : S_OK;
}

// Decodes one frame into rawFrame_ and replaces the rectangle, delay and disposal of the frame
// before it. Call it only once that earlier frame has been disposed of.
HRESULT GifPlayer::GetRawFrame(UINT index) {
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICMetadataQueryReader* reader = nullptr;
    HRESULT hr = decoder_->GetFrame(index, &frame);
    UINT frameWidth = 0, frameHeight = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&frameWidth, &frameHeight);
    if (SUCCEEDED(hr) && !Showable(frameWidth, frameHeight)) hr = WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    if (SUCCEEDED(hr)) hr = imaging_->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr)) {
        // Direct2D draws from premultiplied 32-bit BGRA, while GIF frames are palette based.
        // Transparent pixels come out as zero and let the composition below show through.
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    }
    if (SUCCEEDED(hr)) {
        SafeRelease(rawFrame_);
        hr = windowTarget_->CreateBitmapFromWicBitmap(converter, nullptr, &rawFrame_);
    }
    if (SUCCEEDED(hr)) hr = frame->GetMetadataQueryReader(&reader);
    UINT left = 0, top = 0, width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = ReadUi2(reader, L"/imgdesc/Left", &left);
    if (SUCCEEDED(hr)) hr = ReadUi2(reader, L"/imgdesc/Top", &top);
    if (SUCCEEDED(hr)) hr = ReadUi2(reader, L"/imgdesc/Width", &width);
    if (SUCCEEDED(hr)) hr = ReadUi2(reader, L"/imgdesc/Height", &height);
    if (SUCCEEDED(hr)) {
        // Placed in logical-screen coordinates. It is kept after drawing because disposal 2 clears
        // exactly this area on the next step.
        frameRect_ = D2D1_RECT_F{static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                                 static_cast<float>(top + height)};
    }
    if (SUCCEEDED(hr)) {
        PROPVARIANT v;
        // A frame without a graphic control extension counts as having no delay. Otherwise the
        // file stores hundredths of a second, so 3 becomes 30 ms.
        if (FAILED(reader->GetMetadataByName(L"/grctlext/Delay", &v))) {
            frameDelay_ = 0;
        } else if (v.vt == VT_UI2) {
            frameDelay_ = UINT{v.uiVal} * 10;
        } else {
            hr = E_FAIL;
        }
        PropVariantClear(&v);
    }
    if (SUCCEEDED(hr)) {
        PROPVARIANT v;
        if (FAILED(reader->GetMetadataByName(L"/grctlext/Disposal", &v))) {
            disposal_ = 0;
        } else if (v.vt == VT_UI1) {
            disposal_ = v.bVal;
        } else {
            hr = E_FAIL;
        }
        PropVariantClear(&v);
    }
    SafeRelease(converter);
    SafeRelease(frame);
    SafeRelease(reader);
    return hr;
}

// Undoes the frame on show as its own disposal asks: 0 and 1 keep it, 2 clears its rectangle to
// the background, 3 restores the copy taken before it was drawn. Another value fails and leaves
// disposal_ unchanged, so later steps fail here too.
HRESULT GifPlayer::DisposeCurrentFrame() {
    switch (disposal_) {
        case 0:
        case 1:
            return S_OK;
        case 2:
            composeTarget_->BeginDraw();
            // Clear ignores shapes and would wipe the whole surface; the clip limits it to the
            // frame's rectangle. It overwrites instead of blending, so a transparent background
            // really empties the area.
            composeTarget_->PushAxisAlignedClip(frameRect_, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
            composeTarget_->Clear(&backgroundColor_);
            composeTarget_->PopAxisAlignedClip();
            return composeTarget_->EndDraw();
        case 3: {
            if (!savedFrame_) return E_FAIL;
            ID2D1Bitmap* composed = nullptr;
            HRESULT hr = composeTarget_->GetBitmap(&composed);
            if (SUCCEEDED(hr)) hr = composed->CopyFromBitmap(nullptr, savedFrame_, nullptr);
            SafeRelease(composed);
            return hr;
        }
        default:
            return E_FAIL;
    }
}

HRESULT GifPlayer::OverlayNextFrame() {
    HRESULT hr = GetRawFrame(nextFrame_);
    if (FAILED(hr)) return hr;
    // disposal_ now belongs to the frame about to be drawn, so the copy must be taken before
    // drawing. For frame 0 that is also before the background clear below.
    if (disposal_ == 3) {
        ID2D1Bitmap* composed = nullptr;
        hr = composeTarget_->GetBitmap(&composed);
        if (SUCCEEDED(hr) && !savedFrame_) {
            D2D1_BITMAP_PROPERTIES properties;
            properties.pixelFormat = composed->GetPixelFormat();
            composed->GetDpi(&properties.dpiX, &properties.dpiY);
            // The copy needs the composition's size and pixel format. It is allocated once and
            // reused until a load or a lost device drops it.
            hr = composeTarget_->CreateBitmap(composed->GetPixelSize(), nullptr, 0, properties, &savedFrame_);
        }
        if (SUCCEEDED(hr)) hr = savedFrame_->CopyFromBitmap(nullptr, composed, nullptr);
        SafeRelease(composed);
        if (FAILED(hr)) return hr;
    }
    composeTarget_->BeginDraw();
    // Frame 0 opens a new pass, so what the last pass left is wiped and loopNumber_ counts passes
    // started.
    if (nextFrame_ == 0) {
        composeTarget_->Clear(&backgroundColor_);
        ++loopNumber_;
    }
    composeTarget_->DrawBitmap(rawFrame_, &frameRect_, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    hr = composeTarget_->EndDraw();
    // Advances only after a successful draw. Wrapping to 0 is also the sign that a pass is
    // complete, which ComposeNextFrame relies on.
    if (SUCCEEDED(hr)) nextFrame_ = (nextFrame_ + 1) % frameCount_;
    return hr;
}

HRESULT GifPlayer::ComposeNextFrame() {
    if (!windowTarget_ || !composeTarget_) return S_OK;
    // Stopped while composing and armed again below, because each frame brings its own delay.
    win::KillTimer(window_, kFrameTimer);
    HRESULT hr = DisposeCurrentFrame();
    if (SUCCEEDED(hr)) hr = OverlayNextFrame();
    // Frames without delay are merged into the next delayed one: delays of 0, 0 and 50 ms are all
    // composed in one call. Stopping when nextFrame_ returns to 0 keeps a file with no delays at
    // all from looping forever.
    while (SUCCEEDED(hr) && frameDelay_ == 0 && nextFrame_ != 0) {
        hr = DisposeCurrentFrame();
        if (SUCCEEDED(hr)) hr = OverlayNextFrame();
    }
    // The count is of repeats after the first pass. With loopCount_ 1 and two frames, playback
    // stops after the fourth frame drawn, when loopNumber_ is 2 and nextFrame_ is 0 again.
    const bool ended = hasLoop_ && nextFrame_ == 0 && loopNumber_ == loopCount_ + 1;
    // Armed even when this step failed, so the next tick tries again. A delay of 0 is raised to
    // the system's timer minimum.
    if (!ended && frameCount_ > 1) win::SetTimer(window_, kFrameTimer, frameDelay_, nullptr);
    return hr;
}

HRESULT GifPlayer::CreateDeviceResources() {
    if (!factory_) return 1;
    win::RECT client;
    if (!win::GetClientRect(window_, &client)) {
        const HRESULT hr = LastError();
        if (FAILED(hr)) return hr;
    }
    const D2D1_SIZE_U size{static_cast<UINT>(client.right - client.left), static_cast<UINT>(client.bottom - client.top)};
    HRESULT hr = S_OK;
    // Resizing keeps the existing target, and with it the close picture, which was created from
    // that target.
    if (windowTarget_) {
        hr = windowTarget_->Resize(&size);
    } else {
        D2D1_RENDER_TARGET_PROPERTIES properties;
        properties.pixelFormat = D2D1_PIXEL_FORMAT{DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED};
        // At 96 dpi one Direct2D unit equals one pixel, so client coordinates can be used for
        // drawing unchanged.
        properties.dpiX = properties.dpiY = 96.0f;
        D2D1_HWND_RENDER_TARGET_PROPERTIES hwndProperties;
        hwndProperties.hwnd = window_;
        hwndProperties.pixelSize = size;
        hr = factory_->CreateHwndRenderTarget(properties, hwndProperties, &windowTarget_);
    }
    if (FAILED(hr)) return hr;
    // Always rebuilt, since a new picture may have another logical size. The new surface holds
    // nothing, so a frame must be composed before painting shows anything.
    SafeRelease(composeTarget_);
    return windowTarget_->CreateCompatibleRenderTarget(
        D2D1_SIZE_F{static_cast<float>(logicalWidth_), static_cast<float>(logicalHeight_)}, &composeTarget_);
}

// Only the window target follows the window; the composition keeps the picture's own size and
// Paint stretches it.
void GifPlayer::Resize(UINT width, UINT height) {
    if (!windowTarget_) return;
    const D2D1_SIZE_U size{width, height};
    windowTarget_->Resize(&size);
}

// Needs imaging_ and windowTarget_. On failure closePicture_ stays null, and Paint goes on without
// it and tries again next time.
void GifPlayer::LoadClosePicture() {
    wchar_t module[win::MAX_PATH] = {};
    // A null module means the running program, so the picture is looked up beside the executable.
    // A length of MAX_PATH means the path was cut off.
    const win::DWORD n = win::GetModuleFileNameW(nullptr, module, win::MAX_PATH);
    if (n == 0 || n >= win::MAX_PATH) return;
    std::wstring path(module, n);
    const size_t slash = path.find_last_of(L"\\/");
    // The constant starts with a separator, so the folder is taken without one: C:\\app\\main.exe
    // leads to C:\\app\\res\\common\\circle_close.png.
    path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash)) + kClosePicture;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    HRESULT hr = imaging_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnLoad, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = imaging_->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr)) {
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeMedianCut);
    }
    if (SUCCEEDED(hr)) windowTarget_->CreateBitmapFromWicBitmap(converter, nullptr, &closePicture_);
    SafeRelease(decoder);
    SafeRelease(frame);
    SafeRelease(converter);
}

HRESULT GifPlayer::Paint() {
    if (!windowTarget_ || !composeTarget_) return S_OK;
    if (!closePicture_) LoadClosePicture();
    // A fully covered window is not drawn, and that counts as success.
    if (windowTarget_->CheckWindowState() & D2D1_WINDOW_STATE_OCCLUDED) return S_OK;
    win::RECT client;
    win::GetClientRect(window_, &client);
    const float left = static_cast<float>(client.left), top = static_cast<float>(client.top);
    const float right = static_cast<float>(client.right), bottom = static_cast<float>(client.bottom);
    ID2D1Bitmap* composed = nullptr;
    // Fetched before BeginDraw so that the early return cannot leave a drawing open.
    HRESULT hr = composeTarget_->GetBitmap(&composed);
    if (FAILED(hr)) return hr;
    windowTarget_->BeginDraw();
    const D2D1_COLOR_F black{0, 0, 0, 1};
    windowTarget_->Clear(&black);
    // A 216 x 200 client area puts the picture in (0, 16)-(200, 200) and the close square in (200,
    // 0)-(216, 16). The picture is stretched to fit.
    const D2D1_RECT_F picture{left, top + kCloseSide, right - kCloseSide, bottom};
    windowTarget_->DrawBitmap(composed, &picture, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    if (closePicture_) {
        const D2D1_RECT_F corner{right - kCloseSide, top, right, top + kCloseSide};
        windowTarget_->DrawBitmap(closePicture_, &corner, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    }
    hr = windowTarget_->EndDraw();
    SafeRelease(composed);
    // Everything made from the lost target is unusable and is released. With the composition gone,
    // playback has to start over at frame 0 with nothing to dispose of; the requested repaint
    // shows it and reloads the close picture.
    if (hr == D2DERR_RECREATE_TARGET) {
        SafeRelease(windowTarget_);
        SafeRelease(composeTarget_);
        SafeRelease(savedFrame_);
        SafeRelease(closePicture_);
        nextFrame_ = 0;
        disposal_ = 1;
        loopNumber_ = 0;
        hr = CreateDeviceResources();
        if (SUCCEEDED(hr) && frameCount_ > 0) {
            ComposeNextFrame();
            win::InvalidateRect(window_, nullptr, FALSE);
        }
    }
    return hr;
}

// Returns a copy in rows from the top, so pixel (x, y) is at y * logicalWidth_ + x. It is empty
// when there is no compose target or its bitmap cannot be had.
std::vector<uint32_t> GifPlayer::ComposedPixels() const {
    if (!composeTarget_) return {};
    ID2D1Bitmap* composed = nullptr;
    if (FAILED(composeTarget_->GetBitmap(&composed))) return {};
    std::vector<uint32_t> out = composed->pixels;
    composed->Release();
    return out;
}

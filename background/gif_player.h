// Plays one animated GIF into one window: frames composed on an off-screen surface (rectangles,
// delays, disposal methods, loop count), painted with the 16 x 16 close square at the top right.
// Used only on its window's thread, which has initialised COM.
#pragma once

#include <string>

#include "background/adv_info.h"
#include "platform/d2d/d2d.h"

class GifPlayer {
public:
    GifPlayer();
    ~GifPlayer();
    GifPlayer(const GifPlayer&) = delete;
    GifPlayer& operator=(const GifPlayer&) = delete;

    win::HRESULT Load(const std::wstring& path);
    win::HRESULT Paint();
    win::HRESULT ComposeNextFrame();
    void Resize(win::UINT width, win::UINT height);
    AdvInfoParas GetAdvInfo() const { return advert_; }

    win::HWND window_;
    std::wstring text_;
    AdvInfoParas advert_;

    // Read by tests and the window procedure.
    win::UINT frameCount() const { return frameCount_; }
    win::UINT nextFrame() const { return nextFrame_; }
    win::UINT loopCount() const { return loopCount_; }
    bool hasLoop() const { return hasLoop_; }
    win::UINT frameDelay() const { return frameDelay_; }
    win::UINT pixelWidth() const { return pixelWidth_; }
    win::UINT pixelHeight() const { return pixelHeight_; }
    d2d::D2D1_COLOR_F backgroundColor() const { return backgroundColor_; }
    bool hasClosePicture() const { return closePicture_ != nullptr; }
    // The composed frame (premultiplied 0xAARRGGBB), empty before the first composition.
    std::vector<uint32_t> ComposedPixels() const;

private:
    win::HRESULT CreateDeviceResources();
    win::HRESULT GetGlobalMetadata();
    win::HRESULT GetBackgroundColor(d2d::IWICMetadataQueryReader* reader);
    win::HRESULT GetRawFrame(win::UINT index);
    win::HRESULT DisposeCurrentFrame();
    win::HRESULT OverlayNextFrame();
    void LoadClosePicture();

    d2d::ID2D1Factory* factory_ = nullptr;
    d2d::ID2D1HwndRenderTarget* windowTarget_ = nullptr;
    d2d::ID2D1BitmapRenderTarget* composeTarget_ = nullptr;
    d2d::ID2D1Bitmap* rawFrame_ = nullptr;
    d2d::ID2D1Bitmap* closePicture_ = nullptr;
    d2d::ID2D1Bitmap* savedFrame_ = nullptr;
    d2d::D2D1_COLOR_F backgroundColor_;
    d2d::IWICImagingFactory* imaging_ = nullptr;
    d2d::IWICBitmapDecoder* decoder_ = nullptr;
    std::wstring path_;
    win::UINT nextFrame_ = 0;
    win::UINT loopCount_ = 0;
    win::UINT loopNumber_ = 0;
    bool hasLoop_ = false;
    win::UINT frameCount_ = 0;
    win::UINT disposal_ = 0;
    win::UINT frameDelay_ = 0;
    win::UINT logicalWidth_ = 0, logicalHeight_ = 0;
    win::UINT pixelWidth_ = 0, pixelHeight_ = 0;
    d2d::D2D1_RECT_F frameRect_;
};

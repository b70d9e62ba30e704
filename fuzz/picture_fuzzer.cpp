// Picture files through the decoders every caller uses: icons (their BMP and PNG entries), and
// PNG, JPEG, GIF and BMP files as the drawing layer and the imaging component load them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto& folder = fuzz_support::Folder();
    (void)win::gdi_detail::DecodePicture(data, size);

    const std::wstring path =
        folder.Write("p.ico", std::string(reinterpret_cast<const char*>(data), size)).wstring();
    for (int side : {0, 16, 32}) {
        win::HANDLE icon = win::LoadImageW(nullptr, path.c_str(), win::IMAGE_ICON, side, side, win::LR_LOADFROMFILE);
        if (icon) win::DestroyIcon(static_cast<win::HICON>(icon));
    }
    std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(path.c_str()));
    if (image) (void)(image->GetWidth() + image->GetHeight());
    return 0;
}

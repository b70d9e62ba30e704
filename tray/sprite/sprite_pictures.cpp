/*
 * Looks for pictures beside the running executable, not in the current directory, and turns a
 * failure such as an unknown folder or unreadable file into null.
 */
#include "tray/sprite/sprite_pictures.h"

#include "platform/gdi/gdiplus.h"
#include "platform/win/files.h"

std::wstring SpriteProgramFolder() {
    wchar_t module[win::MAX_PATH] = {};
    const win::DWORD n = win::GetModuleFileNameW(nullptr, module, win::MAX_PATH);
    // A path that fills the buffer was cut off, so it counts as unknown and the folder comes back
    // empty.
    const std::wstring path(module, n < win::MAX_PATH ? n : 0);
    const size_t cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

Gdiplus::Image* LoadPictureFile(const std::wstring& path) {
    if (path.empty()) return nullptr;
    auto* image = new Gdiplus::Image(path.c_str());
    if (image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0 || image->GetHeight() == 0) {
        delete image;
        return nullptr;
    }
    return image;
}

Gdiplus::Image* LoadTrayPicture(const wchar_t* file) {
    const std::wstring folder = SpriteProgramFolder();
    if (folder.empty()) return nullptr;
    return LoadPictureFile(folder + L"res\\tray\\" + file);
}

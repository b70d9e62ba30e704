/*
 * Hands out gif manager objects by class id and passes the window exports on to the functions that
 * start the windows. The object's method and the export of the same name take one path, so both
 * give the same kind of window. Init and Release only answer 0, so callers need no particular
 * order.
 */
#include <cwchar>
#include <new>

#include "background/gif_manager.h"
#include "background/gif_window.h"

win::HWND CGifManager::GetGifPlayerHwnd(std::vector<AdvInfoParas> adverts, win::HWND parent) {
    // The leading :: selects the export; without it the name would find this method and recurse.
    return ::GetGifPlayerHwnd(adverts, parent);
}

extern "C" win::HRESULT GetClassObject(win::IUnknown** out, const wchar_t* classId) {
    // The slot is read before it is written, so the caller must set it to null first.
    if (!out || *out || !classId) return win::E_FAIL;
    if (std::wcscmp(classId, L"{gifplayer}") != 0) return win::E_FAIL;
    auto* object = new (std::nothrow) CGifManager();
    if (!object) {
        *out = nullptr;
        return win::E_FAIL;
    }
    *out = object;
    // This is the caller's reference; the object lives until it is released.
    object->AddRef();
    return win::S_OK;
}

namespace {
win::INT NothingToDo() { return 0; }
}  // namespace

extern "C" win::INT Init() { return NothingToDo(); }
extern "C" win::INT Release() { return NothingToDo(); }

win::HWND GetGifPlayerHwnd(std::vector<AdvInfoParas> adverts, win::HWND parent) {
    return StartGifWindow(std::move(adverts), parent);
}

win::HWND GetBackGroundHwnd(const char* imagePath, const char* text) { return StartBackGroundWindow(imagePath, text); }

// The module's resources: string texts, icons (ICO files below the program folder) and dialog
// templates, registered by the program at start (its resource script). Ids are the program's.
//
//   static const bool kResources = mfc::AfxRegisterResources({
//       mfc::StringResource{101, L"About..."},
//       mfc::IconResource{128, L"res\\Main.ico"},
//       mfc::DialogResource{102, L"VeskTray", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 320, 200},
//   });
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

#include "platform/win/types.h"

namespace mfc {

using win::DWORD;
using win::UINT;

struct StringResource {
    UINT id = 0;
    std::wstring text;
};

struct IconResource {
    UINT id = 0;
    std::wstring file;  // an ICO file, relative to the program folder
};

// A dialog's window: caption, styles and size in pixels (the framework's dialogs have no
// child controls of their own).
struct DialogResource {
    UINT id = 0;
    std::wstring caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int width = 0;
    int height = 0;
};

using Resource = std::variant<StringResource, IconResource, DialogResource>;

// Adds resources to the module's table; a later one replaces an earlier one of the same kind
// and id. Returns true, for use in a static initialiser.
bool AfxRegisterResources(std::initializer_list<Resource> resources);

std::optional<std::wstring> AfxFindString(UINT id);
std::optional<std::wstring> AfxFindIconFile(UINT id);
std::optional<DialogResource> AfxFindDialog(UINT id);

}  // namespace mfc

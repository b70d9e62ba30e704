// Pictures of the sprite windows, read from "res\tray\" in the program's folder.
#pragma once

#include <string>

namespace Gdiplus {
class Image;
}

// The program's folder with its trailing backslash; empty when it cannot be told.
std::wstring SpriteProgramFolder();
// A picture of "res\tray\" as a GDI+ image owned by the caller; null when it does not load.
Gdiplus::Image* LoadTrayPicture(const wchar_t* file);
// A picture at a program path; null when it does not load.
Gdiplus::Image* LoadPictureFile(const std::wstring& path);

// Font families and text layout.
//
// The programs ask for Windows family names. "Microsoft YaHei", "SimHei", "SimSun" (and their
// Chinese names) map to the installed CJK face; any other name counts only when a face of that
// family is installed. GDI always finds a font (an unknown name gets the CJK face), GDI+ reports
// a family it cannot make.
#pragma once

#include <string>

namespace win {

// The face every Chinese family name maps to.
inline constexpr char kCjkFontFace[] = "WenQuanYi Micro Hei";

// The installed face that a family name stands for; empty when there is none.
std::string InstalledFontFace(const std::wstring& family);

}  // namespace win

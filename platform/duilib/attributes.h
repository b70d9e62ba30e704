// Internal to the kit: parsing of attribute values ("l,t,r,b", "cx,cy", "#AARRGGBB", "true")
// and of attribute lists (name="value" name='value' ...). A malformed value gives false and
// leaves the output alone, so a bad attribute changes nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/duilib/base.h"

namespace DuiLib::detail {

bool ParseInt(LPCTSTR text, int* out);
bool ParseRect(LPCTSTR text, RECT* out);
bool ParseSize(LPCTSTR text, SIZE* out);
// "#AARRGGBB", "#RRGGBB" (opaque), with or without "#" or "0x".
bool ParseColor(LPCTSTR text, DWORD* out);
// "true" in any letter case is on; everything else off.
bool ParseBool(LPCTSTR text);

// Calls `apply` for each name and value of a list; stops at the first malformed entry and
// returns false then.
bool ForEachAttribute(LPCTSTR list,
                      const std::function<void(const std::wstring&, const std::wstring&)>& apply);

}  // namespace DuiLib::detail

// Internal to platform/gdi: what the GDI+ and icon code need of a device context.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_layout.h"

namespace win::gdi_detail {

// The DC's drawing target; false for an unknown DC.
bool DcTarget(HDC hdc, DrawTarget* out);
// The text style of the DC's selected font; false for an unknown DC.
bool DcTextStyle(HDC hdc, TextStyle* out);

}  // namespace win::gdi_detail

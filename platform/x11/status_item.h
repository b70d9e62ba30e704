// The notification-area icons of the model as StatusNotifierItems on the session bus (GDBus):
// registered with the StatusNotifierWatcher when there is one, and again when one appears;
// Activate and ContextMenu come back as the icon's callback message with a left or right
// button down, the cursor at the given point. Runs on a thread of its own; the functions
// below only queue work for it.
#pragma once

#include "platform/win/types.h"

namespace x11::status_item {

// Connects to the session bus and offers the model's current icons. Without a bus the icons
// stay in the model only.
void Start();
void Stop();

// The presenter table's icon operations.
void IconAdded(win::HWND hwnd, win::UINT id);
void IconChanged(win::HWND hwnd, win::UINT id);
void IconRemoved(win::HWND hwnd, win::UINT id);
// The window's icons went with it.
void WindowDestroyed(win::HWND hwnd);

}  // namespace x11::status_item

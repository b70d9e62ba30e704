// The table of operations between the desktop model and a display presenter. The model calls
// them after a change, with no lock of its own held; a presenter only queues work for its own
// thread in them (the model's input functions wait for the UI thread, so an operation that
// waited for the presenter could deadlock). It then reads the model itself and feeds the
// display's input, monitors and foreground window back through desktop.h.
//
// Headless is the presenter that does nothing: the default, until one is installed.
#pragma once

#include "platform/win/types.h"

namespace win::presenter {

struct Operations {
    // Top-level windows of this process.
    void (*windowShown)(HWND hwnd);
    void (*windowMoved)(HWND hwnd);    // position or size
    void (*windowsRestacked)();        // the z-order changed
    void (*windowPainted)(HWND hwnd);  // new pixels (a layered update or a paint)
    void (*windowHidden)(HWND hwnd);
    void (*windowDestroyed)(HWND hwnd);  // the handle no longer resolves
    void (*foregroundChanged)(HWND hwnd);
    void (*focusChanged)(HWND hwnd);
    void (*captureChanged)(HWND hwnd);
    // Notification-area icons.
    void (*iconAdded)(HWND hwnd, UINT id);
    void (*iconChanged)(HWND hwnd, UINT id);
    void (*iconRemoved)(HWND hwnd, UINT id);
};

// The presenter that does nothing.
const Operations& Headless();
// The presenter in use (Headless() until one is installed).
const Operations& Current();
// Installs `operations` (kept; null goes back to headless). Operations already running may
// finish on the old table: a presenter ignores calls once it has stopped.
void Install(const Operations* operations);

}  // namespace win::presenter

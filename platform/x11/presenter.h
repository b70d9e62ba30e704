// The display presenter on X11: mirrors the desktop model's top-level windows onto an X display
// and feeds the display's input, monitors and foreground window back into the model; the
// notification icon goes to the session bus as a StatusNotifierItem.
//
// The model stays the one truth: the presenter never changes what the programs decided (a
// window manager that moves or restacks a window is answered once by putting it back). A
// display that goes away ends the presenter; the program goes on headless.
#pragma once

#include <string>

namespace x11 {

// The platform start-up's choice: starts on $DISPLAY unless VESK_HEADLESS is 1 or no display
// answers. True when the presenter runs.
bool StartIfDisplay();

// Connects to `display` (null: $DISPLAY) and starts the presenter's thread. False when the
// display does not answer or a presenter already runs.
bool Start(const char* display = nullptr);
// Ends the presenter (its windows go from the display, the icon from the bus); the model
// keeps everything. Safe to call when none runs.
void Stop();
// Whether a presenter runs (false once its display went away).
bool Running();
// Waits (real time, bounded) until the presenter has carried out every change queued so far and
// the X server has answered it. False when no presenter runs or the wait timed out.
bool Flush(int timeoutMs = 5000);

}  // namespace x11

// What the top-level windows show as text, for a terminal: the UI kit reports the texts of a
// window's visible labels after it painted the window, and every change of a visible top-level
// window's texts is printed to standard output as one line, "[title] text | text | ...". The
// printing is an option (VESK_PRINT_TEXTS=1), beside whichever presenter shows the windows, so a
// headless run shows in the terminal what a display would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace win::desktop {

// Whether reports are wanted (the option is on, or a sink is set); a reporter skips its work when
// not.
bool WindowTextsWanted();
// The texts the window shows, in drawing order. A window that is not a visible top-level window
// is ignored; a line is printed only when the window's texts differ from its last line.
void ReportWindowTexts(HWND hwnd, const std::vector<std::wstring>& texts);

// Tests: the printed lines (UTF-8, without the line end) go to `sink` instead of standard
// output, and reports are wanted; an empty sink restores the option's rule. Forgets the windows'
// last lines.
using WindowTextSink = std::function<void(const std::string& line)>;
void SetWindowTextSink(WindowTextSink sink);

}  // namespace win::desktop

// The advertising window ("VeskGifWnd": pictures in rotation every 15 seconds, clicks, dragging
// by the border, the close square) and the background window ("VeskBackGround": one picture),
// each on a user-interface thread of its own, and the start functions that wait for them.
#pragma once

#include <memory>
#include <vector>

#include "background/adv_info.h"
#include "background/gif_player.h"
#include "platform/win/window_extras.h"

// One per window, the window's user data; used only on the window's thread.
struct GifWindowState {
    std::vector<std::unique_ptr<GifPlayer>> players;
    size_t current = 0;
    bool closed = false;
};

// Start an advertising window (null when a picture does not load or the library crashed) or a
// background window (always a window; blank when its picture does not load). One start at a time.
win::HWND StartGifWindow(std::vector<AdvInfoParas> adverts, win::HWND parent);
win::HWND StartBackGroundWindow(const char* imagePath, const char* text);

win::LRESULT GifWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::LONG GifCrashFilter(win::EXCEPTION_POINTERS* info);
void ReportAdvEvent(GifPlayer* player, int code);
bool IsInCloseSquare(win::HWND hwnd, win::LPARAM position);
bool IsOutsideCentralZone(win::HWND hwnd, win::LPARAM position);

// Window threads still running (tests wait for them to end).
int RunningGifWindowThreads();
bool GifLibraryCrashed();

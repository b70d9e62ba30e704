// The desktop model as tests (and a later display presenter) drive and read it: synthesised
// input, windows of other processes, monitors, WinEvents, the notification-area icons.
//
// Input functions queue their messages as the system would and then wait (real time, bounded)
// until the receiving thread has handled them and waits for messages again, unless that thread
// is the caller's own (which then pumps by itself).
#pragma once

#include <string>
#include <vector>

#include "platform/win/window.h"

namespace win::desktop {

// Back to the start state: one 1920 x 1080 monitor with a 40-pixel taskbar at the bottom, the
// cursor at (0, 0) with no button held, no capture, focus or foreground window, no foreign
// windows but the shell's, foreground changes and WinEvent hooks allowed.
void Reset();

// Waits (real time, bounded) until the thread has handled everything queued for it (posted and
// sent messages, paints, queued calls) and waits for messages again.
bool WaitIdle(DWORD threadId);

// ---- input
enum class Button { Left, Right, Middle };
void MoveCursor(int x, int y);
void ButtonDown(Button button);
void ButtonUp(Button button);
void Click(Button button);                     // down, then up, where the cursor is
void ClickAt(int x, int y, Button button = Button::Left);
void Wheel(int delta);                         // WHEEL_DELTA per notch; positive turns away from the user
void KeyDown(UINT virtualKey);
void KeyUp(UINT virtualKey);
void PressKey(UINT virtualKey);
DWORD HeldButtons();                           // MK_ bits

// ---- windows of other processes
struct ForeignWindow {
    DWORD processId = 0;
    DWORD threadId = 0;
    std::wstring className;
    std::wstring title;
    DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    RECT rect;
    HWND owner;
};
// Placed at the front of its band, without activation. Its handle names the given process.
HWND AddForeignWindow(const ForeignWindow& window);
bool RemoveForeignWindow(HWND hwnd);

// While refused, SetForegroundWindow fails and changes nothing.
void SetForegroundRefused(bool refused);
// The process id last given to AllowSetForegroundWindow (0 before).
DWORD ForegroundGrant();

// ---- monitors (the first is the primary monitor)
struct Monitor {
    RECT rect;
    RECT work;
};
std::vector<Monitor> Monitors();
// Replaces the monitors; top-level windows get WM_DISPLAYCHANGE when a monitor rectangle
// changed and WM_SETTINGCHANGE (SPI_SETWORKAREA) when a work area changed.
void SetMonitors(const std::vector<Monitor>& monitors);

// ---- WinEvents
void FireWinEvent(DWORD event, HWND hwnd, LONG idObject = 0, LONG idChild = 0);
// While set, SetWinEventHook fails.
void SetWinEventHooksFail(bool fail);

// ---- the session
// The system's end of the session: every top-level window is asked (WM_QUERYENDSESSION), then
// told whether the session ends (WM_ENDSESSION, wParam TRUE when none refused). Returns that.
bool EndSession();

// ---- notification-area icons
struct TrayIcon {
    HWND hwnd;
    UINT id = 0;
    UINT flags = 0;  // NIF_ bits given so far
    UINT callbackMessage = 0;
    HICON icon = nullptr;
    std::wstring tip;
    UINT version = 0;
};
std::vector<TrayIcon> TrayIcons();
// The shell's notice of a mouse message on an icon: posts the callback message
// (wParam the icon id, lParam the mouse message) to its window. False without such an icon.
bool TrayIconMouse(HWND hwnd, UINT id, UINT mouseMessage);

}  // namespace win::desktop

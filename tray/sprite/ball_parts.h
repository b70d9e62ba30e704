// The windows the ball owns, as the ball sees them: the detail panel and the setting menu. The
// ball creates their windows, places and shows them; each is built and tested on its own, and
// the ball's tests stand in recording doubles. Everything runs on the user-interface thread.
#pragma once

#include "platform/win/types.h"

class IBallPanel {
public:
    virtual ~IBallPanel() = default;

    // Null until its window exists.
    virtual win::HWND GetHWND() const = 0;
    // Makes the panel's window owned by `ball`: caption "案例股", WS_POPUP, WS_EX_LAYERED |
    // WS_EX_TOOLWINDOW, 592 x 640 at (x, y). Null when it cannot be made.
    virtual win::HWND CreateWindowAt(win::HWND ball, int x, int y) = 0;
    // The rectangle (screen coordinates) the panel is placed around when it opens.
    virtual void SetAnchor(const win::RECT& anchor) = 0;
    virtual void Open() = 0;
    // Hides the panel and reports the close with its source ("mouse_leave", "close_button").
    virtual void Close(const char* source) = 0;
    virtual bool IsOpen() const = 0;
    // Drops the panel's subscriptions (not synchronous).
    virtual void UnsubscribeAll() = 0;
    // True while the main client does not run.
    virtual void SetStandalone(bool standalone) = 0;
    // After a change of login.
    virtual void ReloadForUser() = 0;
};

class IBallSettingMenu {
public:
    virtual ~IBallSettingMenu() = default;

    // Null until its window exists.
    virtual win::HWND GetHWND() const = 0;
    // Makes the menu's window with `ball` as its owner and the target of its commands: title
    // "精灵设置", WS_POPUP, WS_EX_LAYERED | WS_EX_TOOLWINDOW, 172 x 126. Null when it cannot be made.
    virtual win::HWND CreateWindowFor(win::HWND ball) = 0;
};

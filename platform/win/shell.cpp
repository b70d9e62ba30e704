/*
 * Keeps the list of notification-area icons and passes changes on to the presenter.
 * Shell_NotifyIconW edits the list under one mutex, then calls the presenter after releasing it.
 * The first icon added also registers a listener that drops a window's icons when the window is
 * destroyed. In the other direction, TrayIconMouse turns a simulated mouse action on an icon into
 * the callback message its window asked for.
 */
#include "platform/win/shell.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win/desktop.h"
#include "platform/win/presenter.h"
#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

// The mutex guards both the list and the flag.
struct IconState {
    std::mutex m;
    std::vector<desktop::TrayIcon> icons;  // in the order they were added
    bool listening = false;
};

// Allocated once and not deleted, so the state stays usable while other static objects are being
// destroyed at exit.
IconState& I() {
    static IconState* s = new IconState;
    return *s;
}

// The caller must hold the mutex, and the iterator is good only as long as it does.
std::vector<desktop::TrayIcon>::iterator FindLocked(HWND hwnd, UINT id) {
    return std::find_if(I().icons.begin(), I().icons.end(),
                        [&](const desktop::TrayIcon& i) { return i.hwnd == hwnd && i.id == id; });
}

// Copies only the fields named in uFlags. The flags add up, so a later change of the tip alone
// leaves an earlier NIF_MESSAGE in force. The tip ends at the first zero, or after 128 characters
// if there is none.
void Apply(desktop::TrayIcon& icon, const NOTIFYICONDATAW& d) {
    if (d.uFlags & NIF_MESSAGE) icon.callbackMessage = d.uCallbackMessage;
    if (d.uFlags & NIF_ICON) icon.icon = d.hIcon;
    if (d.uFlags & NIF_TIP) icon.tip.assign(d.szTip, std::find(d.szTip, d.szTip + 128, L'\0'));
    icon.flags |= d.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
}

void ForgetWindow(HWND hwnd) {
    Lock g(I().m);
    auto& v = I().icons;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const desktop::TrayIcon& i) { return i.hwnd == hwnd; }), v.end());
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data || (message == NIM_ADD && !detail::FindWindowRecord(data->hWnd))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool listen = false;
    BOOL ok = FALSE;
    {
        Lock g(I().m);
        auto it = FindLocked(data->hWnd, data->uID);
        const bool exists = it != I().icons.end();
        switch (message) {
            case NIM_ADD:
                if (exists) break;
                I().icons.emplace_back();
                I().icons.back().hwnd = data->hWnd;
                I().icons.back().id = data->uID;
                Apply(I().icons.back(), *data);
                // True for the first icon only, so the listener is registered once however many
                // icons follow.
                listen = !I().listening;
                I().listening = true;
                ok = TRUE;
                break;
            case NIM_MODIFY:
                if (!exists) break;
                Apply(*it, *data);
                ok = TRUE;
                break;
            case NIM_DELETE:
                if (!exists) break;
                I().icons.erase(it);
                ok = TRUE;
                break;
            case NIM_SETVERSION:
                if (!exists) break;
                it->version = data->uVersion;
                ok = TRUE;
                break;
            default: break;
        }
    }
    if (listen) detail::AddWindowDestroyedListener(ForgetWindow);
    // The mutex is free by now; it is not recursive, so a presenter that asked for TrayIcons while
    // it was held would deadlock.
    if (ok) {
        const presenter::Operations& shown = presenter::Current();
        if (message == NIM_ADD) shown.iconAdded(data->hWnd, data->uID);
        if (message == NIM_MODIFY) shown.iconChanged(data->hWnd, data->uID);
        if (message == NIM_DELETE) shown.iconRemoved(data->hWnd, data->uID);
    }
    if (!ok) SetLastError(ERROR_INVALID_PARAMETER);
    return ok;
}

namespace desktop {

std::vector<TrayIcon> TrayIcons() {
    Lock g(I().m);
    return I().icons;
}

// Posts the callback with the icon's id as wParam and the mouse message as lParam. Fails if the
// icon is unknown, never set NIF_MESSAGE, or its window is gone.
bool TrayIconMouse(HWND hwnd, UINT id, UINT mouseMessage) {
    UINT callback = 0;
    {
        Lock g(I().m);
        auto it = FindLocked(hwnd, id);
        if (it == I().icons.end() || !(it->flags & NIF_MESSAGE)) return false;
        callback = it->callbackMessage;
    }
    auto rec = detail::FindWindowRecord(hwnd);
    if (!rec) return false;
    POINT cursor;
    {
        Lock g(detail::TableMutex());
        cursor = detail::Desktop().cursor;
    }
    if (!detail::PostInput(hwnd, callback, id, static_cast<LPARAM>(mouseMessage), cursor)) return false;
    // Waits with no lock held, since the window's handler may itself call Shell_NotifyIconW.
    detail::WaitThreadSettled(rec->threadId);
    return true;
}

}  // namespace desktop
}  // namespace win

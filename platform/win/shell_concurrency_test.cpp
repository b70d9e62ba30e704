/*
 * Takes one tray icon through its life on a window owned by a separate UI thread: refused and
 * accepted changes, the callback message, deletion, and removal together with the window.
 */
#include "platform/win/shell.h"

#include <gtest/gtest.h>

#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "testing/message_log.h"
#include "testing/ui_thread.h"

using namespace win;
using testing_support::MessageLog;
using testing_support::UiThread;

TEST(TrayIcon, AddModifyDeleteAndCallbacks) {
    MessageLog log;
    UiThread ui;
    HWND dlg = ui.Call([&] { return log.Create(L"dlg", WS_POPUP, 0, RECT{}); });
    NOTIFYICONDATAW nid;
    nid.hWnd = dlg;
    nid.uID = 1001;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = 10225;
    nid.hIcon = reinterpret_cast<HICON>(0x1234);
    wcscpy(nid.szTip, L"VeskTray");
    // Nothing has been added yet, so there is no icon to modify.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid));  // the same window and id
    wcscpy(nid.szTip, L"组织");
    // With only NIF_TIP set, the callback message and the icon handle must keep their earlier
    // values, as checked below.
    nid.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    auto icons = desktop::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, L"组织");
    EXPECT_EQ(icons[0].callbackMessage, 10225u);
    EXPECT_EQ(icons[0].icon, reinterpret_cast<HICON>(0x1234));

    // Returns after the window's thread has settled, so the log can be read at once.
    EXPECT_TRUE(desktop::TrayIconMouse(dlg, 1001, WM_RBUTTONDOWN));
    // No icon has id 7, so nothing is posted and the log holds a single entry.
    EXPECT_FALSE(desktop::TrayIconMouse(dlg, 7, WM_RBUTTONDOWN));
    auto got = log.Entries(dlg, {10225});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 1001u);
    EXPECT_EQ(LOWORD(got[0].lParam), WM_RBUTTONDOWN);

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_TRUE(desktop::TrayIcons().empty());

    // An icon goes with its window.
    nid.uFlags = NIF_MESSAGE;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    ui.Run([&] { DestroyWindow(dlg); });
    EXPECT_TRUE(desktop::TrayIcons().empty());
}

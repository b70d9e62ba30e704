// The ball's setting menu: a small layered card built from the skin template "template_setting"
// with two buttons (open the client, close the ball), and the messages that flip the ball's four
// switches. It hides itself when it loses activation and hands what was chosen to its owner, the
// ball, by posted messages. User-interface thread only.
#pragma once

#include "platform/duilib/container.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/window.h"
#include "tray/shell/tray_ini.h"
#include "tray/sprite/ball_parts.h"
#include "tray/uicore/skin.h"
#include "tray/uicore/workspace.h"

// To the menu. wParam: switch id 0 ballnotify, 1 ballsound, 2 ballsnap, 3 startup; lParam 0.
constexpr win::UINT WM_SETTING_TOGGLE = 0x8201;
// To the menu. wParam: 0 open the client, 1 close the ball.
constexpr win::UINT WM_SETTING_COMMAND = 0x8202;
// To the ball. wParam: switch id; lParam: its new value, 0 or 1.
constexpr win::UINT WM_BALL_SWITCH_CHANGED = 0x8203;
// To the ball. wParam: 0 open the client, 1 close the ball.
constexpr win::UINT WM_BALL_MENU_COMMAND = 0x8204;

// The card: twenty faint shadow layers below a white rounded rectangle; the template's buttons
// are drawn on top.
class CBallSettingRootUI : public DuiLib::CContainerUI {
public:
    static constexpr int kCardX = 28, kCardY = 28, kCardWidth = 116, kCardHeight = 70;

    DuiLib::LPCTSTR GetClass() const override;
    DuiLib::LPVOID GetInterface(DuiLib::LPCTSTR name) override;
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
};

// The template's two buttons: a click on "btnOpenPc" or "btnCloseBall" becomes
// WM_SETTING_COMMAND 0 or 1 to the menu's window.
class CBallSettingContainer : public VeskUICore::CContainerBase {
public:
    void OnNotify(DuiLib::TNotifyUI& msg) override;
};

class CBallSettingMenuWnd : public DuiLib::CWindowWnd, public IBallSettingMenu {
public:
    static constexpr int kWidth = 172, kHeight = 126;

    CBallSettingMenuWnd() = default;
    // Destroys a window still alive (on its own thread).
    ~CBallSettingMenuWnd() override;

    win::HWND GetHWND() const override { return m_hWnd; }
    win::HWND CreateWindowFor(win::HWND ball) override;

    win::LRESULT HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) override;

    win::HWND GetOwner() const { return m_hOwner; }
    const BallSettings& GetSettings() const { return m_settings; }
    CBallSettingRootUI* GetRoot() const { return m_pRoot; }
    // Null when the template did not build.
    CBallSettingContainer* GetContainer() const { return m_pContainer; }

protected:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"VeskTrayBallSettingMenuWnd"; }

private:
    void OnCreate();
    void Toggle(win::WPARAM id);

    // In this order: the workspace goes before the paint manager it is attached to.
    DuiLib::CPaintManagerUI m_pm;
    VeskUICore::CSkin m_skin;
    VeskUICore::CMainWorkspace m_workspace;
    CBallSettingRootUI* m_pRoot = nullptr;          // owned by the paint manager
    CBallSettingContainer* m_pContainer = nullptr;  // owned by the workspace
    win::HWND m_hOwner;
    BallSettings m_settings;
};

/*
 * Runs the menu as a chain of posted messages: a button click reaches the container, which posts a
 * command to the menu's own window, and HandleMessage passes it to the ball and hides the menu.
 * Toggles take a shorter path, through Toggle to the saved settings and then to the ball. The
 * window is built once, during WM_CREATE, and afterwards only hidden, so the ball can show it
 * again.
 */
#include "tray/sprite/ball_setting_menu.h"

#include <iterator>

#include "platform/duilib/base.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "tray/sprite/ball_detail_root.h"

using namespace Gdiplus;

// --- the card -------------------------------------------------------------------------------

DuiLib::LPCTSTR CBallSettingRootUI::GetClass() const {
    return L"BallSettingRootUI";
}

DuiLib::LPVOID CBallSettingRootUI::GetInterface(DuiLib::LPCTSTR name) {
    if (DuiLib::EqualsNoCase(name, L"BallSettingRoot")) return this;
    return CContainerUI::GetInterface(name);
}

bool CBallSettingRootUI::DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) {
    if (!hDC) return false;
    {
        // The inner block ends the Graphics before the base class paints the buttons on the same
        // DC.
        Graphics g(hDC);
        BeginControlPaint(g, m_rcItem);
        // Twenty layers of alpha 1, offset downwards: the shadow deepens towards the card.
        for (int a = 20; a >= 1; --a) {
            const auto r = static_cast<REAL>(a);
            // The outermost layer, r = 20, starts at 8, 16 and measures 156 by 110, so it ends at
            // 164, 126, just inside the 172 by 126 window; the innermost, r = 1, starts at 27, 35.
            FillRoundRect(g, Color::MakeARGB(1, 0, 0, 0), kCardX - r, kCardY + 8 - r, kCardWidth + 2 * r,
                          kCardHeight + 2 * r, r + 6);
        }
        FillRoundRect(g, Color::White, kCardX, kCardY, kCardWidth, kCardHeight, 6);
    }
    return CContainerUI::DoPaint(hDC, rcPaint);
}

// --- the template's buttons -----------------------------------------------------------------

void CBallSettingContainer::OnNotify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || !msg.pSender) return;
    // The container holds no window handle, so it goes through the workspace and its paint
    // manager; a click is dropped if either is absent.
    VeskUICore::CWorkspace* workspace = GetWorkspace();
    DuiLib::CPaintManagerUI* manager = workspace ? workspace->GetPaintManager() : nullptr;
    const win::HWND window = manager ? manager->GetPaintWindow() : win::HWND();
    if (!window) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (DuiLib::EqualsNoCase(name, L"btnOpenPc")) {
        // Posted rather than sent, so the click finishes before the menu hides.
        win::PostMessageW(window, WM_SETTING_COMMAND, 0, 0);
    } else if (DuiLib::EqualsNoCase(name, L"btnCloseBall")) {
        win::PostMessageW(window, WM_SETTING_COMMAND, 1, 0);
    }
}

// --- the window -----------------------------------------------------------------------------

CBallSettingMenuWnd::~CBallSettingMenuWnd() {
    // Destroyed here, while the members its WM_DESTROY needs are still alive.
    if (m_hWnd && win::IsWindow(m_hWnd) &&
        win::GetWindowThreadProcessId(m_hWnd, nullptr) == win::GetCurrentThreadId()) {
        // DestroyWindow fails on a window of another thread, hence the thread test.
        win::DestroyWindow(m_hWnd);
    }
}

win::HWND CBallSettingMenuWnd::CreateWindowFor(win::HWND ball) {
    // Stored before Create, because messages already reach HandleMessage during that call. The
    // window starts hidden, without WS_VISIBLE, and the ball is its owner.
    m_hOwner = ball;
    return Create(ball, L"精灵设置", win::WS_POPUP, win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW, 0, 0, kWidth,
                  kHeight);
}

void CBallSettingMenuWnd::OnCreate() {
    m_pm.Init(m_hWnd);
    m_pRoot = new CBallSettingRootUI;
    m_pm.AttachDialog(m_pRoot);
    m_pm.SetLayered(true);
    m_workspace.Attach(m_hWnd, &m_pm);
    // Without the skin the menu stays an empty card.
    const std::wstring folder = VeskUICore::BallSkinFolder();
    if (folder.empty() || !m_skin.Load(folder.c_str()) || !m_workspace.ApplySkin(&m_skin)) return;
    auto* container = new CBallSettingContainer;
    if (!m_workspace.BuildContainer(container, L"template_setting")) {
        // The workspace takes ownership only when the build succeeds; until then the container is
        // freed here.
        delete container;
        return;
    }
    m_pContainer = container;
    m_settings.Load();
}

void CBallSettingMenuWnd::Toggle(win::WPARAM id) {
    // The order must match the switch ids of WM_SETTING_TOGGLE: with snap on, id 2 turns it off
    // and posts 2, 0 to the ball.
    bool* const switches[] = {&m_settings.notify, &m_settings.sound, &m_settings.snap, &m_settings.startup};
    // WPARAM is unsigned, so -1 arrives as a huge value and is rejected here too.
    if (id >= std::size(switches)) return;
    bool& value = *switches[id];
    value = !value;
    m_settings.Save();
    if (m_hOwner) win::PostMessageW(m_hOwner, WM_BALL_SWITCH_CHANGED, id, value ? 1 : 0);
}

win::LRESULT CBallSettingMenuWnd::HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) {
    switch (uMsg) {
        case win::WM_CREATE:
            OnCreate();
            return 0;
        case win::WM_DESTROY:
            // Detached while the paint manager still exists; the break then lets the manager and
            // the base class see the message as well.
            m_workspace.Detach();
            break;
        case VeskUICore::WM_WORKSPACE_NOTIFY:
            // The menu asks for nothing; a stray record is dropped and freed.
            m_workspace.DeliverPosted(reinterpret_cast<VeskUICore::WorkspaceNotify*>(wParam));
            return 0;
        case win::WM_ACTIVATE:
            if (win::LOWORD(wParam) == win::WA_INACTIVE) win::ShowWindow(m_hWnd, win::SW_HIDE);
            return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        case WM_SETTING_TOGGLE:
            Toggle(wParam);
            return 0;
        case WM_SETTING_COMMAND:
            if (m_hOwner) win::PostMessageW(m_hOwner, WM_BALL_MENU_COMMAND, wParam, 0);
            win::ShowWindow(m_hWnd, win::SW_HIDE);
            return 0;
        case win::WM_CLOSE:
            // The base class is not called, since default handling of WM_CLOSE would destroy the
            // window.
            win::ShowWindow(m_hWnd, win::SW_HIDE);
            return 0;
        default:
            break;
    }
    win::LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The desktop sprite ball: a small always-on-top layered tool window that shows one line at a
// time (the quote of one of its indexes, or the newest message), opens the detail panel when the
// cursor rests on it, its setting menu on a right click and the main client on a left click, can
// be dragged anywhere and keeps its place in the registry. The hidden dialog creates, shows,
// closes and destroys it; everything runs on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/container.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/window.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/hooks.h"
#include "platform/win/types.h"
#include "tray/sprite/ball_carousel.h"
#include "tray/sprite/ball_feeds.h"
#include "tray/sprite/ball_parts.h"
#include "tray/uicore/skin.h"
#include "tray/uicore/workspace.h"

// The ball's own painting: shadow, body in its message tint and the logo, or the tab a snapped
// hidden ball leaves at its edge.
class CBallRootUI : public DuiLib::CContainerUI {
public:
    CBallRootUI();
    ~CBallRootUI() override;

    DuiLib::LPCTSTR GetClass() const override;
    DuiLib::LPVOID GetInterface(DuiLib::LPCTSTR name) override;
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;

    // 0 none, 1 stock message, 2 live message.
    void SetTint(int tint);
    void SetTabLook(bool tabLook, int side);

    int GetTint() const { return m_nTint; }
    bool IsTabLook() const { return m_bTabLook; }
    int GetTabSide() const { return m_nTabSide; }

private:
    void PaintNormal(Gdiplus::Graphics& g);
    void PaintTab(Gdiplus::Graphics& g);

    int m_nTint = 0;
    win::HICON m_hLogo = nullptr;
    bool m_bLogoTried = false;
    bool m_bTabLook = false;
    int m_nTabSide = 1;
};

class CBallWnd : public DuiLib::CWindowWnd {
public:
    // Messages between the ball, its menu, its panel and the dialog.
    static constexpr win::UINT WM_BALL_SWITCH_CHANGED = 0x8203;  // wParam switch id, lParam value
    static constexpr win::UINT WM_BALL_MENU_COMMAND = 0x8204;    // wParam 0 open client, 1 close ball
    static constexpr win::UINT WM_ACTIVATE_STATION = 0x8205;     // to the dialog, no parameters
    static constexpr win::UINT WM_PANEL_VIEW_ALL = 0x8210;

    static constexpr int kWidth = 198, kHeight = 70, kInset = 8;
    static constexpr int kBodyWidth = 182, kBodyHeight = 54;

    // Pause bits of the carousel.
    static constexpr int kPauseHover = 1, kPauseDrag = 2, kPauseMenu = 4;

    // Timers of the window.
    enum : win::UINT_PTR {
        kTimerCarousel = 2,
        kTimerSnapAnim = 4,
        kTimerSnapHover = 5,
        kTimerFullScreen = 6,
        kTimerPanelHover = 7,
        kTimerLive = 8,
    };

    // The panel and the setting menu are the ball's; either may be null (then left out).
    CBallWnd(std::unique_ptr<IBallPanel> panel, std::unique_ptr<IBallSettingMenu> menu);
    ~CBallWnd() override;

    // ---- what the hidden dialog calls
    // Reads the saved position and creates the window, shown without activation. False (and no
    // window) when the window cannot be made or the skin does not load or apply.
    bool Create();
    // The user closes the ball: hidden until ShowBall, the push feeds and the panel's
    // subscriptions dropped, the exit reported; `storeClosedown` writes "closedown" = 1 to the
    // switches file, so that the next start leaves the ball closed.
    void CloseBall(bool storeClosedown = true);
    // Shows a closed or hidden ball again.
    void ShowBall();
    void RequestLiveSchedule();
    void ShowNextMessage();
    void SetStandalone(bool standalone) { m_bStandalone = standalone; }
    bool IsStandalone() const { return m_bStandalone; }
    // The case-stock feed follows the main client (subscribed only while it does not run).
    bool SubscribeCaseFeed();
    bool UnsubscribeCaseFeed();
    void SetDialogWindow(win::HWND dialog) { m_hDialog = dialog; }
    IBallPanel* GetPanel() const { return m_panel.get(); }
    IBallSettingMenu* GetSettingMenu() const { return m_menu.get(); }
    const BallMessageRing& GetMessageRing() const { return m_ring; }
    bool IsManuallyHidden() const { return m_bManuallyHidden; }
    bool IsFullScreenHidden() const { return m_bFullScreenHidden; }

    // ---- the window
    win::LRESULT HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) override;
    // The body on screen (the window inset by 8).
    win::RECT GetBodyRect() const;
    void SavePosition();
    void EnsureTopmost();
    void OnClick();
    void OpenJump(const std::string& url, const char* contentType, const std::wstring& content);
    void OpenClient(const char* contentType, const std::wstring& content);
    void OpenClientFromMenu();
    void ActivateClient();
    void OnPanelHoverTimer();

    // ---- feeds and messages
    static void OnBusinessNotify(const VeskUICore::WorkspaceNotify* notify, void* ball);
    void SubscribePushFeeds();
    void OnQuotePush(const VeskUICore::WorkspaceNotify* notify);
    void OnAbnormalPush(const VeskUICore::WorkspaceNotify* notify);
    void OnCasePush(const VeskUICore::WorkspaceNotify* notify);
    void OnLiveSchedule(const VeskUICore::WorkspaceNotify* notify);
    void CheckLiveReminders();
    void QueueLiveReminder(BallLiveReminder& reminder, int minutes);
    void ShowQueuedMessages();
    void EndMessage();
    void SetFeedRunning(bool on);
    void SetPause(bool set, int bits);
    void OnCarouselStep();

    // ---- the work area, edge snapping and the full-screen watch
    // The monitor nearest the ball's centre: its work area and, when asked, its rectangle.
    void GetWorkArea(win::RECT& work, win::RECT* monitor = nullptr) const;
    // Moves the body into the work area.
    void KeepInsideWorkArea(const win::RECT& work);
    void EvaluateEdgeSnap();
    void BeginEdgeSnap(int side);
    void StartSnapAnim(bool slideOut);
    void StepSnapAnim();
    void OnSnapHoverTimer();
    // The "ballsnap" switch changed (switch 2 of the setting menu).
    void OnSnapSwitchChanged(bool on);
    void RefitToWorkArea();
    void CheckFullScreen();
    // Sets the two WinEvent hooks (or polling mode when neither can be set).
    void SetWinEventHooks();
    void RemoveWinEventHooks();

    // ---- state, for the snapping code and tests
    CBallRootUI* GetRoot() const { return m_pRoot; }
    CBallPriceContainer* GetPriceContainer() const { return m_pPrice; }
    CBallAbnormalContainer* GetAbnormalContainer() const { return m_pAbnormal; }
    VeskUICore::CMainWorkspace& GetWorkspace() { return m_workspace; }
    bool IsFeedRunning() const { return m_bFeedRunning; }
    int GetPauseMask() const { return m_nPauseMask; }
    bool IsShowingMessage() const { return m_bShowingMessage; }
    bool IsSnapped() const { return m_bSnapped; }
    bool IsSlidOut() const { return m_bSlidOut; }
    int GetSnapSide() const { return m_nSnapSide; }
    const std::vector<BallLiveReminder>& GetLiveReminders() const { return m_reminders; }

protected:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"VeskTrayBallWnd"; }

private:
    friend class CBallWndTestPeer;

    void OnCreate();
    void OnDestroy();
    void OnShowWindow(bool shown);
    void OnTimer(win::UINT_PTR id);
    void OnLeftButtonDown();
    void OnRightButtonUp();
    void OnMenuCommand(win::WPARAM command);
    void ClosePanel(const char* source);
    void ClearHover();
    // Shows the price container's content (tab look off) and starts the feed when visible.
    void ShowContentForDrag();
    bool StartTimer(win::UINT_PTR id, win::UINT ms);
    void StopTimer(win::UINT_PTR id);
    bool IsSettingMenuOpen() const;
    bool IsPanelWindowVisible() const;
    // A feed may run: the window is visible and the ball is not snapped and slid in (for the
    // end of a full-screen hide; WM_SHOWWINDOW comes before the window is visible).
    bool FeedMayRun() const;
    // Moves the window so that the body's top left is at (x, y).
    void MoveBodyTo(int x, int y);
    // The hidden and the slid-out body positions at a side of the work area, the body's current
    // place giving the free coordinate (kept inside the work area).
    void SetSnapPositions(int side, const win::RECT& work);
    // Where the running slide goes: the slid-out position, or the hidden one.
    void SnapTarget(int& x, int& y) const;
    // Snapped no more: slide and hover watch stopped.
    void Unsnap();

    // Members in the sprite windows' order: the workspace goes before the paint manager.
    DuiLib::CPaintManagerUI m_pm;
    VeskUICore::CSkin m_skin;
    VeskUICore::CMainWorkspace m_workspace;
    CBallRootUI* m_pRoot = nullptr;
    CBallPriceContainer* m_pPrice = nullptr;
    CBallAbnormalContainer* m_pAbnormal = nullptr;
    BallQuoteFeed m_quoteFeed;
    BallAbnormalFeed m_abnormalFeed;
    BallCaseFeed m_caseFeed;
    bool m_bFeedRunning = false;
    int m_nPauseMask = 0;
    bool m_bDragging = false;
    std::unique_ptr<IBallPanel> m_panel;
    std::unique_ptr<IBallSettingMenu> m_menu;
    uint64_t m_hoverStart = 0;
    uint64_t m_leaveStart = 0;
    bool m_bHoverArmed = true;
    bool m_bPanelWasOpen = false;
    int m_nSavedSnapSide = -1;
    bool m_bCreateFailed = false;

    BallMessageRing m_ring;
    bool m_bShowingMessage = false;
    bool m_bStandalone = true;
    std::array<std::wstring, 16> m_recentAbnormalKeys;
    int m_nNextAbnormalKey = 0;
    std::vector<BallLiveReminder> m_reminders;  // at most 32
    int32_t m_nScheduleDate = 0;

    // Edge snapping and the full-screen watch.
    bool m_bSnapSwitch = true;
    bool m_bSnapped = false;
    int m_nSnapSide = 0;
    bool m_bSlidOut = false;
    bool m_bLeftSinceSnap = false;
    int m_nHiddenX = 0, m_nOutX = 0, m_nHiddenY = 0, m_nOutY = 0;
    int m_nAnimFromX = 0, m_nAnimFromY = 0;
    uint64_t m_animStart = 0;
    uint64_t m_leaveTick = 0;
    bool m_bManuallyHidden = false;
    bool m_bFullScreenHidden = false;
    bool m_bPollingMode = false;
    bool m_bLastFullScreen = false;
    win::HWINEVENTHOOK m_hForegroundHook = nullptr;
    win::HWINEVENTHOOK m_hLocationHook = nullptr;

    win::HWND m_hDialog;
    // Periods of the running timers and when each last came, for the lag trace.
    std::array<win::UINT, 9> m_timerPeriod{};
    std::array<uint64_t, 9> m_timerLast{};
};

// The ball window for the WinEvent callback; null while none exists.
win::HWND BallWindowHandle();
void SetBallWindowHandle(win::HWND hwnd);
// The clock's milliseconds as the ball stamps its times: 0 stands for "none", so it is never a
// stamp.
uint64_t BallTickNow();
// A printf-style line to the debugger output.
void BallTrace(const wchar_t* format, ...);
// The WinEvent callback: a burst of foreground and location events leads to one full-screen
// check of the ball 60 ms after the last.
void BallWinEventProc(win::HWINEVENTHOOK hook, win::DWORD event, win::HWND hwnd, win::LONG idObject,
                      win::LONG idChild, win::DWORD idEventThread, win::DWORD dwmsEventTime);

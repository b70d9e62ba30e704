// The tray program's hidden dialog: the hub of the user-interface thread. It owns the
// notification-area icon, the ball and the tray menu, and the channel with the main client; the
// business manager posts its answers to it; it turns channel messages, icon clicks and menu
// commands into actions, and launches, raises and passes page jumps to the main client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mfc/wnd.h"
#include "platform/win/shell.h"
#include "tray/ipc/station_ipc_channel.h"

// Resources of the program (registered by the application, vesk_tray_app.cpp).
constexpr win::UINT IDD_ABOUTBOX = 100;
constexpr win::UINT IDS_ABOUTBOX = 101;
constexpr win::UINT IDD_VESKTRAY_DIALOG = 102;
constexpr win::UINT IDR_MAINFRAME = 128;
constexpr win::UINT IDM_ABOUTBOX = 0x0010;

// Messages of the dialog.
constexpr win::UINT kRequestNotifyMessage = 10024;
constexpr win::UINT kTrayNotifyMessage = 10225;
constexpr win::UINT WM_ACTIVATE_STATION = 0x8205;
constexpr win::UINT WM_REFRESH_BALL = 0x8230;
constexpr win::UINT kTrayIconId = 1001;
// The cbSize of the full notification record the shell is given.
constexpr win::DWORD kTrayIconRecordSize = 952;

// Re-checks a main client that was found running at start but does not publish itself in the
// channel (whose end the channel therefore cannot report).
constexpr win::UINT_PTR kUnlistedClientTimerId = 102;
constexpr win::UINT kUnlistedClientCheckMs = 5000;

// Measures a handler of the dialog; one taking more than 50 ms is reported to the debugger
// output as "[VeskTray] UI slow <ms>ms: <label>".
class UiTimingGuard {
public:
    explicit UiTimingGuard(const wchar_t* label);
    ~UiTimingGuard();
    UiTimingGuard(const UiTimingGuard&) = delete;
    UiTimingGuard& operator=(const UiTimingGuard&) = delete;

private:
    const wchar_t* label_;
    win::DWORD start_;
};

// The search for a process's main window: the largest visible top-level window and the largest
// of any visibility; the first met wins on equal areas.
struct TopWindowSearch {
    win::DWORD processId = 0;
    win::HWND bestVisible;
    int64_t bestVisibleArea = 0;
    win::HWND bestAny;
    int64_t bestAnyArea = 0;
};
// One step (lParam is the TopWindowSearch): skips windows of other processes, owned windows,
// tool windows and windows whose rectangle cannot be read. Always continues.
win::BOOL EnumTopWindowsProc(win::HWND hwnd, win::LPARAM lParam);

// The page-jump request's entry into the dialog (context: the dialog); nothing once the
// dialog's window is gone.
void JumpRequestCallback(void* context, const std::wstring& pageKey, const std::wstring& url,
                         bool launchOnly);

// The channel's callbacks; nothing without a dialog as context.
void IpcDataCallback(void* context, uint32_t messageId, const void* data, uint32_t length);
void IpcStateCallback(void* context, int stateKind);

class CBallWnd;
class CTrayMenuWnd;

class CAboutDlg : public mfc::CDialogEx {
public:
    CAboutDlg();
};

class CVeskTrayDlg : public mfc::CDialogEx {
public:
    CVeskTrayDlg();
    ~CVeskTrayDlg() override;

    win::BOOL OnInitDialog() override;
    win::BOOL OnCommand(win::WPARAM wParam, win::LPARAM lParam) override;

    void OnIpcCommand(int id, const void* data, unsigned length);
    void OnStationStateChanged(bool running);
    // Applies the main client's state to the ball and its panel.
    void UpdateBallClientState();
    void OnClientOpenState(bool open);
    // Brings the main client forward (over the channel, then its largest window), starts it when
    // it does not run, and shows the ball again when it is merely not shown.
    void ActivateStation();
    // Has the main client open a page now over the channel, or later through tray.ini.
    void OnJumpRequest(const std::wstring& pageKey, const std::wstring& url, bool launchOnly);
    void SetupTrayIcon();

    // For the program's own checks and its tests.
    const win::NOTIFYICONDATAW& TrayIconData() const { return m_nid; }
    bool IsTrayIconShown() const { return m_bTrayIconShown != FALSE; }
    bool IsStationRunning() const { return m_bStationRunning; }
    StationIpcChannel& Channel() { return m_ipc; }
    CBallWnd* Ball() const { return m_pBallWnd.get(); }
    CTrayMenuWnd* TrayMenu() const { return m_pTrayMenuWnd.get(); }

protected:
    afx_msg void OnSysCommand(win::UINT nID, win::LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg win::HCURSOR OnQueryDragIcon();
    afx_msg win::LRESULT OnRequestNotify(win::WPARAM wParam, win::LPARAM lParam);
    afx_msg win::LRESULT OnResponseNotify(win::WPARAM wParam, win::LPARAM lParam);
    afx_msg win::LRESULT OnTrayNotify(win::WPARAM wParam, win::LPARAM lParam);
    afx_msg win::LRESULT OnRefreshBall(win::WPARAM wParam, win::LPARAM lParam);
    afx_msg win::LRESULT OnActivateStation(win::WPARAM wParam, win::LPARAM lParam);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnEndSession(win::BOOL bEnding);
    afx_msg void OnTimer(win::UINT_PTR nIDEvent);

private:
    // The client's end as the dialog hears it (the peer's end, or the unlisted client's end).
    void OnStationEnded();
    void CheckUnlistedClient();
    // The ball object, made when missing and given the dialog as the target of its posts.
    CBallWnd& MakeBall();
    bool BallWindowExists() const;
    bool BallVisible() const;
    // Creates the ball's window; reports the start and writes closedown=0 when it was made.
    bool CreateBall(const char* startSource);

    win::HICON m_hIcon = nullptr;
    win::NOTIFYICONDATAW m_nid;
    win::BOOL m_bTrayIconShown = FALSE;
    StationIpcChannel m_ipc;
    win::HWND m_hWndForManager;
    std::unique_ptr<CBallWnd> m_pBallWnd;
    std::unique_ptr<CTrayMenuWnd> m_pTrayMenuWnd;
    bool m_bStationRunning = false;
    // The client asked for the ball to be hidden and has not said "closed" since.
    bool m_bClientHidBall = false;
    // The client found at start while it does not publish itself in the channel.
    win::DWORD m_dwUnlistedClientPid = 0;

    DECLARE_MESSAGE_MAP()
};

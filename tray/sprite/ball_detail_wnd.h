// The sprite's detail panel: a layered window beside the ball with three tabs (stock changes of
// the self-selected stocks, the live schedule of seven days, the case stocks). It subscribes to
// the business objects for the visible tab, keeps short lists, writes them into the labels of
// its layout, tells its root control what to paint beneath them, and turns clicks into page
// jumps of the main client and usage events. The ball owns one panel; all of it runs on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/duilib/manager.h"
#include "platform/duilib/window.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/sprite/ball_parts.h"
#include "tray/uicore/skin.h"
#include "tray/uicore/workspace.h"

class CBallDetailRootUI;
struct QZUserInfo;

// The panel's own messages, posted by its container or by itself.
constexpr win::UINT WM_PANEL_TAB = 0x8200;       // wParam: tab 0, 1, 2
constexpr win::UINT WM_PANEL_VIEW_ALL = 0x8210;  // also posted on to the owner (the ball)
constexpr win::UINT WM_PANEL_DAY = 0x8220;       // wParam: day 0-6
constexpr win::UINT WM_PANEL_MY_LIVE = 0x8240;

// Finds the label; sets its text (and its colour, when the text is not empty and `colour` is not
// 0), shows it only with a text, and gives the full text as tooltip when it is wider than the
// label. Nothing when the container or the label is missing.
void SetPanelLabel(VeskUICore::CContainerBase* container, const wchar_t* name, const std::wstring& text,
                   win::DWORD colour);

// "HH:MM:SS" from six digits and otherwise only colons forming a time of day; empty otherwise.
std::wstring FormatAbnormalTime(const std::wstring& time);

// Turns the layout's button clicks into the panel's messages.
class CBallDetailContainer : public VeskUICore::CContainerBase {
public:
    void OnNotify(DuiLib::TNotifyUI& msg) override;
};

class CBallDetailWnd : public DuiLib::CWindowWnd, public IBallPanel {
public:
    static constexpr int kWidth = 592, kHeight = 640;
    static constexpr int kCardWidth = 496, kCardHeight = 544;
    static constexpr win::UINT_PTR kCaseTimerId = 3073;
    static constexpr win::UINT kCaseTimerMs = 200;

    // Hit kinds are the tabs; -1 is no hit.
    struct Hit {
        int kind = -1;
        int index = -1;
        bool operator==(const Hit& other) const { return kind == other.kind && index == other.index; }
    };

    CBallDetailWnd();
    ~CBallDetailWnd() override;

    // IBallPanel
    win::HWND GetHWND() const override { return m_hWnd; }
    win::HWND CreateWindowAt(win::HWND ball, int x, int y) override;
    void SetAnchor(const win::RECT& anchor) override { m_rcAnchor = anchor; }
    void Open() override;
    void Close(const char* source) override;
    bool IsOpen() const override;
    void UnsubscribeAll() override;
    void SetStandalone(bool standalone) override;
    void ReloadForUser() override;

    void SelectTab(int tab);
    win::LRESULT HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) override;
    void OnBusinessNotify(const VeskUICore::WorkspaceNotify* notify);

    // Window client coordinates.
    Hit HitTest(win::POINT pt) const;
    void OnItemClick(int kind, int index, win::POINT pt);

    CBallDetailRootUI* GetRoot() const { return m_pRoot; }
    CBallDetailContainer* GetContainer() const { return m_pContainer; }
    const VeskUICore::CMainWorkspace& GetWorkspace() const { return m_workspace; }
    const std::vector<StockABItem>& GetSelfItems() const { return m_selfItems; }
    const std::vector<CaseStockInfo>& GetCaseItems() const { return m_caseItems; }
    int GetDay() const { return m_nDay; }
    int GetFirstSession() const { return m_nFirstSession; }

protected:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"VeskTrayBallDetailWnd"; }

private:
    static void BusinessHook(const VeskUICore::WorkspaceNotify* notify, void* user);

    void Create();
    int CurrentTab() const;
    template <class Request>
    std::shared_ptr<Request> MakeRequest(int32_t type, int32_t mode) const;
    std::shared_ptr<QZUserInfo> QueryUser() const;
    bool IsLoggedIn() const;
    void RefreshLoginLook();
    bool UpdateLoginState();
    void TrackCurrentView();
    void PlaceBesideAnchor();

    void SubscribeAbnormal(bool sync);
    void UnsubscribeAbnormal(bool sync);
    void SubscribeCases(bool sync);
    void UnsubscribeCases(bool sync);
    void ArmCaseTimer();
    void OnCaseTimer();
    void RequestLiveSchedule();
    void OnLiveSchedule(const VeskUICore::WorkspaceNotify* notify);

    void OnAbnormalPush(const VeskUICore::WorkspaceNotify* notify);
    void MergeAbnormal(const std::vector<StockABItem>& items);
    void ShowSelfList(const std::vector<StockABItem>& list);
    void OnCasePush(const VeskUICore::WorkspaceNotify* notify);
    bool MergeCases(const std::vector<CaseStockInfo>& records, bool replace);
    void ShowCaseList(const std::vector<CaseStockInfo>& list);
    void PickFirstSession();
    void ShowLiveList();
    const std::vector<LiveProgramInfo>* SelectedPrograms() const;
    int ClampFirstSession(int first) const;
    void OnWheel(int delta);

    void OnButtonDown(win::POINT pt);
    void OnButtonUp(win::POINT pt);
    void CancelPress();
    // A synchronous jump; the callback gets the final URL.
    void Jump(const wchar_t* pageKey, const std::wstring& url, bool launchOnly,
              std::function<void(const std::string&)> callback);
    void OnMyLiveBook();

    DuiLib::CPaintManagerUI m_pm;
    VeskUICore::CSkin m_skin;
    VeskUICore::CMainWorkspace m_workspace;
    CBallDetailRootUI* m_pRoot = nullptr;          // owned by the paint manager
    CBallDetailContainer* m_pContainer = nullptr;  // owned by the workspace
    int32_t m_nDay = 0;
    int32_t m_nFirstSession = 0;
    std::shared_ptr<LiveScheduleData> m_days;  // shared with the answer that brought it
    std::vector<StockABItem> m_selfItems;      // at most 5, oldest first
    bool m_bAbnormalSubscribed = false;
    std::vector<CaseStockInfo> m_caseItems;  // at most 4, oldest first
    bool m_bCaseSubscribed = false;
    bool m_bStandalone = true;
    bool m_bPressed = false;
    int m_nPressedKind = -1;
    int m_nPressedIndex = -1;
    win::RECT m_rcAnchor{};
    bool m_bClosing = false;
};

template <class Request>
std::shared_ptr<Request> CBallDetailWnd::MakeRequest(int32_t type, int32_t mode) const {
    auto request = std::make_shared<Request>();
    request->workspaceId = m_workspace.GetId();
    request->workspaceValue = m_workspace.GetSkinGeneration();
    request->subscriberKey = m_pContainer ? m_pContainer->GetTag() : 0;
    request->type = type;
    request->mode = mode;
    return request;
}

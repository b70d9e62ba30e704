// The tray's UI core over the kit: workspaces (a window's receiver of control and business
// notifications, registered in a process-wide table of 32), the containers they build from
// skin templates, and the routing of business answers to the workspace that asked.
//
// A workspace, its containers and its paint manager belong to the thread that attached it.
// DispatchToWorkspace may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/duilib/container.h"
#include "platform/duilib/manager.h"
#include "platform/win/types.h"
#include "tray/runtime/data_core.h"

namespace VeskUICore {

// wParam: a heap WorkspaceNotify that the receiving window frees; lParam 0.
constexpr win::UINT WM_WORKSPACE_NOTIFY = 0x8100;
constexpr int kMaxWorkspaces = 32;

class CSkin;
class CWorkspace;
class CContainerBase;

// What a business notification carries: the request (request notifications) or the answer.
struct NotifyPayload {
    bool carriesRequest = false;
    std::shared_ptr<DataCoreRequest> request;
    std::shared_ptr<DataCoreResponse> response;
};

// A heap payload; it carries the request exactly when `request` is set.
NotifyPayload* MakeNotifyPayload(std::shared_ptr<DataCoreRequest> request,
                                 std::shared_ptr<DataCoreResponse> response);
void ReleaseNotifyPayload(NotifyPayload* payload);

// One business or container notification of a workspace.
struct WorkspaceNotify {
    int32_t workspaceId = 0;
    // Business notification: low 32 bits of the subscriber key; container notification: its tag.
    int32_t key = 0;
    int32_t skinGeneration = 0;
    int32_t requestType = 0;  // 0 for a container notification
    NotifyPayload* payload = nullptr;
    void (*release)(NotifyPayload*) = nullptr;

    // Frees the payload through `release` when both are set and clears them.
    void ReleasePayload();
};

// Receiver of the business notifications of a window; `user` is the window object.
using WorkspaceCallback = void (*)(const WorkspaceNotify* notify, void* user);

class CWorkspace : public DuiLib::INotifyUI {
public:
    // Registers the workspace; the 33rd live one gets id 0 and stays inert.
    CWorkspace();
    virtual ~CWorkspace();
    CWorkspace(const CWorkspace&) = delete;
    CWorkspace& operator=(const CWorkspace&) = delete;

    // The kit's notifier operation.
    void Notify(DuiLib::TNotifyUI& msg) override { OnControlNotify(msg); }
    // Hands a control's notification to the container that owns the sender.
    virtual void OnControlNotify(DuiLib::TNotifyUI& msg);
    // Calls the callback, when one is set.
    virtual void OnBusinessNotify(const WorkspaceNotify* notify);

    // Binds a registered workspace to its window, the calling thread and the paint manager,
    // once; the workspace joins the manager's notifiers.
    bool Attach(win::HWND hwnd, DuiLib::CPaintManagerUI* manager);
    // Fonts, styles and default attribute lists of a loaded skin into the paint manager.
    bool ApplySkin(CSkin* skin);
    // Builds the container from a template of the applied skin into the manager's root; the
    // workspace owns the container on success, the caller keeps it on failure.
    bool BuildContainer(CContainerBase* container, DuiLib::LPCTSTR templateName);

    // A record posted with WM_WORKSPACE_NOTIFY: delivered when it was made for this workspace
    // and its current skin generation, dropped otherwise; freed in every case.
    void DeliverPosted(WorkspaceNotify* notify);
    // The window is going (its WM_DESTROY, or the workspace's end): routing to it stops, and
    // the records already posted to it are taken off its queue and freed, since a destroyed
    // window's queued messages are discarded with their heap records. On the owner thread.
    void Detach();

    void SetCallback(WorkspaceCallback callback, void* user) {
        m_callback = callback;
        m_user = user;
    }

    int32_t GetId() const { return m_id; }
    int32_t GetSkinGeneration() const { return m_skinGeneration.load(std::memory_order_relaxed); }
    win::HWND GetHWND() const { return win::HWND(m_hwnd.load(std::memory_order_acquire)); }
    win::DWORD GetOwnerThread() const { return m_ownerThread.load(std::memory_order_acquire); }
    DuiLib::CPaintManagerUI* GetPaintManager() const { return m_manager; }
    CSkin* GetSkin() const { return m_skin; }
    const std::vector<std::unique_ptr<CContainerBase>>& GetContainers() const { return m_containers; }

protected:
    void ApplyFonts(const DuiLib::CDuiString& style);
    void ApplyStyles(const DuiLib::CDuiString& style);
    // Drops and makes again the scroll bars of the container and of every container below,
    // so they take the current "VScrollBar" and "HScrollBar" default lists.
    void RefreshScrollBars(DuiLib::CContainerUI* container);

private:
    const int32_t m_id;
    std::atomic<int32_t> m_skinGeneration{0};
    std::atomic<uint32_t> m_hwnd{0};
    std::atomic<win::DWORD> m_ownerThread{0};
    DuiLib::CPaintManagerUI* m_manager = nullptr;
    CSkin* m_skin = nullptr;
    std::vector<std::unique_ptr<CContainerBase>> m_containers;
    std::vector<std::pair<int, bool>> m_fonts;  // (font id, shared) added by the last ApplyFonts
    WorkspaceCallback m_callback = nullptr;
    void* m_user = nullptr;
};

// The workspace each sprite window holds.
class CMainWorkspace : public CWorkspace {
public:
    ~CMainWorkspace() override;
};

// A subtree of controls built from one template; its root control belongs to the window's
// control tree.
class CContainerBase {
public:
    CContainerBase() = default;
    virtual ~CContainerBase();
    CContainerBase(const CContainerBase&) = delete;
    CContainerBase& operator=(const CContainerBase&) = delete;

    // Base: a container notification (request type 0, the tag as key) to the workspace.
    virtual void OnNotify(DuiLib::TNotifyUI& msg);
    // The first control below the root (the root included) of that name, without regard to
    // case, visible or not.
    DuiLib::CControlUI* FindControl(DuiLib::LPCTSTR name) const;

    CWorkspace* GetWorkspace() const { return m_workspace; }
    int32_t GetWorkspaceId() const { return m_workspaceId; }
    int32_t GetTag() const { return m_tag; }
    const DuiLib::CDuiString& GetTemplateName() const { return m_templateName; }
    DuiLib::CControlUI* GetRoot() const { return m_root; }

private:
    friend class CWorkspace;
    CWorkspace* m_workspace = nullptr;
    int32_t m_workspaceId = 0;
    int32_t m_tag = 0;
    DuiLib::CDuiString m_templateName;
    DuiLib::CControlUI* m_root = nullptr;
};

// Routes a business notification to the workspace named by the request: called directly on
// the workspace's thread, posted as WM_WORKSPACE_NOTIFY from any other. Takes the payload in
// every case; false (payload freed) when no workspace takes it.
bool DispatchToWorkspace(const DataCoreRequest* request, NotifyPayload* payload);

// Takes a control out of its parent container and deletes it at once.
void RemoveAndDeleteControl(DuiLib::CControlUI* control);

}  // namespace VeskUICore

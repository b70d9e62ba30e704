/*
 * Ties skins, containers and data notifications to a window. A workspace takes an id and a slot in
 * a process-wide table, is attached to a window, gets a skin and then builds containers from the
 * skin's templates into the window's control tree. Notifications come in two ways: control events
 * climb to the container whose tag they meet, and data responses are routed by workspace id,
 * directly on the owner thread or as a posted record from another. The registry's `leaving` lock
 * keeps a workspace alive and attached while another thread routes to it.
 */
#include "tray/uicore/workspace.h"

#include <cwchar>
#include <cwctype>
#include <shared_mutex>

#include "platform/duilib/builder.h"
#include "platform/duilib/factory.h"
#include "platform/duilib/markup.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "tray/uicore/skin.h"

namespace VeskUICore {

using DuiLib::CContainerUI;
using DuiLib::CControlUI;
using DuiLib::CDuiString;
using DuiLib::CMarkup;
using DuiLib::CMarkupNode;
using DuiLib::EqualsNoCase;

namespace {

// The process-wide table of workspaces.
struct WorkspaceRegistry {
    std::atomic<CWorkspace*> slots[kMaxWorkspaces] = {};
    std::atomic<int32_t> liveCount{0};
    std::atomic<int32_t> lastId{0};
    // Tags are unique across all workspaces, not just within one, because they also serve as the
    // key of a notification.
    std::atomic<int32_t> containerTag{0};
    // Routing from another thread reads a workspace it found in the table; a workspace leaving
    // the table waits until no such read is under way.
    std::shared_mutex leaving;
};

WorkspaceRegistry& Registry() {
    static WorkspaceRegistry* registry = new WorkspaceRegistry;  // used until the process ends
    return *registry;
}

// The next id, or 0 when 32 workspaces are alive.
int32_t TakeId() {
    WorkspaceRegistry& r = Registry();
    // Counting first and checking afterwards keeps two threads from both taking the last place;
    // the one that gets 33 takes its count back.
    if (r.liveCount.fetch_add(1) + 1 > kMaxWorkspaces) {
        r.liveCount.fetch_sub(1);
        return 0;
    }
    return r.lastId.fetch_add(1) + 1;
}

// After the id is set, so that routing never sees a workspace without one.
void ClaimSlot(CWorkspace* workspace) {
    for (auto& slot : Registry().slots) {
        // Reset for each slot, because a failed exchange writes the slot's occupant into
        // `expected`.
        CWorkspace* expected = nullptr;
        if (slot.compare_exchange_strong(expected, workspace)) return;
    }
}

// Integer attribute values as the skins write them: leading digits with an optional sign,
// 0 when there are none.
int ToInt(const wchar_t* text) {
    return static_cast<int>(std::wcstol(text ? text : L"", nullptr, 10));
}

bool ToFlag(const wchar_t* text) {
    return EqualsNoCase(text, L"true");
}

CContainerUI* ContainerOf(CControlUI* control) {
    return control ? static_cast<CContainerUI*>(control->GetInterface(L"Container")) : nullptr;
}

CControlUI* MatchName(CControlUI* control, void* name) {
    return EqualsNoCase(control->GetName(), static_cast<const wchar_t*>(name)) ? control : nullptr;
}

}  // namespace

// --- payloads and records -------------------------------------------------------------------

NotifyPayload* MakeNotifyPayload(std::shared_ptr<DataCoreRequest> request,
                                 std::shared_ptr<DataCoreResponse> response) {
    auto payload = std::make_unique<NotifyPayload>();
    // Has to be read before the move below, which leaves `request` null.
    payload->carriesRequest = request != nullptr;
    payload->request = std::move(request);
    payload->response = std::move(response);
    return payload.release();  // freed by ReleaseNotifyPayload
}

void ReleaseNotifyPayload(NotifyPayload* payload) {
    const std::unique_ptr<NotifyPayload> owned(payload);
}

void WorkspaceNotify::ReleasePayload() {
    if (payload && release) release(payload);
    // Both pointers are cleared, so a second call does nothing and the payload is not freed twice.
    payload = nullptr;
    release = nullptr;
}

// --- CWorkspace -----------------------------------------------------------------------------

CWorkspace::CWorkspace() : m_id(TakeId()) {
    // Without an id the workspace is never listed, and Attach refuses it.
    if (m_id != 0) ClaimSlot(this);
}

// Detach comes first, while the id and slot still stand, to drain the posted records. Clearing the
// containers frees only the container objects; their controls belong to the window's tree. The
// exclusive lock then waits for a thread that has already found this workspace in the table.
CWorkspace::~CWorkspace() {
    Detach();
    m_containers.clear();
    WorkspaceRegistry& r = Registry();
    {
        std::unique_lock<std::shared_mutex> lock(r.leaving);
        for (auto& slot : r.slots) {
            CWorkspace* expected = this;
            slot.compare_exchange_strong(expected, nullptr);
        }
    }
    // Lowered only after the slot is empty, so a newcomer is not counted in while its place is
    // still taken.
    if (m_id != 0) r.liveCount.fetch_sub(1);
    m_fonts.clear();
}

bool CWorkspace::Attach(win::HWND hwnd, DuiLib::CPaintManagerUI* manager) {
    if (!hwnd || m_id == 0 || GetHWND() || !manager) return false;
    m_manager = manager;
    m_ownerThread.store(win::GetCurrentThreadId(), std::memory_order_release);
    // The handle is stored last, since routing treats a workspace with a handle as ready and then
    // relies on its owner thread.
    m_hwnd.store(hwnd.value, std::memory_order_release);
    manager->AddNotifier(this);
    return true;
}

void CWorkspace::OnBusinessNotify(const WorkspaceNotify* notify) {
    if (m_callback) m_callback(notify, m_user);
}

// Climbs from the sender to the nearest control with a tag, which is the root of a built template,
// and hands the event to the container with that tag. The climb ends there even when no container
// of this workspace matches, so an outer container does not get an inner one's events.
void CWorkspace::OnControlNotify(DuiLib::TNotifyUI& msg) {
    for (CControlUI* control = msg.pSender; control; control = control->GetParent()) {
        const auto tag = static_cast<int32_t>(control->GetTag());
        if (tag == 0) continue;
        for (const auto& container : m_containers) {
            if (container->GetTag() == tag) {
                container->OnNotify(msg);
                break;
            }
        }
        return;
    }
}

void CWorkspace::Detach() {
    const win::HWND hwnd = GetHWND();
    // Works on the owner thread only, because PeekMessageW sees just the calling thread's queue. A
    // second call finds no handle and returns.
    if (!hwnd || GetOwnerThread() != win::GetCurrentThreadId()) return;
    {
        // Routing posts under the shared lock: once this is through, nothing more is posted.
        std::unique_lock<std::shared_mutex> lock(Registry().leaving);
        m_hwnd.store(0, std::memory_order_release);
    }
    win::MSG msg;
    while (win::PeekMessageW(&msg, hwnd, WM_WORKSPACE_NOTIFY, WM_WORKSPACE_NOTIFY, win::PM_REMOVE)) {
        // The message carries the only pointer to its record, so records still queued have to be
        // taken out and freed here, undelivered.
        std::unique_ptr<WorkspaceNotify> notify(reinterpret_cast<WorkspaceNotify*>(msg.wParam));
        if (notify) notify->ReleasePayload();
    }
}

void CWorkspace::DeliverPosted(WorkspaceNotify* posted) {
    const std::unique_ptr<WorkspaceNotify> notify(posted);
    if (!notify) return;
    // A record posted before a change of skin is dropped: posted at generation 3 and received at
    // 4, it fails this test. Its payload is released either way.
    if (notify->workspaceId == m_id && notify->skinGeneration == GetSkinGeneration())
        OnBusinessNotify(notify.get());
    notify->ReleasePayload();
}

bool CWorkspace::ApplySkin(CSkin* skin) {
    if (!skin || !skin->IsLoaded() || !GetHWND() || !m_manager) return false;
    m_skinGeneration.fetch_add(1, std::memory_order_relaxed);
    // Only the pointer is kept, and BuildContainer reads templates through it later, so the skin
    // must outlive its use here.
    m_skin = skin;
    const CDuiString style(skin->GetGlobalStyle());
    ApplyFonts(style);
    ApplyStyles(style);
    if (CContainerUI* root = ContainerOf(m_manager->GetRoot())) RefreshScrollBars(root);
    m_manager->Invalidate();
    return true;
}

void CWorkspace::ApplyFonts(const CDuiString& style) {
    // The id and shared flag of each added font are remembered, so the last skin's fonts can be
    // removed exactly. This happens before parsing, so a style that does not parse leaves none of
    // them behind.
    for (const auto& [id, shared] : m_fonts) m_manager->RemoveFont(id, shared);
    m_fonts.clear();
    CMarkup xml;
    if (!xml.Load(style)) return;
    for (CMarkupNode node = xml.GetRoot().GetChild(); node.IsValid(); node = node.GetSibling()) {
        if (!EqualsNoCase(node.GetName(), L"Font")) continue;
        int id = -1;
        CDuiString face;
        int size = 12;
        bool bold = false, underline = false, italic = false, strikeout = false, isDefault = false,
             shared = false;
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            const wchar_t* name = node.GetAttributeName(i);
            const wchar_t* value = node.GetAttributeValue(i);
            if (EqualsNoCase(name, L"id")) {
                id = ToInt(value);
            } else if (EqualsNoCase(name, L"name")) {
                face = value;
            } else if (EqualsNoCase(name, L"size")) {
                size = ToInt(value);
            } else if (EqualsNoCase(name, L"bold")) {
                bold = ToFlag(value);
            } else if (EqualsNoCase(name, L"underline")) {
                underline = ToFlag(value);
            } else if (EqualsNoCase(name, L"italic")) {
                italic = ToFlag(value);
            } else if (EqualsNoCase(name, L"strikeout")) {
                strikeout = ToFlag(value);
            } else if (EqualsNoCase(name, L"default")) {
                isDefault = ToFlag(value);
            } else if (EqualsNoCase(name, L"shared")) {
                shared = ToFlag(value);
            }
        }
        // A font needs an id and a face name; -1 stands for no id given. An id without digits
        // reads as 0 and is accepted.
        if (id < 0 || face.IsEmpty()) continue;
        // Removing first lets a later entry with the same id and shared flag replace the earlier
        // one.
        m_manager->RemoveFont(id, shared);
        m_manager->AddFont(id, face, size, bold, underline, italic, strikeout, shared);
        if (isDefault) m_manager->SetDefaultFont(face, size, bold, underline, italic, strikeout, shared);
        m_fonts.emplace_back(id, shared);
    }
}

void CWorkspace::ApplyStyles(const CDuiString& style) {
    CMarkup xml;
    if (!xml.Load(style)) return;
    for (CMarkupNode node = xml.GetRoot().GetChild(); node.IsValid(); node = node.GetSibling()) {
        const bool isStyle = EqualsNoCase(node.GetName(), L"Style");
        if (!isStyle && !EqualsNoCase(node.GetName(), L"Default")) continue;
        const wchar_t* name = node.GetAttributeValue(L"name");
        const wchar_t* value = node.GetAttributeValue(L"value");
        const bool shared = ToFlag(node.GetAttributeValue(L"shared"));
        if (!*name) continue;
        if (isStyle) {
            m_manager->RemoveStyle(name, shared);
            m_manager->AddStyle(name, value, shared);
        } else {
            m_manager->RemoveDefaultAttributeList(name, shared);
            m_manager->AddDefaultAttributeList(name, value, shared);
        }
    }
}

// Switching the bars off and on makes the container create them anew, so that they pick up the new
// default attributes. Which bars exist must be noted beforehand, since the getters return null
// once they are off.
void CWorkspace::RefreshScrollBars(CContainerUI* container) {
    const bool vertical = container->GetVerticalScrollBar() != nullptr;
    const bool horizontal = container->GetHorizontalScrollBar() != nullptr;
    if (vertical || horizontal) {
        container->EnableScrollBar(false, false);
        container->EnableScrollBar(vertical, horizontal);
    }
    for (int i = 0; i < container->GetCount(); ++i) {
        if (CContainerUI* child = ContainerOf(container->GetItemAt(i))) RefreshScrollBars(child);
    }
}

// On success the workspace owns `container`; on false it stays with the caller. A container can be
// built only once, as a set m_root is refused.
bool CWorkspace::BuildContainer(CContainerBase* container, DuiLib::LPCTSTR templateName) {
    if (!container || !templateName || !*templateName || !GetHWND() || !m_manager || !m_skin ||
        container->m_root) {
        return false;
    }
    const std::wstring text = m_skin->FindTemplate(templateName);
    if (text.empty()) return false;
    CMarkup xml;
    if (!xml.Load(text.c_str())) return false;
    const CMarkupNode root = xml.GetRoot();
    if (!root.IsValid()) return false;

    CDuiString className;
    // The root element's name picks the class: <VerticalLayout> asks the factory for
    // CVerticalLayoutUI. An unknown class, or one that cannot hold children, is replaced by a
    // plain CContainerUI.
    className.Format(L"C%lsUI", root.GetName());
    std::unique_ptr<CControlUI> made(DuiLib::CControlFactory::GetInstance()->CreateControl(className));
    if (made && !ContainerOf(made.get())) made.reset();
    if (!made) made = std::make_unique<CContainerUI>();

    CContainerUI* parent = ContainerOf(m_manager->GetRoot());
    if (!parent) return false;
    const int32_t tag = Registry().containerTag.fetch_add(1) + 1;
    // Zero means "no container" to OnControlNotify and DispatchToWorkspace, so a counter that
    // wraps around to it must not be used as a tag.
    if (tag == 0) return false;
    made->SetTag(static_cast<DuiLib::UINT_PTR>(static_cast<uint32_t>(tag)));
    // `made` keeps ownership until Add has succeeded, so a refused control is freed on return.
    if (!parent->Add(made.get())) return false;
    // The window's control tree owns it from here.
    CControlUI* control = made.release();
    // Defaults go in first, so the template's own attributes override them.
    const CDuiString defaults = m_manager->GetDefaultAttributeList(root.GetName());
    if (!defaults.IsEmpty()) control->ApplyAttributeList(defaults);
    for (int i = 0; i < root.GetAttributeCount(); ++i) {
        control->SetAttribute(root.GetAttributeName(i), root.GetAttributeValue(i));
    }
    DuiLib::CDialogBuilder builder;
    builder.BuildChildren(root, control, m_manager, nullptr);
    m_manager->InitControls(control, parent);

    // Set only after the last failing return, so a failed build leaves the container as it was.
    container->m_workspace = this;
    container->m_workspaceId = m_id;
    container->m_tag = tag;
    container->m_templateName = templateName;
    container->m_root = control;
    m_containers.emplace_back(container);
    return true;
}

CMainWorkspace::~CMainWorkspace() = default;

// --- CContainerBase -------------------------------------------------------------------------

CContainerBase::~CContainerBase() = default;

// Turns a control event into a record without payload, keyed by the container's tag, and calls the
// workspace directly without going through the table.
void CContainerBase::OnNotify(DuiLib::TNotifyUI&) {
    if (!m_workspace) return;
    WorkspaceNotify notify;
    notify.workspaceId = m_workspaceId;
    notify.key = m_tag;
    notify.skinGeneration = m_workspace->GetSkinGeneration();
    m_workspace->OnBusinessNotify(&notify);
}

CControlUI* CContainerBase::FindControl(DuiLib::LPCTSTR name) const {
    if (!name || !*name || !m_root) return nullptr;
    // Searches only this container's template, so equal names in other containers do not
    // interfere. The const_cast merely fits the callback's void* parameter; MatchName does not
    // write to the name.
    return m_root->FindControl(&MatchName, const_cast<wchar_t*>(name), DuiLib::UIFIND_ALL);
}

// --- routing --------------------------------------------------------------------------------

bool DispatchToWorkspace(const DataCoreRequest* request, NotifyPayload* payload) {
    // The payload belongs to this function from the call on, so every exit either frees it or
    // passes it on with a posted record.
    if (!request || request->workspaceId == 0) {
        ReleaseNotifyPayload(payload);
        return false;
    }
    WorkspaceNotify notify;
    notify.workspaceId = request->workspaceId;
    // Keeps the low 32 bits, the width of a container tag.
    notify.key = static_cast<int32_t>(static_cast<uint32_t>(request->subscriberKey));
    notify.requestType = request->type;
    notify.payload = payload;
    notify.release = &ReleaseNotifyPayload;

    CWorkspace* found = nullptr;
    win::HWND hwnd;
    win::DWORD owner = 0;
    WorkspaceRegistry& r = Registry();
    // Held through the post, so that a workspace detaching from its window (which takes it
    // exclusively) finds every record posted to it on its queue.
    std::shared_lock<std::shared_mutex> lock(r.leaving);
    for (auto& slot : r.slots) {
        CWorkspace* w = slot.load();
        if (w && w->GetId() == request->workspaceId) {
            found = w;
            hwnd = w->GetHWND();
            owner = w->GetOwnerThread();
            notify.skinGeneration = w->GetSkinGeneration();
            break;
        }
    }
    if (!found || !hwnd || notify.key == 0) {
        lock.unlock();
        notify.ReleasePayload();
        return false;
    }
    if (owner == win::GetCurrentThreadId()) {
        // The owner thread is the only one that destroys its workspace.
        lock.unlock();
        // The lock must be free by now: a callback that detaches or destroys a workspace takes it
        // exclusively and would wait for its own thread.
        found->OnBusinessNotify(&notify);
        notify.ReleasePayload();
        return true;
    }
    // The posted record outlives this call, so it is a heap copy. It shares the payload pointer
    // with `notify`, and from here only the copy may release it.
    auto posted = std::make_unique<WorkspaceNotify>(notify);
    if (!win::PostMessageW(hwnd, WM_WORKSPACE_NOTIFY, reinterpret_cast<win::WPARAM>(posted.get()), 0)) {
        lock.unlock();
        posted->ReleasePayload();
        return false;
    }
    posted.release();  // the receiving window frees it
    return true;
}

void RemoveAndDeleteControl(CControlUI* control) {
    if (!control) return;
    if (CContainerUI* parent = ContainerOf(control->GetParent())) {
        const bool autoDestroy = parent->IsAutoDestroy();
        // With auto-destroy on, Remove would delete the control itself and the delete below would
        // be a second one. The parent's setting is restored afterwards for its other children.
        parent->SetAutoDestroy(false);
        parent->Remove(control);
        parent->SetAutoDestroy(autoDestroy);
    }
    delete control;
}

}  // namespace VeskUICore

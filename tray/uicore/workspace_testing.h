// Test helper: a layered sprite-like window whose creation handler sets up its workspace as the
// sprite windows do (paint manager, own root, layered painting, attach, skin, containers), and
// records the business notifications that reach it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/duilib/container.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/window.h"
#include "tray/uicore/skin.h"
#include "tray/uicore/workspace.h"

namespace uicore_testing {

struct Received {
    int32_t workspaceId = 0;
    int32_t key = 0;
    int32_t skinGeneration = 0;
    int32_t requestType = 0;
    bool hasPayload = false;
    bool carriesRequest = false;
    std::shared_ptr<DataCoreResponse> response;
};

class TestSpriteWindow : public DuiLib::CWindowWnd {
public:
    // `skinFolder` empty: the sprite windows' own folder below the program folder.
    TestSpriteWindow(std::vector<std::wstring> templates, std::wstring skinFolder = std::wstring(),
                     win::DWORD background = 0xFFFFFFFF)
        : m_templates(std::move(templates)), m_folder(std::move(skinFolder)), m_background(background) {}

    win::LRESULT HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) override {
        if (uMsg == win::WM_CREATE) {
            OnCreate();
            return 0;
        }
        if (uMsg == win::WM_DESTROY) workspace.Detach();
        if (uMsg == VeskUICore::WM_WORKSPACE_NOTIFY) {
            workspace.DeliverPosted(reinterpret_cast<VeskUICore::WorkspaceNotify*>(wParam));
            return 0;
        }
        win::LRESULT result = 0;
        if (pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
        return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

    // Opens the window at `at`, shown without activation and painted; on the calling thread.
    win::HWND Open(win::RECT at) {
        win::HWND h = Create(win::HWND(), L"workspace test", win::WS_POPUP, win::WS_EX_TOOLWINDOW, at);
        if (h) {
            ShowWindow(true, false);
            win::UpdateWindow(h);
        }
        return h;
    }

    VeskUICore::CContainerBase* Container(const std::wstring& templateName) const {
        for (size_t i = 0; i < m_built.size(); ++i) {
            if (m_built[i] == templateName) return workspace.GetContainers()[i].get();
        }
        return nullptr;
    }

    std::vector<Received> TakeReceived() {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<Received> out;
        out.swap(m_received);
        return out;
    }

    // Members in the sprite windows' order: the workspace goes before the paint manager.
    DuiLib::CPaintManagerUI pm;
    VeskUICore::CSkin skin;
    VeskUICore::CMainWorkspace workspace;
    DuiLib::CContainerUI* root = nullptr;
    bool skinApplied = false;

protected:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"VeskUiCoreTestWnd"; }
    // The root the window attaches (a window that paints its own root overrides it).
    virtual DuiLib::CContainerUI* MakeRoot() { return new DuiLib::CContainerUI; }

private:
    void OnCreate() {
        pm.Init(m_hWnd);
        root = MakeRoot();
        root->SetBkColor(m_background);
        pm.AttachDialog(root);
        pm.SetLayered(true);
        workspace.Attach(m_hWnd, &pm);
        const std::wstring folder = m_folder.empty() ? VeskUICore::BallSkinFolder() : m_folder;
        skinApplied = skin.Load(folder.c_str()) && workspace.ApplySkin(&skin);
        if (skinApplied) {
            for (const std::wstring& name : m_templates) {
                auto* container = new VeskUICore::CContainerBase;
                if (workspace.BuildContainer(container, name.c_str())) {
                    m_built.push_back(name);
                } else {
                    delete container;
                }
            }
        }
        workspace.SetCallback(&TestSpriteWindow::Record, this);
    }

    static void Record(const VeskUICore::WorkspaceNotify* notify, void* user) {
        auto* self = static_cast<TestSpriteWindow*>(user);
        Received r{notify->workspaceId,
                   notify->key,
                   notify->skinGeneration,
                   notify->requestType,
                   notify->payload != nullptr,
                   notify->payload && notify->payload->carriesRequest,
                   notify->payload ? notify->payload->response : nullptr};
        std::lock_guard<std::mutex> lock(self->m_);
        self->m_received.push_back(std::move(r));
    }

    std::vector<std::wstring> m_templates;
    std::wstring m_folder;
    win::DWORD m_background;
    std::vector<std::wstring> m_built;
    std::mutex m_;
    std::vector<Received> m_received;
};

}  // namespace uicore_testing

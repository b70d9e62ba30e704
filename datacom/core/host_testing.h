// Test support (header only, so it stays out of the plug-in): a host as the data component
// meets it: a global environment holding a real data manager, and a window on the test's
// thread that collects what is posted to it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/data_mgr.h"
#include "platform/datamgr/global_env.h"
#include "platform/win/messages.h"
#include "testing/temp_program_folder.h"

namespace datacom_testing {

class TestHost {
public:
    explicit TestHost(bool withDataMgr = true) : env_(std::make_shared<CGlobalEnv>()) {
        if (withDataMgr) {
            mgr_ = new CDataMgr;
            env_->SetDataMgr(mgr_);
        }
        CGlobalEnv::SetGlobalEnv(env_);
        static const bool registered = [] {
            win::WNDCLASSEXW wc;
            wc.lpfnWndProc = &TestHost::Proc;
            wc.lpszClassName = L"DataComTestHostWindow";
            return win::RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        window_ = win::CreateWindowExW(0, L"DataComTestHostWindow", L"", 0, 0, 0, 0, 0, win::HWND(), nullptr,
                                       nullptr, nullptr);
        win::SetWindowLongPtrW(window_, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
    }

    // Ends as a host does: the registry first, then the data manager, then what is left.
    ~TestHost() {
        QZSingleton<QZBusinessManager>::GetInstance()->UnInitialize();
        if (mgr_) mgr_->Shutdown();
        if (win::IsWindow(window_)) win::DestroyWindow(window_);
        for (const win::MSG& m : received_) env_->ReleaseObjectHandle(m.lParam);
        env_->ReleaseAllObjectHandles();
        CGlobalEnv::SetGlobalEnv(nullptr);
        env_->SetDataMgr(nullptr);
        if (mgr_) mgr_->Release();
    }

    CDataMgr* mgr() const { return mgr_; }
    CGlobalEnv* env() const { return env_.get(); }
    win::HWND window() const { return window_; }
    const std::vector<win::MSG>& received() const { return received_; }

    // A request of this host's window.
    QzRequest Request(int requestId, void* params = nullptr, uint32_t messageId = 0x8400) const {
        QzRequest r;
        r.hostData0 = 11;
        r.hostData1 = 12;
        r.window = window_;
        r.hostData2 = 13;
        r.hostData3 = 14;
        r.requestId = requestId;
        r.params = params;
        r.messageId = messageId;
        return r;
    }

    // Dispatches what reached the window until `n` messages arrived (bounded real wait: the
    // answers come from the data manager's transfer thread).
    bool WaitForMessages(size_t n) {
        return testing_support::WaitFor([&] {
            Pump();
            return received_.size() >= n;
        });
    }
    void Pump() {
        win::MSG msg;
        while (win::PeekMessageW(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
    }

    // The response inside the packaged result of message `i`, or null.
    template <class Resp>
    Resp* Packaged(size_t i) {
        if (i >= received_.size()) return nullptr;
        win::IUnknown* object = env_->QueryObjectHandle(received_[i].lParam);
        if (!object) return nullptr;
        object->Release();  // the handle keeps it alive for the test
        auto* packager = dynamic_cast<CPackager<Resp>*>(object);
        return packager ? &packager->data : nullptr;
    }

private:
    static win::LRESULT Proc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
        auto* self = reinterpret_cast<TestHost*>(win::GetWindowLongPtrW(h, win::GWLP_USERDATA));
        if (self && m >= win::WM_USER) {
            win::MSG msg;
            msg.hwnd = h;
            msg.message = m;
            msg.wParam = w;
            msg.lParam = l;
            self->received_.push_back(msg);
            return 0;
        }
        return win::DefWindowProcW(h, m, w, l);
    }

    std::shared_ptr<CGlobalEnv> env_;
    CDataMgr* mgr_ = nullptr;
    win::HWND window_;
    std::vector<win::MSG> received_;
};

// What a family handed to the data manager (a copy: the description itself is not kept).
struct Submitted {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> params;  // value, name
    std::string body;
    int32_t signKind = 0;
    int32_t contentKind = 0;
};

// Records every description submitted to a host's data manager, from whichever thread submits.
class SubmitRecorder {
public:
    void Attach(TestHost& host) {
        host.mgr()->SetSubmitListener([this](const std::shared_ptr<ParamReqInfo>& r, const char* method) {
            std::lock_guard<std::mutex> lock(m_);
            submitted_.push_back({method, r->url, r->params, r->body, r->signKind, r->contentKind});
        });
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(m_);
        return submitted_.size();
    }
    // The latest description, or an empty one when none came.
    Submitted Last() const {
        std::lock_guard<std::mutex> lock(m_);
        return submitted_.empty() ? Submitted{} : submitted_.back();
    }

private:
    mutable std::mutex m_;
    std::vector<Submitted> submitted_;
};

}  // namespace datacom_testing

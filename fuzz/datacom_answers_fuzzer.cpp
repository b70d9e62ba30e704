// The data component's answers through every family's parser, end to end as the host meets the
// plug-in: the registry observes the host's data manager, every request id the station knows is
// sent with its default parameter record, and the data manager answers every transfer with the
// input; each packaged result that reaches the window is read whole (as the station prints it)
// and released. The synchronous named requests are asked too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datacom/core/business_manager.h"
#include "datacom/core/singleton.h"
#include "fuzz/fuzz_support.h"
#include "platform/datamgr/data_mgr.h"
#include "platform/datamgr/global_env.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "station/host/family_requests.h"

namespace {

constexpr uint32_t kAnswerMessage = win::WM_USER + 0x100;
// The request ids of the families; ids the station does not know are skipped.
constexpr int kFirstRequestId = 50001, kLastRequestId = 50200;
constexpr const char* kSyncNames[] = {"QZColumnDynaRequest", "QZPcAdvDisplayRequest", "QZPUNORequest",
                                      "QZPUNORequestDetail", "QZVELKRequest"};

struct Host {
    Host() : env(std::make_shared<CGlobalEnv>()), mgr(new CDataMgr) {
        fuzz_support::Folder();
        env->SetDataMgr(mgr);
        CGlobalEnv::SetGlobalEnv(env);
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = &Host::Proc;
        wc.lpszClassName = L"DataComFuzzHost";
        win::RegisterClassExW(&wc);
        window = win::CreateWindowExW(0, L"DataComFuzzHost", L"", 0, 0, 0, 0, 0, win::HWND(), nullptr, nullptr,
                                      nullptr);
        mgr->SetAnswerSource([this](const ParamReqInfo&, std::string& out) {
            out = body;
            return true;
        });
        QZSingleton<QZBusinessManager>::GetInstance()->Initialize();
    }
    static win::LRESULT Proc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
        if (m != kAnswerMessage) return win::DefWindowProcW(h, m, w, l);
        CGlobalEnv* env = CGlobalEnv::GetGlobalEnv().get();
        if (win::IUnknown* packaged = env->QueryObjectHandle(l)) {
            if (const FamilyRequest* r = FindFamilyRequest(static_cast<int>(w))) (void)r->describe(packaged);
            packaged->Release();
            env->ReleaseObjectHandle(l);
        }
        return 0;
    }
    std::shared_ptr<CGlobalEnv> env;
    CDataMgr* mgr;
    win::HWND window;
    std::string body;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Host* host = new Host();  // for the whole run
    host->body.assign(reinterpret_cast<const char*>(data), size);
    for (int id = kFirstRequestId; id <= kLastRequestId; ++id) {
        const FamilyRequest* family = FindFamilyRequest(id);
        if (!family) continue;
        std::shared_ptr<void> params = family->makeParams ? family->makeParams(RequestArgs()) : nullptr;
        QzRequest request;
        request.window = host->window;
        request.requestId = id;
        request.params = params.get();
        request.messageId = kAnswerMessage;
        host->mgr->SendDataRequest(&request);
        win::MSG msg;
        while (win::PeekMessageW(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
    }
    for (const char* name : kSyncNames) {
        const FamilySync* sync = FindFamilySync(name);
        if (!sync) continue;
        std::shared_ptr<QZAsyncMessage> message = sync->makeMessage();
        if (host->mgr->AskSyncNotification(name, message)) (void)sync->describe(message);
    }
    return 0;
}

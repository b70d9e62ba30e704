// Composition root of the tray program: chooses the business manager's services and objects,
// starts the manager, runs the main thread's message loop and stops the manager at the end.
//
// --exit-after-start  stops right after start-up (a smoke run).
#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <memory>
#include <thread>

#include "platform/websocket/websocket_client.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/channels/quote_core.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"

namespace {

// Each piece appears here once it is built; until then the manager runs without it.
class TrayFactory : public IBusinessFactory {
public:
    void InitializeWebSocketClient() override { vws::WebSocketClient::InitializeClient(); }
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override {
        return std::make_unique<QZQuotePriceMgr>();
    }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override {
        return std::make_unique<QZStockAbnormalMgr>();
    }
    std::unique_ptr<QZBusinessObject> CreateInfomationMgr() override { return nullptr; }
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return nullptr; }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override { return nullptr; }
    std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() override { return nullptr; }
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub,
                                                     const std::wstring& downloadFolder) override {
        return std::make_unique<QZHttpManager>(hub, downloadFolder);
    }
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter*) override { return nullptr; }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* hub) override {
        return std::make_unique<QuoteCore>(hub);
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* hub) override {
        return std::make_unique<QZTrackReporter>(hub);
    }
};

// A termination request ends the main loop as a quit message would.
std::thread WatchTerminationSignals(const sigset_t& signals, win::DWORD mainThread) {
    return std::thread([signals, mainThread] {
        int signal = 0;
        if (sigwait(&signals, &signal) == 0) win::PostThreadMessageW(mainThread, win::WM_QUIT, 0, 0);
    });
}

}  // namespace

int main(int argc, char** argv) {
    bool exitAfterStart = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exit-after-start") == 0) exitAfterStart = true;
    }

    // Blocked before any thread exists, so that only the watcher receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    win::MSG msg;
    win::PeekMessageW(&msg, win::HWND(), win::WM_USER, win::WM_USER, win::PM_NOREMOVE);  // the main queue
    const win::DWORD mainThread = win::GetCurrentThreadId();
    std::thread watcher = WatchTerminationSignals(signals, mainThread);

    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    manager.SetFactory(std::make_unique<TrayFactory>());
    manager.Initialize();

    if (exitAfterStart) win::PostQuitMessage(0);
    while (win::GetMessageW(&msg, win::HWND(), 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
    }

    manager.UnInitialize();

    // The watcher may still wait for a signal; one to this process ends its wait.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return 0;
}

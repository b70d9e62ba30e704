// Composition root of the tray program: chooses the business manager's services and objects
// and makes the application, which starts the manager, runs the hidden dialog until the program
// ends and stops the manager.
#include <memory>
#include <string>

#include "platform/mfc/app.h"
#include "platform/websocket/websocket_client.h"
#include "tray/business/common_mgr.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/business/user_info_mgr.h"
#include "tray/channels/push_core.h"
#include "tray/channels/quote_core.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/shell/app/vesk_tray_app.h"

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
    std::unique_ptr<QZBusinessObject> CreateInfomationMgr() override {
        return std::make_unique<QZInfomationMgr>();
    }
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return std::make_unique<QZCommonMgr>(); }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override {
        return std::make_unique<QZUserInfoMgr>();
    }
    std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() override {
        return std::make_unique<QZLiveScheduleMgr>();
    }
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub,
                                                     const std::wstring& downloadFolder) override {
        return std::make_unique<QZHttpManager>(hub, downloadFolder);
    }
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* hub) override {
        return std::make_unique<PushCore>(hub);
    }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* hub) override {
        return std::make_unique<QuoteCore>(hub);
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* hub) override {
        return std::make_unique<QZTrackReporter>(hub);
    }
};

// --exit-after-start closes the program as soon as it has started (a smoke run).
class TrayProgram : public CVeskTrayApp {
public:
    TrayProgram() : CVeskTrayApp([] { return std::make_unique<TrayFactory>(); }) {}

    mfc::BOOL InitInstance() override {
        if (!CVeskTrayApp::InitInstance()) return FALSE;
        if (std::wstring(m_lpCmdLine ? m_lpCmdLine : L"").find(L"--exit-after-start") != std::wstring::npos)
            Dialog().PostMessage(win::WM_CLOSE);
        return TRUE;
    }
};

}  // namespace

TrayProgram theApp;

int main(int argc, char** argv) { return mfc::AfxWinMain(argc, argv); }

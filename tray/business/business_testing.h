// Test fixtures of the business objects: a fresh business manager in a temporary program folder
// with the real hub and HTTP layer, the objects and push channel a case chooses, and a window
// that collects the responses the manager posts.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/encrypted_testing.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "tray/channels/channel_testing.h"
#include "tray/runtime/business_factory.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/http_testing.h"

namespace business_test {

using ObjectMaker = std::function<std::unique_ptr<QZBusinessObject>()>;
using PushMaker = std::function<std::unique_ptr<IPushCore>(QZDataCenter*)>;

// The real hub and HTTP layer; the objects and the push channel the case gives; no quote channel.
class Factory : public IBusinessFactory {
public:
    void InitializeWebSocketClient() override {}
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override { return Make(0); }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override { return Make(1); }
    std::unique_ptr<QZBusinessObject> CreateInfomationMgr() override { return Make(2); }
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return Make(3); }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override { return Make(4); }
    std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() override { return Make(5); }
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub, const std::wstring& folder) override {
        return std::make_unique<QZHttpManager>(hub, folder);
    }
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* hub) override {
        return push ? push(hub) : nullptr;
    }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter*) override { return nullptr; }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter*) override { return nullptr; }

    ObjectMaker objects[6];
    PushMaker push;

private:
    std::unique_ptr<QZBusinessObject> Make(int slot) { return objects[slot] ? objects[slot]() : nullptr; }
};

// A fresh manager per case, on a manual clock, in a temporary program folder with the hub files
// and an HTTP server whose URLs `sections` may name (Url("/...")).
class BusinessTest : public ::testing::Test {
protected:
    // Writes the hub's files with these configuration sections, installs the factory and starts.
    QZBusinessManager& Start(const std::string& sections,
                             const hub_fixtures::HubFiles& files = hub_fixtures::HubFiles()) {
        http_fixtures::WriteHttpHub(prog, keys, sections, http_fixtures::ProxyFile(), files);
        manager.SetFactory(std::move(ownedFactory));
        manager.Initialize();
        started_ = true;
        win::HWND window = responses.Handle();
        manager.SetUiWindowSlot(&window);
        return manager;
    }
    // Shuts the manager down: every queued task has run or never will.
    void Stop() {
        manager.SetUiWindowSlot(nullptr);
        if (started_) manager.UnInitialize();
        started_ = false;
    }
    void TearDown() override { Stop(); }
    std::string Url(const std::string& path) const { return server.Url(path); }
    QZDataCenter& Hub() { return *manager.GetDataCenter(); }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    http_fixtures::ScopedLimits limits;
    testing_support::HttpServer server;
    channel_testing::ResponseWindow responses;

private:
    struct FreshManager {
        FreshManager() { QZBusinessManager::ResetForTesting(); }
        ~FreshManager() { QZBusinessManager::ResetForTesting(); }
    } fresh_;
    std::unique_ptr<Factory> ownedFactory = std::make_unique<Factory>();
    bool started_ = false;

protected:
    Factory& factory = *ownedFactory;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
};

}  // namespace business_test

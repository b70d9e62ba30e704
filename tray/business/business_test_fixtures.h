// Test fixtures of the business objects: a fresh business manager in a temporary program folder
// with the real hub and HTTP layer, the objects a case chooses, and a receiver window that
// collects the responses the manager posts.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/encrypted_test_fixtures.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/runtime/business_factory.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/http_test_fixtures.h"

namespace business_test {

// A window on a thread of its own that keeps every response posted to it.
class ResponseCollector {
public:
    ResponseCollector() {
        static const bool registered = [] {
            win::WNDCLASSEXW wc;
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = L"VeskBusinessTestReceiver";
            return win::RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        Current() = this;
        ui_.Run([this] {
            window = win::CreateWindowExW(0, L"VeskBusinessTestReceiver", L"", win::WS_CHILD, 0, 0, 0, 0,
                                          win::HWND(), nullptr, nullptr, nullptr);
        });
    }
    ~ResponseCollector() {
        ui_.Run([this] { win::DestroyWindow(window); });
        Current() = nullptr;
    }

    std::vector<std::shared_ptr<DataCoreResponse>> Responses() const {
        std::lock_guard<std::mutex> g(m_);
        return responses_;
    }
    template <class Response>
    std::vector<std::shared_ptr<Response>> Of() const {
        std::vector<std::shared_ptr<Response>> out;
        for (const auto& r : Responses()) {
            if (auto typed = std::dynamic_pointer_cast<Response>(r)) out.push_back(typed);
        }
        return out;
    }
    bool WaitFor(size_t n) const {
        return testing_support::WaitFor([&] { return Responses().size() >= n; });
    }
    // Everything posted so far has arrived.
    void Settle() { ui_.Settle(); }

    win::HWND window;

private:
    static ResponseCollector*& Current() {
        static ResponseCollector* current = nullptr;
        return current;
    }
    static win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        if (message != kResponseNotifyMessage) return win::DefWindowProcW(hwnd, message, wParam, lParam);
        std::unique_ptr<NotifyEnvelope> envelope(reinterpret_cast<NotifyEnvelope*>(lParam));  // ours to free
        if (ResponseCollector* c = Current()) {
            std::lock_guard<std::mutex> g(c->m_);
            c->responses_.push_back(envelope->response);
        }
        return 0;
    }

    testing_support::UiThread ui_;
    mutable std::mutex m_;
    std::vector<std::shared_ptr<DataCoreResponse>> responses_;
};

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
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* hub) override { return push ? push(hub) : nullptr; }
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
        manager.SetUiWindowSlot(&responses.window);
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
    ResponseCollector responses;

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

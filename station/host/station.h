// The stand-in main client as a host of the data component: it owns the global environment,
// the data manager and a window, loads the plug-in (RTLD_LOCAL), takes its component object by
// class id, sends window requests and synchronous named requests, and collects what its
// windows receive. One thread: the one that made the station runs its windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/datamgr/data_mgr.h"
#include "platform/datamgr/global_env.h"
#include "platform/mfc/app.h"
#include "platform/win/messages.h"

// What one of the station's windows received.
struct StationNotification {
    win::HWND window;
    uint32_t messageId = 0;
    uint32_t requestId = 0;
    win::LPARAM value = 0;
    // The packaged result the value was a handle of (the station holds one reference), or null
    // for a plain value.
    win::IUnknown* packaged = nullptr;
};

class Station {
public:
    // Message id the station's requests are answered with.
    static constexpr uint32_t kDataMessage = win::WM_USER + 0x100;

    Station();
    ~Station();  // Shutdown
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Loads the plug-in, runs its Init and takes its component object. False with a reason
    // when any step fails (nothing stays loaded then).
    bool LoadPlugin(const std::string& path, std::string* error = nullptr);
    bool PluginLoaded() const { return module_ != nullptr; }
    win::IUnknown* Component() const { return component_; }
    // An export of the loaded plug-in, or null.
    void* PluginSymbol(const char* name) const;

    CDataMgr* DataMgr() const { return mgr_; }
    CGlobalEnv* Env() const { return env_.get(); }
    win::HWND MainWindow() const { return window_; }
    // Another window of the station (for requests whose window goes away).
    win::HWND CreateDataWindow();

    // A request of `window` (the main window by default) with its parameter record; false
    // when no observer took it.
    bool SendRequest(int requestId, void* params, win::HWND window = win::HWND(),
                     uint32_t messageId = kDataMessage);
    bool AskSync(const std::string& name, std::shared_ptr<QZAsyncMessage> message);

    // Runs the message loop until `count` notifications arrived in all, or the limit passed.
    bool WaitForNotifications(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    const std::vector<StationNotification>& Notifications() const { return notifications_; }
    // Handles of messages whose window was gone when they were taken from the queue.
    size_t DroppedHandles() const { return droppedHandles_; }

    // The component's uninitialisation; then the data manager ends its transfers and drops the
    // plug-in's observer and synchronous names; then every packaged result still held is
    // released, the plug-in's Release runs and the plug-in is unloaded. Idempotent.
    void Shutdown();

private:
    static win::LRESULT Proc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l);
    void Receive(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l);
    void Dispatch(const win::MSG& msg);
    void UnloadPlugin();

    mfc::CWinApp app_{L"VeskStation"};
    std::shared_ptr<CGlobalEnv> env_;
    CDataMgr* mgr_ = nullptr;
    win::HWND window_;
    std::vector<win::HWND> windows_;
    void* module_ = nullptr;
    win::IUnknown* component_ = nullptr;
    std::vector<StationNotification> notifications_;
    size_t droppedHandles_ = 0;
    bool shutDown_ = false;
};

/*
 * Hosts the data component in one process and on one thread. The constructor publishes the
 * environment and data manager before a plug-in can be loaded; requests then go out through the
 * manager, and answers come back as window messages whose LPARAM may be an object handle. Proc
 * passes them to Receive, which collects them while WaitForNotifications pumps the queue. Shutdown
 * undoes all this in a fixed order, because the collected objects need the plug-in's code until
 * they are released.
 */
#include "station/host/station.h"

#include <dlfcn.h>

#include "platform/win/clock.h"

namespace {

constexpr const wchar_t* kWindowClass = L"VeskStationDataWindow";
constexpr const wchar_t* kClassId = L"{3F8A2C71-5B0E-4D9A-A6C3-71E0B5D294FE}";
constexpr win::UINT_PTR kWaitTimer = 0x5151;

// The plug-in's exports.
using InitFn = int (*)();
using GetClassObjectFn = win::HRESULT (*)(win::IUnknown**, const wchar_t*);
// DataComManager::UnInitialize: a non-virtual member, called with the object as its first
// argument.
using UnInitializeFn = void (*)(win::IUnknown*);
// dlsym looks symbols up by their mangled name, and this is a C++ member function.
constexpr const char* kUnInitializeSymbol = "_ZN14DataComManager12UnInitializeEv";

void RegisterWindowClass(win::WNDPROC proc) {
    // The static local registers the class once per process, however many stations are made.
    static const bool registered = [proc] {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kWindowClass;
        return win::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

Station::Station() : env_(std::make_shared<CGlobalEnv>()), mgr_(new CDataMgr) {
    env_->SetDataMgr(mgr_);
    CGlobalEnv::SetGlobalEnv(env_);
    RegisterWindowClass(&Station::Proc);
    window_ = CreateDataWindow();
}

Station::~Station() {
    Shutdown();
}

win::HWND Station::CreateDataWindow() {
    win::HWND h = win::CreateWindowExW(0, kWindowClass, L"VeskStation", 0, 0, 0, 0, 0, win::HWND(), nullptr,
                                       nullptr, nullptr);
    if (h) {
        // The pointer is set only after creation, so messages sent during CreateWindowExW find no
        // station in Proc and get the default handling.
        win::SetWindowLongPtrW(h, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
        windows_.push_back(h);
    }
    return h;
}

bool Station::LoadPlugin(const std::string& path, std::string* error) {
    if (module_) {
        if (error) *error = "a plug-in is already loaded";
        return false;
    }
    // Works from any step below: UnloadPlugin skips whatever has not been set yet.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        UnloadPlugin();
        return false;
    };
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call into the plug-in.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* why = dlerror();
        return fail(why ? why : "dlopen failed");
    }
    auto init = reinterpret_cast<InitFn>(dlsym(module_, "Init"));
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(module_, "GetClassObject"));
    if (!init || !getClassObject || !dlsym(module_, "Release") || !dlsym(module_, "GetErrorDesc"))
        return fail("the plug-in lacks an export");
    init();
    win::IUnknown* component = nullptr;
    if (getClassObject(&component, kClassId) != win::S_OK || !component) return fail("GetClassObject failed");
    component_ = component;
    return true;
}

void* Station::PluginSymbol(const char* name) const {
    return module_ ? dlsym(module_, name) : nullptr;
}

bool Station::SendRequest(int requestId, void* params, win::HWND window, uint32_t messageId) {
    QzRequest request;
    request.window = window ? window : window_;
    request.requestId = requestId;
    request.params = params;
    request.messageId = messageId;
    return mgr_ && mgr_->SendDataRequest(&request);
}

bool Station::AskSync(const std::string& name, std::shared_ptr<QZAsyncMessage> message) {
    return mgr_ && mgr_->AskSyncNotification(name, std::move(message));
}

bool Station::WaitForNotifications(size_t count, std::chrono::milliseconds limit) {
    // The count covers everything received so far, not just new arrivals: after one answer,
    // waiting for the next means asking for 2.
    if (notifications_.size() >= count) return true;
    const win::UINT_PTR timer =
        win::SetTimer(window_, kWaitTimer, static_cast<win::UINT>(limit.count()), nullptr);
    bool timedOut = false;
    win::MSG msg;
    while (notifications_.size() < count && !timedOut) {
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the wait early.
        if (win::GetMessageW(&msg, win::HWND(), 0, 0) <= 0) break;
        if (msg.message == win::WM_TIMER && msg.hwnd == window_ && msg.wParam == kWaitTimer) {
            timedOut = true;
            continue;
        }
        Dispatch(msg);
    }
    if (timer) win::KillTimer(window_, kWaitTimer);
    return notifications_.size() >= count;
}

void Station::Dispatch(const win::MSG& msg) {
    // A notification whose window went away after it was posted: its handle is released here.
    if (msg.hwnd && !win::IsWindow(msg.hwnd) && msg.message >= win::WM_USER) {
        if (env_->ReleaseObjectHandle(msg.lParam)) ++droppedHandles_;
        return;
    }
    win::DispatchMessageW(&msg);
}

win::LRESULT Station::Proc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    auto* self = reinterpret_cast<Station*>(win::GetWindowLongPtrW(h, win::GWLP_USERDATA));
    // Answers use ids from WM_USER up, such as kDataMessage; window management messages lie below
    // it.
    if (self && m >= win::WM_USER) {
        self->Receive(h, m, w, l);
        return 0;
    }
    return win::DefWindowProcW(h, m, w, l);
}

void Station::Receive(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    StationNotification n;
    n.window = h;
    n.messageId = m;
    n.requestId = static_cast<uint32_t>(w);
    n.value = l;
    // The receiving window takes the object and releases the handle.
    n.packaged = env_->QueryObjectHandle(l);
    // The handle can go because the notification now holds its own reference, which UnloadPlugin
    // gives back.
    if (n.packaged) env_->ReleaseObjectHandle(l);
    notifications_.push_back(n);
}

void Station::Shutdown() {
    if (shutDown_) return;
    // Set first, so the destructor's call does nothing after an explicit Shutdown.
    shutDown_ = true;
    if (component_) {
        if (auto uninit = reinterpret_cast<UnInitializeFn>(PluginSymbol(kUnInitializeSymbol)))
            uninit(component_);
    }
    if (mgr_) mgr_->Shutdown();
    // Messages still queued for the station's windows carry handles of the plug-in's objects.
    win::MSG msg;
    // Draining can add notifications through Receive, so it has to come before UnloadPlugin, which
    // releases them.
    while (win::PeekMessageW(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
        if (msg.message != win::WM_TIMER) Dispatch(msg);
    }
    UnloadPlugin();
    for (win::HWND h : windows_) {
        if (win::IsWindow(h)) win::DestroyWindow(h);
    }
    windows_.clear();
    CGlobalEnv::SetGlobalEnv(nullptr);
    env_->SetDataMgr(nullptr);
    if (mgr_) mgr_->Release();
    mgr_ = nullptr;
}

void Station::UnloadPlugin() {
    // Entries stay in the list with a null object, so the ids and the count can still be read
    // afterwards.
    for (StationNotification& n : notifications_) {
        if (n.packaged) n.packaged->Release();
        n.packaged = nullptr;
    }
    env_->ReleaseAllObjectHandles();
    if (component_) component_->Release();
    component_ = nullptr;
    if (module_) {
        // The export runs after the objects and the component are released, and dlclose comes
        // last, since all of those calls may run code inside the module.
        if (auto release = reinterpret_cast<InitFn>(dlsym(module_, "Release"))) release();
        dlclose(module_);
    }
    module_ = nullptr;
}

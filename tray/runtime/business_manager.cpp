/*
 * Builds the tray program's services and business objects from an installed factory, then routes
 * requests, HTTP calls, events and timer ticks to them. Start-up goes from the data center through
 * the channels and the objects' Init to the pool and finally the timer thread; shutdown stops the
 * timer and the pool before it takes the rest apart. Asynchronous calls wrap the synchronous one
 * in a pool task, so both forms share one code path. SetFactory must come before Initialize,
 * because without a factory no service or object is created.
 */
#include "tray/runtime/business_manager.h"

#include <mutex>

#include "platform/win/clock.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/kernel.h"
#include "platform/win/messages.h"
#include "tray/runtime/business_task.h"
#include "tray/runtime/paths.h"

using namespace win;

QZBusinessManager::~QZBusinessManager() {
    // UnInitialize is skipped for a manager that was never started or is already shut down. The
    // two stops below run either way, the timer first because its callbacks queue into the pool.
    if (started) UnInitialize();
    timerThread.Stop();
    threadPool.Stop();
}

void QZBusinessManager::SetFactory(std::unique_ptr<IBusinessFactory> newFactory) {
    factory = std::move(newFactory);
}

void QZBusinessManager::Initialize() {
    started = true;
    if (factory) {
        factory->InitializeWebSocketClient();
        CreateObject(factory->CreateQuotePriceMgr());
        CreateObject(factory->CreateStockAbnormalMgr());
        CreateObject(factory->CreateInfomationMgr());
        CreateObject(factory->CreateCommonMgr());
        CreateObject(factory->CreateUserInfoMgr());
        CreateObject(factory->CreateLiveScheduleMgr());

        // The services below receive a raw pointer to the data center, so it is made and loaded
        // before them and must outlive them.
        dataCenter = factory->CreateDataCenter();
        if (dataCenter) dataCenter->Load();

        const std::wstring downloadFolder = GetAppDir() + L"\\Data" + L"\\Download";
        CreateDownloadFolder(downloadFolder);
        httpManager = factory->CreateHttpManager(dataCenter.get(), downloadFolder);
        pushCore = factory->CreatePushCore(dataCenter.get());
        quoteCore = factory->CreateQuoteCore(dataCenter.get());
        trackReporter = factory->CreateTrackReporter(dataCenter.get());
    }

    // A manual-reset event, unsignaled at first, is made only when the channel has none yet; it
    // has to be in place before Start.
    if (pushCore && !pushCore->StopEvent()) pushCore->StopEvent().Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (pushCore) pushCore->Start();
    if (quoteCore) quoteCore->Start();

    // Init may register handlers and queue tasks. The pool is not running yet, so those tasks wait
    // until all objects are initialized.
    ForEachObject([](QZBusinessObject& object) { object.Init(); });

    threadPool.Start();
    timerThread.Start(this);
}

void QZBusinessManager::UnInitialize() {
    started = false;
    // No timer may queue work into a manager that is going away.
    timerThread.Stop();
    threadPool.Stop();
    // Handlers are bound to the objects deleted below.
    {
        // The exclusive lock waits for lookups in progress; after the clear DoRequest finds no
        // entry and returns false.
        std::unique_lock<std::shared_mutex> g(handlersLock);
        handlers.clear();
    }

    if (pushCore) {
        // The stop event is closed only after Stop has returned. The channel object itself stays
        // alive until the business objects have been through UnInit and deletion.
        pushCore->Stop();
        pushCore->StopEvent().Reset();
    }
    if (quoteCore) {
        quoteCore->Stop();
        quoteCore->ClearPendingRequests();
        quoteCore->StopEvent().Reset();
    }

    ForEachObject([](QZBusinessObject& object) { object.UnInit(); });
    // Resetting one by one deletes the objects in creation order, which clearing the map would not
    // promise. The clear then removes the null entries, which ForEachObject would otherwise
    // dereference.
    for (auto& [key, object] : objects) object.reset();
    objects.clear();

    httpManager.reset();
    pushCore.reset();
    quoteCore.reset();
    // The reporter reads the hub, so it goes before it.
    trackReporter.reset();
    dataCenter.reset();
}

void QZBusinessManager::CreateObject(std::unique_ptr<QZBusinessObject> object) {
    if (!object) return;
    // The counter starts at 1 and is incremented first, so six objects get the keys 2 to 7. The
    // map sorts by key, which makes every walk over it follow creation order. A null product uses
    // up no key.
    objects[++objectKeyCounter] = std::move(object);
}

void QZBusinessManager::CreateDownloadFolder(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        MakeDirectory(folder);  // the last level only; a failure is harmless
    }
}

// Walks the map without a lock. This relies on the map being filled before the pool starts and
// emptied after it stops, so a caller outside the pool must not overlap with Initialize or
// UnInitialize.
template <class Call>
void QZBusinessManager::ForEachObject(Call call) {
    for (auto& [key, object] : objects) call(*object);
}

void QZBusinessManager::RegisterRequestHandler(int type, const RequestHandler& handler) {
    std::unique_lock<std::shared_mutex> g(handlersLock);
    handlers[type] = handler;
}

// The queued form calls this method again with sync set, on a worker. The handler is looked up
// only then, so an unknown type or a null request can still be answered with true at first and
// fail later on the worker.
bool QZBusinessManager::DoRequest(std::shared_ptr<DataCoreRequest> request, bool sync) {
    if (!sync) return PostRequestTask([this, request] { return DoRequest(request, true); });
    if (!request) return false;
    RequestHandler handler;
    {
        std::shared_lock<std::shared_mutex> g(handlersLock);
        auto it = handlers.find(request->type);
        if (it == handlers.end()) return false;
        // Copying the handler lets it run with the lock released: a slow handler holds up no
        // registration, and a handler may register another one without deadlocking.
        handler = it->second;
    }
    if (!handler) return false;
    try {
        return handler(request);
    } catch (...) {
        // The type only: what the request or the exception carries may be private.
        const std::wstring line =
            L"[VeskTray] request " + std::to_wstring(request->type) + L" failed in its handler\r\n";
        OutputDebugStringW(line.c_str());
        return false;
    }
}

// The operation is a pointer to the member of QZHttpManager to call, so the three public methods
// differ only in that argument. The HTTP manager is looked up when the call runs, not when it is
// queued; without one the result is false.
bool QZBusinessManager::Http(std::shared_ptr<ParamReqInfo> info, bool sync, HttpOperation operation) {
    if (!sync) return PostRequestTask([this, info, operation] { return Http(info, true, operation); });
    QZHttpManager* http = httpManager.get();
    return http && (http->*operation)(std::move(info));
}

bool QZBusinessManager::HttpGet(std::shared_ptr<ParamReqInfo> info, bool sync) {
    return Http(std::move(info), sync, &QZHttpManager::Get);
}

bool QZBusinessManager::HttpPost(std::shared_ptr<ParamReqInfo> info, bool sync) {
    return Http(std::move(info), sync, &QZHttpManager::Post);
}

bool QZBusinessManager::HttpDownload(std::shared_ptr<ParamReqInfo> info, bool sync) {
    return Http(std::move(info), sync, &QZHttpManager::Download);
}

bool QZBusinessManager::PushSubscribe(std::shared_ptr<ParamReqInfo> info) {
    if (pushCore) pushCore->Subscribe(std::move(info));
    return true;
}

bool QZBusinessManager::QuoteRequest(std::shared_ptr<ParamReqInfo> info) {
    if (quoteCore) quoteCore->SendRequest(std::move(info));
    return true;
}

bool QZBusinessManager::PostRequestTask(std::function<bool()> function) {
    return threadPool.AddTask(std::make_shared<QZBusinessCommonTask>(std::move(function)));
}

bool QZBusinessManager::PostTask(std::function<void()> function) {
    return threadPool.AddTask(std::make_shared<QZBusinessCommonTask>(std::move(function)));
}

void QZBusinessManager::BroadcastEvent(int event, int param) {
    // The reload comes first so that objects reading the list in OnEvent find the new one.
    if (event == kSelfStockChangedEvent && dataCenter) dataCenter->ReloadSelfStock();
    ForEachObject([&](QZBusinessObject& object) { object.OnEvent(event, param); });
}

bool QZBusinessManager::TrackEvent(const std::string& event, const std::map<std::string, std::string>& properties,
                                   std::function<void(bool)> done) {
    if (trackReporter) return trackReporter->Track(event, properties, std::move(done));
    if (done) done(false);
    return false;
}

void QZBusinessManager::PostResponse(std::shared_ptr<DataCoreResponse> response) {
    // The handle is loaded once, so the check and the post use the same value even if
    // SetUiWindowSlot runs in between.
    const HWND window(uiWindow.load());
    if (!window) return;
    auto envelope = std::make_unique<NotifyEnvelope>();
    envelope->tick = GetTickCount();
    envelope->response = std::move(response);
    // Ownership passes to the receiver only when the post succeeds; otherwise the unique_ptr frees
    // the envelope and its reference to the response. The receiver may already have deleted the
    // envelope when release runs, which is fine because release does not touch the object.
    if (PostMessageW(window, kResponseNotifyMessage, 0, reinterpret_cast<LPARAM>(envelope.get()))) {
        envelope.release();  // the receiver frees it
    }
}

// One task does all the steps, which fixes their order: the data is loaded again before the push
// channel starts and the objects are told, and done comes last, on the worker.
void QZBusinessManager::PostUserChanged(std::function<void()> done) {
    PostTask([this, done] {
        if (dataCenter) dataCenter->Load();
        if (pushCore) pushCore->Start();
        ForEachObject([](QZBusinessObject& object) { object.OnUserChanged(); });
        if (done) done();
    });
}

// A running station stops the push channel here; when it ends, the data is loaded again before the
// channel restarts. Without a data center or push channel the objects are not notified either.
void QZBusinessManager::PostStationStateChanged(bool running) {
    PostTask([this, running] {
        if (!dataCenter || !pushCore) return;
        if (running) {
            pushCore->Stop();
        } else {
            dataCenter->Load();
            pushCore->Start();
        }
        ForEachObject([running](QZBusinessObject& object) { object.OnStationStateChanged(running); });
    });
}

void QZBusinessManager::PostQuoteConnected() {
    PostTask([this] { ForEachObject([](QZBusinessObject& object) { object.OnQuoteConnected(); }); });
}

void QZBusinessManager::PostPushConnected() {
    PostTask([this] { ForEachObject([](QZBusinessObject& object) { object.OnPushConnected(); }); });
}

void QZBusinessManager::SetUiWindowSlot(HWND* slot) { uiWindow.store(slot ? slot->value : 0); }

void QZBusinessManager::OnTimerThreadStart() {
    timerThread.PostArm(kHeartbeatTimerId, kHeartbeatPeriodMs);
    timerThread.PostArm(kTickTimerId, kTickPeriodMs);
}

// Runs no work itself but hands it to the pool, so a slow object does not delay the next timer.
// Ids other than the heartbeat become a task that offers the tick to the objects until one claims
// it.
void QZBusinessManager::OnTimer(int id) {
    if (id == kHeartbeatTimerId) {
        PostTask([this] { Heartbeat(); });
    } else {
        threadPool.AddTask(std::make_shared<QZBusinessTimerTask>(id));
    }
}

void QZBusinessManager::Heartbeat() {
    if (pushCore) pushCore->Heartbeat();
    if (quoteCore) quoteCore->Heartbeat();
    ForEachObject([](QZBusinessObject& object) { object.OnHeartbeat(); });
}

bool BusinessHttpGet(std::shared_ptr<ParamReqInfo> info, bool sync) {
    return QZBusinessManager::GetInstance().HttpGet(std::move(info), sync);
}

bool BusinessQuoteRequest(std::shared_ptr<ParamReqInfo> info) {
    return QZBusinessManager::GetInstance().QuoteRequest(std::move(info));
}

void BusinessPostResponse(std::shared_ptr<DataCoreResponse> response) {
    QZBusinessManager::GetInstance().PostResponse(std::move(response));
}

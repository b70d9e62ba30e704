// The tray program's business core: one instance per process that owns the services and the
// business objects, routes user-interface requests to their handlers, runs background work on
// the pool, drives the heartbeat and posts answers to the receiver window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "platform/win/types.h"
#include "tray/runtime/business_factory.h"
#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"
#include "tray/runtime/singleton.h"
#include "tray/runtime/thread_pool.h"
#include "tray/runtime/timer_thread.h"

class ParamReqInfo;

class QZBusinessManager : public ITimerObserver, public QZSingleton<QZBusinessManager> {
public:
    using RequestHandler = std::function<bool(std::shared_ptr<DataCoreRequest>)>;

    // Manager timers: the heartbeat and the fast tick whose tasks the objects may claim.
    static constexpr int kHeartbeatTimerId = 1;
    static constexpr win::UINT kHeartbeatPeriodMs = 30000;
    static constexpr int kTickTimerId = 2;
    static constexpr win::UINT kTickPeriodMs = 200;
    // Broadcast event after which the self-selected stock list is reloaded first.
    static constexpr int kSelfStockChangedEvent = 25;

    // A manager still started is shut down first.
    ~QZBusinessManager();

    // Installed by the composition root before Initialize.
    void SetFactory(std::unique_ptr<IBusinessFactory> factory);

    void Initialize();
    void UnInitialize();

    // A second registration for a type replaces the first.
    void RegisterRequestHandler(int type, const RequestHandler& handler);
    // sync: runs the handler on the calling thread and returns its result (false without a
    // handler, or when it threw). Otherwise queues it on the pool and returns whether it was
    // queued.
    bool DoRequest(std::shared_ptr<DataCoreRequest> request, bool sync);

    // sync: the transfer runs on the calling thread and its result is returned; otherwise it is
    // queued and the result says whether it was.
    bool HttpGet(std::shared_ptr<ParamReqInfo> info, bool sync);
    bool HttpPost(std::shared_ptr<ParamReqInfo> info, bool sync);
    bool HttpDownload(std::shared_ptr<ParamReqInfo> info, bool sync);
    // Handed to the channel when it exists; always true.
    bool PushSubscribe(std::shared_ptr<ParamReqInfo> info);
    bool QuoteRequest(std::shared_ptr<ParamReqInfo> info);

    bool PostRequestTask(std::function<bool()> function);
    bool PostTask(std::function<void()> function);

    // Calls every object's OnEvent on the calling thread, in creation order.
    void BroadcastEvent(int event, int param);
    bool TrackEvent(const std::string& event, const std::map<std::string, std::string>& properties,
                    std::function<void(bool)> done);

    // Posts the response to the receiver window as kResponseNotifyMessage; dropped when there
    // is no window or the post fails.
    void PostResponse(std::shared_ptr<DataCoreResponse> response);

    // Broadcast tasks, each run on a pool worker.
    void PostUserChanged(std::function<void()> done);
    void PostStationStateChanged(bool running);
    void PostQuoteConnected();
    void PostPushConnected();

    // Null before Initialize and after UnInitialize.
    QZDataCenter* GetDataCenter() const { return dataCenter.get(); }

    // The dialog hands over the address of its window-handle variable (null when its window
    // goes). The handle is read here, once.
    void SetUiWindowSlot(win::HWND* slot);

    void OnTimerThreadStart() override;
    void OnTimer(int id) override;

private:
    friend class QZSingleton<QZBusinessManager>;
    friend class QZBusinessTimerTask;
    friend class QZBusinessManagerTestPeer;

    QZBusinessManager() = default;

    using HttpOperation = bool (QZHttpManager::*)(std::shared_ptr<ParamReqInfo>);
    bool Http(std::shared_ptr<ParamReqInfo> info, bool sync, HttpOperation operation);
    template <class Call>
    void ForEachObject(Call call);
    void Heartbeat();
    void CreateObject(std::unique_ptr<QZBusinessObject> object);
    void CreateDownloadFolder(const std::wstring& folder);

    int32_t objectKeyCounter = 1;
    QZTimerThread timerThread;
    // Written during start-up and shutdown; requests read it from any thread.
    std::shared_mutex handlersLock;
    std::map<int32_t, RequestHandler> handlers;
    std::map<int32_t, std::unique_ptr<QZBusinessObject>> objects;
    WeThreadPool threadPool;
    std::unique_ptr<QZDataCenter> dataCenter;
    std::unique_ptr<QZHttpManager> httpManager;
    std::unique_ptr<IPushCore> pushCore;
    std::unique_ptr<IQuoteCore> quoteCore;
    std::unique_ptr<QZTrackReporter> trackReporter;
    // Copy of the receiver window's handle, read by posts from any thread.
    std::atomic<uint32_t> uiWindow{0};
    std::unique_ptr<IBusinessFactory> factory;
    bool started = false;
};

bool BusinessHttpGet(std::shared_ptr<ParamReqInfo> info, bool sync);
bool BusinessQuoteRequest(std::shared_ptr<ParamReqInfo> info);
void BusinessPostResponse(std::shared_ptr<DataCoreResponse> response);

// Recording doubles of the business manager's services and objects, sharing one event log.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_program_folder.h"
#include "tray/runtime/business_factory.h"
#include "tray/runtime/business_manager.h"

namespace manager_test {

class EventLog {
public:
    void Add(std::string event) {
        std::lock_guard<std::mutex> g(m_);
        events_.push_back(std::move(event));
    }
    // Returns a copy, so a test can compare it while other threads go on adding.
    std::vector<std::string> Get() const {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> g(m_);
        return events_.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_);
        events_.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> events_;
};

using Log = std::shared_ptr<EventLog>;

// The position in this list is the index that RecordingFactory passes to Object, so both must keep
// the same order.
inline const std::vector<std::string>& ObjectNames() {
    static const std::vector<std::string> names = {"QZQuotePriceMgr", "QZStockAbnormalMgr", "QZInfomationMgr",
                                                   "QZCommonMgr",     "QZUserInfoMgr",      "QZLiveScheduleMgr"};
    return names;
}

// "QZQuotePriceMgr.Init", ... for every object, in creation order.
inline std::vector<std::string> ForAllObjects(const std::string& what) {
    std::vector<std::string> out;
    for (auto& name : ObjectNames()) out.push_back(name + "." + what);
    return out;
}

// Joins expected sequences, as in Concat({ForAllObjects("Init"), {"hub.Load"}}), which gives six
// Init events and then the hub's.
inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Logs every call as "<name>.<call>", with arguments in parentheses where there are any, for
// example "QZCommonMgr.OnEvent(3,4)". The shared pointer to the log keeps it alive for the
// destructor's event.
class RecordingObject : public QZBusinessObject {
public:
    RecordingObject(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {}
    ~RecordingObject() override { log_->Add(name_ + ".delete"); }

    void Init() override {
        log_->Add(name_ + ".Init");
        // Runs after the event is logged, so whatever the hook causes appears behind ".Init" in
        // the log.
        if (onInit) onInit();
    }
    void UnInit() override { log_->Add(name_ + ".UnInit"); }
    void OnHeartbeat() override { log_->Add(name_ + ".OnHeartbeat"); }
    bool OnTimer(int id) override {
        // The 200 ms tick is counted, not logged: it fires all the time under an advancing clock.
        if (id == QZBusinessManager::kTickTimerId) {
            // Returns before the claims are looked at, so putting the tick's id into `claims` has
            // no effect.
            ++tickOffers;
            return false;
        }
        log_->Add(name_ + ".OnTimer(" + std::to_string(id) + ")");
        // The return value tells the caller whether this object takes the timer: with claims {7},
        // id 7 gives true and id 8 gives false, and both are logged.
        return claims.count(id) != 0;
    }
    void OnUserChanged() override { log_->Add(name_ + ".OnUserChanged"); }
    void OnEvent(int event, int param) override {
        log_->Add(name_ + ".OnEvent(" + std::to_string(event) + "," + std::to_string(param) + ")");
    }
    void OnStationStateChanged(bool running) override {
        log_->Add(name_ + ".OnStationStateChanged(" + (running ? "1" : "0") + ")");
    }
    void OnQuoteConnected() override { log_->Add(name_ + ".OnQuoteConnected"); }
    void OnPushConnected() override { log_->Add(name_ + ".OnPushConnected"); }

    std::function<void()> onInit;
    std::set<int> claims;  // timer ids this object accepts
    // Atomic so that a test can read the count while ticks are still being delivered on another
    // thread.
    std::atomic<int> tickOffers{0};

private:
    std::string name_;
    Log log_;
};

class RecordingHub : public QZDataCenter {
public:
    explicit RecordingHub(Log log) : log_(std::move(log)) {}
    ~RecordingHub() override { log_->Add("hub.delete"); }
    void Load() override { log_->Add("hub.Load"); }
    void ReloadSelfStock() override { log_->Add("hub.ReloadSelfStock"); }

private:
    Log log_;
};

// Answers every request with success and sends nothing; it notes the calling thread as well, so a
// test can check where a request was made.
class RecordingHttp : public QZHttpManager {
public:
    // The base class gets no hub and an empty folder; the three request methods are replaced here
    // and use neither.
    explicit RecordingHttp(Log log) : QZHttpManager(nullptr, L""), log_(std::move(log)) {}
    ~RecordingHttp() override { log_->Add("http.delete"); }
    bool Get(std::shared_ptr<ParamReqInfo>) override { return Record("http.Get"); }
    bool Post(std::shared_ptr<ParamReqInfo>) override { return Record("http.Post"); }
    bool Download(std::shared_ptr<ParamReqInfo>) override { return Record("http.Download"); }

    std::thread::id LastThread() const {
        std::lock_guard<std::mutex> g(m_);
        return lastThread_;
    }

private:
    bool Record(const std::string& what) {
        {
            // The thread is stored before the event is logged, so a test that has seen the event
            // can rely on LastThread. The inner scope ends first, which keeps this lock and the
            // log's from being held together.
            std::lock_guard<std::mutex> g(m_);
            lastThread_ = std::this_thread::get_id();
        }
        log_->Add(what);
        return true;
    }
    Log log_;
    mutable std::mutex m_;
    std::thread::id lastThread_;
};

// Common part of the push and quote doubles. The name becomes the prefix of their events, such as
// "push.Start" or "quote.Stop".
template <class Interface>
class RecordingChannel : public Interface {
public:
    RecordingChannel(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {}
    // The suffix records whether the stop event was still set at this moment, which makes the
    // order of closing it and deleting the channel visible in the log.
    ~RecordingChannel() override { log_->Add(name_ + ".delete" + (stopEvent_ ? " (event open)" : "")); }

    void Start() override { log_->Add(name_ + ".Start" + (stopEvent_ ? " (event open)" : "")); }
    void Stop() override { log_->Add(name_ + ".Stop"); }
    void Heartbeat() override { log_->Add(name_ + ".Heartbeat"); }
    // Hands out a reference to the member, so what the caller stores or closes there is what Start
    // and the destructor report on.
    AutoHandle& StopEvent() override { return stopEvent_; }

protected:
    std::string name_;
    Log log_;
    AutoHandle stopEvent_;
};

class RecordingPush : public RecordingChannel<IPushCore> {
public:
    explicit RecordingPush(Log log) : RecordingChannel("push", std::move(log)) {}
    void Subscribe(std::shared_ptr<ParamReqInfo>) override { log_->Add("push.Subscribe"); }
};

class RecordingQuote : public RecordingChannel<IQuoteCore> {
public:
    explicit RecordingQuote(Log log) : RecordingChannel("quote", std::move(log)) {}
    void SendRequest(std::shared_ptr<ParamReqInfo>) override { log_->Add("quote.SendRequest"); }
    void ClearPendingRequests() override { log_->Add("quote.ClearPendingRequests"); }
};

// Logs just the event's name and reports success to the completion before Track returns. Use
// CapturingReporter where the properties or a later answer matter.
class RecordingReporter : public QZTrackReporter {
public:
    explicit RecordingReporter(Log log) : log_(std::move(log)) {}
    ~RecordingReporter() override { log_->Add("reporter.delete"); }
    bool Track(const std::string& event, const std::map<std::string, std::string>&,
               std::function<void(bool)> done) override {
        log_->Add("reporter.Track(" + event + ")");
        if (done) done(true);
        return true;
    }

private:
    Log log_;
};

struct SentEvent {
    std::string event;
    std::map<std::string, std::string> props;
};

// Records every usage event. Completions are answered at once with `deliver`, from a thread of
// its own after `answerDelayMs` (real time), or kept in `Pending()` while `deliver` is empty.
class CapturingReporter : public QZTrackReporter {
public:
    // Waits for answers still on their way, so no answering thread outlives the reporter. With a
    // long delay this makes the destruction take just as long.
    ~CapturingReporter() override {
        for (auto& t : answering_)
            if (t.joinable()) t.join();
    }
    bool Track(const std::string& event, const std::map<std::string, std::string>& props,
               std::function<void(bool)> done) override {
        {
            std::lock_guard<std::mutex> g(m_);
            sent_.push_back({event, props});
            // Without a verdict the completion is kept and the call still succeeds; the test then
            // answers through Pending() when it likes. An empty completion is kept as well, so
            // check it before calling it.
            if (!deliver.has_value()) {
                pending_.push_back(std::move(done));
                return true;
            }
        }
        // The lock is released by here, so a completion may call Track or Sent again without
        // blocking on the mutex.
        if (!done) return true;
        if (answerDelayMs == 0) {
            done(*deliver);
        } else {
            // Copied before the thread starts: a test that changes `deliver` or the delay
            // afterwards does not alter an answer already under way.
            const bool answer = *deliver;
            const int delay = answerDelayMs;
            answering_.emplace_back([done, answer, delay] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                done(answer);
            });
        }
        return true;
    }
    std::vector<SentEvent> Sent() const {
        std::lock_guard<std::mutex> g(m_);
        return sent_;
    }
    // The events so far, forgotten here.
    std::vector<SentEvent> Take() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<SentEvent> out;
        // Swapping under the lock moves the events out in one step, so none is lost or returned
        // twice between two calls of Take.
        out.swap(sent_);
        return out;
    }
    // The events of one name, in order.
    std::vector<std::map<std::string, std::string>> Named(const std::string& event) const {
        std::vector<std::map<std::string, std::string>> out;
        // Works on the copy from Sent(), which takes the lock itself; locking here as well would
        // deadlock.
        for (const SentEvent& e : Sent())
            if (e.event == event) out.push_back(e.props);
        return out;
    }
    // The completions not answered while `deliver` was empty.
    std::vector<std::function<void(bool)>> Pending() const {
        // Copies the completions and leaves the list as it is, so a second call returns the same
        // ones again.
        std::lock_guard<std::mutex> g(m_);
        return pending_;
    }

    // True or false is the answer given; an empty value holds answers back. Set this and the delay
    // before events start to flow, since Track reads them without further locking once it has left
    // its guarded block.
    std::optional<bool> deliver = true;
    int answerDelayMs = 0;

private:
    mutable std::mutex m_;
    std::vector<SentEvent> sent_;
    std::vector<std::function<void(bool)>> pending_;
    std::vector<std::thread> answering_;
};

// Creates every piece unless told to leave it out, and keeps plain pointers to what it made
// (owned by the manager) so tests can configure and inspect them.
class RecordingFactory : public IBusinessFactory {
public:
    explicit RecordingFactory(Log log) : log_(std::move(log)) {}

    void InitializeWebSocketClient() override { log_->Add("websocket.InitializeClient"); }
    // The index picks both the name and the slot in `objects`, so objects[0] is the quote price
    // manager and objects[5] the live schedule manager.
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override { return Object(0); }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override { return Object(1); }
    std::unique_ptr<QZBusinessObject> CreateInfomationMgr() override { return Object(2); }
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return Object(3); }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override { return Object(4); }
    std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() override { return Object(5); }

    std::unique_ptr<QZDataCenter> CreateDataCenter() override {
        log_->Add("create hub");
        auto hub = std::make_unique<RecordingHub>(log_);
        // The local variable hides the member of the same name, hence `this->`.
        this->hub = hub.get();
        return hub;
    }
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* givenHub, const std::wstring& folder) override {
        // The suffix appears when the pointer passed in is the hub made earlier, so the log proves
        // both the creation order and that the right hub was handed on.
        log_->Add(std::string("create http") + (givenHub == hub ? " with hub" : ""));
        // Kept for tests to compare, as the recording manager itself is built without a folder.
        downloadFolder = folder;
        auto made = std::make_unique<RecordingHttp>(log_);
        http = made.get();
        return made;
    }
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* givenHub) override {
        log_->Add(std::string("create push") + (givenHub == hub ? " with hub" : ""));
        // The attempt is logged first, so a test without a push channel still sees that one was
        // asked for.
        if (!withPush) return nullptr;
        auto made = std::make_unique<RecordingPush>(log_);
        push = made.get();
        return made;
    }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* givenHub) override {
        log_->Add(std::string("create quote") + (givenHub == hub ? " with hub" : ""));
        auto made = std::make_unique<RecordingQuote>(log_);
        quote = made.get();
        return made;
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* givenHub) override {
        log_->Add(std::string("create reporter") + (givenHub == hub ? " with hub" : ""));
        return std::make_unique<RecordingReporter>(log_);
    }

    bool withPush = true;
    // Set before Initialize: runs inside the named object's Init.
    std::map<std::string, std::function<void()>> onInit;
    // Timer ids by object name, copied into the object when it is created; like `onInit`, later
    // changes do not reach objects already made.
    std::map<std::string, std::set<int>> claims;

    // These pointers stay null until their piece is created and must not be used once the manager
    // has deleted it.
    RecordingObject* objects[6] = {};
    RecordingHub* hub = nullptr;
    RecordingHttp* http = nullptr;
    RecordingPush* push = nullptr;
    RecordingQuote* quote = nullptr;
    std::wstring downloadFolder;

private:
    std::unique_ptr<QZBusinessObject> Object(int index) {
        const std::string& name = ObjectNames()[index];
        log_->Add("create " + name);
        auto made = std::make_unique<RecordingObject>(name, log_);
        // Objects without an entry keep an empty hook, which Init skips.
        if (auto it = onInit.find(name); it != onInit.end()) made->onInit = it->second;
        if (auto it = claims.find(name); it != claims.end()) made->claims = it->second;
        // Taken before the return hands over ownership; the address stays the same.
        objects[index] = made.get();
        return made;
    }

    Log log_;
};

// The recording pieces with a capturing usage reporter.
class CapturingFactory : public RecordingFactory {
public:
    // Pass the fixture's log to see these events in the same sequence as others; by default the
    // factory gets a log of its own.
    explicit CapturingFactory(Log givenLog = std::make_shared<EventLog>())
        : RecordingFactory(std::move(givenLog)) {}
    // Adds no "create reporter" event, so expected sequences differ here from those of the plain
    // recording factory.
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter*) override {
        auto made = std::make_unique<CapturingReporter>();
        reporter = made.get();
        return made;
    }
    CapturingReporter* reporter = nullptr;
};

// A fresh manager per case, on a manual clock that stands still unless the case advances it
// (so the 200 ms tick stays quiet), in a temporary program folder.
class ManagerTest : public ::testing::Test {
protected:
    // Installs the factory (configured by the case before) and starts the manager.
    QZBusinessManager& Start() {
        // Ownership moves to the manager, so Start can be used once per test. `factory` still
        // refers to the same object afterwards, for as long as the manager keeps it.
        manager.SetFactory(std::move(ownedFactory));
        manager.Initialize();
        return manager;
    }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder folder;
    Log log = std::make_shared<EventLog>();

private:
    // The position among the members matters. They are destroyed in reverse order, so this reset,
    // with the delete events it may cause, still finds the log, the folder and the clock in place.
    struct FreshManager {
        FreshManager() { QZBusinessManager::ResetForTesting(); }
        ~FreshManager() { QZBusinessManager::ResetForTesting(); }
    } fresh_;
    std::unique_ptr<RecordingFactory> ownedFactory = std::make_unique<RecordingFactory>(log);

protected:
    // Bound to the object and not to the pointer, which is why it survives the move in Start. It
    // must be declared after `ownedFactory`, which has to be filled first.
    RecordingFactory& factory = *ownedFactory;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
};

}  // namespace manager_test

// Reads the manager's registry for tests.
class QZBusinessManagerTestPeer {
public:
    // Returns pairs of key and borrowed pointer in the registry's own order; the manager remains
    // the owner, so use them before the next reset.
    static std::vector<std::pair<int, QZBusinessObject*>> Objects(QZBusinessManager& manager) {
        std::vector<std::pair<int, QZBusinessObject*>> out;
        for (auto& [key, object] : manager.objects) out.emplace_back(key, object.get());
        return out;
    }
};

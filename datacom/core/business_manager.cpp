/*
 * Routes each host request to the handler bound to its id and ties the registry to the host's data
 * manager. Initialize attaches the observer, lets the families bind their handlers and then
 * registers the synchronous requests they named. UnInitialize first turns requests away, then
 * detaches from the host, and only then ends the families and clears the handlers. stateLock_
 * covers the observer pointer and the synchronous requests, handlersLock_ the handler map and
 * loadLock_ the single URL load. No lock is held while a handler or a family's Init or UnInit
 * runs, so these may call back into the registry.
 */
#include "datacom/core/business_manager.h"

#include <vector>

#include "datacom/core/data_mgr_ref.h"
#include "datacom/core/url_table.h"

namespace {
// GetUrl returns a reference, so a miss needs a string that outlives the call.
const std::string kEmptyUrl;
}  // namespace

QZBusinessManager::QZBusinessManager() = default;

QZBusinessManager::~QZBusinessManager() {
    // A host that unloads without ending the registry must not keep a road into it.
    if (observedBy_) {
        observedBy_->UnregisterObserverItem(this);
        for (auto& [name, entry] : syncRequests_) {
            if (entry.registered) observedBy_->UnregisterSyncNotification(name);
        }
        observedBy_->Release();
        observedBy_ = nullptr;
    }
}

void QZBusinessManager::Initialize() {
    {
        DataMgrRef mgr;
        std::lock_guard<std::mutex> lock(stateLock_);
        if (mgr && !observedBy_) {
            mgr->RegisterObserverItem(QZManagerType_DataCom, this);
            observedBy_ = mgr.get();
            // DataMgrRef gives up its own reference at the end of this block, so the stored
            // pointer needs one of its own.
            observedBy_->AddRef();
        }
    }
    // Families bind their handlers again (one per id remains) and name their synchronous
    // requests; nothing is held while they run.
    for (const auto& manager : managers_) {
        if (manager) manager->Init();
    }
    // By now the families have named their requests. Entries already flagged are skipped, and
    // without a data manager they stay unflagged for a later call.
    std::lock_guard<std::mutex> lock(stateLock_);
    if (observedBy_) {
        for (auto& [name, entry] : syncRequests_) {
            if (entry.registered) continue;
            observedBy_->RegisterSyncNotification(name, entry.handler);
            entry.registered = true;
        }
    }
    active_ = true;
}

void QZBusinessManager::UnInitialize() {
    active_ = false;
    CDataMgr* mgr = nullptr;
    std::vector<std::string> names;
    {
        // The pointer and the names are taken out under the lock but used after it: unregistering
        // waits for running calls, and one that wanted stateLock_ would never finish.
        std::lock_guard<std::mutex> lock(stateLock_);
        mgr = observedBy_;
        observedBy_ = nullptr;
        for (auto& [name, entry] : syncRequests_) {
            if (entry.registered) names.push_back(name);
            entry.registered = false;
        }
    }
    if (mgr) {
        // Each returns once no call into the registry or the handler is running any more.
        mgr->UnregisterObserverItem(this);
        for (const std::string& name : names) mgr->UnregisterSyncNotification(name);
        mgr->Release();
    }
    for (const auto& manager : managers_) {
        if (manager) manager->UnInit();
    }
    std::lock_guard<std::mutex> lock(handlersLock_);
    handlers_.clear();
}

bool QZBusinessManager::OnRequest(QzRequest* request) {
    if (!request || !active_) return false;
    RequestHandler handler;
    {
        std::lock_guard<std::mutex> lock(handlersLock_);
        auto it = handlers_.find(request->requestId);
        // An empty handler counts as unbound. Called, it would throw std::bad_function_call, which
        // the catch below would turn into a true answer.
        if (it == handlers_.end() || !it->second) return false;
        // A copy is called, so the handler may rebind its own id or be cleared by UnInitialize
        // without being destroyed while it runs.
        handler = it->second;
    }
    try {
        handler(request);
    } catch (...) {
        // The request is not sent; the data manager still learns that it was taken.
    }
    return true;
}

void QZBusinessManager::RegisterRequestHandler(int requestId, RequestHandler handler) {
    std::lock_guard<std::mutex> lock(handlersLock_);
    handlers_[requestId] = std::move(handler);
}

void QZBusinessManager::RegisterSyncRequest(const std::string& name, SyncNotification handler) {
    std::lock_guard<std::mutex> lock(stateLock_);
    SyncEntry& entry = syncRequests_[name];
    // Once registered, the data manager has its handler, so a repeated Init leaves the entry
    // alone.
    if (!entry.registered) entry.handler = std::move(handler);
}

const std::string& QZBusinessManager::GetUrl(const std::string& group, const std::string& key) {
    // The acquire load pairs with the release store: a thread that sees true also sees the filled
    // table. The second check stops threads that waited for the lock from loading again. The table
    // does not change afterwards, so the lookups need no lock.
    if (!loaded_.load(std::memory_order_acquire)) {
        std::lock_guard<std::recursive_mutex> lock(loadLock_);
        if (!loaded_.load(std::memory_order_relaxed)) {
            LoadUrlConfig(urls_);
            loaded_.store(true, std::memory_order_release);
        }
    }
    auto g = urls_.find(group);
    if (g == urls_.end()) return kEmptyUrl;
    auto k = g->second.find(key);
    return k == g->second.end() ? kEmptyUrl : k->second;
}

bool QZBusinessManager::InstallManager(Slot slot, std::unique_ptr<QZBusinessObject> manager) {
    if (slot < 0 || slot >= SlotCount) return false;
    QZSingleton<QZBusinessManager>::GetInstance()->managers_[slot] = std::move(manager);
    return true;
}

QZBusinessObject* QZBusinessManager::Manager(Slot slot) const {
    return slot >= 0 && slot < SlotCount ? managers_[slot].get() : nullptr;
}

void AddRequestHandler(int requestId, RequestHandler handler) {
    QZSingleton<QZBusinessManager>::GetInstance()->RegisterRequestHandler(requestId, std::move(handler));
}

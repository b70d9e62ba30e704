/*
 * Implements the data manager over one private state object, in which a mutex guards the stores,
 * the settings and the two hooks, while two call gates hold the observers and the named handlers.
 * An HTTP request first goes through Prepare, which copies the settings and shows the request to
 * the listener, then through Answer, and reaches the transfer code when no answer source is set.
 * Window requests and named requests run through the gates, so handlers are called with no lock
 * held and may call back into the manager. Shutdown ends the transfers before it empties the
 * gates.
 */
#include "platform/datamgr/data_mgr.h"

#include <list>

#include "platform/datamgr/call_gate.h"
#include "platform/datamgr/transfers.h"
#include "platform/win/messages.h"

using datamgr_detail::CallGate;
using datamgr_detail::Method;
using datamgr_detail::DeliverAnswer;
using datamgr_detail::TransferEngine;

QZDataMgrObject::~QZDataMgrObject() = default;
// Declining by default makes the gate go on to the next observer.
bool QZDataMgrObject::OnRequest(QzRequest*) {
    return false;
}

void ReqInfo::Clone(std::shared_ptr<ReqInfo> from) {
    if (from) Clone(*from);
}

void ReqInfo::Clone(const ReqInfo& from) {
    // The qualified call assigns the ReqInfo part alone, so fields that a derived description adds
    // keep their values.
    if (&from != this) ReqInfo::operator=(from);
}

ReqInfo::~ReqInfo() = default;
ParamReqInfo::~ParamReqInfo() = default;
QZAsyncMessage::~QZAsyncMessage() = default;

// What the gate stores for an observer. The pointer is borrowed, so an observer has to be
// unregistered before it is destroyed.
struct Observer {
    int kind = 0;
    QZDataMgrObject* object = nullptr;
};

struct CDataMgr::Impl {
    // Guards the settings, the stores, the listener and the answer source, but not the gates or
    // the transfers. It is released before a hook runs; a hook that calls a setter would otherwise
    // deadlock.
    mutable std::mutex m;
    DataMgrTransferSettings settings;
    std::map<std::string, std::string> userConfig;
    // Texts handed out by ConvertUserGroupID stay valid until the data manager goes.
    std::map<std::string, std::unique_ptr<const std::string>> groupTexts;
    // Replaced texts move here because callers may still hold their character pointers. The list
    // grows by one with each replacement.
    std::list<std::unique_ptr<const std::string>> retiredGroupTexts;
    // GetUserPower hands out addresses of these values, so the container must not move its
    // elements when others are added, as a vector would.
    std::map<std::string, QZUserPowerV2> powers;
    // For each group type, the groups as name and stocks, in the order in which they were first
    // set.
    std::map<int, std::vector<std::pair<std::wstring, std::vector<QZSelfStockEntry>>>> groups;

    CallGate<QZDataMgrObject*, Observer> observers;
    CallGate<std::string, SyncNotification> syncNames;
    TransferEngine transfers;

    CDataMgr::SubmitListener listener;
    CDataMgr::AnswerSource answers;

    // Copies the settings and the listener under the lock and calls the listener after releasing
    // it. The settings are taken first, so a change made by the listener applies from the next
    // request on.
    DataMgrTransferSettings Prepare(const std::shared_ptr<ParamReqInfo>& request, const char* method) {
        CDataMgr::SubmitListener tap;
        DataMgrTransferSettings s;
        {
            std::lock_guard<std::mutex> lock(m);
            s = settings;
            tap = listener;
        }
        if (tap && request) tap(request, method);
        return s;
    }

    void Submit(std::shared_ptr<ParamReqInfo> request, Method method, const char* name) {
        const DataMgrTransferSettings s = Prepare(request, name);
        if (!Answer(request)) transfers.Submit(std::move(request), method, s);
    }

    // False when no answer source is set.
    bool Answer(const std::shared_ptr<ParamReqInfo>& request) {
        // The local copy keeps the function alive while it runs, even if SetAnswerSource replaces
        // it meanwhile.
        CDataMgr::AnswerSource source;
        {
            std::lock_guard<std::mutex> lock(m);
            source = answers;
        }
        if (!source) return false;
        // With a source set, a null request counts as answered and so does not reach the transfer
        // code.
        if (!request) return true;
        std::string body;
        const bool ok = source(*request, body);
        // A null body reports failure; whatever the source wrote before returning false is
        // dropped.
        DeliverAnswer(request, ok ? &body : nullptr);
        return true;
    }
};

CDataMgr::CDataMgr() : impl_(std::make_unique<Impl>()) {}

CDataMgr::~CDataMgr() {
    // Covers an owner that released the manager without shutting it down. After an earlier
    // Shutdown the gates are normally empty and clearing them again does nothing.
    Shutdown();
}

win::HRESULT CDataMgr::QueryInterface(const win::IID& iid, void** out) {
    if (!out || !win::IsEqualIID(iid, win::IID_IUnknown)) return win::E_FAIL;
    AddRef();
    *out = static_cast<win::IUnknown*>(this);
    return win::S_OK;
}

win::ULONG CDataMgr::AddRef() {
    return static_cast<win::ULONG>(count_.fetch_add(1) + 1);
}

win::ULONG CDataMgr::Release() {
    // Decides on the value the atomic step returned. Reading the count again could let two threads
    // both see zero, or touch the object after another thread deleted it.
    const int32_t now = count_.fetch_sub(1) - 1;
    if (now == 0) delete this;
    return static_cast<win::ULONG>(now);
}

void CDataMgr::RegisterObserverItem(int kind, QZDataMgrObject* observer) {
    if (!observer) return;
    // The address is the key, and without replacement a repeated registration keeps the first
    // entry and its place in the call order.
    impl_->observers.Add(observer, Observer{kind, observer}, false);
}

void CDataMgr::UnregisterObserverItem(QZDataMgrObject* observer) {
    impl_->observers.Remove(observer);
}

void CDataMgr::CreateGetInterface(std::shared_ptr<ParamReqInfo> request) {
    impl_->Submit(std::move(request), Method::Get, "GET");
}

void CDataMgr::CreatePostInterface(std::shared_ptr<ParamReqInfo> request) {
    impl_->Submit(std::move(request), Method::Post, "POST");
}

void CDataMgr::CreatePostInfoCenter(std::shared_ptr<ParamReqInfo> request) {
    impl_->Submit(std::move(request), Method::PostInfoCenter, "POST info");
}

void CDataMgr::CreateGetInterfaceSync(std::shared_ptr<ParamReqInfo> request) {
    // Follows the same steps as Submit, but hands the transfer to the static Perform instead of
    // this manager's engine.
    const DataMgrTransferSettings s = impl_->Prepare(request, "GET sync");
    if (!impl_->Answer(request)) TransferEngine::Perform(std::move(request), Method::Get, s);
}

bool CDataMgr::NotifyDataArrival(win::HWND window, uint32_t messageId, uint32_t requestId,
                                 win::LPARAM value) {
    // Posting does not wait for the window to handle the message, so true means that it was
    // queued. If the value is a pointer, what it points to must outlive this call.
    return win::PostMessageW(window, messageId, requestId, value) != FALSE;
}

void CDataMgr::RegisterSyncNotification(const std::string& name, const SyncNotification& handler) {
    // An empty handler is ignored and leaves an earlier one under the same name in place.
    if (!handler) return;
    // The new handler can be called at once, but this waits for running calls of the old one to
    // end, unless it is made from inside such a call.
    impl_->syncNames.Add(name, handler, true);
}

void CDataMgr::UnregisterSyncNotification(const std::string& name) {
    impl_->syncNames.Remove(name);
}

bool CDataMgr::GetUserConfig(const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->userConfig.find(key);
    // A missing key leaves the caller's value untouched.
    if (it == impl_->userConfig.end()) return false;
    value = it->second;
    return true;
}

void CDataMgr::SetUserConfig(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->userConfig[key] = value;
}

const char* CDataMgr::ConvertUserGroupID(const char* groupId) {
    // The lookup builds a std::string from the pointer, which must not be null.
    if (!groupId) return nullptr;
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->groupTexts.find(groupId);
    return it == impl_->groupTexts.end() ? nullptr : it->second->c_str();
}

bool CDataMgr::GetUserPower(const std::string& key, QZUserPowerV2** out) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->powers.find(key);
    if (it == impl_->powers.end()) return false;
    // With a null `out` the call just tells whether the right exists.
    if (out) *out = &it->second;
    return true;
}

bool CDataMgr::GetSelfGroups(std::vector<std::wstring>& names, SELF_GROUP_TYPE type) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->groups.find(type);
    if (it == impl_->groups.end()) return false;
    // Names are appended; what the caller's vector already holds stays.
    for (const auto& group : it->second) names.push_back(group.first);
    return !it->second.empty();
}

// Joins the group names with commas, so groups "mine" and "other" give "mine,other". When there
// are no groups, `name` keeps its old content.
bool CDataMgr::GetAllSelfGroupName(std::wstring& name, SELF_GROUP_TYPE type) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->groups.find(type);
    if (it == impl_->groups.end() || it->second.empty()) return false;
    name.clear();
    for (const auto& group : it->second) {
        if (!name.empty()) name += L',';
        name += group.first;
    }
    return true;
}

std::shared_ptr<QZSelfSSInfo> CDataMgr::GetSelfStockInfo(const std::wstring& group, SELF_GROUP_TYPE type) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->groups.find(type);
    if (it == impl_->groups.end()) return nullptr;
    for (const auto& [name, stocks] : it->second) {
        if (name != group) continue;
        auto info = std::make_shared<QZSelfSSInfo>();
        // The result owns a copy of the stocks, so a later SetSelfGroup does not change it. The
        // entries pointer refers to that copy and has to be set after it is filled. A known group
        // without stocks gives a null pointer and count 0, while an unknown group gives no object.
        info->storage = stocks;
        info->entries = info->storage.empty() ? nullptr : info->storage.data();
        info->count = static_cast<uint32_t>(info->storage.size());
        return info;
    }
    return nullptr;
}

bool CDataMgr::SendDataRequest(QzRequest* request) {
    if (!request) return false;
    // Observers of another kind answer false here and are passed over. The gate walks a snapshot
    // of the keys and looks each one up again, so an observer removed meanwhile is skipped and one
    // added meanwhile is not asked. One that throws counts as declining.
    return impl_->observers.CallUntilTrue(
        [request](Observer& o) { return o.kind == QZManagerType_DataCom && o.object->OnRequest(request); });
}

bool CDataMgr::AskSyncNotification(const std::string& name, std::shared_ptr<QZAsyncMessage> message) {
    bool result = false;
    // CallOne's own return value tells whether the name exists; the handler's answer comes back
    // through `result`.
    if (!impl_->syncNames.CallOne(
            name, [&](SyncNotification& handler) { return handler(message); }, result))
        return false;
    return result;
}

void CDataMgr::SetAnswerSource(AnswerSource source) {
    std::lock_guard<std::mutex> lock(impl_->m);
    // A request that has already copied the old source may still call it after this returns.
    impl_->answers = std::move(source);
}

void CDataMgr::SetSubmitListener(SubmitListener listener) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->listener = std::move(listener);
}

void CDataMgr::SetTransferSettings(const DataMgrTransferSettings& settings) {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Applies to requests prepared from now on; earlier ones keep the copy they were given.
    impl_->settings = settings;
}

DataMgrTransferSettings CDataMgr::TransferSettings() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->settings;
}

size_t CDataMgr::PendingTransfers() const {
    return impl_->transfers.Pending();
}

void CDataMgr::SetUserGroupText(const std::string& groupId, const std::string& text) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto& slot = impl_->groupTexts[groupId];
    // The slot is empty for a new id. Otherwise the move passes on ownership without moving the
    // string itself, so pointers into it stay good.
    if (slot) impl_->retiredGroupTexts.push_back(std::move(slot));
    slot = std::make_unique<const std::string>(text);
}

void CDataMgr::SetUserPower(const std::string& key, const QZUserPowerV2& power) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->powers[key] = power;
}

void CDataMgr::SetSelfGroup(SELF_GROUP_TYPE type, const std::wstring& name,
                            std::vector<QZSelfStockEntry> stocks) {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto& list = impl_->groups[type];
    for (auto& group : list) {
        if (group.first == name) {
            // Replacing the stocks in place keeps the group's position in the listings.
            group.second = std::move(stocks);
            return;
        }
    }
    list.emplace_back(name, std::move(stocks));
}

void CDataMgr::Shutdown() {
    // Transfers end first, so that no callback on the transfer thread is still using the gates
    // while they are emptied.
    impl_->transfers.Shutdown();
    impl_->observers.Clear();
    impl_->syncNames.Clear();
}

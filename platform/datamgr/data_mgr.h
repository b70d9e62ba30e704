// The host's data manager: it keeps the observers that answer window requests, carries out
// their HTTP requests on a thread of its own over libcurl, posts their answers to the asking
// windows, answers synchronous named requests, and keeps the user's configuration, rights and
// self-selected groups. The host creates one, hands it to the global environment and shuts it
// down before it unloads its plug-ins.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/datamgr/base_data.h"
#include "platform/datamgr/datamgr_api.h"
#include "platform/datamgr/req_info.h"
#include "platform/win/unknown.h"

// Time limits of every transfer.
struct DataMgrTransferSettings {
    uint32_t timeoutMs = 30000;         // the whole transfer
    uint32_t connectTimeoutMs = 10000;  // the connection
    uint32_t stallMs = 15000;           // no byte moved for this long ends the transfer
};

using SyncNotification = std::function<bool(std::shared_ptr<QZAsyncMessage>)>;

class VESK_DATAMGR_API CDataMgr final : public win::IUnknown {
public:
    // Count 1: the creator holds the first reference.
    CDataMgr();
    CDataMgr(const CDataMgr&) = delete;
    CDataMgr& operator=(const CDataMgr&) = delete;

    win::HRESULT QueryInterface(const win::IID& iid, void** out) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;

    // --- What plug-ins call -------------------------------------------------------------
    // Once per (kind, observer); a repeated registration is ignored.
    void RegisterObserverItem(int kind, QZDataMgrObject* observer);
    // Returns once no call into the observer is running any more (unless called from one).
    void UnregisterObserverItem(QZDataMgrObject* observer);

    // Return at once; the description's callback runs once on the transfer thread, with the
    // body of a successful (2xx) answer, or with no body when the transfer failed. Nothing is
    // sent after Shutdown.
    void CreateGetInterface(std::shared_ptr<ParamReqInfo> request);
    void CreatePostInterface(std::shared_ptr<ParamReqInfo> request);
    void CreatePostInfoCenter(std::shared_ptr<ParamReqInfo> request);
    // Carries out the GET on the calling thread; the callback has run when it returns.
    void CreateGetInterfaceSync(std::shared_ptr<ParamReqInfo> request);

    // Posts (message id, request id as wParam, value as lParam) to the window; false when the
    // window is gone.
    bool NotifyDataArrival(win::HWND window, uint32_t messageId, uint32_t requestId, win::LPARAM value);

    // A later registration of the same name replaces the earlier one.
    void RegisterSyncNotification(const std::string& name, const SyncNotification& handler);
    // Returns once no call of the handler is running any more (unless called from one).
    void UnregisterSyncNotification(const std::string& name);

    bool GetUserConfig(const std::string& key, std::string& value);
    void SetUserConfig(const std::string& key, const std::string& value);
    // The text the host sends for a group id, or null for an unknown id. The text stays valid
    // while the data manager lives.
    const char* ConvertUserGroupID(const char* groupId);
    // Points `out` at the right named `key` (held by the data manager); false when the user
    // does not have it.
    bool GetUserPower(const std::string& key, QZUserPowerV2** out);

    bool GetSelfGroups(std::vector<std::wstring>& names, SELF_GROUP_TYPE type);
    bool GetAllSelfGroupName(std::wstring& name, SELF_GROUP_TYPE type);
    std::shared_ptr<QZSelfSSInfo> GetSelfStockInfo(const std::wstring& group, SELF_GROUP_TYPE type);

    // --- What the host calls ------------------------------------------------------------
    // Hands a window's request to the observers of the data component, in registration order,
    // until one takes it. False when none did.
    bool SendDataRequest(QzRequest* request);
    // Asks a synchronous named request; false when the name is not registered, the handler
    // answers false, or it throws.
    bool AskSyncNotification(const std::string& name, std::shared_ptr<QZAsyncMessage> message);

    // Sees every description as it is submitted ("GET", "POST", "POST info", "GET sync"),
    // before its transfer starts; tests read what the plug-in asked for there. A description
    // is the plug-in's object: a listener copies what it needs and keeps no reference.
    using SubmitListener = std::function<void(const std::shared_ptr<ParamReqInfo>&, const char* method)>;
    void SetSubmitListener(SubmitListener listener);

    // Answers every transfer without the network (tests, fuzzing): the source gets each
    // description and gives the body of a 2xx answer (true) or fails the transfer (false). The
    // callback then runs at once on the submitting thread, as a synchronous GET's does. An empty
    // source sends transfers to the network again.
    using AnswerSource = std::function<bool(const ParamReqInfo&, std::string& body)>;
    void SetAnswerSource(AnswerSource source);

    void SetTransferSettings(const DataMgrTransferSettings& settings);
    DataMgrTransferSettings TransferSettings() const;
    // Requests submitted and not yet answered.
    size_t PendingTransfers() const;

    void SetUserGroupText(const std::string& groupId, const std::string& text);
    // Replaces the record in place: pointers from GetUserPower see the new values.
    void SetUserPower(const std::string& key, const QZUserPowerV2& power);
    void SetSelfGroup(SELF_GROUP_TYPE type, const std::wstring& name, std::vector<QZSelfStockEntry> stocks);

    // Ends every transfer (their callbacks are not called), drops the descriptions and joins
    // the transfer thread; then drops every observer and synchronous name. The host calls it
    // after its plug-ins' uninitialisation and before it unloads them.
    void Shutdown();

private:
    ~CDataMgr();
    struct Impl;
    std::atomic<int32_t> count_{1};
    std::unique_ptr<Impl> impl_;
};

// Request type 60003: case-stock messages from the push channel. Each push frame becomes one
// record through the promote script; the last five accepted records are cached and replayed to
// a new subscriber of the case-stock topic. The subscriptions are remembered and renewed when the
// main client ends and the tray program's push channel starts again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "common/stock_id.h"
#include "tray/business/promote_script_table.h"
#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"

class ParamReqInfo;
class QZDataCenter;

constexpr int32_t kInfomationRequestType = 60003;
// The topic the user interface subscribes to; only it gets the cache replayed.
constexpr char kCaseStockTopic[] = "qmvx_pc_stock_case_pop_topic";

struct CaseStockInfo {
    std::string idText;  // drops repeated records only
    int state = 2;       // 1 in every record made from a push frame
    int kind = 0;        // 3: a case-stock message
    std::wstring tag;
    std::wstring heading;  // records without one are not shown
    std::wstring brief;
    std::wstring title;
    std::wstring timeText;  // "HH:MM"
    std::string clickUrl;
    StockID stock;
};

struct InfomationRequest : DataCoreRequest {
    std::string topic;
};

struct InfomationResponse : DataCoreResponse {
    std::vector<CaseStockInfo> records;
    bool replay = false;  // the cache replayed to a new subscriber
};

class QZInfomationMgr : public QZBusinessObject {
public:
    static constexpr size_t kCacheSize = 5;

    void Init() override;
    void UnInit() override;
    // The main client ended: every remembered subscription is renewed.
    void OnStationStateChanged(bool running) override;

    bool OnInfomationRequest(std::shared_ptr<DataCoreRequest> request);
    // Remembers the subscription and hands it to the push channel under the configured topic.
    bool Subscribe(std::shared_ptr<InfomationRequest> request, std::shared_ptr<ParamReqInfo> info);
    void UpdateSubscriptionList(std::shared_ptr<InfomationRequest> request);
    bool Resubscribe(std::shared_ptr<InfomationRequest> remembered);
    // True when the frame gave a record that was accepted (and cached).
    bool ParsePushMessage(const Json::Value& frame, InfomationResponse& response);
    void AddToCache(const std::vector<CaseStockInfo>& records);

    std::vector<CaseStockInfo> CachedRecords();
    std::vector<std::shared_ptr<InfomationRequest>> Subscriptions();

private:
    std::shared_ptr<ParamReqInfo> MakePushRequest(std::shared_ptr<InfomationRequest> request);
    void OnPush(const std::shared_ptr<InfomationRequest>& request, const std::shared_ptr<Json::Value>& frame);

    // Written only by Init and UnInit; push callbacks read it without a lock.
    std::unique_ptr<PromoteScriptTable> scriptTable_;
    std::mutex cacheLock_;
    std::vector<CaseStockInfo> cache_;  // oldest first
    std::mutex listLock_;
    std::vector<std::shared_ptr<InfomationRequest>> subscriptionList_;
};

// Fills the record from the script's result; false unless it is an object whose "isCaseStock"
// is 1. Markets come from the hub's table (255 when it lacks the code, or without a hub).
bool ParseCaseStockInfo(const std::string& text, int& kind, CaseStockInfo& record, const QZDataCenter* hub);

// Abnormal movements of the self-selected stocks (request type 60002). One subscription on the
// quote channel covers every self-selected stock for the whole process; the object keeps its own
// list of user-interface subscribers and fans every push out to them, after dropping stocks
// that are no longer self-selected and movements it announced already. A new subscriber first
// gets the five most recent movements.
//
// Locks: the subscriber registry's and the cache's, never one inside the other, and neither
// while calling the quote channel or posting.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "common/stock_id.h"
#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"

class ParamReqInfo;

// type 60002; mode 1 subscribes, 3 ends the subscription. The two numbers are carried for the
// sender and not read here.
struct StockABRequest : DataCoreRequest {
    int32_t startIndex = 0;
    int32_t count = 1;
};

struct StockABItem {
    std::wstring date;  // "2024-01-31"; empty when the server's number is no date
    std::wstring time;  // "09:30:05"; empty when the server's number is no time of day
    StockID stock;
    std::string oldMarketCode;
    int displayColor = 0;
    std::wstring name;
    std::wstring price;
    std::wstring change;  // "-1.50%"
    int8_t changeDirection = 0;
    StockID refStock;
    std::wstring refChange;
    std::wstring displayKey;
    std::wstring typeName;
    std::wstring text;  // name and type name when the server sends none
    int displayRate = 0;

    // The same movement: stock, date, time, type name and display key.
    bool operator==(const StockABItem& other) const;
};

struct StockABResponse : DataCoreResponse {
    std::vector<StockABItem> items;
    bool isReplay = false;  // the recent movements, replayed to a new subscriber
};

// The body of the subscription for the self-selected stocks: compact JSON, members in key order,
// one closing newline.
std::string MakeAbnormalBody(const std::vector<StockID>& stocks);
// One movement from an element of the push frame's "data".
StockABItem ParseStockABItem(const Json::Value& element);

class QZStockAbnormalMgr : public QZBusinessObject {
public:
    static constexpr int kRequestType = 60002;
    static constexpr const char* kMsgType = "1001";
    static constexpr size_t kRecentItems = 5;

    void Init() override;
    void UnInit() override {}
    // A new login: the recent movements go, and the subscription is sent again.
    void OnUserChanged() override;
    // Event 25 (the self-selected list changed) is handled as a new login.
    void OnEvent(int event, int param) override;
    void OnQuoteConnected() override;

    // Files or removes the subscriber; a new one gets the recent movements at once.
    bool OnRequest(std::shared_ptr<DataCoreRequest> request);
    // Sends (mode 1) or cancels (mode 3) the process-wide subscription. Mode 1 needs the
    // self-selected list; the cancel goes out without one.
    bool Subscribe(int mode);
    // Every push of the subscription: runs on the quote channel's thread under its lock.
    void OnQuotePush(std::shared_ptr<ParamReqInfo> info, std::shared_ptr<Json::Value> frame);
    // One response per subscriber of `type`, each with the template's items and flags.
    void PostToSubscribers(int type, const StockABResponse& response);

private:
    std::mutex cacheLock;
    // Under cacheLock: the last distinct movements (at most five, oldest first), and whether the
    // next push describes the state at subscription time.
    std::shared_ptr<StockABResponse> recentItems;
    bool snapshotPending = false;
};

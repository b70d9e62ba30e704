// AI stock selection: the state and stock list of one strategy for a trading day (50062), and
// the report that a list has been scanned (50063).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"

struct QZROMUEntryRequest {
    int32_t type = 0;        // strategy key type (QZROMUMgr::DataKeyName)
    int64_t tradingDay = 0;  // sent only when greater than 0
};

struct QZROMUScannedRequest {
    int32_t type = 0;
    int64_t tradingDay = 0;  // always sent
};

struct QZROMUAiStock {
    StockID stock;
    std::wstring name;
    std::wstring analysisDetails;
    int64_t currentTime = 0;
};

struct QZROMUEntryInfo {
    int32_t dataKeyType = 0;  // the key type of "dataKey"; 0 for an unknown key
    int64_t tradingDay = 0;
    int32_t status = 0;  // 1 intraday, 2 pending, 3 ready_unscanned, 4 ready_scanned, 5 pool_empty
    int64_t updateTime = 0;
    std::vector<QZROMUAiStock> aiList;
};

struct QZROMUEntryResponse {
    std::shared_ptr<QZROMUEntryRequest> request;
    std::shared_ptr<QZROMUEntryInfo> info;  // only when the answer's "data" is an object
};

struct QZROMUScannedResponse {
    std::shared_ptr<QZROMUScannedRequest> request;
    bool success = false;  // the answer's "code" is 0
};

class QZROMUMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnEntryRequest(QzRequest* request);
    void OnScannedRequest(QzRequest* request);
    void ParseEntry(std::shared_ptr<QZROMUEntryRequest>& request, QZROMUEntryResponse& response,
                    const Json::Value& root);
    void ParseScanned(std::shared_ptr<QZROMUScannedRequest>& request, QZROMUScannedResponse& response,
                      const Json::Value& root);

    // The key text of a strategy key type 1 to 6; "" for any other.
    static const char* DataKeyName(int type);
};

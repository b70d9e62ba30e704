// Financial-report screening pool: the top list (50001), return figures and series (50002), a
// page of clue cards (50003), one stock's card (50004) and a sorted page of the stock pool
// (50005). All GET requests on the URL group "femo"; the answers carry their payload in "data".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// Request records, filled by the host.

struct QZFEMOTopRequest {};

struct QZFEMOIndexRequest {
    int32_t timePeriod = 0;
};

struct QZFEMOCluePoolRequest {
    uint32_t pageNo = 1;
    uint32_t pageSize = 20;
};

struct QZFEMOStockDetailRequest {
    StockID stock;
};

struct QZFEMOStockPoolRequest {
    uint32_t poolType = 0;
    int32_t sortField = 0;  // 1 to 8 (QZFEMOMgr::SortFieldName); any other value: no sort column
    int32_t sortType = 0;   // 0 descending, 1 ascending; any other value: no direction
    bool isUser = false;
    uint32_t pageNo = 1;  // 0 is sent as 1
    uint32_t pageSize = 10;
};

// The host fills these plain records in place.
static_assert(sizeof(QZFEMOIndexRequest) == 4 && sizeof(QZFEMOCluePoolRequest) == 8 &&
                  offsetof(QZFEMOCluePoolRequest, pageSize) == 4 && sizeof(QZFEMOStockDetailRequest) == 33,
              "screening-pool request records keep the host's layout");
static_assert(offsetof(QZFEMOStockPoolRequest, sortField) == 4 &&
                  offsetof(QZFEMOStockPoolRequest, sortType) == 8 &&
                  offsetof(QZFEMOStockPoolRequest, isUser) == 12 &&
                  offsetof(QZFEMOStockPoolRequest, pageNo) == 16 &&
                  offsetof(QZFEMOStockPoolRequest, pageSize) == 20 && sizeof(QZFEMOStockPoolRequest) == 24,
              "the stock-pool request keeps the host's layout");

// Data records of the answers.

struct QZFEMOTopItem {
    StockID stock;
    QZTimeTD tradDay;
    double maxRate = QZJsonParseUtils::kMissingDouble;
    int32_t number = 0;
    std::wstring cuesTitle;
};

struct QZFEMOTopInfo {
    std::vector<QZFEMOTopItem> list;
};

struct QZFEMOReturnPoint {
    QZTimeTD tradingDay;
    double cumulativeReturns = QZJsonParseUtils::kMissingDouble;
};

struct QZFEMOIndexInfo {
    double currentEarnings = QZJsonParseUtils::kMissingDouble;
    double annualizedReturn = QZJsonParseUtils::kMissingDouble;
    double maxUp = QZJsonParseUtils::kMissingDouble;
    QZTimeTD updateTime;
    std::vector<QZFEMOReturnPoint> treasure;
    std::vector<QZFEMOReturnPoint> sh300;
};

struct QZFEMOExcessDetail {
    std::wstring name;
    std::wstring value;
};

struct QZFEMOClueItem {
    StockID stock;
    QZTimeTD feedTime;
    double maxRate = QZJsonParseUtils::kMissingDouble;
    int32_t tipsNumber = 0;
    std::wstring cuesTitle;
    int32_t clueType = 0;
    std::wstring type;
    bool typeIsOne = false;  // "type" is the number 1
    std::vector<QZFEMOExcessDetail> excessDetail;
};

struct QZFEMOCluePoolInfo {
    QZTimeTD poolTime;  // kept for the host's layout; no answer fills it
    int32_t total = 0;
    std::vector<QZFEMOClueItem> clues;
};

struct QZFEMOSelectRecord {
    QZTimeTD tradDay;
    double price = 0.0;  // an object element without "price" reads NaN
    bool isSelect = false;
};

struct QZFEMOStockDetailInfo {
    double maxRate = QZJsonParseUtils::kMissingDouble;
    double buildUpRate = QZJsonParseUtils::kMissingDouble;
    int32_t tipsNumber = 0;
    int32_t reserved = 0;  // kept for the host's layout; always 0
    std::vector<QZFEMOSelectRecord> record;
    std::vector<QZFEMOClueItem> pool;
};

struct QZFEMOCalendarEntry {
    int32_t index = 0;  // position in the answer's "calendar"
    std::wstring poolName;
};

struct QZFEMOPoolStock {
    StockID stock;
    QZTimeTD tipsTime;
    double maxRate = QZJsonParseUtils::kMissingDouble;
    double buildUpRate = QZJsonParseUtils::kMissingDouble;
    uint32_t selectedDay = 0;
    double selectedPrice = 0.0;  // a read element without "selectedPrice" reads NaN
    uint32_t tipsNumber = 0;
};

struct QZFEMOStockPoolInfo {
    std::vector<QZFEMOCalendarEntry> calendar;
    uint32_t total = 0;
    std::vector<QZFEMOPoolStock> pool;
};

// Response records, inside the packaged result the window receives.

struct QZFEMOTopResponse {
    std::shared_ptr<QZFEMOTopInfo> info;
};

struct QZFEMOIndexResponse {
    std::shared_ptr<QZFEMOIndexRequest> request;
    std::shared_ptr<QZFEMOIndexInfo> info;
};

struct QZFEMOCluePoolResponse {
    std::shared_ptr<QZFEMOCluePoolRequest> request;
    std::shared_ptr<QZFEMOCluePoolInfo> info;
};

struct QZFEMOStockDetailResponse {
    std::shared_ptr<QZFEMOStockDetailRequest> request;
    std::shared_ptr<QZFEMOStockDetailInfo> info;
};

struct QZFEMOStockPoolResponse {
    std::shared_ptr<QZFEMOStockPoolRequest> request;  // pageNo as sent
    std::shared_ptr<QZFEMOStockPoolInfo> info;
};

class QZFEMOMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnTopRequest(QzRequest* request);
    void OnIndexRequest(QzRequest* request);
    void OnCluePoolRequest(QzRequest* request);
    void OnStockDetailRequest(QzRequest* request);
    void OnStockPoolRequest(QzRequest* request);

    void ParseTop(std::shared_ptr<QZFEMOTopRequest>& request, QZFEMOTopResponse& response,
                  const Json::Value& root);
    void ParseIndex(std::shared_ptr<QZFEMOIndexRequest>& request, QZFEMOIndexResponse& response,
                    const Json::Value& root);
    void ParseCluePool(std::shared_ptr<QZFEMOCluePoolRequest>& request, QZFEMOCluePoolResponse& response,
                       const Json::Value& root);
    void ParseStockDetail(std::shared_ptr<QZFEMOStockDetailRequest>& request,
                          QZFEMOStockDetailResponse& response, const Json::Value& root);
    void ParseStockPool(std::shared_ptr<QZFEMOStockPoolRequest>& request, QZFEMOStockPoolResponse& response,
                        const Json::Value& root);

    static void ParseReturnSeries(const Json::Value& value, std::vector<QZFEMOReturnPoint>& out);
    // Appends the clues of the object elements.
    static void ParseClueList(const Json::Value& value, std::vector<QZFEMOClueItem>& out);
    static void ParsePoolStocks(const Json::Value& value, std::vector<QZFEMOPoolStock>& out);

    // The text of the stock pool's sort column 1 to 8; null for any other.
    static const char* SortFieldName(int32_t sortField);
};

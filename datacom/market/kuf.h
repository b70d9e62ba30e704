// Company-quality screening: the top list (50006), return figures (50007), the whole pool
// (50008), a page of the pool's stock list (50009), one stock's selection card (50010), its
// review (50011), a page of the pool's changes (50012) and one stock's valuation channel (50013).
// The host reads every record here from the packaged result, so member order and types are
// part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// --- Request records (the host's) ---------------------------------------------------------

struct QZKUFIncomeStatRequest {
    int32_t timePeriod = 0;  // sent only when not 0
};

struct QZKUFStockAllRequest {
    bool reserved = false;
    bool onlySelfStocks = false;  // narrow the answer to the self-selected stocks
};

struct QZKUFStockListRequest {
    int32_t sortField = 0;  // sort-field code 1 to 7; others send none
    int32_t sortType = 0;   // 0 descending, 1 ascending; others send none
    uint32_t pageNo = 1;
    uint32_t pageSize = 30;
    bool onlyOptional = false;
    bool selectTypes[4] = {};  // by select type 1 to 3
    bool disableReview = false;
    int32_t filterLogic = 1;  // 0 "and", else "or"
    bool filterTags[8] = {};  // by filter-tag code 1 to 7
};
static_assert(offsetof(QZKUFStockListRequest, pageNo) == 8 &&
                  offsetof(QZKUFStockListRequest, onlyOptional) == 16 &&
                  offsetof(QZKUFStockListRequest, selectTypes) == 17 &&
                  offsetof(QZKUFStockListRequest, disableReview) == 21 &&
                  offsetof(QZKUFStockListRequest, filterLogic) == 24 &&
                  offsetof(QZKUFStockListRequest, filterTags) == 28 && sizeof(QZKUFStockListRequest) == 36,
              "the stock-list request keeps the host's layout");

struct QZKUFStockDetailRequest {
    StockID stock;  // an empty code submits nothing
};

struct QZKUFReviewRequest {
    StockID stock;
};

struct QZKUFStockChangeHistoryRequest {
    int32_t sortField = 0;  // sort-field code 8 to 11; others send none
    int32_t sortType = 0;
    uint32_t pageNo = 1;
    uint32_t pageSize = 30;
    bool onlyOptional = false;
};
static_assert(sizeof(QZKUFStockChangeHistoryRequest) == 20,
              "the change-history request keeps the host's layout");

struct QZKUFEstimationChannelRequest {
    StockID stock;
    int32_t period = 0;
};
static_assert(offsetof(QZKUFEstimationChannelRequest, period) == 36,
              "the valuation-channel request keeps the host's layout");

// --- Overview records ------------------------------------------------------------------------

struct QZKUFTopStock {
    StockID stock;
    double buyPrice = QZJsonParseUtils::kMissingDouble;
    QZTimeTD buyTime;
    int32_t selectType = 0;
    std::wstring selectTypeLabel;
    double maxPrice = QZJsonParseUtils::kMissingDouble;
    double returns = QZJsonParseUtils::kMissingDouble;
    int32_t consecutiveCount = 0;
    int32_t selectCount = 0;
    int32_t totalCount = 0;
};

struct QZKUFTopInfo {
    std::vector<QZKUFTopStock> list;
};

struct QZKUFIncomePoint {
    QZTimeTD tradingDay;
    double cumulativeReturns = QZJsonParseUtils::kMissingDouble;
};

struct QZKUFIncomeStatInfo {
    QZTimeTD updateTime;
    double currentEarnings = QZJsonParseUtils::kMissingDouble;
    double annualizedReturn = QZJsonParseUtils::kMissingDouble;
    double maxUp = QZJsonParseUtils::kMissingDouble;
    double overCumulativeReturns = QZJsonParseUtils::kMissingDouble;
    std::vector<QZKUFIncomePoint> tolvarin;  // the screening's curve
    std::vector<QZKUFIncomePoint> sh300;     // the index's curve
};

struct QZKUFStockAllInfo {
    std::map<StockID, QZTimeTD> stocks;  // stock -> buy time
};

// --- Stock-list records --------------------------------------------------------------------

struct QZKUFStockTag {
    std::wstring name;
    int32_t kind = 0;  // filter-tag code 1 to 7; 0 for a text outside the table
};

struct QZKUFListStock {
    StockID stock;
    std::wstring name;
    double lastPx = QZJsonParseUtils::kMissingDouble;
    double pxChangeRate = QZJsonParseUtils::kMissingDouble;
    QZTimeTD buyTime;
    double buyPrice = QZJsonParseUtils::kMissingDouble;
    double returns = QZJsonParseUtils::kMissingDouble;
    double maxPrice = QZJsonParseUtils::kMissingDouble;
    double maxPct = QZJsonParseUtils::kMissingDouble;
    int32_t selectType = 0;
    std::wstring selectTypeLabel;
    int32_t selectCount = 0;
    int32_t consecutiveCount = 0;
    int32_t totalCount = 0;
    std::wstring review;
    QZTimeTD reviewUpdateTime;
    std::vector<QZKUFStockTag> tags;
};

struct QZKUFStockListInfo {
    int32_t total = 0;
    std::vector<QZKUFListStock> list;
};

struct QZKUFChangeRecord {
    StockID stock;
    std::wstring name;
    double lastPx = 0.0;       // a record from an object without "lastPx" gets NaN
    int32_t selectedType = 0;  // 1 sell, 0 anything else
    QZTimeTD time;
    QZTimeTD reportDate;
};

struct QZKUFStockChangeHistoryInfo {
    int32_t total = 0;
    std::vector<QZKUFChangeRecord> list;
};

// --- Single-stock records ------------------------------------------------------------------

struct QZKUFSelectRecord {
    QZTimeTD feedTimestamp;
    double price = QZJsonParseUtils::kMissingDouble;
    bool isSelected = false;
};

struct QZKUFSelectReturn {
    QZTimeTD buyTime;
    QZTimeTD sellTime;
    int32_t consecutiveCount = 0;  // the card's count, not the element's
    double returns = QZJsonParseUtils::kMissingDouble;
    double winBenchmark = QZJsonParseUtils::kMissingDouble;
};

struct QZKUFStockDetailInfo {
    QZTimeTD buyTime;
    double buyPrice = QZJsonParseUtils::kMissingDouble;
    double returns = QZJsonParseUtils::kMissingDouble;
    int32_t selectType = 0;
    std::wstring selectTypeLabel;
    int32_t consecutiveCount = 0;
    int32_t selectCount = 0;
    int32_t totalCount = 0;
    std::wstring review;
    QZTimeTD reviewUpdateTime;
    QZTimeTD financialReportTime;
    std::vector<QZKUFSelectRecord> selectRecords;
    QZKUFSelectReturn selectReturn;
    int32_t code = 0;      // the answer's code
    std::wstring message;  // only for an answer without data
};

struct QZKUFReviewInfo {
    std::wstring review;
    QZTimeTD reviewUpdateTime;
};

struct QZKUFPePoint {
    QZTimeTD day;
    double price = QZJsonParseUtils::kMissingDouble;
    double pePrice25 = QZJsonParseUtils::kMissingDouble;
    double pePrice50 = QZJsonParseUtils::kMissingDouble;
    double pePrice75 = QZJsonParseUtils::kMissingDouble;
};

struct QZKUFEstimationChannelInfo {
    StockID stock;
    int32_t period = 0;  // 1, 3 or 5; 0 for any other answer
    bool isEmpty = false;
    double priceMin = QZJsonParseUtils::kMissingDouble;  // 0.0 when "data" lacks it
    double priceMax = QZJsonParseUtils::kMissingDouble;
    std::vector<QZKUFPePoint> pePrice;
};

// --- Responses -----------------------------------------------------------------------------

struct QZKUFTopResponse {
    std::shared_ptr<QZKUFTopInfo> info;
};

struct QZKUFIncomeStatResponse {
    std::shared_ptr<QZKUFIncomeStatRequest> request;
    std::shared_ptr<QZKUFIncomeStatInfo> info;
};

struct QZKUFStockAllResponse {
    std::shared_ptr<QZKUFStockAllRequest> request;
    std::shared_ptr<QZKUFStockAllInfo> info;
};

struct QZKUFStockListResponse {
    std::shared_ptr<QZKUFStockListRequest> request;
    std::shared_ptr<QZKUFStockListInfo> info;
};

struct QZKUFStockDetailResponse {
    std::shared_ptr<QZKUFStockDetailRequest> request;
    bool success = true;  // false when the answer carried no data for the stock
    std::shared_ptr<QZKUFStockDetailInfo> info;
};

struct QZKUFReviewResponse {
    std::shared_ptr<QZKUFReviewRequest> request;
    std::shared_ptr<QZKUFReviewInfo> info;
};

struct QZKUFStockChangeHistoryResponse {
    std::shared_ptr<QZKUFStockChangeHistoryRequest> request;
    std::shared_ptr<QZKUFStockChangeHistoryInfo> info;
};

struct QZKUFEstimationChannelResponse {
    std::shared_ptr<QZKUFEstimationChannelRequest> request;
    std::shared_ptr<QZKUFEstimationChannelInfo> info;
};

class QZKUFMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnTopRequest(QzRequest* request);
    void OnIncomeStatRequest(QzRequest* request);
    void OnStockAllRequest(QzRequest* request);
    void OnStockListRequest(QzRequest* request);
    void OnStockDetailRequest(QzRequest* request);
    void OnReviewRequest(QzRequest* request);
    void OnStockChangeHistoryRequest(QzRequest* request);
    void OnEstimationChannelRequest(QzRequest* request);

    void ParseTop(std::shared_ptr<QZDataComRequest>& request, QZKUFTopResponse& response,
                  const Json::Value& root);
    void ParseIncomeStat(std::shared_ptr<QZKUFIncomeStatRequest>& request, QZKUFIncomeStatResponse& response,
                         const Json::Value& root);
    void ParseStockAll(std::shared_ptr<QZKUFStockAllRequest>& request, QZKUFStockAllResponse& response,
                       const Json::Value& root);
    void ParseStockList(std::shared_ptr<QZKUFStockListRequest>& request, QZKUFStockListResponse& response,
                        const Json::Value& root);
    void ParseStockChangeHistory(std::shared_ptr<QZKUFStockChangeHistoryRequest>& request,
                                 QZKUFStockChangeHistoryResponse& response, const Json::Value& root);
    void ParseStockDetail(std::shared_ptr<QZKUFStockDetailRequest>& request,
                          QZKUFStockDetailResponse& response, const Json::Value& root);
    void ParseReview(std::shared_ptr<QZKUFReviewRequest>& request, QZKUFReviewResponse& response,
                     const Json::Value& root);
    void ParseEstimationChannel(std::shared_ptr<QZKUFEstimationChannelRequest>& request,
                                QZKUFEstimationChannelResponse& response, const Json::Value& root);

    // The text of a sort-field code 1 to 11; "" for any other.
    static const char* SortFieldName(int code);
    // The tag text of a filter-tag code 1 to 7; "" for any other.
    static const char* FilterTagName(int code);
};

// Stock-selection pool service: one page of a pool's stocks (50045) and the date of a pool's
// latest list (50046). POST requests with parameter lists on the URL group "mola"; the answers
// come in the envelope "resCode", "resMessage", "resObject".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

struct QZMOLAGetStockPoolRequest {
    std::string identifier;      // always sent
    QZTimeTD tradeDay;           // sent as "tradeDayStr" when valid
    int32_t dayPeriod = -1;      // sent when 0 or greater, as are the other -1 defaults
    int32_t sortColumn = 0;      // 1 to 9 (QZMOLAMgr::SortColumnName)
    int32_t sortDirection = 0;   // 1 ascending, 2 descending; other values: no direction
    std::string searchKeywords;  // sent when not empty
    int32_t stockPoolUseType = -1;
    QZTimeTD startDate;
    QZTimeTD endDate;
    int32_t dateLimit = -1;
    uint32_t page = 1;  // sent as given, 0 included
    uint32_t rows = 20;
};

struct QZMOLAGetLatestStockPoolTimeRequest {
    std::string identifier;  // always sent, also when empty
};

struct QZMOLAPoolItem {
    QZTimeTD tradeDate;
    std::string exchangeId;
    std::string instrumentId;
    std::wstring instrumentName;
    StockID stock;  // from exchangeId and instrumentId
    std::wstring sectorMarket;
    std::string secondaryIndustrySectorCode;
    std::wstring secondaryIndustrySectorName;
    std::string identifier;
    QZTimeTD createTime;
    int64_t createTimestamp = 0;
    std::wstring signal;
    std::wstring trailSignal;
    std::string marketIndicatorIdentifier;
    double totalIncomeRate = QZJsonParseUtils::kMissingDouble;
    double winRate = QZJsonParseUtils::kMissingDouble;
    uint32_t tradeNum = 0;
    uint32_t tradeDayNum = 0;
    uint32_t holdingPeriod = 0;
    uint32_t winNum = 0;
    double averageIncomeRate = QZJsonParseUtils::kMissingDouble;
    bool showOptimize = false;
    uint32_t limitUpNum = 0;
};

struct QZMOLAGetStockPoolInfo {
    uint32_t total = 0;
    uint32_t totalPage = 0;
    uint32_t pageSize = 0;
    std::vector<QZMOLAPoolItem> items;
};

struct QZMOLAGetLatestStockPoolTimeInfo {
    QZTimeTD latestTime;
};

// The service's code and message are passed on unjudged; the main client reads them.
struct QZMOLAGetStockPoolResponse {
    std::shared_ptr<QZMOLAGetStockPoolRequest> request;
    std::string resCode;
    std::wstring resMessage;
    std::shared_ptr<QZMOLAGetStockPoolInfo> info;  // only when "resObject" is an object
};

struct QZMOLAGetLatestStockPoolTimeResponse {
    std::shared_ptr<QZMOLAGetLatestStockPoolTimeRequest> request;
    std::string resCode;
    std::wstring resMessage;
    std::shared_ptr<QZMOLAGetLatestStockPoolTimeInfo> info;  // only when "resObject" is a non-empty text
};

class QZMOLAMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnGetStockPoolRequest(QzRequest* request);
    void OnGetLatestStockPoolTimeRequest(QzRequest* request);

    void ParseGetStockPool(std::shared_ptr<QZMOLAGetStockPoolRequest>& request,
                           QZMOLAGetStockPoolResponse& response, const Json::Value& root);
    void ParseGetLatestStockPoolTime(std::shared_ptr<QZMOLAGetLatestStockPoolTimeRequest>& request,
                                     QZMOLAGetLatestStockPoolTimeResponse& response, const Json::Value& root);

    // Resizes `out` to a non-empty array; elements that are not objects stay default.
    static void ParsePoolItems(const Json::Value& items, std::vector<QZMOLAPoolItem>& out);

    // The text of sort column 1 to 9; null for any other.
    static const char* SortColumnName(int32_t sortColumn);
};

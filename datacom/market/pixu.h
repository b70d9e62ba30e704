// Theme tracking: the themes of a trading day (50021), the wind levels and limit-up history of
// one theme (50022), its member stocks (50023) and the peakScout stock pool (50032). The list
// and the detail are a POST answered under "resObject" in the MEVO edition, a GET answered
// under "data" otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

struct QZPIXUListRequest {
    QZTimeTD tradingDay;
};

struct QZPIXUDetailRequest {
    QZTimeTD tradingDay;  // sent only in the POST form and only when valid
    StockID stock;
    uint32_t limit = 10;  // history entries asked for
};
static_assert(offsetof(QZPIXUDetailRequest, stock) == 8 && offsetof(QZPIXUDetailRequest, limit) == 44,
              "the host fills the record by value");

struct QZPIXUConstituentRequest {
    StockID stock;
    QZTimeTD tradingDay;  // sent only when valid
};
static_assert(offsetof(QZPIXUConstituentRequest, tradingDay) == sizeof(StockID),
              "the host fills the record by value");

struct QZPIXUListItem {
    StockID stock;
    double score = QZJsonParseUtils::kMissingDouble;
    int32_t level = 0;
    uint32_t day29WindLevel = 0;
    uint32_t currWindLevel = 0;
    uint32_t day29CountHype = 0;
    bool currCountHype = false;  // the answer's number is 1
    bool isNew = false;          // the answer's number is 1
};

struct QZPIXUListInfo {
    std::vector<QZPIXUListItem> list;
    QZTimeTD tradingDay;
};

struct QZPIXUListResponse {
    std::shared_ptr<QZPIXUListInfo> info;  // only when the answer's root is an object
};

struct QZPIXUUpLimitItem {
    QZTimeTD tradingDay;
    uint32_t countUpLimit = 0;
};

struct QZPIXUDetailInfo {
    uint32_t day29WindLevel = 0;
    uint32_t currWindLevel = 0;
    uint32_t day29CountHype = 0;
    bool currCountHype = false;
    std::vector<QZPIXUUpLimitItem> upLimitInfo;
};

struct QZPIXUDetailResponse {
    std::shared_ptr<QZPIXUDetailRequest> request;  // whatever the answer
    std::shared_ptr<QZPIXUDetailInfo> info;        // only when the answer's root is an object
};

struct QZPeakScoutPoolResponse {
    std::vector<StockID> poolList;
};

struct QZPIXUConstituentItem {
    StockID stock;
    std::wstring stockName;
    QZTimeTD tradeDate;
    int32_t doublePurple = 0;
    uint32_t continueLimitUpBoardNum = 0;
    int32_t leaderStockTagStatus = 0;
};

struct QZPIXUConstituentInfo {
    std::vector<QZPIXUConstituentItem> list;
};

struct QZPIXUConstituentResponse {
    std::shared_ptr<QZPIXUConstituentRequest> request;  // whatever the answer
    std::shared_ptr<QZPIXUConstituentInfo> info;        // only when the answer's root is an object
};

class QZPIXUMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnListRequest(QzRequest* request);
    void OnDetailRequest(QzRequest* request);
    void OnConstituentRequest(QzRequest* request);
    void OnPeakScoutRequest(QzRequest* request);

    void ParseListGet(std::shared_ptr<QZDataComRequest>& request, QZPIXUListResponse& response,
                      const Json::Value& root);
    void ParseListPost(std::shared_ptr<QZPIXUListRequest>& request, QZPIXUListResponse& response,
                       const Json::Value& root);
    void ParseDetailGet(std::shared_ptr<QZPIXUDetailRequest>& request, QZPIXUDetailResponse& response,
                        const Json::Value& root);
    void ParseDetailPost(std::shared_ptr<QZPIXUDetailRequest>& request, QZPIXUDetailResponse& response,
                         const Json::Value& root);
    void ParsePeakScoutPool(std::shared_ptr<QZDataComRequest>& request, QZPeakScoutPoolResponse& response,
                            const Json::Value& root);
    void ParseConstituent(std::shared_ptr<QZPIXUConstituentRequest>& request,
                          QZPIXUConstituentResponse& response, const Json::Value& root);
};

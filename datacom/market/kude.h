// Multi-signal screener: the filter options (50015) and one page of the stock pool that matches
// the chosen codes of each signal group and the plate-heat range (50016).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"

struct QZKUDEFilterOptionsRequest {};

struct QZKUDEStockPoolRequest {
    int32_t sortField = 0;  // 1 hongSignalCount, 2 pxChangeRate, 3 plateHot; others: no sort column
    int32_t sortType = 0;   // 0 descending, 1 ascending; others: no order
    uint32_t pageNo = 0;
    uint32_t pageSize = 0;
    bool onlyOptional = false;
    std::vector<std::wstring> hongSignal;
    double plateHotMin = QZJsonParseUtils::kMissingDouble;  // NaN: no lower bound
    double plateHotMax = QZJsonParseUtils::kMissingDouble;  // NaN: no upper bound
    std::vector<std::wstring> kalMir;
    std::vector<std::wstring> zhuLiDongXiang;
    std::vector<std::wstring> duoKongShort;
    std::vector<std::wstring> duoKongMiddle;
};

struct QZKUDEFilterOption {
    std::wstring code;
    std::wstring name;
    bool choose = false;
};

struct QZKUDEFilterOptionsInfo {
    std::vector<QZKUDEFilterOption> hongSignal;
    double plateHotMin = QZJsonParseUtils::kMissingDouble;
    double plateHotMax = QZJsonParseUtils::kMissingDouble;
    std::vector<QZKUDEFilterOption> kalMir;
    std::vector<QZKUDEFilterOption> zhuLiDongXiang;
    std::vector<QZKUDEFilterOption> duoKongShort;
    std::vector<QZKUDEFilterOption> duoKongMiddle;
};

struct QZKUDEFilterOptionsResponse {
    std::shared_ptr<QZKUDEFilterOptionsInfo> info;  // only when the answer's root is an object
};

struct QZKUDEStockPoolItem {
    StockID stock;
    std::wstring name;
    double lastPx = QZJsonParseUtils::kMissingDouble;
    double pxChangeRate = QZJsonParseUtils::kMissingDouble;
    uint32_t hongSignalCount = 0;
    uint32_t lightOne = 0;
    int32_t lightOneColor = 0;
    uint32_t lightTwo = 0;
    int32_t lightTwoColor = 0;
    uint32_t lightThree = 0;
    int32_t lightThreeColor = 0;
    uint32_t lightFour = 0;
    int32_t lightFourColor = 0;
    uint32_t lightFive = 0;
    int32_t lightFiveColor = 0;
    double plateHot = QZJsonParseUtils::kMissingDouble;
    std::wstring kalMir;
    std::wstring zhuLiDongXiang;
    std::wstring duoKongShort;
    std::wstring duoKongMiddle;
    std::wstring gnPlateCode;
    std::wstring gnPlateName;
};

struct QZKUDEStockPoolInfo {
    uint32_t total = 0;
    std::vector<QZKUDEStockPoolItem> stockList;
};

struct QZKUDEStockPoolResponse {
    std::shared_ptr<QZKUDEStockPoolRequest> request;  // both only when the answer's root is an object
    std::shared_ptr<QZKUDEStockPoolInfo> info;
};

// The codes as a JSON list of code objects: [{"code": "A"}, {"code": "B"}], "[]" for none.
std::string BuildCodeListJson(const std::vector<std::wstring>& codes);

class QZKUDEMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnFilterOptionsRequest(QzRequest* request);
    void OnStockPoolRequest(QzRequest* request);
    void ParseFilterOptions(std::shared_ptr<QZKUDEFilterOptionsRequest>& request,
                            QZKUDEFilterOptionsResponse& response, const Json::Value& root);
    void ParseStockPool(std::shared_ptr<QZKUDEStockPoolRequest>& request, QZKUDEStockPoolResponse& response,
                        const Json::Value& root);
};

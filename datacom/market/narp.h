// Popularity rank of one stock (50014).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"

struct QZNARPHotDetailRequest {
    StockID stock;
};
static_assert(sizeof(QZNARPHotDetailRequest) == sizeof(StockID), "the host fills the record by value");

struct QZNARPHotDetailInfo {
    int32_t rank = std::numeric_limits<int32_t>::min();  // the smallest int: no rank in the answer
};

struct QZNARPHotDetailResponse {
    std::shared_ptr<QZNARPHotDetailInfo> info;  // only when the answer's root is an object
};

class QZNARPMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnHotDetailRequest(QzRequest* request);
    void ParseHotDetail(std::shared_ptr<QZNARPHotDetailRequest>& request, QZNARPHotDetailResponse& response,
                        const Json::Value& root);
};

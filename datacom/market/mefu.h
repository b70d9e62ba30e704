// ETF members: the member stocks of one exchange-traded fund with their weight and prices
// (50059).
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

struct QZMEFUEtfMemberListRequest {
    StockID stock;           // the fund; nothing is sent for an empty code
    int32_t compliance = 0;  // 0: not sent
};
static_assert(offsetof(QZMEFUEtfMemberListRequest, compliance) == 36, "the host fills the record by value");

struct QZMEFUEtfMember {
    StockID stock;
    int32_t serialNumber = 0;
    std::wstring secuAbbr;
    double ratioInNV = QZJsonParseUtils::kMissingDouble;
    double lastPx = QZJsonParseUtils::kMissingDouble;
    QZTimeTD reportDate;
    double pxChangeRate = QZJsonParseUtils::kMissingDouble;
};

struct QZMEFUEtfMemberListInfo {
    std::vector<QZMEFUEtfMember> members;
    QZTimeTD reportDate;  // the first member's
};

struct QZMEFUEtfMemberListResponse {
    std::shared_ptr<QZMEFUEtfMemberListRequest> request;  // both only when the reply's root is an object
    std::shared_ptr<QZMEFUEtfMemberListInfo> info;
};

class QZMEFUMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnEtfMemberListRequest(QzRequest* request);
    void ParseEtfMemberList(std::shared_ptr<QZMEFUEtfMemberListRequest>& request,
                            QZMEFUEtfMemberListResponse& response, const Json::Value& root);
};

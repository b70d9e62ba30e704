// Note history: the times of the logged-in user's own notes about one instrument (50029),
// kept by the information centre.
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
#include "platform/datamgr/time_td.h"

// The instrument as the host lays it out (that of StockID), copied byte for byte: a code of all
// 32 bytes without a NUL stays whole.
struct QZSelfNoteHisRequest {
    uint8_t market = 0;
    char code[32] = {};
};
static_assert(sizeof(QZSelfNoteHisRequest) == sizeof(StockID) && offsetof(QZSelfNoteHisRequest, code) == 1,
              "the host hands the instrument over as a StockID");

struct QZSelfNoteHisInfo {
    std::vector<QZTimeTD> times;  // one per note, in answer order
};

struct QZSelfNoteHisResponse {
    std::shared_ptr<QZSelfNoteHisRequest> request;
    std::shared_ptr<QZSelfNoteHisInfo> info;  // null when the answer was not an object
};

class QZSelfNoteMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void RequestHis(QzRequest* request);
    void ParseHis(std::shared_ptr<QZSelfNoteHisRequest>& request, QZSelfNoteHisResponse& response,
                  const Json::Value& root);

    // The request's body: one line of compact JSON, members in key order, ending in a line feed.
    static std::string HisBody(const QZSelfNoteHisRequest& record);
};

// Quote briefs (request type 60001): the user interface asks once or subscribes for the short
// quotes of a list of stocks; each answer or push of the quote channel becomes one posted
// QuoteBriefResponse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "common/stock_id.h"
#include "tray/runtime/business_object.h"
#include "tray/runtime/data_core.h"

class ParamReqInfo;

// type 60001; mode 1 subscribes, 3 ends the subscription, 2 asks once. The workspace, its value
// and the subscriber key name the subscription.
struct QuoteBriefRequest : DataCoreRequest {
    std::vector<StockID> stocks;  // in the order wanted
};

struct QuoteBriefInfo {
    StockID stock;
    std::string oldMarketCode;
    uint8_t status = 0;
    int8_t direction = 0;  // last price against the previous close: 1 above, -1 below, 0 equal
    std::wstring name;
    std::wstring price;
    std::wstring previousClose;
    std::wstring change;  // "2.83%", or "--" without a previous close
};

struct QuoteBriefResponse : DataCoreResponse {
    std::vector<QuoteBriefInfo> items;  // one per element of the answer's "data", in order
};

// The body of the quote request: compact JSON, members in key order, one closing newline.
std::string MakeQuoteBriefBody(const QuoteBriefRequest& request);
// Fills the items from the frame's "Body"."data"; false (and no items) unless that is a non-empty
// array.
bool ParseQuoteBrief(const Json::Value& frame, QuoteBriefResponse& response);

class QZQuotePriceMgr : public QZBusinessObject {
public:
    static constexpr int kRequestType = 60001;
    static constexpr const char* kMsgType = "2001";

    void Init() override;
    void UnInit() override {}

    // False for a request of another kind; else true once the quote request was handed on.
    bool OnRequest(std::shared_ptr<DataCoreRequest> request);
    // Every answer and push frame of a request: runs on the quote channel's thread under its lock.
    void OnQuoteAnswer(std::shared_ptr<ParamReqInfo> info, std::shared_ptr<Json::Value> frame);
};

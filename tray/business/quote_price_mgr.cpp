/*
 * Turns a QuoteBriefRequest into a JSON body for the quote channel and each answering frame into a
 * posted response. Init registers OnRequest with the business manager; OnRequest packs number,
 * mode, key, callback and body into one ParamReqInfo and hands it on; OnQuoteAnswer parses the
 * frame and posts. The object keeps no state of its own: the request travels inside the info,
 * which ties an answer back to its asker.
 */
#include "tray/business/quote_price_mgr.h"

#include "common/text.h"
#include "tray/business/quote_texts.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

std::string MakeQuoteBriefBody(const QuoteBriefRequest& request) {
    Json::Value body(Json::objectValue);
    body["end"] = static_cast<Json::UInt64>(request.stocks.size());
    body["info"]["paramtype"] = 2;
    body["info"]["stockid"] = StockIdArray(request.stocks);
    body["order"] = true;
    // Mode 2 alone turns pushes off. A cancel (mode 3) still carries true, so for the same stocks
    // its body equals that of the subscription it ends.
    body["pushflag"] = request.mode != 2;
    for (int field : {10, 11, 96, 97, 98}) body["respfield"].append(field);
    body["sortfield"] = 0;
    return Json::FastWriter().write(body);
}

bool ParseQuoteBrief(const Json::Value& frame, QuoteBriefResponse& response) {
    const Json::Value& body = JsonMember(frame, "Body");
    if (!body.isObject()) return false;
    const Json::Value& data = JsonMember(body, "data");
    if (!data.isArray() || data.empty()) return false;
    // Items match the elements one to one: a malformed element still leaves an item with empty or
    // zero fields, so positions stay aligned with the answer.
    response.items.resize(data.size());
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& element = data[i];
        const Json::Value& base = JsonMember(element, "base");
        QuoteBriefInfo& item = response.items[i];
        item.stock = ReadStock(JsonMember(base, "marketid"), JsonMember(base, "code"));
        item.oldMarketCode = JsonGetString(JsonMember(base, "oldmarketcode"));
        item.status = static_cast<uint8_t>(JsonGetUInt(JsonMember(base, "status")) & 0xFF);
        item.name = JsonGetWString(JsonMember(base, "name"));
        const unsigned decimals = ReadPriceDecimals(JsonMember(base, "precise"));
        const std::wstring newText = JsonGetWString(JsonMember(element, "newprice"));
        const std::wstring closeText = JsonGetWString(JsonMember(element, "yclose"));
        const int newPrice = LeadingInteger(newText);
        const int close = LeadingInteger(closeText);
        // Both integers carry the same scale, so they are compared before the decimals are
        // applied: 1234 against 1200 gives 1, whatever "precise" says.
        item.direction = newPrice > close ? 1 : (newPrice < close ? -1 : 0);
        item.price = FormatScaledNumber(newText, decimals);
        item.previousClose = FormatScaledNumber(closeText, decimals);
        item.change = FormatChangePercent(close, newPrice);
    }
    return true;
}

void QZQuotePriceMgr::Init() {
    QZBusinessManager::GetInstance().RegisterRequestHandler(
        kRequestType,
        [this](std::shared_ptr<DataCoreRequest> request) { return OnRequest(std::move(request)); });
}

bool QZQuotePriceMgr::OnRequest(std::shared_ptr<DataCoreRequest> request) {
    // A null request also ends here, since the cast of a null pointer is null.
    auto brief = std::dynamic_pointer_cast<QuoteBriefRequest>(request);
    if (!brief) return false;
    QZDataCenter* hub = QZBusinessManager::GetInstance().GetDataCenter();
    if (!hub) return false;
    auto info = std::make_shared<ParamReqInfo>();
    info->requestNo = hub->NextRequestNo();
    info->mode = brief->mode;
    info->request = brief;
    info->key = kMsgType;
    info->MakeRequestKey(kMsgType);
    // The callback holds a plain this, so the object has to outlive the requests it handed on.
    info->jsonCallback = [this, brief](std::shared_ptr<ParamReqInfo> answered,
                                       std::shared_ptr<Json::Value> frame) {
        OnQuoteAnswer(std::move(answered), std::move(frame));
    };
    info->body = MakeQuoteBriefBody(*brief);
    BusinessQuoteRequest(info);
    return true;
}

void QZQuotePriceMgr::OnQuoteAnswer(std::shared_ptr<ParamReqInfo> info, std::shared_ptr<Json::Value> frame) {
    auto response = std::make_shared<QuoteBriefResponse>();
    if (info) response->request = info->request;
    // The frame is read where it is, not copied; the response is posted also without items.
    ParseQuoteBrief(frame ? *frame : Json::Value::nullSingleton(), *response);
    BusinessPostResponse(response);
}

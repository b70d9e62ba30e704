/*
 * Fetches the member list of one fund: a host request becomes a GET carrying the fund's market and
 * code, and the JSON reply becomes a vector of members. Init binds the request id to the handler,
 * and the handler gives the framework the parse method that later fills the response.
 */
#include "datacom/market/mefu.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"

namespace {

// The initializer runs for its side effect; the bool only allows the call at namespace scope.
const bool kInstalled = QZBusinessManager::InstallManager<QZMEFUMgr>(QZBusinessManager::Slot_MEFU);

}  // namespace

using namespace std::placeholders;

void QZMEFUMgr::Init() {
    static constexpr QZBusinessManager::Binding<QZMEFUMgr> kHandlers[] = {
        {REQ_MEFU_ETFMEMBERLIST, &QZMEFUMgr::OnEtfMemberListRequest}};
    QZSingleton<QZBusinessManager>::GetInstance()->BindRequestHandlers(this, kHandlers);
}

void QZMEFUMgr::OnEtfMemberListRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZMEFUMgr::ParseEtfMemberList, request, "mefu", "etfMemberList");
    const QZMEFUEtfMemberListRequest& record = *req->RequestRecord();
    const std::string code = StockCodeText(record.stock);
    if (code.empty()) return;  // no fund: nothing is asked and nothing answered
    req->AddParam("market", QZBaseDataConvert::LocalToHttpMarket(record.stock.market, code));
    req->AddParam("symbol", code);
    // Negative values go out too; only zero leaves the parameter off.
    if (record.compliance != 0) req->AddInt64Param("compliance", record.compliance);
    SendGetRequest(req);
}

void QZMEFUMgr::ParseEtfMemberList(std::shared_ptr<QZMEFUEtfMemberListRequest>& request,
                                   QZMEFUEtfMemberListResponse& response, const Json::Value& root) {
    using U = QZJsonParseUtils;
    if (!root.isObject()) return;
    response.request = request;
    auto info = std::make_shared<QZMEFUEtfMemberListInfo>();
    response.info = info;
    const Json::Value& data = root["data"];
    // The reply then has an info without members, and front() below is never reached on an empty
    // vector.
    if (!data.isArray() || data.empty()) return;
    // Sized up front so that members[i] belongs to data[i]. An element that is not an object
    // leaves a default member in its place instead of shifting the later ones.
    info->members.resize(data.size());
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& e = data[i];
        if (!e.isObject()) continue;
        QZMEFUEtfMember& m = info->members[i];
        m.stock = ReadStockID(e, "symbol");
        m.serialNumber = U::ParseIntData(e["serialNumber"], 0);
        m.secuAbbr = U::ParseStringWData(e["secuAbbr"]);
        m.ratioInNV = U::ParseDoubleData(e["ratioInNV"], U::kMissingDouble);
        m.lastPx = U::ParseDoubleData(e["lastPx"], U::kMissingDouble);
        m.reportDate = ReadMillisecondTime(e["reportDate"]);
        m.pxChangeRate = U::ParseDoubleData(e["pxChangeRate"], U::kMissingDouble);
    }
    // Stays invalid if the first element was not an object, even when later members have a date.
    info->reportDate = info->members.front().reportDate;
}

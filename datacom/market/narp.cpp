#include "datacom/market/narp.h"

#include <functional>

#include "datacom/core/request_framework.h"
#include "datacom/market/market_fields.h"
#include "datacom/services/service_request.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager(QZBusinessManager::Slot_NARP, new QZNARPMgr);

}  // namespace

using namespace std::placeholders;

void QZNARPMgr::Init() {
    QZSingleton<QZBusinessManager>::GetInstance()->RegisterRequestHandler(
        REQ_NARP_HOTDETAIL, std::bind(&QZNARPMgr::OnHotDetailRequest, this, _1));
}

void QZNARPMgr::OnHotDetailRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewServiceRequest(this, &QZNARPMgr::ParseHotDetail, request, "narp", "hotDetail");
    const StockID& stock = req->RequestRecord()->stock;
    req->AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(stock.market));
    req->AddParam("symbol", StockCodeText(stock));
    SendGetRequest(req);
}

void QZNARPMgr::ParseHotDetail(std::shared_ptr<QZNARPHotDetailRequest>&, QZNARPHotDetailResponse& response,
                               const Json::Value& root) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZNARPHotDetailInfo>();
    response.info = info;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->rank = QZJsonParseUtils::ParseIntData(data["rank"], std::numeric_limits<int32_t>::min());
}

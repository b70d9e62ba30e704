/*
 * Turns a hotDetail request into a GET for one stock and reads data.rank out of the answer, with
 * the smallest int standing for no rank.
 */
#include "datacom/market/narp.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// The initializer runs during static initialization and puts the manager in its slot; the constant
// itself is not read here.
const bool kInstalled = QZBusinessManager::InstallManager<QZNARPMgr>(QZBusinessManager::Slot_NARP);

}  // namespace

using namespace std::placeholders;

void QZNARPMgr::Init() {
    static constexpr QZBusinessManager::Binding<QZNARPMgr> kHandlers[] = {
        {REQ_NARP_HOTDETAIL, &QZNARPMgr::OnHotDetailRequest}};
    QZSingleton<QZBusinessManager>::GetInstance()->BindRequestHandlers(this, kHandlers);
}

void QZNARPMgr::OnHotDetailRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZNARPMgr::ParseHotDetail, request, "narp", "hotDetail");
    const StockID& stock = req->RequestRecord()->stock;
    req->AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(stock.market));
    req->AddParam("symbol", StockCodeText(stock));
    SendGetRequest(req);
}

void QZNARPMgr::ParseHotDetail(std::shared_ptr<QZNARPHotDetailRequest>&, QZNARPHotDetailResponse& response,
                               const Json::Value& root) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZNARPHotDetailInfo>();
    // Set before data is checked, so an object root without a usable data still yields an info,
    // whose rank keeps the smallest int. {"data":3} ends that way; a root such as [1, 2] gives no
    // info.
    response.info = info;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->rank = QZJsonParseUtils::ParseIntData(data["rank"], std::numeric_limits<int32_t>::min());
}

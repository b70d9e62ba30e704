/*
 * Turns two kinds of window request into HTTP calls and the JSON answers into records: a GET that
 * asks for one key's state and stock list, and a POST that reports a list as scanned. Init binds
 * each request id to its On... method, which builds the request with the matching Parse... method
 * attached, so parsing happens later, when the answer arrives. The key table works in both
 * directions, number to text when sending and text to number when parsing.
 */
#include "datacom/market/romu.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/datacom_helpers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager<QZROMUMgr>(QZBusinessManager::Slot_ROMU);

// The order is the numbering: DataKeyName reads entry type - 1 and IndexIn returns index + 1, so 4
// and "tkvr_indicator_aiSelect" match both ways. Reordering renumbers the types for callers, and a
// seventh key also needs the bound 6 in DataKeyName raised.
constexpr const char* kKeys[] = {"peakscout",
                                 "peakscout_aiSelect",
                                 "oskvane_aiSelect",
                                 "tkvr_indicator_aiSelect",
                                 "department_vux_aiSelect",
                                 "kelvoro_aiSelect"};
// Index plus one becomes QZROMUEntryInfo::status, so "ready_scanned" at index 3 gives 4; the order
// must stay in step with the numbers listed at that field.
constexpr const char* kStatuses[] = {"intraday", "pending", "ready_unscanned", "ready_scanned", "pool_empty"};

// 1-based position of `text` in the table (exact, case-sensitive); 0 when absent.
template <size_t N>
int32_t IndexIn(const char* const (&table)[N], const std::string& text) {
    for (size_t i = 0; i < N; ++i) {
        if (text == table[i]) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

QZROMUAiStock ReadStock(const Json::Value& item) {
    QZROMUAiStock stock;
    stock.stock = ReadStockID(item);
    stock.name = QZJsonParseUtils::ParseStringWData(item["name"]);
    stock.analysisDetails = QZJsonParseUtils::ParseStringWData(item["analysisDetails"]);
    stock.currentTime = QZJsonParseUtils::ParseInt64Data(item["currentTime"], 0);
    return stock;
}

}  // namespace

using namespace std::placeholders;

void QZROMUMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZROMUMgr> kHandlers[] = {
        {REQ_ROMU_ENTRY, &QZROMUMgr::OnEntryRequest},
        {REQ_ROMU_SCANNED, &QZROMUMgr::OnScannedRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

const char* QZROMUMgr::DataKeyName(int type) {
    // The range is tested before indexing, as type 0 would read entry -1 and type 7 would read
    // past the end.
    return type >= 1 && type <= 6 ? kKeys[type - 1] : "";
}

void QZROMUMgr::OnEntryRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZROMUMgr::ParseEntry, request, "romu", "entry");
    const QZROMUEntryRequest& record = *req->RequestRecord();
    req->AddParam("dataKey", DataKeyName(record.type));
    if (record.tradingDay > 0) req->AddInt64Param("tradingDay", record.tradingDay);
    SendGetRequest(req);
}

void QZROMUMgr::OnScannedRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZROMUMgr::ParseScanned, request, "romu", "scanned");
    const QZROMUScannedRequest& record = *req->RequestRecord();
    // Type 3 with day -5 gives {"dataKey":"oskvane_aiSelect","tradingDay":-5}: the day is a bare
    // number whatever its sign, while the entry request drops a day of 0 or less.
    req->body = std::string("{\"dataKey\":\"") + JsonEscape(DataKeyName(record.type)) +
                "\",\"tradingDay\":" + std::to_string(record.tradingDay) + "}";
    req->signKind = ReqContent_JsonBody;
    SendPostRequest(req);
}

void QZROMUMgr::ParseEntry(std::shared_ptr<QZROMUEntryRequest>& request, QZROMUEntryResponse& response,
                           const Json::Value& root) {
    const Json::Value* member = StartInfo(request, response, root, "data");
    // Without an object under "data" there is no info to fill, so the lines below may dereference
    // response.info only after this return.
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    info->dataKeyType = IndexIn(kKeys, QZJsonParseUtils::ParseStringData(data["dataKey"]));
    info->tradingDay = QZJsonParseUtils::ParseInt64Data(data["tradingDay"], 0);
    info->updateTime = QZJsonParseUtils::ParseInt64Data(data["updateTime"], 0);
    info->status = IndexIn(kStatuses, QZJsonParseUtils::ParseStringData(data["status"]));
    ReadObjectList(data["aiList"], info->aiList,
                   [](const Json::Value& item, QZROMUAiStock& stock) { stock = ReadStock(item); });
}

void QZROMUMgr::ParseScanned(std::shared_ptr<QZROMUScannedRequest>& request, QZROMUScannedResponse& response,
                             const Json::Value& root) {
    // Set before the object check, so an answer such as [] still carries its request, with success
    // left false.
    response.request = request;
    if (!root.isObject()) return;
    // A missing code reads as 0 and therefore counts as success: {} succeeds, {"code":1} does not.
    response.success = QZJsonParseUtils::ParseIntData(root["code"], 0) == 0;
}

/*
 * Serves two requests about stock pools: one page of a pool's items, and the latest date of a
 * pool. Each handler turns the host record into POST parameters, leaving out optional ones that
 * are unset, and names the parse method for the reply. Both parsers keep the request and the
 * service envelope first, and create the info only when the reply's resObject is usable. The
 * helpers at the top hold the rules for what counts as unset and how dates are read.
 */
#include "datacom/market/mola.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager<QZMOLAMgr>(QZBusinessManager::Slot_MOLA);

// The order is part of the request format: the host sends a column number from 1, and
// SortColumnName takes the entry at that number minus 1. A new name belongs at the end, together
// with a higher upper bound there.
constexpr const char* kSortColumns[] = {
    "tradeDate", "latestUpdown", "newprice", "hsl",
    "netbigin",  "amount",       "volume",   "secondaryIndustrySectorName",
    "limitUpNum"};
// Used in both directions, to write date parameters and to read dates from replies, as in
// 2024-01-02.
constexpr const char* kDateFormat = "%04d-%02d-%02d";

using Read = QZJsonParseUtils;
constexpr double kNaN = QZJsonParseUtils::kMissingDouble;

// An invalid day means the host set none, so the parameter is left out instead of being sent
// empty.
void AddDate(ParamReqInfo& req, const char* name, const QZTimeTD& day) {
    if (day.isValid()) req.AddParam(name, day.toDate(kDateFormat, std::string()));
}

// Zero is a real value here and is sent; a negative number stands for unset.
void AddIfNotNegative(ParamReqInfo& req, const char* name, int32_t value) {
    if (value >= 0) req.AddInt64Param(name, value);
}

// The text is taken as local time. The string from ParseStringData is a temporary that lives until
// the end of the statement, so its c_str() is valid throughout Reset.
QZTimeTD ReadTime(const Json::Value& value, const char* format) {
    QZTimeTD time;
    time.Reset(Read::ParseStringData(value).c_str(), format, TIMETD_LOCAL);
    return time;
}

// Absent rates become kNaN and can be told from a real 0, but absent counts become 0 and cannot.
void ReadItem(const Json::Value& e, QZMOLAPoolItem& item) {
    item.tradeDate = ReadTime(e["tradeDate"], kDateFormat);
    item.exchangeId = Read::ParseStringData(e["exchangeId"]);
    item.instrumentId = Read::ParseStringData(e["instrumentId"]);
    item.instrumentName = Read::ParseStringWData(e["instrumentName"]);
    // Built from the two texts read above, so it has to come after them.
    item.stock = StockFromMarketText(item.exchangeId, item.instrumentId);
    item.sectorMarket = Read::ParseStringWData(e["sectorMarket"]);
    item.secondaryIndustrySectorCode = Read::ParseStringData(e["secondaryIndustrySectorCode"]);
    item.secondaryIndustrySectorName = Read::ParseStringWData(e["secondaryIndustrySectorName"]);
    item.identifier = Read::ParseStringData(e["identifier"]);
    item.createTime = ReadTime(e["createTime"], "%04d-%02d-%02d %02d:%02d:%02d");
    item.createTimestamp = Read::ParseInt64Data(e["createTimestamp"], 0);
    item.signal = Read::ParseStringWData(e["signal"]);
    item.trailSignal = Read::ParseStringWData(e["trailSignal"]);
    item.marketIndicatorIdentifier = Read::ParseStringData(e["marketIndicatorIdentifier"]);
    item.totalIncomeRate = Read::ParseDoubleData(e["totalIncomeRate"], kNaN);
    item.winRate = Read::ParseDoubleData(e["winRate"], kNaN);
    item.tradeNum = Read::ParseUIntData(e["tradeNum"], 0);
    item.tradeDayNum = Read::ParseUIntData(e["tradeDayNum"], 0);
    item.holdingPeriod = Read::ParseUIntData(e["holdingPeriod"], 0);
    item.winNum = Read::ParseUIntData(e["winNum"], 0);
    item.averageIncomeRate = Read::ParseDoubleData(e["averageIncomeRate"], kNaN);
    item.showOptimize = Read::ParseBoolData(e["showOptimize"], false);
    item.limitUpNum = Read::ParseUIntData(e["limitUpNum"], 0);
}

}  // namespace

using namespace std::placeholders;

void QZMOLAMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZMOLAMgr> kHandlers[] = {
        {REQ_MOLA_GETSTOCKPOOL, &QZMOLAMgr::OnGetStockPoolRequest},
        {REQ_MOLA_GETLATESTSTOCKPOOLTIME, &QZMOLAMgr::OnGetLatestStockPoolTimeRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

// Column 1 gives tradeDate and 9 gives limitUpNum; 0 or 10 gives nullptr, which the caller takes
// as no sorting column.
const char* QZMOLAMgr::SortColumnName(int32_t sortColumn) {
    return sortColumn >= 1 && sortColumn <= 9 ? kSortColumns[sortColumn - 1] : nullptr;
}

void QZMOLAMgr::OnGetStockPoolRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZMOLAMgr::ParseGetStockPool, request, "mola", "getStockPool");
    const QZMOLAGetStockPoolRequest& record = *req->RequestRecord();
    req->AddParam("identifier", record.identifier);
    req->AddInt64Param("page", record.page);
    req->AddInt64Param("rows", record.rows);
    // Fixed for every pool request; the host record has no say in it.
    req->AddInt64Param("calculateFlag", 1);
    AddDate(*req, "tradeDayStr", record.tradeDay);
    AddIfNotNegative(*req, "dayPeriod", record.dayPeriod);
    if (const char* column = SortColumnName(record.sortColumn)) req->AddParam("sortColumn", column);
    // Only 1 (asc) and 2 (desc) are sent; with any other number the parameter is left out.
    if (record.sortDirection == 1 || record.sortDirection == 2)
        req->AddParam("sortDirection", record.sortDirection == 1 ? "asc" : "desc");
    if (!record.searchKeywords.empty()) req->AddParam("searchKeywords", record.searchKeywords);
    AddIfNotNegative(*req, "stockPoolUseType", record.stockPoolUseType);
    AddDate(*req, "startDate", record.startDate);
    AddDate(*req, "endDate", record.endDate);
    AddIfNotNegative(*req, "dateLimit", record.dateLimit);
    req->signKind = ReqContent_Params;
    SendPostRequest(req);
}

// Builds its request by hand, with the placeholders standing for the request, the response and the
// JSON root. The bind holds a plain pointer to this manager, which therefore has to outlive the
// pending request.
void QZMOLAMgr::OnGetLatestStockPoolTimeRequest(QzRequest* request) {
    if (!request) return;
    auto req = std::make_shared<
        DataComRequest<QZMOLAGetLatestStockPoolTimeRequest, QZMOLAGetLatestStockPoolTimeResponse>>(
        std::bind(&QZMOLAMgr::ParseGetLatestStockPoolTime, this, _1, _2, _3), request, 0);
    req->url = QZSingleton<QZBusinessManager>::GetInstance()->GetUrl("mola", "getLatestStockPoolTime");
    req->AddParam("identifier", req->RequestRecord()->identifier);
    req->signKind = ReqContent_Params;
    SendPostRequest(req);
}

void QZMOLAMgr::ParseGetStockPool(std::shared_ptr<QZMOLAGetStockPoolRequest>& request,
                                  QZMOLAGetStockPoolResponse& response, const Json::Value& root) {
    // Set before the root is checked, so the response carries its request even when the reply is
    // unusable.
    response.request = request;
    if (!root.isObject()) return;
    // Read ahead of the resObject check, so a reply without a result still gets its envelope
    // handled.
    ReadServiceEnvelope(root, response);
    const Json::Value& object = root["resObject"];
    if (!object.isObject()) return;
    auto info = std::make_shared<QZMOLAGetStockPoolInfo>();
    // The response shares this object, so the fields filled in below show up there too.
    response.info = info;
    info->total = Read::ParseUIntData(object["total"], 0);
    info->totalPage = Read::ParseUIntData(object["totalPage"], 0);
    info->pageSize = Read::ParseUIntData(object["pageSize"], 0);
    ParsePoolItems(object["items"], info->items);
}

void QZMOLAMgr::ParsePoolItems(const Json::Value& items, std::vector<QZMOLAPoolItem>& out) {
    ReadObjectList(items, out, ReadItem);
}

// Here resObject is the date text itself, not an object. Without text the info stays null, which
// differs from an info whose time could not be read.
void QZMOLAMgr::ParseGetLatestStockPoolTime(std::shared_ptr<QZMOLAGetLatestStockPoolTimeRequest>& request,
                                            QZMOLAGetLatestStockPoolTimeResponse& response,
                                            const Json::Value& root) {
    response.request = request;
    if (!root.isObject()) return;
    ReadServiceEnvelope(root, response);
    const std::string text = Read::ParseStringData(root["resObject"]);
    if (text.empty()) return;
    auto info = std::make_shared<QZMOLAGetLatestStockPoolTimeInfo>();
    response.info = info;
    // The format has only year, month and day, so no time of day is taken from the text.
    info->latestTime.Reset(text.c_str(), kDateFormat, TIMETD_LOCAL);
}

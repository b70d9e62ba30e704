#include "datacom/market/kuf.h"

#include <cstring>
#include <functional>

#include "datacom/core/data_mgr_ref.h"
#include "platform/datamgr/base_data.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager(QZBusinessManager::Slot_KUF, new QZKUFMgr);

constexpr const char* kSortFields[] = {
    "pxChangeRate", "buyPrice",     "returns", "buyTime", "selectType", "consecutiveCount",
    "selectCount",  "selectedType", "lastPx",  "time",    "reportDate"};
constexpr const char* kFilterTags[] = {"quant_tulvo",   "quant_talvikor", "quant_ospranel", "quant_kelbrin",
                                       "quant_vardune", "quant_pelix",    "quant_sundrak"};
// Answer codes of a stock-detail answer that carries no data.
constexpr int32_t kNoDataCodes[] = {400001};

using U = QZJsonParseUtils;

// Epoch milliseconds to seconds, truncated toward zero.
int64_t Seconds(const Json::Value& value) {
    return U::ParseInt64Data(value, 0) / 1000;
}
void ReadTime(QZTimeTD& field, const Json::Value& value) {
    field.Reset(Seconds(value));
}

StockID ReadStock(const Json::Value& item) {
    const std::string symbol = U::ParseStringData(item["symbol"]);
    const std::string market = U::ParseStringData(item["market"]);
    return StockID(static_cast<uint8_t>(QZBaseDataConvert::ConvertMarketNameToCode(market) & 0xFF),
                   symbol.c_str());
}

// The code text of a stock, never read past its field.
std::string CodeText(const StockID& stock) {
    return std::string(stock.code, strnlen(stock.code, sizeof stock.code));
}

// A list member: resized to the array, object elements filled at their index, others default.
template <class T, class Fill>
void ReadList(const Json::Value& member, std::vector<T>& out, Fill fill) {
    if (!member.isArray() || member.empty()) return;
    out.resize(member.size());
    for (Json::ArrayIndex i = 0; i < member.size(); ++i) {
        if (member[i].isObject()) fill(member[i], out[i]);
    }
}

void ReadPoint(const Json::Value& item, QZKUFIncomePoint& point) {
    ReadTime(point.tradingDay, item["tradingDay"]);
    point.cumulativeReturns = U::ParseDoubleData(item["cumulativeReturns"]);
}

void ReadTopStock(const Json::Value& item, QZKUFTopStock& s) {
    s.stock = ReadStock(item);
    s.buyPrice = U::ParseDoubleData(item["buyPrice"]);
    ReadTime(s.buyTime, item["buyTime"]);
    s.selectType = U::ParseIntData(item["selectType"], 0);
    s.selectTypeLabel = U::ParseStringWData(item["selectTypeLabel"]);
    s.maxPrice = U::ParseDoubleData(item["maxPrice"]);
    s.returns = U::ParseDoubleData(item["returns"]);
    s.consecutiveCount = U::ParseIntData(item["consecutiveCount"], 0);
    s.selectCount = U::ParseIntData(item["selectCount"], 0);
    s.totalCount = U::ParseIntData(item["totalCount"], 0);
}

void ReadTag(const Json::Value& item, QZKUFStockTag& tag) {
    tag.name = U::ParseStringWData(item["name"]);
    const std::string code = U::ParseStringData(item["code"]);
    for (int j = 1; j <= 7; ++j) {
        if (code == kFilterTags[j - 1]) {
            tag.kind = j;
            break;
        }
    }
}

void ReadListStock(const Json::Value& item, QZKUFListStock& s) {
    s.stock = ReadStock(item);
    s.name = U::ParseStringWData(item["name"]);
    s.lastPx = U::ParseDoubleData(item["lastPx"]);
    s.pxChangeRate = U::ParseDoubleData(item["pxChangeRate"]);
    ReadTime(s.buyTime, item["buyTime"]);
    s.buyPrice = U::ParseDoubleData(item["buyPrice"]);
    s.returns = U::ParseDoubleData(item["returns"]);
    s.maxPrice = U::ParseDoubleData(item["maxPrice"]);
    s.maxPct = U::ParseDoubleData(item["maxPct"]);
    s.selectType = U::ParseIntData(item["selectType"], 0);
    s.selectTypeLabel = U::ParseStringWData(item["selectTypeLabel"]);
    s.selectCount = U::ParseIntData(item["selectCount"], 0);
    s.consecutiveCount = U::ParseIntData(item["consecutiveCount"], 0);
    s.totalCount = U::ParseIntData(item["totalCount"], 0);
    s.review = U::ParseStringWData(item["review"]);
    ReadTime(s.reviewUpdateTime, item["reviewUpdateTime"]);
    ReadList(item["tags"], s.tags, ReadTag);
}

void ReadChange(const Json::Value& item, QZKUFChangeRecord& r) {
    r.stock = ReadStock(item);
    r.name = U::ParseStringWData(item["name"]);
    r.lastPx = U::ParseDoubleData(item["lastPx"]);
    r.selectedType = U::ParseStringData(item["selectedType"]) == "sell" ? 1 : 0;
    ReadTime(r.time, item["time"]);
    ReadTime(r.reportDate, item["reportDate"]);
}

void ReadSelectRecord(const Json::Value& item, QZKUFSelectRecord& r) {
    ReadTime(r.feedTimestamp, item["feedTimestamp"]);
    r.price = U::ParseDoubleData(item["price"]);
    r.isSelected = U::ParseBoolData(item["isSelected"], false);
}

void ReadPePoint(const Json::Value& item, QZKUFPePoint& p) {
    ReadTime(p.day, item["day"]);
    p.price = U::ParseDoubleData(item["price"], 0.0);
    p.pePrice25 = U::ParseDoubleData(item["pePrice25"], 0.0);
    p.pePrice50 = U::ParseDoubleData(item["pePrice50"], 0.0);
    p.pePrice75 = U::ParseDoubleData(item["pePrice75"], 0.0);
}

// Keeps of `all` only the stocks in at least one self-selected group; false without a data
// manager (the answer then stays whole).
bool NarrowToSelfStocks(const QZKUFStockAllInfo& all, QZKUFStockAllInfo& narrowed) {
    DataMgrRef mgr;
    if (!mgr) return false;
    std::map<int, std::vector<std::wstring>> groups;
    std::wstring systemGroup;
    mgr->GetAllSelfGroupName(systemGroup, SELF_GROUP_SYSTEM);
    groups[SELF_GROUP_SYSTEM].push_back(systemGroup);
    mgr->GetSelfGroups(groups[SELF_GROUP_USER], SELF_GROUP_USER);
    for (const auto& [type, names] : groups) {
        for (const std::wstring& name : names) {
            std::shared_ptr<QZSelfSSInfo> info =
                mgr->GetSelfStockInfo(name, static_cast<SELF_GROUP_TYPE>(type));
            if (!info || !info->entries || info->count == 0) continue;
            for (uint32_t i = 0; i < info->count; ++i) {
                const QZSelfStockEntry& entry = info->entries[i];
                // The code field may lack its NUL: a code that fills it is not a code.
                char code[sizeof entry.code + 1] = {};
                std::memcpy(code, entry.code, sizeof entry.code);
                const StockID stock(entry.market, code);
                auto found = all.stocks.find(stock);
                if (found != all.stocks.end()) narrowed.stocks[stock] = found->second;
            }
        }
    }
    return true;
}

// The first steps of every parse member: the response keeps the request record and, when the
// root is an object, a new data record; null when the root is not an object.
template <class Req, class Resp>
auto StartInfo(std::shared_ptr<Req>& request, Resp& response, const Json::Value& root) {
    if constexpr (requires { response.request; }) response.request = request;
    using Info = typename decltype(response.info)::element_type;
    if (!root.isObject()) return static_cast<Info*>(nullptr);
    response.info = std::make_shared<Info>();
    return response.info.get();
}

template <class Req, class Resp>
using ParseMember = void (QZKUFMgr::*)(std::shared_ptr<Req>&, Resp&, const Json::Value&);

// A request of this family for the URL-table key, answered through `parse`.
template <class Req, class Resp>
std::shared_ptr<DataComRequest<Req, Resp>> MakeRequest(QZKUFMgr* self, ParseMember<Req, Resp> parse,
                                                       QzRequest* request, const char* key) {
    using namespace std::placeholders;
    auto req = std::make_shared<DataComRequest<Req, Resp>>(std::bind(parse, self, _1, _2, _3), request, 0);
    req->url = QZSingleton<QZBusinessManager>::GetInstance()->GetUrl("kuf", key);
    return req;
}

void AddSort(ParamReqInfo& req, int32_t field, int firstCode, int lastCode, int32_t direction) {
    if (field >= firstCode && field <= lastCode) req.AddParam("sortField", QZKUFMgr::SortFieldName(field));
    if (direction == 0) req.AddParam("sortType", "desc");
    if (direction == 1) req.AddParam("sortType", "asc");
}

void AddPage(ParamReqInfo& req, uint32_t pageNo, uint32_t pageSize, bool onlyOptional) {
    req.AddInt64Param("pageNo", static_cast<int64_t>(pageNo));
    req.AddInt64Param("pageSize", static_cast<int64_t>(pageSize));
    req.AddInt64Param("onlyOptional", onlyOptional ? 1 : 0);
}

void AddStock(ParamReqInfo& req, const StockID& stock) {
    req.AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(stock.market));
    req.AddParam("symbol", CodeText(stock));
}

}  // namespace

using namespace std::placeholders;

void QZKUFMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    registry->RegisterRequestHandler(REQ_KUF_TOP, std::bind(&QZKUFMgr::OnTopRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_INCOMESTAT, std::bind(&QZKUFMgr::OnIncomeStatRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_STOCKALL, std::bind(&QZKUFMgr::OnStockAllRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_STOCKLIST, std::bind(&QZKUFMgr::OnStockListRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_STOCKDETAIL,
                                     std::bind(&QZKUFMgr::OnStockDetailRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_REVIEW, std::bind(&QZKUFMgr::OnReviewRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_STOCKCHANGEHISTORY,
                                     std::bind(&QZKUFMgr::OnStockChangeHistoryRequest, this, _1));
    registry->RegisterRequestHandler(REQ_KUF_ESTIMATIONCHANNEL,
                                     std::bind(&QZKUFMgr::OnEstimationChannelRequest, this, _1));
}

const char* QZKUFMgr::SortFieldName(int code) {
    return code >= 1 && code <= 11 ? kSortFields[code - 1] : "";
}

const char* QZKUFMgr::FilterTagName(int code) {
    return code >= 1 && code <= 7 ? kFilterTags[code - 1] : "";
}

// --- Handlers ------------------------------------------------------------------------------

void QZKUFMgr::OnTopRequest(QzRequest* request) {
    if (!request) return;
    SendGetRequest(MakeRequest(this, &QZKUFMgr::ParseTop, request, "top"));
}

void QZKUFMgr::OnIncomeStatRequest(QzRequest* request) {
    if (!request) return;
    auto req = MakeRequest(this, &QZKUFMgr::ParseIncomeStat, request, "incomeStat");
    const int32_t period = req->RequestRecord()->timePeriod;
    if (period != 0) req->AddInt64Param("timePeriod", period);
    SendGetRequest(req);
}

void QZKUFMgr::OnStockAllRequest(QzRequest* request) {
    if (!request) return;
    SendGetRequest(MakeRequest(this, &QZKUFMgr::ParseStockAll, request, "stockAll"));
}

void QZKUFMgr::OnStockListRequest(QzRequest* request) {
    if (!request) return;
    auto req = MakeRequest(this, &QZKUFMgr::ParseStockList, request, "stockList");
    const QZKUFStockListRequest& r = *req->RequestRecord();
    AddSort(*req, r.sortField, 1, 7, r.sortType);
    AddPage(*req, r.pageNo, r.pageSize, r.onlyOptional);
    std::string types;
    for (int i = 1; i <= 3; ++i) {
        if (!r.selectTypes[i]) continue;
        if (!types.empty()) types += ',';
        types += std::to_string(i);
    }
    if (!types.empty()) req->AddParam("selectTypes", types);
    req->AddInt64Param("disableReview", r.disableReview ? 1 : 0);
    req->AddParam("filterLogic", r.filterLogic != 0 ? "or" : "and");
    std::string tags;
    for (int j = 1; j <= 7; ++j) {
        if (!r.filterTags[j]) continue;
        if (!tags.empty()) tags += ',';
        tags += FilterTagName(j);
    }
    req->AddParam("filterTags", tags);
    SendGetRequest(req);
}

void QZKUFMgr::OnStockDetailRequest(QzRequest* request) {
    if (!request) return;
    auto req = MakeRequest(this, &QZKUFMgr::ParseStockDetail, request, "stockDetail");
    const StockID& stock = req->RequestRecord()->stock;
    if (CodeText(stock).empty()) return;
    AddStock(*req, stock);
    req->AddParam("change", "0");
    SendGetRequest(req);
}

void QZKUFMgr::OnReviewRequest(QzRequest* request) {
    if (!request) return;
    auto req = MakeRequest(this, &QZKUFMgr::ParseReview, request, "review");
    AddStock(*req, req->RequestRecord()->stock);
    SendGetRequest(req);
}

void QZKUFMgr::OnStockChangeHistoryRequest(QzRequest* request) {
    if (!request) return;
    auto req = MakeRequest(this, &QZKUFMgr::ParseStockChangeHistory, request, "stockChangeHistory");
    const QZKUFStockChangeHistoryRequest& r = *req->RequestRecord();
    AddSort(*req, r.sortField, 8, 11, r.sortType);
    AddPage(*req, r.pageNo, r.pageSize, r.onlyOptional);
    SendGetRequest(req);
}

void QZKUFMgr::OnEstimationChannelRequest(QzRequest* request) {
    if (!request) return;
    auto req = MakeRequest(this, &QZKUFMgr::ParseEstimationChannel, request, "estimationChannel");
    const QZKUFEstimationChannelRequest& r = *req->RequestRecord();
    AddStock(*req, r.stock);
    req->AddInt64Param("period", r.period);
    SendGetRequest(req);
}

// --- Parse members -------------------------------------------------------------------------

void QZKUFMgr::ParseTop(std::shared_ptr<QZDataComRequest>& request, QZKUFTopResponse& response,
                        const Json::Value& root) {
    QZKUFTopInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    ReadList(data["list"], info->list, ReadTopStock);
}

void QZKUFMgr::ParseIncomeStat(std::shared_ptr<QZKUFIncomeStatRequest>& request,
                               QZKUFIncomeStatResponse& response, const Json::Value& root) {
    QZKUFIncomeStatInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    ReadTime(info->updateTime, data["updateTime"]);
    info->currentEarnings = U::ParseDoubleData(data["currentEarnings"]);
    info->annualizedReturn = U::ParseDoubleData(data["annualizedReturn"]);
    info->maxUp = U::ParseDoubleData(data["maxUp"]);
    info->overCumulativeReturns = U::ParseDoubleData(data["overCumulativeReturns"]);
    ReadList(data["tolvarin"], info->tolvarin, ReadPoint);
    ReadList(data["sh300"], info->sh300, ReadPoint);
}

void QZKUFMgr::ParseStockAll(std::shared_ptr<QZKUFStockAllRequest>& request, QZKUFStockAllResponse& response,
                             const Json::Value& root) {
    QZKUFStockAllInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (data.isArray()) {
        for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
            const Json::Value& item = data[i];
            if (!item.isObject()) continue;
            info->stocks[ReadStock(item)] = QZTimeTD(Seconds(item["buyTime"]));
        }
    }
    if (!request || !request->onlySelfStocks) return;
    auto narrowed = std::make_shared<QZKUFStockAllInfo>();
    if (NarrowToSelfStocks(*info, *narrowed)) response.info = narrowed;
}

void QZKUFMgr::ParseStockList(std::shared_ptr<QZKUFStockListRequest>& request,
                              QZKUFStockListResponse& response, const Json::Value& root) {
    QZKUFStockListInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->total = U::ParseIntData(data["total"], 0);
    ReadList(data["list"], info->list, ReadListStock);
}

void QZKUFMgr::ParseStockChangeHistory(std::shared_ptr<QZKUFStockChangeHistoryRequest>& request,
                                       QZKUFStockChangeHistoryResponse& response, const Json::Value& root) {
    QZKUFStockChangeHistoryInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->total = U::ParseIntData(data["total"], 0);
    ReadList(data["list"], info->list, ReadChange);
}

void QZKUFMgr::ParseStockDetail(std::shared_ptr<QZKUFStockDetailRequest>& request,
                                QZKUFStockDetailResponse& response, const Json::Value& root) {
    QZKUFStockDetailInfo* info = StartInfo(request, response, root);
    if (!info) return;
    info->code = U::ParseIntData(root["code"], 0);
    for (int32_t noData : kNoDataCodes) {
        if (info->code == noData) {
            response.success = false;
            info->message = U::ParseStringWData(root["message"]);
            return;
        }
    }
    response.success = true;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    ReadTime(info->buyTime, data["buyTime"]);
    info->buyPrice = U::ParseDoubleData(data["buyPrice"]);
    info->returns = U::ParseDoubleData(data["returns"]);
    info->selectType = U::ParseIntData(data["selectType"], 0);
    info->selectTypeLabel = U::ParseStringWData(data["selectTypeLabel"]);
    info->consecutiveCount = U::ParseIntData(data["consecutiveCount"], 0);
    info->selectCount = U::ParseIntData(data["selectCount"], 0);
    info->totalCount = U::ParseIntData(data["totalCount"], 0);
    ReadTime(info->reviewUpdateTime, data["reviewUpdateTime"]);
    info->review = U::ParseStringWData(data["review"]);
    ReadTime(info->financialReportTime, data["financialReportTime"]);
    ReadList(data["selectRecords"], info->selectRecords, ReadSelectRecord);
    const Json::Value& returns = data["selectReturns"];
    if (returns.isArray() && !returns.empty() && returns[0].isObject()) {
        const Json::Value& first = returns[0];
        QZKUFSelectReturn& r = info->selectReturn;
        ReadTime(r.buyTime, first["buyTime"]);
        ReadTime(r.sellTime, first["sellTime"]);
        r.consecutiveCount = U::ParseIntData(data["consecutiveCount"], 0);
        r.returns = U::ParseDoubleData(first["returns"]);
        r.winBenchmark = U::ParseDoubleData(first["winBenchmark"]);
    }
}

void QZKUFMgr::ParseReview(std::shared_ptr<QZKUFReviewRequest>& request, QZKUFReviewResponse& response,
                           const Json::Value& root) {
    QZKUFReviewInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    ReadTime(info->reviewUpdateTime, data["reviewUpdateTime"]);
    info->review = U::ParseStringWData(data["review"]);
}

void QZKUFMgr::ParseEstimationChannel(std::shared_ptr<QZKUFEstimationChannelRequest>& request,
                                      QZKUFEstimationChannelResponse& response, const Json::Value& root) {
    QZKUFEstimationChannelInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->stock = ReadStock(data);
    const auto period = static_cast<int32_t>(static_cast<uint32_t>(U::ParseUInt64Data(data["period"])));
    info->period = period == 1 || period == 3 || period == 5 ? period : 0;
    info->isEmpty = U::ParseBoolData(data["isEmpty"], false);
    info->priceMin = U::ParseDoubleData(data["priceMin"], 0.0);
    info->priceMax = U::ParseDoubleData(data["priceMax"], 0.0);
    ReadList(data["pePrice"], info->pePrice, ReadPePoint);
}

/*
 * Turns the host's eight screening requests into GET calls under "kuf" and turns the JSON answers
 * into the records of kuf.h. A handler wraps the host's request with the Parse member meant for
 * its answer, adds the parameters and submits it. When the answer arrives, that Parse member gets
 * its info record from StartInfo and fills it through the Read helpers. The manager has no members
 * of its own, so nothing carries over from one request to the next but the record that travels
 * with the request. Init must run first, since it binds the request ids to the handlers.
 */
#include "datacom/market/kuf.h"

#include <cstring>
#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/data_mgr_ref.h"
#include "platform/datamgr/base_data.h"

namespace {

// Initialised for the side effect of the call, which puts this manager in its slot; the value
// itself is not read here.
const bool kInstalled = QZBusinessManager::InstallManager<QZKUFMgr>(QZBusinessManager::Slot_KUF);

// The position is the protocol: code n is element n - 1. Codes 1 to 7 belong to the stock list and
// 8 to 11 to the change history, so 3 is "returns" and 9 is "lastPx". Inserting a name anywhere
// but at the end shifts the codes the host sends and the ranges the handlers pass to AddSort.
constexpr const char* kSortFields[] = {
    "pxChangeRate", "buyPrice",     "returns", "buyTime", "selectType", "consecutiveCount",
    "selectCount",  "selectedType", "lastPx",  "time",    "reportDate"};
// Read in both directions: FilterTagName turns a code into its text for the request, and ReadTag
// turns a text from the answer back into its code. The order therefore fixes both, with code j at
// index j - 1.
constexpr const char* kFilterTags[] = {"quant_tulvo",   "quant_talvikor", "quant_ospranel", "quant_kelbrin",
                                       "quant_vardune", "quant_pelix",    "quant_sundrak"};
// Answer codes of a stock-detail answer that carries no data.
constexpr int32_t kNoDataCodes[] = {400001};

using U = QZJsonParseUtils;

// Runs for the object elements of a curve; ReadObjectList leaves any other element as a default
// point, so the curve keeps its length.
void ReadPoint(const Json::Value& item, QZKUFIncomePoint& point) {
    // Times arrive in milliseconds and are kept in whole seconds, truncated toward zero: 2999
    // becomes 2 and -1500 becomes -1.
    ReadMillisecondTime(item["tradingDay"], point.tradingDay);
    point.cumulativeReturns = U::ParseDoubleData(item["cumulativeReturns"]);
}

void ReadTopStock(const Json::Value& item, QZKUFTopStock& s) {
    s.stock = ReadStockID(item);
    // Without a default argument a missing number becomes the "missing" marker, so the host can
    // tell it from a real 0. The counts below fall back to 0 instead.
    s.buyPrice = U::ParseDoubleData(item["buyPrice"]);
    ReadMillisecondTime(item["buyTime"], s.buyTime);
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
    // The match is exact, including case and spaces. "quant_pelix" stops at j = 6, while
    // "QUANT_PELIX" runs through the loop and leaves kind at 0.
    for (int j = 1; j <= 7; ++j) {
        if (code == kFilterTags[j - 1]) {
            tag.kind = j;
            break;
        }
    }
}

void ReadListStock(const Json::Value& item, QZKUFListStock& s) {
    s.stock = ReadStockID(item);
    s.name = U::ParseStringWData(item["name"]);
    s.lastPx = U::ParseDoubleData(item["lastPx"]);
    s.pxChangeRate = U::ParseDoubleData(item["pxChangeRate"]);
    ReadMillisecondTime(item["buyTime"], s.buyTime);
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
    ReadMillisecondTime(item["reviewUpdateTime"], s.reviewUpdateTime);
    // The nested list follows the same rule as the outer one: a "tags" that is not an array gives
    // no tags, and a non-object element gives a tag with an empty name and kind 0.
    ReadObjectList(item["tags"], s.tags, ReadTag);
}

void ReadChange(const Json::Value& item, QZKUFChangeRecord& r) {
    r.stock = ReadStockID(item);
    r.name = U::ParseStringWData(item["name"]);
    r.lastPx = U::ParseDoubleData(item["lastPx"]);
    // Only the exact text "sell" counts as a sale; "Sell", "buy" and a missing member give 0.
    r.selectedType = U::ParseStringData(item["selectedType"]) == "sell" ? 1 : 0;
    ReadMillisecondTime(item["time"], r.time);
    ReadMillisecondTime(item["reportDate"], r.reportDate);
}

void ReadSelectRecord(const Json::Value& item, QZKUFSelectRecord& r) {
    ReadMillisecondTime(item["feedTimestamp"], r.feedTimestamp);
    r.price = U::ParseDoubleData(item["price"]);
    r.isSelected = U::ParseBoolData(item["isSelected"], false);
}

void ReadPePoint(const Json::Value& item, QZKUFPePoint& p) {
    ReadMillisecondTime(item["day"], p.day);
    // These four fall back to 0.0, not to the missing marker. An object point without "pePrice50"
    // thus shows 0.0, while a non-object element skips this reader and keeps the marker from the
    // record's defaults.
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
    // Keyed by group type, because a group's stocks are looked up by name and type together.
    std::map<int, std::vector<std::wstring>> groups;
    std::wstring systemGroup;
    // The system group has a single name and is fetched on its own; the user groups come as a
    // list, written straight into the map's vector.
    mgr->GetAllSelfGroupName(systemGroup, SELF_GROUP_SYSTEM);
    groups[SELF_GROUP_SYSTEM].push_back(systemGroup);
    mgr->GetSelfGroups(groups[SELF_GROUP_USER], SELF_GROUP_USER);
    for (const auto& [type, names] : groups) {
        for (const std::wstring& name : names) {
            std::shared_ptr<QZSelfSSInfo> info =
                mgr->GetSelfStockInfo(name, static_cast<SELF_GROUP_TYPE>(type));
            // An unknown or empty group adds nothing, and the test also keeps the loop below from
            // reading a null entry array.
            if (!info || !info->entries || info->count == 0) continue;
            for (uint32_t i = 0; i < info->count; ++i) {
                const QZSelfStockEntry& entry = info->entries[i];
                // The code field may lack its NUL: a code that fills it is not a code.
                char code[sizeof entry.code + 1] = {};
                // Copies the whole field whatever it holds; the extra zeroed byte of the buffer
                // ends the text even when the field is full.
                std::memcpy(code, entry.code, sizeof entry.code);
                const StockID stock(entry.market, code);
                auto found = all.stocks.find(stock);
                // The buy time comes from the pool, not from the group. A stock held in several
                // groups is written again with the same value, so it still appears once, and a
                // stock outside the pool is not added.
                if (found != all.stocks.end()) narrowed.stocks[stock] = found->second;
            }
        }
    }
    return true;
}

// Adds the field and the direction independently. A field outside firstCode to lastCode is dropped
// while the direction still goes out: the stock list's defaults, field 0 and direction 0, send
// just sortType=desc. A direction other than 0 or 1 sends no sortType.
void AddSort(ParamReqInfo& req, int32_t field, int firstCode, int lastCode, int32_t direction) {
    if (field >= firstCode && field <= lastCode) req.AddParam("sortField", QZKUFMgr::SortFieldName(field));
    if (direction == 0) req.AddParam("sortType", "desc");
    if (direction == 1) req.AddParam("sortType", "asc");
}

void AddPage(ParamReqInfo& req, uint32_t pageNo, uint32_t pageSize, bool onlyOptional) {
    // Widening from unsigned keeps large values positive: 4294967295 is sent as that number and
    // not as -1.
    req.AddInt64Param("pageNo", static_cast<int64_t>(pageNo));
    req.AddInt64Param("pageSize", static_cast<int64_t>(pageSize));
    req.AddInt64Param("onlyOptional", onlyOptional ? 1 : 0);
}

// Adds the symbol even when the code is empty; a caller that must not send an empty symbol has to
// check beforehand, as OnStockDetailRequest does.
void AddStock(ParamReqInfo& req, const StockID& stock) {
    req.AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(stock.market));
    req.AddParam("symbol", StockCodeText(stock));
}

}  // namespace

using namespace std::placeholders;

// Binds one handler to one request id. A new request needs its row here as well as its handler and
// Parse member, otherwise its id has nothing to run in this class.
void QZKUFMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZKUFMgr> kHandlers[] = {
        {REQ_KUF_TOP, &QZKUFMgr::OnTopRequest},
        {REQ_KUF_INCOMESTAT, &QZKUFMgr::OnIncomeStatRequest},
        {REQ_KUF_STOCKALL, &QZKUFMgr::OnStockAllRequest},
        {REQ_KUF_STOCKLIST, &QZKUFMgr::OnStockListRequest},
        {REQ_KUF_STOCKDETAIL, &QZKUFMgr::OnStockDetailRequest},
        {REQ_KUF_REVIEW, &QZKUFMgr::OnReviewRequest},
        {REQ_KUF_STOCKCHANGEHISTORY, &QZKUFMgr::OnStockChangeHistoryRequest},
        {REQ_KUF_ESTIMATIONCHANNEL, &QZKUFMgr::OnEstimationChannelRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

const char* QZKUFMgr::SortFieldName(int code) {
    // The range check comes before the indexing, so a host value such as 0 or 12 gives "" instead
    // of reading outside the table. The upper bound must grow with the table.
    return code >= 1 && code <= 11 ? kSortFields[code - 1] : "";
}

const char* QZKUFMgr::FilterTagName(int code) {
    return code >= 1 && code <= 7 ? kFilterTags[code - 1] : "";
}

// --- Handlers ------------------------------------------------------------------------------

void QZKUFMgr::OnTopRequest(QzRequest* request) {
    if (!request) return;
    // The last two arguments form the path, here kuf/top, and the member pointer names the parser
    // for the answer. The other handlers build their requests the same way.
    SendGetRequest(NewFamilyRequest(this, &QZKUFMgr::ParseTop, request, "kuf", "top"));
}

void QZKUFMgr::OnIncomeStatRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZKUFMgr::ParseIncomeStat, request, "kuf", "incomeStat");
    // The request's own record is read rather than the host's pointer, so a host that passes no
    // record gets the defaults.
    const int32_t period = req->RequestRecord()->timePeriod;
    // Only 0 means "not given"; a negative period is sent as it is.
    if (period != 0) req->AddInt64Param("timePeriod", period);
    SendGetRequest(req);
}

void QZKUFMgr::OnStockAllRequest(QzRequest* request) {
    if (!request) return;
    // The onlySelfStocks flag is not sent. It stays in the request record and takes effect in
    // ParseStockAll, once the whole pool has arrived.
    SendGetRequest(NewFamilyRequest(this, &QZKUFMgr::ParseStockAll, request, "kuf", "stockAll"));
}

void QZKUFMgr::OnStockListRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZKUFMgr::ParseStockList, request, "kuf", "stockList");
    const QZKUFStockListRequest& r = *req->RequestRecord();
    // Accepts the stock-list codes only; a change-history code such as 9 sends no sortField.
    AddSort(*req, r.sortField, 1, 7, r.sortType);
    AddPage(*req, r.pageNo, r.pageSize, r.onlyOptional);
    std::string types;
    // Select types are numbered from 1, so element 0 of the array is not looked at. With elements
    // 1 and 3 set the text becomes "1,3".
    for (int i = 1; i <= 3; ++i) {
        if (!r.selectTypes[i]) continue;
        if (!types.empty()) types += ',';
        types += std::to_string(i);
    }
    // With no type chosen the parameter is left out, whereas filterTags below is sent even when
    // empty.
    if (!types.empty()) req->AddParam("selectTypes", types);
    req->AddInt64Param("disableReview", r.disableReview ? 1 : 0);
    req->AddParam("filterLogic", r.filterLogic != 0 ? "or" : "and");
    std::string tags;
    // Codes 1 to 7 again leave element 0 unread; with 2 and 7 set the text is
    // "quant_talvikor,quant_sundrak".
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
    auto req = NewFamilyRequest(this, &QZKUFMgr::ParseStockDetail, request, "kuf", "stockDetail");
    const StockID& stock = req->RequestRecord()->stock;
    // Leaves before anything is submitted, so the host gets no answer to a detail request with an
    // empty code. A request without a record ends here too, as the default stock has no code.
    if (StockCodeText(stock).empty()) return;
    AddStock(*req, stock);
    req->AddParam("change", "0");
    SendGetRequest(req);
}

void QZKUFMgr::OnReviewRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZKUFMgr::ParseReview, request, "kuf", "review");
    // There is no check for an empty code here: a request without a record still goes out, with an
    // empty symbol.
    AddStock(*req, req->RequestRecord()->stock);
    SendGetRequest(req);
}

void QZKUFMgr::OnStockChangeHistoryRequest(QzRequest* request) {
    if (!request) return;
    auto req =
        NewFamilyRequest(this, &QZKUFMgr::ParseStockChangeHistory, request, "kuf", "stockChangeHistory");
    const QZKUFStockChangeHistoryRequest& r = *req->RequestRecord();
    // The mirror image of the stock list: codes 8 to 11 are sent and a stock-list code such as 3
    // is dropped.
    AddSort(*req, r.sortField, 8, 11, r.sortType);
    AddPage(*req, r.pageNo, r.pageSize, r.onlyOptional);
    SendGetRequest(req);
}

void QZKUFMgr::OnEstimationChannelRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZKUFMgr::ParseEstimationChannel, request, "kuf", "estimationChannel");
    const QZKUFEstimationChannelRequest& r = *req->RequestRecord();
    AddStock(*req, r.stock);
    // Sent even when it is 0, unlike the timePeriod of the income figures.
    req->AddInt64Param("period", r.period);
    SendGetRequest(req);
}

// --- Parse members -------------------------------------------------------------------------

void QZKUFMgr::ParseTop(std::shared_ptr<QZDataComRequest>& request, QZKUFTopResponse& response,
                        const Json::Value& root) {
    // StartInfo gives no record when the root is not a JSON object. The response then keeps an
    // empty info pointer, which is how a broken answer differs from an empty one.
    QZKUFTopInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    // Looking up a member by name in a JsonCpp value that is neither an object nor null is an
    // error, so the kind is tested first. Leaving here still hands the host an info record, with
    // its defaults. The other parsers guard "data" for the same reason.
    if (!data.isObject()) return;
    ReadObjectList(data["list"], info->list, ReadTopStock);
}

void QZKUFMgr::ParseIncomeStat(std::shared_ptr<QZKUFIncomeStatRequest>& request,
                               QZKUFIncomeStatResponse& response, const Json::Value& root) {
    QZKUFIncomeStatInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    ReadMillisecondTime(data["updateTime"], info->updateTime);
    info->currentEarnings = U::ParseDoubleData(data["currentEarnings"]);
    info->annualizedReturn = U::ParseDoubleData(data["annualizedReturn"]);
    info->maxUp = U::ParseDoubleData(data["maxUp"]);
    info->overCumulativeReturns = U::ParseDoubleData(data["overCumulativeReturns"]);
    // The two curves are read separately and may differ in length or be missing; nothing pairs
    // their points by index.
    ReadObjectList(data["tolvarin"], info->tolvarin, ReadPoint);
    ReadObjectList(data["sh300"], info->sh300, ReadPoint);
}

void QZKUFMgr::ParseStockAll(std::shared_ptr<QZKUFStockAllRequest>& request, QZKUFStockAllResponse& response,
                             const Json::Value& root) {
    QZKUFStockAllInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    // Here "data" is the array itself, not an object with a "list".
    if (data.isArray()) {
        for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
            const Json::Value& item = data[i];
            // Skipped outright, unlike in ReadObjectList: a default record would put an entry
            // under an empty stock into the map.
            if (!item.isObject()) continue;
            // Assignment lets a later duplicate win. If 600000 comes with 1000 and again with
            // 4000, its buy time ends as 4 seconds.
            info->stocks[ReadStockID(item)] = ReadMillisecondTime(item["buyTime"]);
        }
    }
    if (!request || !request->onlySelfStocks) return;
    auto narrowed = std::make_shared<QZKUFStockAllInfo>();
    // The narrowed map replaces the pool only on success, so without a data manager the whole pool
    // stays. After the assignment info may point to a released record and must not be used.
    if (NarrowToSelfStocks(*info, *narrowed)) response.info = narrowed;
}

void QZKUFMgr::ParseStockList(std::shared_ptr<QZKUFStockListRequest>& request,
                              QZKUFStockListResponse& response, const Json::Value& root) {
    QZKUFStockListInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    // Taken from the answer, not counted: it can be 57 while the page holds 3 records.
    info->total = U::ParseIntData(data["total"], 0);
    ReadObjectList(data["list"], info->list, ReadListStock);
}

void QZKUFMgr::ParseStockChangeHistory(std::shared_ptr<QZKUFStockChangeHistoryRequest>& request,
                                       QZKUFStockChangeHistoryResponse& response, const Json::Value& root) {
    QZKUFStockChangeHistoryInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->total = U::ParseIntData(data["total"], 0);
    ReadObjectList(data["list"], info->list, ReadChange);
}

void QZKUFMgr::ParseStockDetail(std::shared_ptr<QZKUFStockDetailRequest>& request,
                                QZKUFStockDetailResponse& response, const Json::Value& root) {
    QZKUFStockDetailInfo* info = StartInfo(request, response, root);
    if (!info) return;
    // The code stands beside "data", not in it, and is stored before any early return so that the
    // host can see it in either case.
    info->code = U::ParseIntData(root["code"], 0);
    // Checked before "data" is touched: with a no-data code the card keeps its defaults even if
    // the answer also carries a "data" object.
    for (int32_t noData : kNoDataCodes) {
        if (info->code == noData) {
            response.success = false;
            info->message = U::ParseStringWData(root["message"]);
            return;
        }
    }
    // Any other code counts as success, 500 included, and message stays empty. Set explicitly, so
    // the outcome does not depend on what the response held before.
    response.success = true;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    ReadMillisecondTime(data["buyTime"], info->buyTime);
    info->buyPrice = U::ParseDoubleData(data["buyPrice"]);
    info->returns = U::ParseDoubleData(data["returns"]);
    info->selectType = U::ParseIntData(data["selectType"], 0);
    info->selectTypeLabel = U::ParseStringWData(data["selectTypeLabel"]);
    info->consecutiveCount = U::ParseIntData(data["consecutiveCount"], 0);
    info->selectCount = U::ParseIntData(data["selectCount"], 0);
    info->totalCount = U::ParseIntData(data["totalCount"], 0);
    ReadMillisecondTime(data["reviewUpdateTime"], info->reviewUpdateTime);
    info->review = U::ParseStringWData(data["review"]);
    ReadMillisecondTime(data["financialReportTime"], info->financialReportTime);
    ReadObjectList(data["selectRecords"], info->selectRecords, ReadSelectRecord);
    const Json::Value& returns = data["selectReturns"];
    // Only the first element is used. If it is not an object, selectReturn keeps its defaults even
    // when a later element is usable.
    if (returns.isArray() && !returns.empty() && returns[0].isObject()) {
        const Json::Value& first = returns[0];
        QZKUFSelectReturn& r = info->selectReturn;
        ReadMillisecondTime(first["buyTime"], r.buyTime);
        ReadMillisecondTime(first["sellTime"], r.sellTime);
        // Read from data and not from first, so a "consecutiveCount" inside the element is
        // ignored.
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
    ReadMillisecondTime(data["reviewUpdateTime"], info->reviewUpdateTime);
    info->review = U::ParseStringWData(data["review"]);
}

void QZKUFMgr::ParseEstimationChannel(std::shared_ptr<QZKUFEstimationChannelRequest>& request,
                                      QZKUFEstimationChannelResponse& response, const Json::Value& root) {
    QZKUFEstimationChannelInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    // The stock is the one named by the answer, not copied from the request.
    info->stock = ReadStockID(data);
    // Keeps the low 32 bits of the number: 4294967299, which is 4294967296 + 3, becomes 3.
    const auto period = static_cast<int32_t>(static_cast<uint32_t>(U::ParseUInt64Data(data["period"])));
    // The host can rely on 1, 3, 5 or 0; a 2 or 4 in the answer becomes 0.
    info->period = period == 1 || period == 3 || period == 5 ? period : 0;
    info->isEmpty = U::ParseBoolData(data["isEmpty"], false);
    // The explicit 0.0 applies only once "data" is an object. For any other "data" the function
    // has already returned and the price keeps the missing marker.
    info->priceMin = U::ParseDoubleData(data["priceMin"], 0.0);
    info->priceMax = U::ParseDoubleData(data["priceMax"], 0.0);
    ReadObjectList(data["pePrice"], info->pePrice, ReadPePoint);
}

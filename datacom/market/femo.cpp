/*
 * Turns host requests for five ids into GET calls of the URL group "femo", and their JSON answers
 * into typed records. Init binds the ids to the handlers; a handler lets NewFamilyRequest join the
 * host's request to a parse method, adds parameters from the record that the new request holds,
 * and submits it. The parse method later fills response.info from the member "data". Arrays are
 * mostly resized first and filled by position, so a skipped element keeps its defaults, while
 * clues are appended. QZFEMOMgr has no data members of its own, so handlers and parse methods
 * share nothing but the request and response records.
 */
#include "datacom/market/femo.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/base_data.h"

namespace {

// The initialiser is run for its effect: it installs the manager in its slot during static
// initialisation, with no call from elsewhere. The constant itself is not read in this file.
const bool kInstalled = QZBusinessManager::InstallManager<QZFEMOMgr>(QZBusinessManager::Slot_FEMO);

// The position is the host's sort number minus one, so a reordered entry would silently sort by
// another column.
constexpr const char* kSortFields[] = {"tipsTime",      "maxRate", "buildUpRate", "selectedDay",
                                       "selectedPrice", "lastPx",  "tipsNumber",  "pxChangeRate"};

using Read = QZJsonParseUtils;
// Fallback for each double read below. Integer reads fall back to 0, so for them an absent member
// and a real zero look alike.
constexpr double kNaN = QZJsonParseUtils::kMissingDouble;

// True when `value` is an array with at least one element.
bool NonEmptyArray(const Json::Value& value) {
    // The kind is tested first because empty() also answers for objects: {"a":1} is not empty, yet
    // indexing it by number would fail.
    return value.isArray() && !value.empty();
}

}  // namespace

using namespace std::placeholders;

// The handlers all have the same signature, so a wrong pairing of id and handler would still
// compile.
void QZFEMOMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZFEMOMgr> kHandlers[] = {
        {REQ_FEMO_TOP, &QZFEMOMgr::OnTopRequest},
        {REQ_FEMO_INDEX, &QZFEMOMgr::OnIndexRequest},
        {REQ_FEMO_CLUEPOOL, &QZFEMOMgr::OnCluePoolRequest},
        {REQ_FEMO_STOCKDETAIL, &QZFEMOMgr::OnStockDetailRequest},
        {REQ_FEMO_STOCKPOOL, &QZFEMOMgr::OnStockPoolRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

// The range is tested before the subtraction: 6 gives index 5, "lastPx", while 0 and 9 give null
// and the caller then leaves the parameter out.
const char* QZFEMOMgr::SortFieldName(int32_t sortField) {
    return sortField >= 1 && sortField <= 8 ? kSortFields[sortField - 1] : nullptr;
}

// This call has no parameters. As in the other handlers, a null request is ignored and nothing is
// sent.
void QZFEMOMgr::OnTopRequest(QzRequest* request) {
    if (!request) return;
    SendGetRequest(NewFamilyRequest(this, &QZFEMOMgr::ParseTop, request, "femo", "top"));
}

void QZFEMOMgr::OnIndexRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZFEMOMgr::ParseIndex, request, "femo", "index");
    // Read from the new request's record, which exists with its defaults when the host passed
    // none; timePeriod then goes out as 0.
    req->AddInt64Param("timePeriod", req->RequestRecord()->timePeriod);
    SendGetRequest(req);
}

void QZFEMOMgr::OnCluePoolRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZFEMOMgr::ParseCluePool, request, "femo", "cluePool");
    const QZFEMOCluePoolRequest& record = *req->RequestRecord();
    // The fields are unsigned 32-bit, and widening them to 64 bits keeps 4294967295 from turning
    // into -1. Page 0 is sent as it is, unlike in the stock pool.
    req->AddInt64Param("pageNo", record.pageNo);
    req->AddInt64Param("pageSize", record.pageSize);
    SendGetRequest(req);
}

void QZFEMOMgr::OnStockDetailRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZFEMOMgr::ParseStockDetail, request, "femo", "stockDetail");
    // Refers into the record held by req, so it is valid only as long as that request lives.
    const StockID& stock = req->RequestRecord()->stock;
    req->AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(stock.market));
    // The record's copy holds at most 31 characters and a NUL, whatever the host's field held.
    req->AddParam("symbol", stock.code);
    req->AddInt64Param("change", 0);
    SendGetRequest(req);
}

void QZFEMOMgr::OnStockPoolRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZFEMOMgr::ParseStockPool, request, "femo", "stockPool");
    // Not const, because the page is corrected in the record itself. The response hands the same
    // record back, so the host sees the page that was really asked for.
    QZFEMOStockPoolRequest& record = *req->RequestRecord();
    // Must come before the parameters are added, or the URL and the returned record would
    // disagree: 0 has to become 1 in both.
    if (record.pageNo == 0) record.pageNo = 1;
    req->AddInt64Param("poolType", record.poolType);
    req->AddInt64Param("pageSize", record.pageSize);
    req->AddInt64Param("pageNo", record.pageNo);
    req->AddParam("isUser", record.isUser ? "1" : "0");
    if (const char* field = SortFieldName(record.sortField)) req->AddParam("sortField", field);
    // Tested apart from the column, so a default record sends "desc" with no sortField. A value
    // such as 2 or -1 sends no direction.
    if (record.sortType == 0 || record.sortType == 1)
        req->AddParam("sortType", record.sortType == 0 ? "desc" : "asc");
    SendGetRequest(req);
}

// Works without StartInfo: any object root gets an info, even with no "data", so the host finds an
// empty list there instead of a null pointer. The request is unnamed because this response has no
// member for it.
void QZFEMOMgr::ParseTop(std::shared_ptr<QZFEMOTopRequest>&, QZFEMOTopResponse& response,
                         const Json::Value& root) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZFEMOTopInfo>();
    // Published before anything is read. Both pointers share one object, so items filled later are
    // visible through the response, and those already read stay if a reader throws.
    response.info = info;
    const Json::Value& data = root["data"];
    if (!NonEmptyArray(data)) return;
    info->list.resize(data.size());
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& e = data[i];
        // Skipping keeps the item at its index with default values. Looking up a name in a number
        // or text would make jsoncpp throw.
        if (!e.isObject()) continue;
        QZFEMOTopItem& item = info->list[i];
        item.stock = ReadStockID(e);
        // Milliseconds become whole seconds, cut toward zero: 1999 gives 1. An absent member reads
        // as time 0, which is a valid time, unlike the time of a skipped item.
        ReadMillisecondTime(e["tradDay"], item.tradDay);
        item.maxRate = Read::ParseDoubleData(e["maxRate"], kNaN);
        item.number = Read::ParseIntData(e["number"], 0);
        item.cuesTitle = Read::ParseStringWData(e["cuesTitle"]);
    }
}

void QZFEMOMgr::ParseIndex(std::shared_ptr<QZFEMOIndexRequest>& request, QZFEMOIndexResponse& response,
                           const Json::Value& root) {
    // A null return means that "data" cannot be read, and response.info then stays null. Otherwise
    // StartInfo has already made the info that is filled below.
    const Json::Value* member = StartInfo(request, response, root, "data");
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    info->currentEarnings = Read::ParseDoubleData(data["currentEarnings"], kNaN);
    info->annualizedReturn = Read::ParseDoubleData(data["annualizedReturn"], kNaN);
    info->maxUp = Read::ParseDoubleData(data["maxUp"], kNaN);
    ReadMillisecondTime(data["updateTime"], info->updateTime);
    ParseReturnSeries(data["treasure"], info->treasure);
    ParseReturnSeries(data["sh300"], info->sh300);
}

// Expects an empty vector, since resize would leave old points at the positions of skipped
// elements. A value that is no array, or an empty one, leaves it untouched.
void QZFEMOMgr::ParseReturnSeries(const Json::Value& value, std::vector<QZFEMOReturnPoint>& out) {
    if (!NonEmptyArray(value)) return;
    out.resize(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value& e = value[i];
        if (!e.isObject()) continue;
        ReadMillisecondTime(e["tradingDay"], out[i].tradingDay);
        out[i].cumulativeReturns = Read::ParseDoubleData(e["cumulativeReturns"], kNaN);
    }
}

void QZFEMOMgr::ParseCluePool(std::shared_ptr<QZFEMOCluePoolRequest>& request,
                              QZFEMOCluePoolResponse& response, const Json::Value& root) {
    const Json::Value* member = StartInfo(request, response, root, "data");
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    const Json::Value& list = data["List"];
    // Returns before the total is read, so an answer with "total" 57 and an empty "List" still
    // reports 0.
    if (!NonEmptyArray(list)) return;
    // Read before the loop, so the total is kept even when a later list element ends the parse.
    info->total = Read::ParseIntData(data["total"], 0);
    // An element that is neither an object nor null throws here and ends the parse.
    for (const Json::Value& e : list) ParseClueList(e["cardList"], info->clues);
}

// Closes up the gaps instead of keeping positions: a clue, the number 3 and another clue give two
// items. Because it appends, the clue pool can gather several card lists into one vector.
void QZFEMOMgr::ParseClueList(const Json::Value& value, std::vector<QZFEMOClueItem>& out) {
    if (!NonEmptyArray(value)) return;
    for (const Json::Value& e : value) {
        if (!e.isObject()) continue;
        // Built aside and appended only after all its reads, so a throw halfway leaves no partly
        // filled clue in the list.
        QZFEMOClueItem item;
        item.stock = ReadStockID(e);
        ReadMillisecondTime(e["feedTime"], item.feedTime);
        item.maxRate = Read::ParseDoubleData(e["maxRate"], kNaN);
        item.tipsNumber = Read::ParseIntData(e["tipsNumber"], 0);
        item.clueType = Read::ParseIntData(e["clueType"], 0);
        item.type = Read::ParseStringWData(e["type"]);
        item.cuesTitle = Read::ParseStringWData(e["cuesTitle"]);
        // The member is read twice, as text and as number, and each reader accepts only its own
        // kind. The number 1 gives an empty type and true; the text "1" gives "1" and false.
        item.typeIsOne = Read::ParseIntData(e["type"], 0) == 1;
        const Json::Value& excess = e["excessDetail"];
        if (NonEmptyArray(excess)) {
            item.excessDetail.resize(excess.size());
            for (Json::ArrayIndex i = 0; i < excess.size(); ++i) {
                if (!excess[i].isObject()) continue;
                item.excessDetail[i].name = Read::ParseStringWData(excess[i]["name"]);
                item.excessDetail[i].value = Read::ParseStringWData(excess[i]["value"]);
            }
        }
        out.push_back(std::move(item));
    }
}

// Card, record and pool are read independently: a card that is no object leaves its figures at
// their defaults, and the other two are still read.
void QZFEMOMgr::ParseStockDetail(std::shared_ptr<QZFEMOStockDetailRequest>& request,
                                 QZFEMOStockDetailResponse& response, const Json::Value& root) {
    const Json::Value* member = StartInfo(request, response, root, "data");
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    const Json::Value& card = data["card"];
    if (card.isObject()) {
        info->buildUpRate = Read::ParseDoubleData(card["buildUpRate"], kNaN);
        info->maxRate = Read::ParseDoubleData(card["maxRate"], kNaN);
        info->tipsNumber = Read::ParseIntData(card["tipsNumber"], 0);
    }
    const Json::Value& record = data["record"];
    if (NonEmptyArray(record)) {
        info->record.resize(record.size());
        for (Json::ArrayIndex i = 0; i < record.size(); ++i) {
            const Json::Value& e = record[i];
            if (!e.isObject()) continue;
            ReadMillisecondTime(e["tradDay"], info->record[i].tradDay);
            info->record[i].price = Read::ParseDoubleData(e["price"], kNaN);
            info->record[i].isSelect = Read::ParseBoolData(e["isSelect"], false);
        }
    }
    ParseClueList(data["pool"], info->pool);
}

// The order decides what survives a bad element: the total comes first, and the pool stays empty
// when the calendar ends the parse.
void QZFEMOMgr::ParseStockPool(std::shared_ptr<QZFEMOStockPoolRequest>& request,
                               QZFEMOStockPoolResponse& response, const Json::Value& root) {
    const Json::Value* member = StartInfo(request, response, root, "data");
    if (!member) return;
    const Json::Value& data = *member;
    const auto& info = response.info;
    info->total = Read::ParseUIntData(data["total"], 0);
    const Json::Value& calendar = data["calendar"];
    if (NonEmptyArray(calendar)) {
        info->calendar.resize(calendar.size());
        for (Json::ArrayIndex i = 0; i < calendar.size(); ++i) {
            // Set before the name is read, so the entry that throws still has its index. With an
            // object, 3 and another object the indexes are 0, 1 and 0, as the third is not
            // reached.
            info->calendar[i].index = static_cast<int32_t>(i);
            // An element that is neither an object nor null throws here and ends the parse.
            info->calendar[i].poolName = Read::ParseStringWData(calendar[i]["poolName"]);
        }
    }
    ParsePoolStocks(data["pool"], info->pool);
}

void QZFEMOMgr::ParsePoolStocks(const Json::Value& value, std::vector<QZFEMOPoolStock>& out) {
    if (!NonEmptyArray(value)) return;
    // Sized before reading, so the list has the answer's full length even after a throw; the
    // element that failed and those behind it keep the record defaults.
    out.resize(value.size());
    // Elements are not tested: a null one reads the defaults, one of another kind throws.
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value& e = value[i];
        QZFEMOPoolStock& stock = out[i];
        stock.stock = ReadStockID(e);
        ReadMillisecondTime(e["tipsTime"], stock.tipsTime);
        stock.maxRate = Read::ParseDoubleData(e["maxRate"], kNaN);
        stock.buildUpRate = Read::ParseDoubleData(e["buildUpRate"], kNaN);
        stock.selectedDay = Read::ParseUIntData(e["selectedDay"], 0);
        stock.selectedPrice = Read::ParseDoubleData(e["selectedPrice"], kNaN);
        stock.tipsNumber = Read::ParseUIntData(e["tipsNumber"], 0);
    }
}

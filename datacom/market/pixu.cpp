/*
 * Asks for theme lists, theme details, member stocks and a stock pool, and turns the JSON answers
 * into typed records. Each handler builds a request around the parser that will read its answer,
 * adds parameters or a body where needed, and sends it. For the list and the detail the MEVO
 * switch picks method, parser and payload key together, so these must change together; the two
 * forms then share one reading function. Array elements that are not objects keep their index as
 * default records, so positions match the answer.
 */
#include "datacom/market/pixu.h"

#include <functional>

#include "common/text.h"
#include "datacom/core/answer_readers.h"
#include "datacom/core/format_string.h"
#include "datacom/core/request_framework.h"

namespace {

// Evaluated during static initialization for its effect: the manager is installed in its slot.
const bool kInstalled = QZBusinessManager::InstallManager<QZPIXUMgr>(QZBusinessManager::Slot_PIXU);

// A trading day as the services take it: the time stamp, unscaled, in decimal.
std::string DayText(const QZTimeTD& day) {
    return std::to_string(day.toTimeStamp());
}

// Requests whose record is the empty one: the host's parameter record is not read.
QzRequest WithoutParams(const QzRequest& request) {
    // A copy, so the host's request keeps its params pointer; the other fields are carried over.
    QzRequest bare = request;
    bare.params = nullptr;
    return bare;
}

bool Hyped(const Json::Value& value) {
    // Only 1 counts: a missing key reads as 0, and 2 is false as well.
    return QZJsonParseUtils::ParseUIntData(value, 0) == 1;
}

// The list of either form: `scale` divides the payload's trading day.
void ParseList(QZPIXUListResponse& response, const Json::Value& root, const char* payloadKey, int64_t scale) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZPIXUListInfo>();
    // Attached before the payload is checked, so an object root with a missing or wrong payload
    // gives an info with an empty list rather than none.
    response.info = info;
    const Json::Value& payload = root[payloadKey];
    if (!payload.isObject()) return;
    // Integer division drops the milliseconds: 1704153600999 / 1000 is 1704153600. The POST form
    // passes 1 and keeps the seconds as read.
    info->tradingDay.Reset(QZJsonParseUtils::ParseInt64Data(payload["tradingDay"], 0) / scale);
    const Json::Value& list = payload["list"];
    if (!list.isArray() || list.empty()) return;
    info->list.resize(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& e = list[i];
        // jsoncpp allows lookup by key only on objects and null, so other elements must be skipped
        // before a member such as "score" is looked up.
        if (!e.isObject()) continue;
        QZPIXUListItem& item = info->list[i];
        item.stock = ReadStockID(e, "symbol");
        // A missing score stays distinct from a score of 0.
        item.score = QZJsonParseUtils::ParseDoubleData(e["score"], QZJsonParseUtils::kMissingDouble);
        item.level = QZJsonParseUtils::ParseIntData(e["level"], 0);
        item.day29WindLevel = QZJsonParseUtils::ParseUIntData(e["day29WindLevel"], 0);
        item.currWindLevel = QZJsonParseUtils::ParseUIntData(e["currWindLevel"], 0);
        item.day29CountHype = QZJsonParseUtils::ParseUIntData(e["day29CountHype"], 0);
        item.currCountHype = Hyped(e["currCountHype"]);
        item.isNew = Hyped(e["isNew"]);
    }
}

void ParseDetail(std::shared_ptr<QZPIXUDetailRequest>& request, QZPIXUDetailResponse& response,
                 const Json::Value& root, const char* payloadKey) {
    // StartInfo stores the request in the response whatever the answer, and returns null when the
    // root is not an object, so a failed answer can still be matched to its question.
    QZPIXUDetailInfo* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& payload = root[payloadKey];
    if (!payload.isObject()) return;
    info->day29WindLevel = QZJsonParseUtils::ParseUIntData(payload["day29WindLevel"], 0);
    info->currWindLevel = QZJsonParseUtils::ParseUIntData(payload["currWindLevel"], 0);
    info->day29CountHype = QZJsonParseUtils::ParseUIntData(payload["day29CountHype"], 0);
    info->currCountHype = Hyped(payload["currCountHype"]);
    const Json::Value& history = payload["upLimitInfo"];
    if (!history.isArray() || history.empty()) return;
    info->upLimitInfo.resize(history.size());
    for (Json::ArrayIndex i = 0; i < history.size(); ++i) {
        const Json::Value& e = history[i];
        if (!e.isObject()) continue;
        // Milliseconds in both forms, unlike the list's day, so no scale is passed in.
        info->upLimitInfo[i].tradingDay = ReadMillisecondTime(e["tradingDay"]);
        info->upLimitInfo[i].countUpLimit = QZJsonParseUtils::ParseUIntData(e["countUpLimit"], 0);
    }
}

}  // namespace

using namespace std::placeholders;

void QZPIXUMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZPIXUMgr> kHandlers[] = {
        {REQ_PIXU_LIST, &QZPIXUMgr::OnListRequest},
        {REQ_PIXU_DETAIL, &QZPIXUMgr::OnDetailRequest},
        {REQ_PIXU_PEAKSCOUT, &QZPIXUMgr::OnPeakScoutRequest},
        {REQ_PIXU_CONSTITUENT, &QZPIXUMgr::OnConstituentRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZPIXUMgr::OnListRequest(QzRequest* request) {
    if (!request) return;
    if (QZBaseData::IsMEVO()) {
        auto req = NewFamilyRequest(this, &QZPIXUMgr::ParseListPost, request, "pixu", "list");
        const QZTimeTD& day = req->RequestRecord()->tradingDay;
        // The day goes out as a quoted string here, {"tradingDay":"1704153600"}, whereas the
        // constituent body holds it as a bare number. With no valid day the body is still a JSON
        // object, not an empty text.
        req->body = day.isValid() ? FormatString(R"({"tradingDay":"%s"})", DayText(day).c_str()) : "{}";
        req->signKind = ReqContent_Params;
        SendPostRequest(req);
        return;
    }
    // The GET form takes no day: the host's record is dropped and nothing is added to the request.
    QzRequest bare = WithoutParams(*request);
    SendGetRequest(NewFamilyRequest(this, &QZPIXUMgr::ParseListGet, &bare, "pixu", "list"));
}

void QZPIXUMgr::OnDetailRequest(QzRequest* request) {
    if (!request) return;
    const bool post = QZBaseData::IsMEVO();
    // Both parsers must keep the same signature, or the conditional has no common type.
    auto req = NewFamilyRequest(this, post ? &QZPIXUMgr::ParseDetailPost : &QZPIXUMgr::ParseDetailGet,
                                request, "pixu", "detail");
    const QZPIXUDetailRequest& record = *req->RequestRecord();
    req->AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(record.stock.market));
    req->AddParam("symbol", StockCodeText(record.stock));
    req->AddInt64Param("limit", record.limit);
    // The three parameters above are common to both forms; the day is added only past this return,
    // which keeps it out of the GET.
    if (!post) {
        SendGetRequest(req);
        return;
    }
    if (record.tradingDay.isValid()) req->AddParam("tradingDay", DayText(record.tradingDay));
    req->signKind = ReqContent_Params;
    SendPostRequest(req);
}

void QZPIXUMgr::OnConstituentRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZPIXUMgr::ParseConstituent, request, "pixu", "constituent");
    const QZPIXUConstituentRequest& record = *req->RequestRecord();
    // The code comes from the host: escaped, so that it stays one JSON string.
    const std::string market = JsonEscape(QZBaseDataConvert::ConvertCodeToMarketName(record.stock.market));
    const std::string symbol = JsonEscape(StockCodeText(record.stock));
    if (record.tradingDay.isValid()) {
        // DayText is plain decimal, so it can stand unquoted as a JSON number.
        req->body = FormatString(R"({"market":"%s","symbol":"%s","tradingDay":%s})",
                                 {market, symbol, DayText(record.tradingDay)});
    } else {
        req->body = FormatString(R"({"market":"%s","symbol":"%s"})", {market, symbol});
    }
    req->signKind = ReqContent_Params;
    SendPostRequest(req);
}

void QZPIXUMgr::OnPeakScoutRequest(QzRequest* request) {
    if (!request) return;
    QzRequest bare = WithoutParams(*request);
    auto req = NewFamilyRequest(this, &QZPIXUMgr::ParsePeakScoutPool, &bare, "pixu", "peakScout");
    // One page of up to 1000 stocks is asked for, and no second page follows.
    req->AddInt64Param("pageNo", 1);
    req->AddInt64Param("pageSize", 1000);
    req->AddParam("symbolType", "sh,sz,bj");
    SendGetRequest(req);
}

void QZPIXUMgr::ParseListGet(std::shared_ptr<QZDataComRequest>&, QZPIXUListResponse& response,
                             const Json::Value& root) {
    ParseList(response, root, "data", 1000);
}

void QZPIXUMgr::ParseListPost(std::shared_ptr<QZPIXUListRequest>&, QZPIXUListResponse& response,
                              const Json::Value& root) {
    ParseList(response, root, "resObject", 1);
}

void QZPIXUMgr::ParseDetailGet(std::shared_ptr<QZPIXUDetailRequest>& request, QZPIXUDetailResponse& response,
                               const Json::Value& root) {
    ParseDetail(request, response, root, "data");
}

void QZPIXUMgr::ParseDetailPost(std::shared_ptr<QZPIXUDetailRequest>& request, QZPIXUDetailResponse& response,
                                const Json::Value& root) {
    ParseDetail(request, response, root, "resObject");
}

void QZPIXUMgr::ParsePeakScoutPool(std::shared_ptr<QZDataComRequest>&, QZPeakScoutPoolResponse& response,
                                   const Json::Value& root) {
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    const Json::Value& pool = data["poolList"];
    // The list is the whole response: with no info pointer, a malformed answer and an empty pool
    // both leave it empty.
    ReadObjectList(pool, response.poolList,
                   [](const Json::Value& e, StockID& stock) { stock = ReadStockID(e); });
}

void QZPIXUMgr::ParseConstituent(std::shared_ptr<QZPIXUConstituentRequest>& request,
                                 QZPIXUConstituentResponse& response, const Json::Value& root) {
    QZPIXUConstituentInfo* info = StartInfo(request, response, root);
    if (!info) return;
    // The members are the payload itself, an array directly under resObject, whatever the edition.
    const Json::Value& members = root["resObject"];
    if (!members.isArray()) return;
    info->list.resize(members.size());
    for (Json::ArrayIndex i = 0; i < members.size(); ++i) {
        const Json::Value& e = members[i];
        if (!e.isObject()) continue;
        QZPIXUConstituentItem& item = info->list[i];
        item.stock = ReadStockID(e, "stockCode");
        item.stockName = QZJsonParseUtils::ParseStringWData(e["stockName"]);
        // Read as universal time, so 2024-01-02 gives 1704153600 whatever the machine's time zone.
        item.tradeDate.Reset(QZJsonParseUtils::ParseStringData(e["tradeDate"]).c_str(), "%04d-%02d-%02d",
                             TIMETD_UTC);
        item.doublePurple = QZJsonParseUtils::ParseIntData(e["doublePurple"], 0);
        item.continueLimitUpBoardNum = QZJsonParseUtils::ParseUIntData(e["continueLimitUpBoardNum"], 0);
        item.leaderStockTagStatus = QZJsonParseUtils::ParseIntData(e["leaderStockTagStatus"], 0);
    }
}

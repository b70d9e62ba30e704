/*
 * Turns host requests for the dragon-tiger list into GET requests and their JSON answers into
 * typed responses. Init binds each request id to an On handler, which builds a request tied to its
 * Parse member and to a key of the "bexo" URL group, adds the parameters and sends it. When the
 * answer comes, the Parse member reads the common envelope first and, for the list-like answers,
 * passes "resObject" to a static item parser. QZBEXOMgr adds no fields of its own, so everything
 * about one exchange lives in its request and response.
 */
#include "datacom/market/bexo.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/datacom_helpers.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/base_data.h"

namespace {

// The initializer matters for its side effect: it installs the manager type in its slot during
// static initialization, so this object file has to be linked in for the family to exist.
const bool kInstalled = QZBusinessManager::InstallManager<QZBEXOMgr>(QZBusinessManager::Slot_BEXO);

// Used both to write dates into parameters and to read them from answers; month and day are
// padded, so day 5 is "05".
constexpr const char* kDateFormat = "%04d-%02d-%02d";

struct TagRow {
    const wchar_t* text;
    int kind;
};
// Kind 0 must not appear here, because TagKindOf returns it for an unknown text and such labels
// are dropped. The texts are all different and compared whole, so the order of rows does not
// matter.
constexpr TagRow kTags[] = {
    {L"游资卖", 2}, {L"席位卖", 2}, {L"游资买", 1},   {L"席位买", 1},   {L"巨买", 1},
    {L"爆买", 1},   {L"独大", 1},   {L"机构超买", 1}, {L"机构强买", 1}, {L"机构弱买", 1},
    {L"控盘", 1},   {L"3日", 1},    {L"连买", 1},     {L"席位合力", 1},
};

// Greatest first; a NaN amount goes last, so the order stays a valid one for the sort.
bool GreaterAmount(double a, double b) {
    // For 5 and NaN this gives true one way and false the other; for two NaN it gives false both
    // ways, so they count as equal. A bare a > b would make NaN equal to every number while the
    // numbers differ among themselves, which std::sort does not allow.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a > b;
}

// Steps every parse member starts with; the "resObject" member, or null when the root is no object.
template <class Req, class Resp>
const Json::Value* ReadEnvelope(std::shared_ptr<Req>& request, Resp& response, const Json::Value& root) {
    // Set before the root is checked, so even a malformed answer can be matched to its question.
    response.request = request;
    if (!root.isObject()) return nullptr;
    ReadServiceEnvelope(root, response);
    // The pointer leads into root and must not outlive it. A missing member gives a JSON null
    // value and not a null pointer, so callers still have to check the type.
    return &root["resObject"];
}

}  // namespace

using namespace std::placeholders;

void QZBEXOMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZBEXOMgr> kHandlers[] = {
        {REQ_BEXO_LIST, &QZBEXOMgr::OnDailyListRequest},
        {REQ_BEXO_LATESTTRADEDATE, &QZBEXOMgr::OnLatestTradeDateRequest},
        {REQ_BEXO_GETDETAIL, &QZBEXOMgr::OnDetailRequest},
        {REQ_BEXO_ACTIVESTOCKLIST, &QZBEXOMgr::OnActiveStockListRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZBEXOMgr::OnDailyListRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZBEXOMgr::ParseDailyList, request, "bexo", "list");
    // The reference leads into the record that req holds, so it is good only while req is alive.
    const QZBEXOGetDailyListRequest& record = *req->RequestRecord();
    req->AddParam("tradeDate", record.tradeDate.toDate(kDateFormat, std::string()));
    req->AddInt64Param("type", record.type);
    // Code and market are tested separately, so a stock with just one of them set narrows the
    // query by that one; a leading NUL marks an empty code.
    if (record.stock.code[0] != 0) req->AddParam("stockCode", std::string(record.stock.code));
    if (record.stock.market != 0)
        req->AddParam("market", QZBaseDataConvert::ConvertCodeToMarketName(record.stock.market));
    // Zero and negative values both mean no filter and are left out, whereas type above is sent
    // even when it is 0.
    if (record.filterSt > 0) req->AddInt64Param("filterSt", record.filterSt);
    if (!record.keyword.empty()) req->AddParam("keyword", record.keyword);
    // Sending comes last, after every parameter has been added to the request.
    SendGetRequest(req);
}

void QZBEXOMgr::OnLatestTradeDateRequest(QzRequest* request) {
    if (!request) return;
    SendGetRequest(
        NewFamilyRequest(this, &QZBEXOMgr::ParseLatestTradeDate, request, "bexo", "latestTradeDate"));
}

void QZBEXOMgr::OnDetailRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZBEXOMgr::ParseDetail, request, "bexo", "getDetail");
    // The entry is identified by mainId alone; it is sent whatever its value, 0 included.
    req->AddInt64Param("mainId", req->RequestRecord()->mainId);
    SendGetRequest(req);
}

void QZBEXOMgr::OnActiveStockListRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZBEXOMgr::ParseActiveStockList, request, "bexo", "activeStockList");
    const QZBEXOGetActiveStockListRequest& record = *req->RequestRecord();
    req->AddParam("tradeDate", record.tradeDate.toDate(kDateFormat, std::string()));
    // The day limit is sent even when it is 0; only the code is optional.
    req->AddInt64Param("limitDay", record.limitDay);
    if (!record.code.empty()) req->AddParam("code", record.code);
    SendGetRequest(req);
}

int QZBEXOMgr::TagKindOf(const std::wstring& tag) {
    for (const TagRow& row : kTags) {
        // There is no trimming or partial match: "3日" gives 1, but the same text with a space
        // behind it gives 0.
        if (tag == row.text) return row.kind;
    }
    return 0;
}

void QZBEXOMgr::ParseLatestTradeDate(std::shared_ptr<QZBEXOGetLatestTradeDateRequest>& request,
                                     QZBEXOGetLatestTradeDateResponse& response, const Json::Value& root) {
    const Json::Value* object = ReadEnvelope(request, response, root);
    if (!object) return;
    // Here "resObject" is itself the date text and not an array, so it is read directly.
    const std::string text = QZJsonParseUtils::ParseStringData(*object);
    // An empty text leaves the response's date as constructed. The date is read as local time,
    // while ParseDailyListItems reads its dates as UTC, so keep the two modes in mind when
    // comparing them.
    if (!text.empty()) response.tradeDate.Reset(text.c_str(), kDateFormat, TIMETD_LOCAL);
}

void QZBEXOMgr::ParseDailyList(std::shared_ptr<QZBEXOGetDailyListRequest>& request,
                               QZBEXOGetDailyListResponse& response, const Json::Value& root) {
    const Json::Value* object = ReadEnvelope(request, response, root);
    // Anything but an array leaves info null, while an empty array gets an info with an empty
    // list, so the receiver can tell no data from no entries.
    if (!object || !object->isArray()) return;
    response.info = std::make_shared<QZBEXOGetDailyListInfo>();
    ParseDailyListItems(*object, response.info->list);
}

void QZBEXOMgr::ParseDetail(std::shared_ptr<QZBEXOGetDetailRequest>& request,
                            QZBEXOGetDetailResponse& response, const Json::Value& root) {
    const Json::Value* object = ReadEnvelope(request, response, root);
    if (!object || !object->isArray()) return;
    response.info = std::make_shared<QZBEXOGetDetailInfo>();
    ParseSeats(*object, *response.info);
}

void QZBEXOMgr::ParseActiveStockList(std::shared_ptr<QZBEXOGetActiveStockListRequest>& request,
                                     QZBEXOGetActiveStockListResponse& response, const Json::Value& root) {
    const Json::Value* object = ReadEnvelope(request, response, root);
    if (!object || !object->isArray()) return;
    response.info = std::make_shared<QZBEXOGetActiveStockListInfo>();
    ParseActiveStocks(*object, response.info->list);
}

void QZBEXOMgr::ParseDailyListItems(const Json::Value& array, std::vector<QZBEXODailyListItem>& list) {
    if (array.empty()) return;
    // Sized up front so that item i always belongs to element i: for an array of object, number,
    // object the list has three items and the middle one keeps its defaults.
    list.resize(array.size());
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        const Json::Value& e = array[i];
        if (!e.isObject()) continue;
        QZBEXODailyListItem& item = list[i];
        item.stock = ReadStockID(e, "code");
        item.name = QZJsonParseUtils::ParseStringWData(e["name"]);
        item.date.Reset(QZJsonParseUtils::ParseStringData(e["date"]).c_str(), kDateFormat, TIMETD_UTC);
        item.buyAmount = ReadAmount(e, "buyAmount");
        item.sellAmount = ReadAmount(e, "sellAmount");
        item.netBuyAmount = ReadAmount(e, "netBuyAmount");
        item.netBuyRatio = ReadAmount(e, "netBuyRatio");
        item.jgBuyAmount = ReadAmount(e, "jgBuyAmount");
        item.jgSellAmount = ReadAmount(e, "jgSellAmount");
        item.jgBuyNum = QZJsonParseUtils::ParseIntData(e["jgBuyNum"], 0);
        item.jgSellNum = QZJsonParseUtils::ParseIntData(e["jgSellNum"], 0);
        item.doublePurple = QZJsonParseUtils::ParseIntData(e["doublePurple"], 0);
        item.mainCost = ReadAmount(e, "mainCost");
        item.lhbNum = QZJsonParseUtils::ParseIntData(e["lhbNum"], 0);
        item.message = QZJsonParseUtils::ParseStringWData(e["message"]);
        item.id = QZJsonParseUtils::ParseIntData(e["id"], 0);
        std::vector<std::wstring> pieces;
        // The labels come as one comma-separated text, not as a JSON array.
        if (SplitByComma(QZJsonParseUtils::ParseStringWData(e["labels"]), pieces)) {
            for (std::wstring& piece : pieces) {
                // The kind is looked up before the piece is moved away. For "巨买,abc,席位卖" the item
                // gets two labels, of kind 1 and kind 2, and "abc" is dropped.
                const int kind = TagKindOf(piece);
                if (kind != 0) item.labels.push_back({std::move(piece), kind});
            }
        }
    }
}

void QZBEXOMgr::ParseSeats(const Json::Value& array, QZBEXOGetDetailInfo& info) {
    for (const Json::Value& e : array) {
        // Unlike the list parsers, this one leaves no placeholder for an element that is not an
        // object, since seats are regrouped and sorted and their index means nothing.
        if (!e.isObject()) continue;
        QZBEXOSeat seat;
        seat.transactionType = QZJsonParseUtils::ParseIntData(e["transactionType"], 0);
        seat.businessDepartment = QZJsonParseUtils::ParseStringWData(e["businessDepartment"]);
        seat.businessDepartmentCode = QZJsonParseUtils::ParseStringData(e["businessDepartmentCode"]);
        seat.buyAmount = ReadAmount(e, "buyAmount");
        seat.sellAmount = ReadAmount(e, "sellAmount");
        const Json::Value& tags = e["tagList"];
        // The check covers a missing tagList, which reads as a JSON null. Seat tags are kept as
        // they come, without a look at kTags.
        if (tags.isArray() && !tags.empty()) {
            seat.tagList.resize(tags.size());
            for (Json::ArrayIndex i = 0; i < tags.size(); ++i)
                seat.tagList[i] = QZJsonParseUtils::ParseStringWData(tags[i]);
        }
        // A type other than 1 or 2, including the 0 of a missing one, puts the seat in neither
        // list.
        if (seat.transactionType == 1) {
            info.buyList.push_back(std::move(seat));
        } else if (seat.transactionType == 2) {
            info.sellList.push_back(std::move(seat));
        }
    }
    // Each side is ordered by its own amount, so a large sellAmount does not lift a buying seat.
    // std::sort is not stable, so seats with equal amounts may come in any order.
    std::sort(info.buyList.begin(), info.buyList.end(), [](const QZBEXOSeat& a, const QZBEXOSeat& b) {
        return GreaterAmount(a.buyAmount, b.buyAmount);
    });
    std::sort(info.sellList.begin(), info.sellList.end(), [](const QZBEXOSeat& a, const QZBEXOSeat& b) {
        return GreaterAmount(a.sellAmount, b.sellAmount);
    });
}

void QZBEXOMgr::ParseActiveStocks(const Json::Value& array, std::vector<QZBEXOActiveStockItem>& list) {
    if (array.empty()) return;
    // Same rule as in ParseDailyListItems: one item per element, in the order of the answer, with
    // defaults where the element is not an object.
    list.resize(array.size());
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        const Json::Value& e = array[i];
        if (!e.isObject()) continue;
        QZBEXOActiveStockItem& item = list[i];
        item.stock = ReadStockID(e, "code");
        item.name = QZJsonParseUtils::ParseStringWData(e["name"]);
        item.upDown = ReadAmount(e, "upDown");
        item.doublePurple = QZJsonParseUtils::ParseIntData(e["doublePurple"], 0);
        item.seatNetBuy = ReadAmount(e, "seatNetBuy");
        item.institutionNetBuy = ReadAmount(e, "institutionNetBuy");
        item.overbought = ReadAmount(e, "overbought");
        item.strongBuy = ReadAmount(e, "strongBuy");
        item.weakBuy = ReadAmount(e, "weakBuy");
        item.hugeBuy = ReadAmount(e, "hugeBuy");
        item.explosiveBuy = ReadAmount(e, "explosiveBuy");
        item.consecutiveBuy = ReadAmount(e, "consecutiveBuy");
        item.dominantBuy = ReadAmount(e, "dominantBuy");
        item.control = ReadAmount(e, "control");
        item.hotMoney = ReadAmount(e, "hotMoney");
        item.institutionHotMoney = ReadAmount(e, "institutionHotMoney");
        item.industry = QZJsonParseUtils::ParseStringWData(e["industry"]);
    }
}

/*
 * Sends the screener's two requests and turns their JSON answers into response records. Init binds
 * each request id to a handler; the handler passes NewFamilyRequest the parse method for its
 * answer, so ParseFilterOptions and ParseStockPool finish what the two handlers start. Filter
 * codes and heat bounds travel as JSON text inside ordinary parameters. Both parsers attach their
 * info object before they look at "data", so a null info means the root was no object, while an
 * info full of defaults means it held nothing usable.
 */
#include "datacom/market/kude.h"

#include <cmath>
#include <functional>

#include "common/text.h"
#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"

namespace {

// The initializer is there for its side effect: it installs the manager in its slot during static
// initialization, before any request can be routed to it.
const bool kInstalled = QZBusinessManager::InstallManager<QZKUDEMgr>(QZBusinessManager::Slot_KUDE);

// A null result tells the caller to leave the parameter out, so 0 or 4 sends no "sortField" at
// all.
const char* SortColumn(int32_t sortField) {
    switch (sortField) {
        case 1:
            return "hongSignalCount";
        case 2:
            return "pxChangeRate";
        case 3:
            return "plateHot";
        default:
            return nullptr;
    }
}

// The plate-heat range with the bounds that are set; empty when neither is.
std::string PlateHotRange(double minimum, double maximum) {
    // NaN marks an unset bound, which keeps 0 and negative numbers usable as real bounds. The test
    // needs isnan, since NaN compares unequal even to itself.
    const bool hasMax = !std::isnan(maximum), hasMin = !std::isnan(minimum);
    if (hasMax && hasMin) {
        // std::to_string prints six decimals: 20 and 80 give {"max": 80.000000, "min": 20.000000}.
        return "{\"max\": " + std::to_string(maximum) + ", \"min\": " + std::to_string(minimum) + "}";
    }
    if (hasMax) return "{\"max\": " + std::to_string(maximum) + "}";
    if (hasMin) return "{\"min\": " + std::to_string(minimum) + "}";
    return std::string();
}

std::wstring WideText(const Json::Value& value) {
    return Utf8ToUnicode(QZJsonParseUtils::ParseStringData(value));
}

// A key that is absent, not an array or empty leaves the group as it was, which is empty for a
// fresh info.
void ReadGroup(const Json::Value& data, const char* key, std::vector<QZKUDEFilterOption>& group) {
    const Json::Value& options = data[key];
    if (!options.isArray() || options.empty()) return;
    // Sizing first gives each array position a default option, so skipping a bad element does not
    // shift the later ones: [{...}, 7, {...}] still yields three options, the middle one blank.
    group.resize(options.size());
    for (Json::ArrayIndex i = 0; i < options.size(); ++i) {
        const Json::Value& e = options[i];
        if (!e.isObject()) continue;
        group[i].code = WideText(e["code"]);
        group[i].name = WideText(e["name"]);
        group[i].choose = QZJsonParseUtils::ParseBoolData(e["choose"], false);
    }
}

// Runs once per stock as the callback of ReadObjectList. Absent prices and heat become NaN, so
// they differ from a real 0; absent counts and lights become 0.
void ReadStock(const Json::Value& e, QZKUDEStockPoolItem& item) {
    using U = QZJsonParseUtils;
    // Takes the whole object because the market stands in a field of its own beside the symbol.
    item.stock = ReadStockID(e, "symbol");
    item.name = WideText(e["name"]);
    item.lastPx = U::ParseDoubleData(e["lastPx"], U::kMissingDouble);
    item.pxChangeRate = U::ParseDoubleData(e["pxChangeRate"], U::kMissingDouble);
    item.hongSignalCount = U::ParseUIntData(e["hongSignalCount"], 0);
    item.lightOne = U::ParseUIntData(e["lightOne"], 0);
    // Colours are read as signed, unlike the light values, so -1 survives.
    item.lightOneColor = U::ParseIntData(e["lightOneColor"], 0);
    item.lightTwo = U::ParseUIntData(e["lightTwo"], 0);
    item.lightTwoColor = U::ParseIntData(e["lightTwoColor"], 0);
    item.lightThree = U::ParseUIntData(e["lightThree"], 0);
    item.lightThreeColor = U::ParseIntData(e["lightThreeColor"], 0);
    item.lightFour = U::ParseUIntData(e["lightFour"], 0);
    item.lightFourColor = U::ParseIntData(e["lightFourColor"], 0);
    item.lightFive = U::ParseUIntData(e["lightFive"], 0);
    item.lightFiveColor = U::ParseIntData(e["lightFiveColor"], 0);
    item.plateHot = U::ParseDoubleData(e["plateHot"], U::kMissingDouble);
    item.kalMir = WideText(e["kalMir"]);
    item.zhuLiDongXiang = WideText(e["zhuLiDongXiang"]);
    item.duoKongShort = WideText(e["duoKongShort"]);
    item.duoKongMiddle = WideText(e["duoKongMiddle"]);
    item.gnPlateCode = WideText(e["gnPlateCode"]);
    item.gnPlateName = WideText(e["gnPlateName"]);
}

}  // namespace

std::string BuildCodeListJson(const std::vector<std::wstring>& codes) {
    std::string out = "[";
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) out += ", ";
        // Codes come from the host: escaped, so that each stays one JSON string.
        out += "{\"code\": \"" + JsonEscape(UnicodeToUtf8(codes[i])) + "\"}";
    }
    return out + "]";
}

using namespace std::placeholders;

void QZKUDEMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZKUDEMgr> kHandlers[] = {
        {REQ_KUDE_FILTEROPTIONS, &QZKUDEMgr::OnFilterOptionsRequest},
        {REQ_KUDE_STOCKPOOL, &QZKUDEMgr::OnStockPoolRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

void QZKUDEMgr::OnFilterOptionsRequest(QzRequest* request) {
    if (!request) return;
    // Works on a copy so that clearing params leaves the host's own request untouched.
    QzRequest bare = *request;
    bare.params = nullptr;  // the record has no fields: the host's is not read
    SendGetRequest(NewFamilyRequest(this, &QZKUDEMgr::ParseFilterOptions, &bare, "kude", "filterOptions"));
}

void QZKUDEMgr::OnStockPoolRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZKUDEMgr::ParseStockPool, request, "kude", "stockPool");
    req->contentKind = 1;
    const QZKUDEStockPoolRequest& r = *req->RequestRecord();
    if (const char* column = SortColumn(r.sortField)) req->AddParam("sortField", column);
    // Independent of the column: a default record sends "desc" with no "sortField".
    if (r.sortType == 0 || r.sortType == 1) req->AddParam("sortType", r.sortType == 0 ? "desc" : "asc");
    req->AddInt64Param("pageNo", r.pageNo);
    req->AddInt64Param("pageSize", r.pageSize);
    req->AddInt64Param("onlyOptional", r.onlyOptional ? 1 : 0);
    // The code groups are sent even when empty, as "[]"; only the heat range is dropped when it
    // has no bound.
    req->AddParam("hongSignal", BuildCodeListJson(r.hongSignal));
    const std::string range = PlateHotRange(r.plateHotMin, r.plateHotMax);
    if (!range.empty()) req->AddParam("plateHot", range);
    req->AddParam("kalMir", BuildCodeListJson(r.kalMir));
    req->AddParam("zhuLiDongXiang", BuildCodeListJson(r.zhuLiDongXiang));
    req->AddParam("duoKongShort", BuildCodeListJson(r.duoKongShort));
    req->AddParam("duoKongMiddle", BuildCodeListJson(r.duoKongMiddle));
    SendPostRequest(req);
}

void QZKUDEMgr::ParseFilterOptions(std::shared_ptr<QZKUDEFilterOptionsRequest>&,
                                   QZKUDEFilterOptionsResponse& response, const Json::Value& root) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZKUDEFilterOptionsInfo>();
    // Attached before the fields are read: if the bounds below throw, the response keeps this info
    // with NaN bounds and empty groups.
    response.info = info;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    // A "plateHot" that is neither an object nor null throws here and ends the parse.
    info->plateHotMax =
        QZJsonParseUtils::ParseDoubleData(data["plateHot"]["max"], QZJsonParseUtils::kMissingDouble);
    // An absent "plateHot" is a null value, and indexing null gives null again, so both bounds
    // stay NaN.
    info->plateHotMin =
        QZJsonParseUtils::ParseDoubleData(data["plateHot"]["min"], QZJsonParseUtils::kMissingDouble);
    ReadGroup(data, "hongSignal", info->hongSignal);
    ReadGroup(data, "kalMir", info->kalMir);
    ReadGroup(data, "zhuLiDongXiang", info->zhuLiDongXiang);
    ReadGroup(data, "duoKongShort", info->duoKongShort);
    ReadGroup(data, "duoKongMiddle", info->duoKongMiddle);
}

void QZKUDEMgr::ParseStockPool(std::shared_ptr<QZKUDEStockPoolRequest>& request,
                               QZKUDEStockPoolResponse& response, const Json::Value& root) {
    if (!root.isObject()) return;
    // Hands the request record back with the answer, so the receiver can tell which page it asked
    // for.
    response.request = request;
    auto info = std::make_shared<QZKUDEStockPoolInfo>();
    response.info = info;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    // Taken from the answer, not counted from the list, which holds one page: 120 may come with
    // three stocks.
    info->total = QZJsonParseUtils::ParseUIntData(data["total"], 0);
    const Json::Value& list = data["stockList"];
    ReadObjectList(list, info->stockList, ReadStock);
}

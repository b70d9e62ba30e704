/*
 * Sends the pool query and pool list requests and turns their JSON answers into records. Init
 * binds each request id to its handler, and a handler builds a GET request that carries the parse
 * method for its answer. The small readers each fill one record that the caller has already
 * placed, usually in a list sized beforehand. A value of the wrong kind can end a reading with an
 * exception, so the order in which the parse methods read decides what is kept.
 */
#include "datacom/strategy/zir.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"

namespace {

// The call is made for its effect while static objects are set up; the bool only gives it a place
// to run. The language fixes no order against statics in other source files.
const bool kInstalled = QZBusinessManager::InstallManager<QZZIRMgr>(QZBusinessManager::Slot_ZIR);

// The order is part of the meaning: SortFieldName takes number n to entry n - 1, so 1 gives
// pxChangeRate, 7 gives triggerTime and 12 gives ddx. A new name belongs at the end, and the limit
// of 12 must grow with it.
constexpr const char* kSortFields[] = {"pxChangeRate",  "lastPx",          "highPct",     "highPx",
                                       "periodPct",     "selectedPrice",   "triggerTime", "industry",
                                       "turnoverRatio", "businessBalance", "netMain",     "ddx"};

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, and a plain char from a non-ASCII text can be negative.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "#RRGGBB": blue, green and red in that order, each as far as its piece reads as a hex number.
// A text too short, or a piece without a hex start, stops the colour there.
void ReadColor(const std::string& text, QZZIRCategoryColor& color) {
    // All three pieces are cut before one is stored, so a text too short to cut changes nothing.
    // "#FF8000" gives blue 0, green 128 and red 255; with "#GG8000" blue and green are stored and
    // red keeps its old value. Both substr and stoi throw kinds of logic_error, so one catch is
    // enough.
    try {
        const std::string red = Lower(text.substr(1, 2));
        const std::string green = Lower(text.substr(3, 2));
        const std::string blue = Lower(text.substr(5, 2));
        color.blue = static_cast<uint8_t>(std::stoi(blue, nullptr, 16));
        color.green = static_cast<uint8_t>(std::stoi(green, nullptr, 16));
        color.red = static_cast<uint8_t>(std::stoi(red, nullptr, 16));
    } catch (const std::logic_error&) {
    }
}

// The lookup on a const value adds nothing and gives null for a missing key. The object must be an
// object or null, as other kinds throw.
std::string Text(const Json::Value& object, const char* key) {
    return QZJsonParseUtils::ParseStringData(object[key]);
}

std::wstring WideText(const Json::Value& object, const char* key) {
    return QZJsonParseUtils::ParseStringWData(object[key]);
}

// An object member read element by element: a list member of another kind throws from the
// JSON library, which ends the answer's reading where it is.
void ReadSignalType(const Json::Value& e, QZZIRSignalType& type) {
    type.id = Text(e, "id");
    type.name = WideText(e, "name");
    type.order = QZJsonParseUtils::ParseIntData(e["order"], 0);
    type.code = Text(e, "code");
    type.checked = QZJsonParseUtils::ParseBoolData(e["checked"], false);
    const Json::Value& operations = e["operate_types"];
    // A missing list has size 0 and leaves no entries. A non-empty object counts its members, so
    // the list is sized first and the lookup by index then throws.
    type.operate_types.resize(operations.size());
    for (Json::ArrayIndex i = 0; i < type.operate_types.size(); ++i) {
        const Json::Value& o = operations[i];
        type.operate_types[i].id = Text(o, "id");
        type.operate_types[i].name = WideText(o, "name");
    }
    // This comes after operate_types, so a throw there leaves the columns empty.
    const Json::Value& columns = e["list_types"];
    type.list_types.resize(columns.size());
    for (Json::ArrayIndex i = 0; i < type.list_types.size(); ++i) {
        const Json::Value& c = columns[i];
        QZZIRSignalListType& column = type.list_types[i];
        column.id = Text(c, "id");
        column.name = WideText(c, "name");
        // Not all defaults are 0: a column without num_type gets 5, and one without color_type
        // gets 1.
        column.num_type = QZJsonParseUtils::ParseIntData(c["num_type"], 5);
        column.radix = QZJsonParseUtils::ParseIntData(c["radix"], 0);
        column.unit = WideText(c, "unit");
        column.color_type = QZJsonParseUtils::ParseIntData(c["color_type"], 1);
        column.sort = QZJsonParseUtils::ParseBoolData(c["sort"], false);
        column.desc = WideText(c, "desc");
        column.order = QZJsonParseUtils::ParseIntData(c["order"], 0);
        column.checked = QZJsonParseUtils::ParseBoolData(c["checked"], false);
    }
}

void ReadPoolStock(const Json::Value& e, QZZIRPoolStock& stock) {
    stock.stock = ReadStockID(e);
    stock.highPct = QZJsonParseUtils::ParseDoubleData(e["highPct"]);
    stock.highPx = QZJsonParseUtils::ParseDoubleData(e["highPx"]);
    stock.lastPx = QZJsonParseUtils::ParseDoubleData(e["lastPx"]);
    stock.periodPct = QZJsonParseUtils::ParseDoubleData(e["periodPct"]);
    stock.pxChangeRate = QZJsonParseUtils::ParseDoubleData(e["pxChangeRate"]);
    stock.selectedPrice = QZJsonParseUtils::ParseDoubleData(e["selectedPrice"]);
    // Only 1 counts as true; a missing status reads as 0 and so as false.
    stock.status = QZJsonParseUtils::ParseIntData(e["status"], 0) == 1;
    stock.triggerTime = ReadMillisecondTime(e["triggerTime"]);
}

}  // namespace

using namespace std::placeholders;

// A new request id needs a row in this table to reach its handler.
void QZZIRMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    static constexpr QZBusinessManager::Binding<QZZIRMgr> kHandlers[] = {
        {REQ_ZIR_POOLQUERY, &QZZIRMgr::OnPoolQueryRequest},
        {REQ_ZIR_POOLLIST, &QZZIRMgr::OnPoolListRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

const char* QZZIRMgr::SortFieldName(int32_t sortField) {
    // The range is checked before the array is touched. 0 or 13 gives null, and the caller then
    // sends no sortField.
    return sortField >= 1 && sortField <= 12 ? kSortFields[sortField - 1] : nullptr;
}

void QZZIRMgr::OnPoolQueryRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZZIRMgr::ParsePoolQuery, request, "zir", "poolQuery");
    req->AddParam("course_id", req->RequestRecord()->course_id);
    SendGetRequest(req);
}

void QZZIRMgr::OnPoolListRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZZIRMgr::ParsePoolList, request, "zir", "poolList");
    const QZZIRPoolListRequest& record = *req->RequestRecord();
    if (const char* field = SortFieldName(record.sortField)) req->AddParam("sortField", field);
    // A sortType other than 0 or 1 is left out of the request altogether.
    if (record.sortType == 0) req->AddParam("sortType", "desc");
    if (record.sortType == 1) req->AddParam("sortType", "asc");
    req->AddParam("strategyCode", record.strategyCode);
    req->AddInt64Param("pageNo", record.pageNo);
    req->AddInt64Param("pageSize", record.pageSize);
    req->AddInt64Param("onlyOptional", record.onlyOptional ? 1 : 0);
    // Seconds become milliseconds, so 1704153600 goes out as 1704153600000. Without a valid day
    // the parameter is left out.
    if (record.tradingDay.isValid()) req->AddInt64Param("tradingDay", record.tradingDay.toTimeStamp() * 1000);
    SendGetRequest(req);
}

void QZZIRMgr::ParsePoolQuery(std::shared_ptr<QZZIRPoolQueryRequest>&, QZZIRPoolQueryResponse& response,
                              const Json::Value& root) {
    if (!root.isObject()) return;
    auto info = std::make_shared<QZZIRPoolQueryInfo>();
    // The info is attached before it is filled, so fields read before an exception are kept. It
    // also means that a root object without "data" gives an info with defaults, while a root of
    // another kind gives none.
    response.info = info;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->cover_img = WideText(data, "cover_img");
    info->course_id = Text(data, "course_id");
    info->course_name = WideText(data, "course_name");
    info->pool_name = WideText(data, "pool_name");
    info->pool_desc = WideText(data, "pool_desc");
    info->pool_icon = WideText(data, "pool_icon");
    info->index_id = Text(data, "index_id");
    info->index_name = WideText(data, "index_name");
    info->index_url = Text(data, "index_url");
    info->disclaimer = WideText(data, "disclaimer");
    info->status = QZJsonParseUtils::ParseIntData(data["status"], 0);
    info->create_dt = Text(data, "create_dt");
    info->update_dt = Text(data, "update_dt");
    info->create_us = Text(data, "create_us");
    info->update_us = Text(data, "update_us");
    info->strategy_code = Text(data, "strategy_code");

    // A missing category gives empty texts. One that is neither object nor null throws here, and
    // the signal types below are then not read.
    const Json::Value& category = data["category"];
    info->category.id = Text(category, "id");
    info->category.name = WideText(category, "name");
    const Json::Value& colors = category["colors"];
    // The check lets colours of another kind be skipped instead of ending the reading. A bad
    // colour text spoils only its own entry, as ReadColor catches its errors.
    if (colors.isArray()) {
        info->category.colors.resize(colors.size());
        for (Json::ArrayIndex i = 0; i < colors.size(); ++i)
            ReadColor(QZJsonParseUtils::ParseStringData(colors[i]), info->category.colors[i]);
    }

    const Json::Value& types = data["signal_types"];
    if (!types.isArray()) return;
    // The size is set first, so when one entry throws, the entries after it are still there with
    // their defaults.
    info->signal_types.resize(types.size());
    for (Json::ArrayIndex i = 0; i < types.size(); ++i) ReadSignalType(types[i], info->signal_types[i]);
}

void QZZIRMgr::ParsePoolList(std::shared_ptr<QZZIRPoolListRequest>& request, QZZIRPoolListResponse& response,
                             const Json::Value& root) {
    // A null result means that there is no info to fill. Once it exists, a missing "data" leaves
    // it with its defaults.
    QZZIRPoolList* info = StartInfo(request, response, root);
    if (!info) return;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return;
    info->count = QZJsonParseUtils::ParseIntData(data["count"], 0);
    info->tradingDay = ReadMillisecondTime(data["tradingDay"]);
    ReadObjectList(data["list"], info->list, ReadPoolStock);
    const Json::Value& days = data["timeList"];
    // timeList stays null for a missing or empty list, so users must test it; when set, it holds
    // at least one day.
    if (days.isArray() && !days.empty()) {
        auto timeList = std::make_shared<QZZIRPoolTradeDayInfo>();
        info->timeList = timeList;
        timeList->days.resize(days.size());
        for (Json::ArrayIndex i = 0; i < days.size(); ++i) {
            const Json::Value& e = days[i];
            // A day that is not an object keeps its place with default values, so positions still
            // match the answer. Without this check a number or text here would throw at the lookup
            // below.
            if (!e.isObject()) continue;
            timeList->days[i].isPool = QZJsonParseUtils::ParseBoolData(e["isPool"], false);
            timeList->days[i].feedTimeStamp = ReadMillisecondTime(e["feedTimeStamp"]);
        }
    }
}

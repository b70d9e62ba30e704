/*
 * Sends seven kinds of GET request and turns their JSON answers into typed records. Init binds
 * each request id to an On... method, which adds the parameters from the request record and
 * attaches the Parse... method that runs when the answer arrives. Numeric codes are translated to
 * the server's texts on the way out, and a code without a text leaves its parameter out. On the
 * way back, the parse methods fill response.info, which stays unset when the answer has no usable
 * "data"; missing members read as 0, false or NaN depending on their kind.
 */
#include "datacom/market/tuka.h"

#include <functional>

#include "datacom/core/answer_readers.h"
#include "datacom/core/request_framework.h"

namespace {

const bool kInstalled = QZBusinessManager::InstallManager<QZTUKAMgr>(QZBusinessManager::Slot_TUKA);

// Bit flags, so one sort field can belong to both requests: kMonitor | kStatList is 3, and masking
// it with either flag is non-zero. A further request would need the next free bit, 4.
enum Acceptor { kMonitor = 1, kStatList = 2 };

// text is sent as the sortField value, and acceptedBy is the set of Acceptor flags of the requests
// that may send it.
struct SortFieldRow {
    const char* text;
    int acceptedBy;
};
// Indexed by QZGOLVSortField - 1.
constexpr SortFieldRow kSortFields[] = {
    {"pxChangeRate", kMonitor},
    {"latestUpTime", kStatList},
    {"lastPx", kMonitor},
    {"min5Chgpct", kMonitor},
    {"turnoverRatio", kMonitor | kStatList},
    {"businessBalance", kMonitor | kStatList},
    {"volRatio", kMonitor},
    {"netTurnover", kMonitor | kStatList},
    {"boardNumToday", kMonitor},
    {"boardNumDay5", kMonitor},
    {"boardNumDay10", kMonitor},
    {"firstUpTime", kStatList},
    {"limitAmount", kStatList},
    {"upLimitStrength", kStatList},
    {"limitAmountMax", kStatList},
    {"dragonNetIn", kStatList},
    {"circulationValue", kStatList},
    {"t1RedProb", kStatList},
    {"t3RedProb", kStatList},
};

// Gives the text of a sort field, or null when the code is out of range or the request does not
// accept that field. Code 5 gives "turnoverRatio" for both requests, while code 2, "latestUpTime",
// gives null for kMonitor. Codes 0 and 20 fall outside the 19 rows and give null before the table
// is touched.
const char* SortFieldText(int32_t code, int acceptor) {
    if (code < 1 || code > static_cast<int32_t>(std::size(kSortFields))) return nullptr;
    const SortFieldRow& row = kSortFields[code - 1];
    return (row.acceptedBy & acceptor) ? row.text : nullptr;
}

// A code other than 0 or 1 gives null, which AddText turns into an absent sortType. Code 0 is a
// real value here and is sent.
const char* SortTypeText(int32_t code) {
    return code == 0 ? "0" : code == 1 ? "1" : nullptr;
}

// Codes 1 to 4 spell themselves, 5 is "more" and 6 is "up". Code 0 gives null, so a record left at
// 0 sends no boardNum.
const char* BoardNumText(int32_t code) {
    constexpr const char* kTexts[] = {"1", "2", "3", "4", "more", "up"};
    return code >= 1 && code <= 6 ? kTexts[code - 1] : nullptr;
}

// The text lookups signal "nothing to send" with null, and this is where it becomes a missing
// parameter. An empty string is not null and would be sent.
void AddText(ParamReqInfo& req, const char* name, const char* text) {
    if (text) req.AddParam(name, text);
}

void AddTradingDay(ParamReqInfo& req, const QZTimeTD& day) {
    // The time counts seconds and the server's value is in milliseconds, the reverse of the
    // division in ReadMillisecondTime: 1704153600 goes out as 1704153600000. An invalid day is
    // left out.
    if (day.isValid()) req.AddInt64Param("tradingDay", day.toTimeStamp() * 1000);
}

// Both values are sent even when 0. Widening from unsigned 32 bits keeps large values positive, so
// 4294967295 is sent as such and not as -1.
void AddPage(ParamReqInfo& req, uint32_t pageNum, uint32_t pageSize) {
    req.AddInt64Param("pageNum", static_cast<int64_t>(pageNum));
    req.AddInt64Param("pageSize", static_cast<int64_t>(pageSize));
}

// Shared path of the requests whose one parameter is the trading day. Req and Resp are deduced
// from the parse method passed in, so the record type follows from it; Req must have a tradingDay
// member.
template <class Req, class Resp>
void SendTradeDayOnly(QZTUKAMgr* mgr,
                      void (QZTUKAMgr::*parse)(std::shared_ptr<Req>&, Resp&, const Json::Value&),
                      QzRequest* request, const char* key) {
    if (!request) return;
    auto req = NewFamilyRequest(mgr, parse, request, "tuka", key);
    AddTradingDay(*req, req->RequestRecord()->tradingDay);
    SendGetRequest(req);
}

unsigned Count(const Json::Value& item, const char* key) {
    return QZJsonParseUtils::ParseUIntData(item[key], 0);
}
int Int(const Json::Value& item, const char* key) {
    return QZJsonParseUtils::ParseIntData(item[key], 0);
}

// Resizes `list` to a non-empty array and fills element i from array element i. A null element
// stays default; any other non-object makes the member lookup throw, ending the parse there.
template <class Item, class Fill>
void ReadList(const Json::Value& array, std::vector<Item>& list, Fill fill) {
    // A missing, non-array or empty value leaves the list as it was.
    if (!array.isArray() || array.empty()) return;
    // Sizing the list first keeps element i at index i even when some elements are null. If fill
    // throws at index 2 of 5, the list still has five elements, with those from index 3 on at
    // their defaults.
    list.resize(array.size());
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        if (!array[i].isNull()) fill(array[i], list[i]);
    }
}

// One time per element, whatever its kind (a non-number reads as 0).
void ReadTimes(const Json::Value& array, std::vector<QZTimeTD>& times) {
    if (!array.isArray()) return;
    // Appends without clearing, so the vector has to start empty. Unlike in ReadList, a null
    // element counts: [1000, null] gives two times, of 1 and 0 seconds.
    for (const Json::Value& e : array) times.push_back(ReadMillisecondTime(e));
}

}  // namespace

using namespace std::placeholders;

void QZTUKAMgr::Init() {
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    // A request id reaches its method only through a row here, so a new On... method needs one
    // too.
    static constexpr QZBusinessManager::Binding<QZTUKAMgr> kHandlers[] = {
        {REQ_TUKA_CALENDAR, &QZTUKAMgr::OnCalendarRequest},
        {REQ_TUKA_MONITOR, &QZTUKAMgr::OnMonitorRequest},
        {REQ_TUKA_MAINPLATE, &QZTUKAMgr::OnMainPlateRequest},
        {REQ_TUKA_RANK, &QZTUKAMgr::OnRankRequest},
        {REQ_TUKA_STATGROUP, &QZTUKAMgr::OnStatGroupRequest},
        {REQ_TUKA_STATLIST, &QZTUKAMgr::OnStatListRequest},
        {REQ_TUKA_COMPARE, &QZTUKAMgr::OnCompareRequest},
    };
    registry->BindRequestHandlers(this, kHandlers);
}

const char* QZTUKAMgr::MonitorSortFieldText(int32_t code) {
    return SortFieldText(code, kMonitor);
}

const char* QZTUKAMgr::StatListSortFieldText(int32_t code) {
    return SortFieldText(code, kStatList);
}

void QZTUKAMgr::OnCalendarRequest(QzRequest* request) {
    if (!request) return;
    // The calendar request takes no parameters, so its record is never read.
    SendGetRequest(NewFamilyRequest(this, &QZTUKAMgr::ParseCalendar, request, "tuka", "calendar"));
}

void QZTUKAMgr::OnMonitorRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZTUKAMgr::ParseMonitor, request, "tuka", "monitor");
    const QZGOLVMonitorRequest& record = *req->RequestRecord();
    AddTradingDay(*req, record.tradingDay);
    // 0 stands for no board filter and is left out; other values are sent as they are, with no
    // range check.
    if (record.boardType != 0) req->AddInt64Param("boardType", record.boardType);
    // A field that only the stat list accepts, such as code 12, gives null here, so the request
    // goes out without a sortField.
    AddText(*req, "sortField", MonitorSortFieldText(record.sortField));
    AddText(*req, "sortType", SortTypeText(record.sortType));
    AddPage(*req, record.pageNum, record.pageSize);
    SendGetRequest(req);
}

void QZTUKAMgr::OnMainPlateRequest(QzRequest* request) {
    SendTradeDayOnly(this, &QZTUKAMgr::ParseMainPlate, request, "mainPlate");
}

void QZTUKAMgr::OnRankRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZTUKAMgr::ParseRank, request, "tuka", "rank");
    const QZGOLVRankRequest& record = *req->RequestRecord();
    AddTradingDay(*req, record.tradingDay);
    // False is expressed by leaving the parameter out, not by sending "0".
    if (record.onlyOptional) req->AddParam("onlyOptional", "1");
    AddPage(*req, record.pageNum, record.pageSize);
    SendGetRequest(req);
}

void QZTUKAMgr::OnStatGroupRequest(QzRequest* request) {
    SendTradeDayOnly(this, &QZTUKAMgr::ParseStatGroup, request, "statGroup");
}

void QZTUKAMgr::OnStatListRequest(QzRequest* request) {
    if (!request) return;
    auto req = NewFamilyRequest(this, &QZTUKAMgr::ParseStatList, request, "tuka", "statList");
    const QZGOLVStatListRequest& record = *req->RequestRecord();
    AddTradingDay(*req, record.tradingDay);
    AddText(*req, "boardNum", BoardNumText(record.boardNum));
    // Same codes as in the monitor request but with the other flag: code 1, "pxChangeRate", is
    // dropped here.
    AddText(*req, "sortField", StatListSortFieldText(record.sortField));
    AddText(*req, "sortType", SortTypeText(record.sortType));
    AddPage(*req, record.pageNum, record.pageSize);
    SendGetRequest(req);
}

void QZTUKAMgr::OnCompareRequest(QzRequest* request) {
    SendTradeDayOnly(this, &QZTUKAMgr::ParseCompare, request, "compare");
}

// Here "data" is itself the array of days, so StartInfo, which expects an object, is not used. The
// request is ignored and is not stored in the response.
void QZTUKAMgr::ParseCalendar(std::shared_ptr<QZDataComRequest>&, QZGOLVCalendarResponse& response,
                              const Json::Value& root) {
    if (!root.isObject()) return;
    const Json::Value& data = root["data"];
    if (!data.isArray() || data.empty()) return;
    // Created only once the array is known to hold something, so a non-null info has at least one
    // day.
    response.info = std::make_shared<QZGOLVCalendarInfo>();
    ReadTimes(data, response.info->days);
}

void QZTUKAMgr::ParseMonitor(std::shared_ptr<QZGOLVMonitorRequest>& request, QZGOLVMonitorResponse& response,
                             const Json::Value& root) {
    const Json::Value* data = StartInfo(request, response, root, "data");
    // From here on response.info is set, and *data is an object whose members can be looked up by
    // name.
    if (!data) return;
    QZGOLVMonitorInfo& info = *response.info;
    info.before940 = QZJsonParseUtils::ParseBoolData((*data)["before940"], false);
    info.total = Count(*data, "total");
    const Json::Value& pool = (*data)["poolCount"];
    // A missing or malformed poolCount costs only these four counts; without the check, a value
    // such as a number would make the lookups throw and the list below would be lost.
    if (pool.isObject()) {
        info.upHead = Count(pool, "upHead");
        info.upPrice = Count(pool, "upPrice");
        info.upSprint = Count(pool, "upSprint");
        info.followUp = Count(pool, "followUp");
    }
    ReadList((*data)["list"], info.list, [](const Json::Value& e, QZGOLVMonitorItem& item) {
        item.stock = ReadStockID(e, "symbol");
        item.lastPx = ReadAmount(e, "lastPx");
        item.pxChangeRate = ReadAmount(e, "pxChangeRate");
        item.min5Chgpct = ReadAmount(e, "min5Chgpct");
        item.turnoverRatio = ReadAmount(e, "turnoverRatio");
        item.businessBalance = ReadAmount(e, "businessBalance");
        item.volRatio = ReadAmount(e, "volRatio");
        item.netTurnover = ReadAmount(e, "netTurnover");
        item.boardNumToday = Count(e, "boardNumToday");
        item.boardNumDay5 = Count(e, "boardNumDay5");
        item.boardNumDay10 = Count(e, "boardNumDay10");
        // The item comes fresh from the resize in ReadList, so its vector of times starts empty.
        ReadTimes(e["boardTimeToday"], item.boardTimeToday);
    });
}

void QZTUKAMgr::ParseMainPlate(std::shared_ptr<QZTUKATradeDayRequest>& request,
                               QZGOLVMainPlateResponse& response, const Json::Value& root) {
    // Copied before the check on "data", so an answer without usable content still tells which day
    // was asked for.
    if (request) response.tradingDay = request->tradingDay;
    const Json::Value* data = StartInfo(request, response, root, "data");
    if (!data) return;
    QZGOLVMainPlateInfo& info = *response.info;
    info.gnUpCount = Count(*data, "gnUpCount");
    info.gnDownCount = Count(*data, "gnDownCount");
    info.gnFlatCount = Count(*data, "gnFlatCount");
    ReadList((*data)["plateCard"], info.plateCard, [](const Json::Value& e, QZGOLVPlateCardItem& item) {
        item.stock = ReadStockID(e, "symbol");
        item.upCount = Count(e, "upCount");
    });
}

void QZTUKAMgr::ParseRank(std::shared_ptr<QZGOLVRankRequest>& request, QZGOLVRankResponse& response,
                          const Json::Value& root) {
    const Json::Value* data = StartInfo(request, response, root, "data");
    if (!data) return;
    response.info->total = Count(*data, "total");
    ReadList((*data)["list"], response.info->list, [](const Json::Value& e, QZGOLVRankItem& item) {
        item.stock = ReadStockID(e, "symbol");
        item.time = ReadMillisecondTime(e["time"]);
        item.reason = QZJsonParseUtils::ParseStringWData(e["reason"]);
        item.todayNo = Int(e, "todayNo");
        const int color = Int(e, "color");
        // Maps the signed colour to a non-negative code: 1 stays 1, -1 becomes 2, and everything
        // else, a missing colour included, becomes 0.
        item.color = color == 1 ? 1 : color == -1 ? 2 : 0;
    });
}

// Leaves the group at its defaults when the member is missing or not an object, so one absent
// board does not stop the others from being read.
void QZTUKAMgr::ParseBoardGroup(const Json::Value& group, QZGOLVBoardGroup& out) {
    if (!group.isObject()) return;
    out.stockNum = Count(group, "stockNum");
    out.upPromotion = ReadAmount(group, "upPromotion");
}

void QZTUKAMgr::ParseStatGroup(std::shared_ptr<QZTUKATradeDayRequest>& request,
                               QZGOLVStatGroupResponse& response, const Json::Value& root) {
    if (request) response.tradingDay = request->tradingDay;
    const Json::Value* data = StartInfo(request, response, root, "data");
    if (!data) return;
    QZGOLVStatGroupInfo& info = *response.info;
    info.countUpLimit = Count(*data, "countUpLimit");
    // The index is the board number, with 5 for "boardMore"; groups therefore needs at least six
    // elements, and element 0 is not filled. "board1" is a plain count and not an object, so group
    // 1 gets no upPromotion.
    info.groups[1].stockNum = Count(*data, "board1");
    ParseBoardGroup((*data)["board2"], info.groups[2]);
    ParseBoardGroup((*data)["board3"], info.groups[3]);
    ParseBoardGroup((*data)["board4"], info.groups[4]);
    ParseBoardGroup((*data)["boardMore"], info.groups[5]);
}

// The total comes from the answer and not from the list's length, so with paging the two can
// differ.
void QZTUKAMgr::ParseStatList(std::shared_ptr<QZGOLVStatListRequest>& request,
                              QZGOLVStatListResponse& response, const Json::Value& root) {
    const Json::Value* data = StartInfo(request, response, root, "data");
    if (!data) return;
    response.info->total = Count(*data, "total");
    ReadList((*data)["stockList"], response.info->stockList,
             [](const Json::Value& e, QZGOLVStatListItem& item) {
                 item.stock = ReadStockID(e, "symbol");
                 // A missing time reads as a count of 0, while a missing amount below reads as
                 // NaN, so the two need different tests for absence.
                 item.firstUpTime = ReadMillisecondTime(e["firstUpTime"]);
                 item.limitAmount = ReadAmount(e, "limitAmount");
                 item.upLimitStrength = Int(e, "upLimitStrength");
                 item.netTurnover = ReadAmount(e, "netTurnover");
                 item.latestUpTime = ReadMillisecondTime(e["latestUpTime"]);
                 item.limitAmountMax = ReadAmount(e, "limitAmountMax");
                 item.dragonNetIn = ReadAmount(e, "dragonNetIn");
                 item.turnoverRatio = ReadAmount(e, "turnoverRatio");
                 item.countContLimit = Int(e, "countContLimit");
                 item.circulationValue = ReadAmount(e, "circulationValue");
                 item.upLimitType = QZJsonParseUtils::ParseStringWData(e["upLimitType"]);
                 item.isDragon = QZJsonParseUtils::ParseBoolData(e["isDragon"], false);
                 item.t1RedProb = ReadAmount(e, "t1RedProb");
                 item.t3RedProb = ReadAmount(e, "t3RedProb");
                 item.upReason = QZJsonParseUtils::ParseStringWData(e["upReason"]);
                 item.reason = QZJsonParseUtils::ParseStringWData(e["reason"]);
                 item.aiInterpUpdate = ReadMillisecondTime(e["aiInterpUpdate"]);
             });
}

void QZTUKAMgr::ParseCompare(std::shared_ptr<QZTUKATradeDayRequest>& request, QZGOLVCompareResponse& response,
                             const Json::Value& root) {
    // Kept even if the answer brings no comparison, as in the other two parse methods for day-only
    // requests.
    if (request) response.tradingDay = request->tradingDay;
    const Json::Value* data = StartInfo(request, response, root, "data");
    if (!data) return;
    const Json::Value& d = *data;
    QZGOLVCompareInfo& info = *response.info;
    // Members read with Int fall back to 0 and those read with ReadAmount to NaN. A missing rate
    // can therefore be told from a real 0, but a missing count cannot.
    info.todayUpLimit = Int(d, "todayUpLimit");
    info.todayContUp = Int(d, "todayContUp");
    info.todayBoardMax = Int(d, "todayBoardMax");
    info.todayDrawDownNum = Int(d, "todayDrawDownNum");
    info.todayDrawDownRate = ReadAmount(d, "todayDrawDownRate");
    info.yestUpLimit = Int(d, "yestUpLimit");
    info.todayUpRate = ReadAmount(d, "todayUpRate");
    info.yestUpRate = ReadAmount(d, "yestUpRate");
    info.todayDownLimit = Int(d, "todayDownLimit");
    info.yestDownLimit = Int(d, "yestDownLimit");
    info.preUpLimitTodayRate = ReadAmount(d, "preUpLimitTodayRate");
    info.preContTodayRate = ReadAmount(d, "preContTodayRate");
    info.preBreakTodayRate = ReadAmount(d, "preBreakTodayRate");
    info.nextDayProfit = Int(d, "nextDayProfit");
}

// Limit-up statistics: 50051 to 50057. Every request but the calendar takes tradingDay (seconds);
// the monitor boardType, the limit-up list boardNum, both sortField and sortType; the monitor,
// rank and limit-up list pageNum and pageSize; the rank onlyOptional (0 or 1).
#include <string>

#include "common/text.h"
#include "datacom/market/tuka.h"
#include "station/host/family_requests.h"

namespace {

// The named 32-bit values that are given; false when one is not a number.
bool ArgInts(const RequestArgs& args, std::initializer_list<std::pair<const char*, int32_t*>> ints,
             std::initializer_list<std::pair<const char*, uint32_t*>> pages = {}) {
    // The record's present value goes in as the fallback, so a name the caller leaves out keeps
    // the field as the record was made. Values are stored while the list is walked, so a false
    // return can leave earlier fields already changed; the callers then drop the whole record.
    for (const auto& [name, out] : ints) {
        int64_t v = 0;
        if (!ArgInt64(args, name, *out, v)) return false;
        *out = static_cast<int32_t>(v);
    }
    // The page numbers have a list of their own because their fields are unsigned and an int32_t
    // pointer cannot point at them. Without a second list this loop does nothing.
    for (const auto& [name, out] : pages) {
        int64_t v = 0;
        if (!ArgInt64(args, name, *out, v)) return false;
        *out = static_cast<uint32_t>(v);
    }
    return true;
}

// Serves the three requests whose only parameter is the day. The shared_ptr<void> still destroys
// the record as its real type, because the deleter was fixed when the record was made.
std::shared_ptr<void> TradeDay(const RequestArgs& args) {
    auto record = std::make_shared<QZTUKATradeDayRequest>();
    // Null means a bad parameter to main, which then sends nothing and exits with 2.
    return ArgDay(args, record->tradingDay) ? record : nullptr;
}

std::shared_ptr<void> Monitor(const RequestArgs& args) {
    auto r = std::make_shared<QZGOLVMonitorRequest>();
    // The day is read first, and the || stops there when it fails, so the other names are not
    // looked at. The pointers lead into the record that r keeps alive during the call.
    if (!ArgDay(args, r->tradingDay) ||
        !ArgInts(args,
                 {{"boardType", &r->boardType}, {"sortField", &r->sortField}, {"sortType", &r->sortType}},
                 {{"pageNum", &r->pageNum}, {"pageSize", &r->pageSize}}))
        return nullptr;
    return r;
}

std::shared_ptr<void> StatList(const RequestArgs& args) {
    auto r = std::make_shared<QZGOLVStatListRequest>();
    // Same order as in Monitor, with boardNum in place of boardType. One bad value refuses the
    // whole request.
    if (!ArgDay(args, r->tradingDay) ||
        !ArgInts(args, {{"boardNum", &r->boardNum}, {"sortField", &r->sortField}, {"sortType", &r->sortType}},
                 {{"pageNum", &r->pageNum}, {"pageSize", &r->pageSize}}))
        return nullptr;
    return r;
}

std::shared_ptr<void> Rank(const RequestArgs& args) {
    auto r = std::make_shared<QZGOLVRankRequest>();
    // The flag is read as a number through this local and turned into a truth value below, so 2
    // counts like 1. When the name is absent the 0 stays and the flag is false.
    int32_t only = 0;
    if (!ArgDay(args, r->tradingDay) ||
        !ArgInts(args, {{"onlyOptional", &only}}, {{"pageNum", &r->pageNum}, {"pageSize", &r->pageSize}}))
        return nullptr;
    r->onlyOptional = only != 0;
    return r;
}

std::string DescribeCalendar(const QZGOLVCalendarResponse& data) {
    if (!data.info) return "info=none";
    // The count comes first, then each day after a space, so an answer with no days reads
    // "days=0".
    std::string out = "days=" + std::to_string(data.info->days.size());
    for (const QZTimeTD& day : data.info->days) out += " " + TimeText(day);
    return out;
}

std::string DescribeMonitor(const QZGOLVMonitorResponse& data) {
    if (!data.info) return "info=none";
    const QZGOLVMonitorInfo& i = *data.info;
    // The four pool figures stand in the fixed order upHead, upPrice, upSprint, followUp. The
    // total is the answer's own field, while items counts the entries that came with it, so the
    // two may differ.
    std::string out = "pools=" + std::to_string(i.upHead) + "," + std::to_string(i.upPrice) + "," +
                      std::to_string(i.upSprint) + "," + std::to_string(i.followUp) +
                      " total=" + std::to_string(i.total) + " items=" + std::to_string(i.list.size());
    for (const QZGOLVMonitorItem& item : i.list) out += " [" + StockText(item.stock) + "]";
    return out;
}

std::string DescribeMainPlate(const QZGOLVMainPlateResponse& data) {
    // The day lies outside the optional info and can be printed even when info is absent.
    if (!data.info) return "tradingDay=" + TimeText(data.tradingDay) + " info=none";
    return "tradingDay=" + TimeText(data.tradingDay) + " up=" + std::to_string(data.info->gnUpCount) +
           " plates=" + std::to_string(data.info->plateCard.size());
}

std::string DescribeRank(const QZGOLVRankResponse& data) {
    if (!data.info) return "info=none";
    // The total is printed as the answer gives it and is not counted from the list below.
    std::string out = "total=" + std::to_string(data.info->total);
    for (const QZGOLVRankItem& item : data.info->list)
        out += " [" + StockText(item.stock) + " " + WideToUtf8(item.reason) +
               " color=" + std::to_string(item.color) + "]";
    return out;
}

std::string DescribeStatGroup(const QZGOLVStatGroupResponse& data) {
    if (!data.info) return "tradingDay=" + TimeText(data.tradingDay) + " info=none";
    std::string out = "tradingDay=" + TimeText(data.tradingDay) +
                      " countUpLimit=" + std::to_string(data.info->countUpLimit) + " groups=";
    // Each group adds its stock number and a comma: 3 and 5 give "groups=3,5,", and the comma at
    // the end is taken off after the loop.
    for (const QZGOLVBoardGroup& g : data.info->groups) out += std::to_string(g.stockNum) + ",";
    out.pop_back();
    return out;
}

std::string DescribeStatList(const QZGOLVStatListResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "total=" + std::to_string(data.info->total);
    // The reason is wide text and has to be turned into UTF-8 before it can join the narrow line.
    for (const QZGOLVStatListItem& item : data.info->stockList)
        out += " [" + StockText(item.stock) + " " + WideToUtf8(item.upReason) + "]";
    return out;
}

std::string DescribeCompare(const QZGOLVCompareResponse& data) {
    if (!data.info) return "tradingDay=" + TimeText(data.tradingDay) + " info=none";
    return "tradingDay=" + TimeText(data.tradingDay) +
           " todayUpLimit=" + std::to_string(data.info->todayUpLimit) +
           " yestUpLimit=" + std::to_string(data.info->yestUpLimit);
}

}  // namespace

// Each row ties a message id to its printed name, the maker of its parameters and the describer of
// its answer. The makers return untyped pointers, so the compiler cannot notice a record paired
// with the wrong id; a new row must be matched by hand. The calendar has no maker, and main then
// sends a null parameter pointer.
std::vector<FamilyRequest> TukaRequests() {
    return {
        {REQ_TUKA_CALENDAR, "tuka/calendar", nullptr, DescribePackaged(&DescribeCalendar)},
        {REQ_TUKA_MONITOR, "tuka/monitor", Monitor, DescribePackaged(&DescribeMonitor)},
        {REQ_TUKA_MAINPLATE, "tuka/mainPlate", TradeDay, DescribePackaged(&DescribeMainPlate)},
        {REQ_TUKA_RANK, "tuka/rank", Rank, DescribePackaged(&DescribeRank)},
        {REQ_TUKA_STATGROUP, "tuka/statGroup", TradeDay, DescribePackaged(&DescribeStatGroup)},
        {REQ_TUKA_STATLIST, "tuka/statList", StatList, DescribePackaged(&DescribeStatList)},
        {REQ_TUKA_COMPARE, "tuka/compare", TradeDay, DescribePackaged(&DescribeCompare)},
    };
}

// Strategy signal pool: 50017 (course_id) and 50018 (sortField, sortType, pageNo, pageSize,
// onlyOptional, strategyCode, tradingDay in seconds).
#include <string>

#include "common/text.h"
#include "datacom/strategy/zir.h"
#include "station/host/family_requests.h"

namespace {

// The id is plain text, so unlike ListParams this maker has nothing to parse and no path that
// returns null.
std::shared_ptr<void> QueryParams(const RequestArgs& args) {
    auto record = std::make_shared<QZZIRPoolQueryRequest>();
    record->course_id = ArgText(args, "course_id");
    return record;
}

std::shared_ptr<void> ListParams(const RequestArgs& args) {
    auto record = std::make_shared<QZZIRPoolListRequest>();
    // Left without values on purpose of the check below: they are read only after every ArgInt64
    // call has succeeded.
    int64_t field, type, pageNo, pageSize, optional;
    // The record's own values serve as fallbacks, and the chain stops at the first name that
    // fails. The numeric fields are copied only after the whole chain has passed; the day alone is
    // written straight into the record.
    if (!ArgInt64(args, "sortField", record->sortField, field) ||
        !ArgInt64(args, "sortType", record->sortType, type) ||
        !ArgInt64(args, "pageNo", record->pageNo, pageNo) ||
        !ArgInt64(args, "pageSize", record->pageSize, pageSize) ||
        !ArgInt64(args, "onlyOptional", 0, optional) || !ArgDay(args, record->tradingDay))
        return nullptr;
    record->sortField = static_cast<int32_t>(field);
    record->sortType = static_cast<int32_t>(type);
    record->pageNo = static_cast<uint32_t>(pageNo);
    record->pageSize = static_cast<uint32_t>(pageSize);
    // A number other than 0 sets the flag, so 2 works like 1. Left out, it falls back to 0 and the
    // flag is off.
    record->onlyOptional = optional != 0;
    record->strategyCode = ArgText(args, "strategyCode");
    return record;
}

std::string DescribeQuery(const QZZIRPoolQueryResponse& data) {
    if (!data.info) return "info=none";
    return "pool=" + WideToUtf8(data.info->pool_name) + " strategy=" + data.info->strategy_code +
           " colors=" + std::to_string(data.info->category.colors.size()) +
           " signals=" + std::to_string(data.info->signal_types.size());
}

std::string DescribeList(const QZZIRPoolListResponse& data) {
    if (!data.info) return "info=none";
    // The count is the answer's own field, while stocks is the size of the list that came. The
    // list of days is optional within info and is tested separately, so a missing one gives
    // "days=0".
    std::string out = "count=" + std::to_string(data.info->count) +
                      " tradingDay=" + std::to_string(data.info->tradingDay.toTimeStamp()) +
                      " days=" + std::to_string(data.info->timeList ? data.info->timeList->days.size() : 0) +
                      " stocks=" + std::to_string(data.info->list.size());
    // A stock with market 1, code 600000 and its status set is printed as " [1:600000 in]";
    // without the status the " in" is left out.
    for (const QZZIRPoolStock& s : data.info->list)
        out += " [" + std::to_string(s.stock.market) + ":" + s.stock.code + (s.status ? " in" : "") + "]";
    return out;
}

}  // namespace

// Both answers come packaged, so both rows have a describer. The id and the maker of a row must
// agree on the record type, which the untyped pointer no longer shows.
std::vector<FamilyRequest> ZirRequests() {
    return {
        {REQ_ZIR_POOLQUERY, "zir/poolQuery", QueryParams, DescribePackaged(&DescribeQuery)},
        {REQ_ZIR_POOLLIST, "zir/poolList", ListParams, DescribePackaged(&DescribeList)},
    };
}

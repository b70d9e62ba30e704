// Theme tracking: 50021 (tradingDay), 50022 (market, code, limit, tradingDay), 50023 (market,
// code, tradingDay), 50032 (none). Days are seconds.
#include <string>

#include "common/text.h"
#include "datacom/market/pixu.h"
#include "station/host/family_requests.h"

namespace {

// Maps four theme requests between text arguments and records, and between replies and text. Three
// of them have builders that return null when an argument is refused; the fourth takes none. A day
// is optional: if it is absent, the record's field keeps its initial value and the request is
// still built. Three describers test info first, while the pool reply holds its list directly.
std::shared_ptr<void> List(const RequestArgs& args) {
    auto record = std::make_shared<QZPIXUListRequest>();
    return ArgDay(args, record->tradingDay) ? record : nullptr;
}

std::shared_ptr<void> Detail(const RequestArgs& args) {
    auto record = std::make_shared<QZPIXUDetailRequest>();
    int64_t limit = 10;
    // The limit is held in 64 bits so that a negative or oversized value is seen here; after the
    // cast, -1 would have become 4294967295. Zero is accepted, and 10 is used when the argument is
    // absent.
    if (!ArgStock(args, record->stock) || !ArgDay(args, record->tradingDay) ||
        !ArgInt64(args, "limit", 10, limit) || limit < 0 || limit > UINT32_MAX)
        return nullptr;
    record->limit = static_cast<uint32_t>(limit);
    return record;
}

// Both helpers write into the record, which is returned only if the stock and the day are both
// accepted.
std::shared_ptr<void> Constituent(const RequestArgs& args) {
    auto record = std::make_shared<QZPIXUConstituentRequest>();
    return ArgStock(args, record->stock) && ArgDay(args, record->tradingDay) ? record : nullptr;
}

std::string DescribeList(const QZPIXUListResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "tradingDay=" + std::to_string(data.info->tradingDay.toTimeStamp()) +
                      " themes=" + std::to_string(data.info->list.size());
    for (const QZPIXUListItem& t : data.info->list) {
        // The word new appears only for themes flagged isNew, after the level.
        out += " [" + StockText(t.stock) + " score=" + NumberText(t.score) +
               " level=" + std::to_string(t.level) + (t.isNew ? " new" : "") + "]";
    }
    return out;
}

std::string DescribeDetail(const QZPIXUDetailResponse& data) {
    if (!data.info) return "info=none";
    const QZPIXUDetailInfo& info = *data.info;
    // Values are paired around a slash, the day29 one first: wind levels 2 and 3 print as
    // "wind=2/3". The current hype value is only tested for being set, so a day29 count of 5
    // prints "hype=5/now" or just "hype=5".
    std::string out = "wind=" + std::to_string(info.day29WindLevel) + "/" +
                      std::to_string(info.currWindLevel) + " hype=" + std::to_string(info.day29CountHype) +
                      (info.currCountHype ? "/now" : "") + " days=" + std::to_string(info.upLimitInfo.size());
    // Prints one bracket per day, holding the day in seconds and its countUpLimit.
    for (const QZPIXUUpLimitItem& d : info.upLimitInfo) {
        out += " [" + std::to_string(d.tradingDay.toTimeStamp()) + " " + std::to_string(d.countUpLimit) + "]";
    }
    return out;
}

std::string DescribeConstituent(const QZPIXUConstituentResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "stocks=" + std::to_string(data.info->list.size());
    for (const QZPIXUConstituentItem& s : data.info->list) {
        out += " [" + StockText(s.stock) + " " + WideToUtf8(s.stockName) +
               " boards=" + std::to_string(s.continueLimitUpBoardNum) + "]";
    }
    return out;
}

// There is no pointer to test here, so an empty pool prints as "stocks=0".
std::string DescribePool(const QZPeakScoutPoolResponse& data) {
    std::string out = "stocks=" + std::to_string(data.poolList.size());
    for (const StockID& s : data.poolList) out += " " + StockText(s);
    return out;
}

}  // namespace

std::vector<FamilyRequest> PixuRequests() {
    return {
        {REQ_PIXU_LIST, "pixu/list", List, DescribePackaged(&DescribeList)},
        {REQ_PIXU_DETAIL, "pixu/detail", Detail, DescribePackaged(&DescribeDetail)},
        {REQ_PIXU_CONSTITUENT, "pixu/constituent", Constituent, DescribePackaged(&DescribeConstituent)},
        {REQ_PIXU_PEAKSCOUT, "pixu/peakScout", nullptr, DescribePackaged(&DescribePool)},
    };
}

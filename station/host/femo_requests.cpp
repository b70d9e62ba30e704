// Financial-report screening pool: 50001 (no parameters), 50002 (timePeriod), 50003 (pageNo,
// pageSize), 50004 (market, symbol), 50005 (poolType, sortField, sortType, isUser, pageNo,
// pageSize).
#include <cstdio>
#include <string>

#include "common/text.h"
#include "datacom/market/femo.h"
#include "station/host/family_requests.h"

namespace {

std::shared_ptr<void> MakeIndex(const RequestArgs& args) {
    auto r = std::make_shared<QZFEMOIndexRequest>();
    // ArgField uses the record's current value as its fallback, so an absent timePeriod keeps the
    // default that the record was constructed with. Text that is no number gives null.
    return ArgField(args, "timePeriod", r->timePeriod) ? r : nullptr;
}

std::shared_ptr<void> MakeCluePool(const RequestArgs& args) {
    auto r = std::make_shared<QZFEMOCluePoolRequest>();
    // The two fields are read in turn, and a bad pageNo stops before pageSize is looked at. Either
    // one may be left out and then keeps the record's own default.
    return ArgField(args, "pageNo", r->pageNo) && ArgField(args, "pageSize", r->pageSize) ? r : nullptr;
}

std::shared_ptr<void> MakeStockDetail(const RequestArgs& args) {
    int64_t market = 0;
    if (!ArgInt64(args, "market", 0, market)) return nullptr;
    auto r = std::make_shared<QZFEMOStockDetailRequest>();
    // The stock code comes from the key "symbol" here, not from "code" as in ArgStock, so the
    // arguments of the two are not interchangeable.
    r->stock = StockID(static_cast<uint8_t>(market), ArgText(args, "symbol").c_str());
    return r;
}

std::shared_ptr<void> MakeStockPool(const RequestArgs& args) {
    auto r = std::make_shared<QZFEMOStockPoolRequest>();
    // Read as a number and converted below, so isUser=2 means true. Unlike the ArgField values
    // around it, an absent isUser becomes false whatever the record's default is.
    int64_t isUser = 0;
    if (!ArgField(args, "poolType", r->poolType) || !ArgField(args, "sortField", r->sortField) ||
        !ArgField(args, "sortType", r->sortType) || !ArgInt64(args, "isUser", 0, isUser) ||
        !ArgField(args, "pageNo", r->pageNo) || !ArgField(args, "pageSize", r->pageSize))
        return nullptr;
    r->isUser = isUser != 0;
    return r;
}

// A missing info is told apart from an empty list: the first prints "info=none", the second
// "items=0". Rates go through PlainNumberText, so a NaN is shown as such and not replaced by
// "none".
std::string DescribeTop(const QZFEMOTopResponse& r) {
    if (!r.info) return "info=none";
    std::string out = "items=" + std::to_string(r.info->list.size());
    for (const QZFEMOTopItem& i : r.info->list)
        out += " [" + StockText(i.stock) + " " + WideToUtf8(i.cuesTitle) + " " + PlainNumberText(i.maxRate) +
               "]";
    return out;
}

// The two series are given by their length only, which keeps the result to one short line.
std::string DescribeIndex(const QZFEMOIndexResponse& r) {
    if (!r.info) return "info=none";
    return "currentEarnings=" + PlainNumberText(r.info->currentEarnings) +
           " annualizedReturn=" + PlainNumberText(r.info->annualizedReturn) +
           " maxUp=" + PlainNumberText(r.info->maxUp) +
           " treasure=" + std::to_string(r.info->treasure.size()) +
           " sh300=" + std::to_string(r.info->sh300.size());
}

// Starts with the bare count so that callers can put their own label in front: two clues after
// "clues=" read "clues=2 [...] [...]", and an empty list reads "clues=0".
std::string DescribeClues(const std::vector<QZFEMOClueItem>& clues) {
    std::string out = std::to_string(clues.size());
    for (const QZFEMOClueItem& c : clues)
        out += " [" + StockText(c.stock) + " " + WideToUtf8(c.cuesTitle) + "]";
    return out;
}

std::string DescribeCluePool(const QZFEMOCluePoolResponse& r) {
    if (!r.info) return "info=none";
    // The total is the number reported in the answer, while the count after "clues=" is taken from
    // the list actually received, so the two can be compared.
    return "total=" + std::to_string(r.info->total) + " clues=" + DescribeClues(r.info->clues);
}

std::string DescribeStockDetail(const QZFEMOStockDetailResponse& r) {
    if (!r.info) return "info=none";
    // The record list appears by its size only, whereas the pool is printed entry by entry through
    // the helper shared with the clue pool.
    return "maxRate=" + PlainNumberText(r.info->maxRate) +
           " buildUpRate=" + PlainNumberText(r.info->buildUpRate) +
           " tipsNumber=" + std::to_string(r.info->tipsNumber) +
           " record=" + std::to_string(r.info->record.size()) + " pool=" + DescribeClues(r.info->pool);
}

std::string DescribeStockPool(const QZFEMOStockPoolResponse& r) {
    // The page number comes from the request attached to the response, if there is one. It is put
    // first so that it also shows when the info is missing, as in "pageNo=2 info=none".
    std::string out = r.request ? "pageNo=" + std::to_string(r.request->pageNo) + " " : "";
    if (!r.info) return out + "info=none";
    out += "total=" + std::to_string(r.info->total) + " calendar=" + std::to_string(r.info->calendar.size());
    // Pool names follow the calendar's count, each after a space and without brackets, and end
    // where " pool=" begins.
    for (const QZFEMOCalendarEntry& e : r.info->calendar) out += " " + WideToUtf8(e.poolName);
    out += " pool=" + std::to_string(r.info->pool.size());
    for (const QZFEMOPoolStock& s : r.info->pool)
        out += " [" + StockText(s.stock) + " " + PlainNumberText(s.maxRate) + "]";
    return out;
}

}  // namespace

// Only the top list has no maker, as it takes no parameters. The others name the function that
// fills the record for their id, and maker, printer and id of a row must belong to the same
// request.
std::vector<FamilyRequest> FemoRequests() {
    return {
        {REQ_FEMO_TOP, "femo/top", nullptr, DescribePackaged(&DescribeTop)},
        {REQ_FEMO_INDEX, "femo/index", MakeIndex, DescribePackaged(&DescribeIndex)},
        {REQ_FEMO_CLUEPOOL, "femo/cluePool", MakeCluePool, DescribePackaged(&DescribeCluePool)},
        {REQ_FEMO_STOCKDETAIL, "femo/stockDetail", MakeStockDetail, DescribePackaged(&DescribeStockDetail)},
        {REQ_FEMO_STOCKPOOL, "femo/stockPool", MakeStockPool, DescribePackaged(&DescribeStockPool)},
    };
}

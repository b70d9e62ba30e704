// Quality screening: 50006 (none), 50007 (timePeriod), 50008 (onlySelfStocks 0 or 1), 50009
// (sortField, sortType, pageNo, pageSize, onlyOptional, selectTypes and filterTags as comma
// lists of codes, disableReview, filterLogic), 50010 and 50011 (market, code), 50012 (sortField,
// sortType, pageNo, pageSize, onlyOptional), 50013 (market, code, period).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text.h"
#include "datacom/market/kuf.h"
#include "station/host/family_requests.h"

namespace {

// A comma list of codes 1 to N sets those elements; false for anything else.
template <size_t N>
bool ArgCodes(const RequestArgs& args, const char* name, bool (&flags)[N]) {
    // Empty text skips the loop and succeeds with no flag changed, so the argument is optional.
    const std::string text = ArgText(args, name);
    for (size_t start = 0; start < text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        // An empty piece is refused: "1,,3" fails at the second piece. A trailing comma passes,
        // because in "1," start becomes 2, the length of the text, and the loop ends.
        const std::string piece = text.substr(start, comma - start);
        char* end = nullptr;
        const long code = std::strtol(piece.c_str(), &end, 10);
        // N is the array length and codes index it directly, so an array of 6 takes codes 1 to 5
        // and element 0 is left alone. A number too big for long comes back from strtol as its
        // limit and fails the same range test.
        if (piece.empty() || *end != '\0' || code < 1 || code >= static_cast<long>(N)) return false;
        // Flags set by earlier pieces stay set when a later piece fails, so a caller must discard
        // the array on false. Repeating a code changes nothing.
        flags[code] = true;
        start = comma + 1;
    }
    return true;
}

// Parses straight into the record's field and gives up the record on failure. The shared_ptr<void>
// returned still destroys the object as its real type, because the deleter is fixed when the
// pointer is made.
std::shared_ptr<void> IncomeStat(const RequestArgs& args) {
    auto r = std::make_shared<QZKUFIncomeStatRequest>();
    return ArgInt32(args, "timePeriod", 0, r->timePeriod) ? r : nullptr;
}

// An absent onlySelfStocks falls back to false.
std::shared_ptr<void> StockAll(const RequestArgs& args) {
    auto r = std::make_shared<QZKUFStockAllRequest>();
    return ArgBool(args, "onlySelfStocks", false, r->onlySelfStocks) ? r : nullptr;
}

// Shared by the stock list and the change history, whose records use the same five field names.
// Paging falls back to page 1 with 30 rows. Reading stops at the first bad argument, so on false
// the record may be half filled and must not be used.
template <class Record>
bool ArgPage(const RequestArgs& args, Record& r) {
    return ArgInt32(args, "sortField", 0, r.sortField) && ArgInt32(args, "sortType", 0, r.sortType) &&
           ArgUInt32(args, "pageNo", 1, r.pageNo) && ArgUInt32(args, "pageSize", 30, r.pageSize) &&
           ArgBool(args, "onlyOptional", false, r.onlyOptional);
}

// Adds the list's own filters to the shared paging arguments. The && chain stops at the first
// failure, and the partly filled record is then released. The absent code lists leave their flags
// as the record set them, while filterLogic falls back to 1.
std::shared_ptr<void> StockList(const RequestArgs& args) {
    auto r = std::make_shared<QZKUFStockListRequest>();
    const bool ok = ArgPage(args, *r) && ArgCodes(args, "selectTypes", r->selectTypes) &&
                    ArgBool(args, "disableReview", false, r->disableReview) &&
                    ArgInt32(args, "filterLogic", 1, r->filterLogic) &&
                    ArgCodes(args, "filterTags", r->filterTags);
    return ok ? r : nullptr;
}

// Needs nothing beyond the shared paging arguments, so the result depends on ArgPage alone.
std::shared_ptr<void> ChangeHistory(const RequestArgs& args) {
    auto r = std::make_shared<QZKUFStockChangeHistoryRequest>();
    return ArgPage(args, *r) ? r : nullptr;
}

// Serves requests whose sole argument is a stock. The record type can't be deduced from the
// arguments, so the table must name it, as in OneStock<QZKUFReviewRequest>.
template <class Record>
std::shared_ptr<void> OneStock(const RequestArgs& args) {
    auto r = std::make_shared<Record>();
    return ArgStock(args, r->stock) ? r : nullptr;
}

std::shared_ptr<void> EstimationChannel(const RequestArgs& args) {
    auto r = std::make_shared<QZKUFEstimationChannelRequest>();
    // && binds tighter than ?:, so the record is returned only when both the stock and the period
    // were read.
    return ArgStock(args, r->stock) && ArgInt32(args, "period", 0, r->period) ? r : nullptr;
}

std::string DescribeTop(const QZKUFTopResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "stocks=" + std::to_string(data.info->list.size());
    for (const QZKUFTopStock& s : data.info->list)
        out += " [" + StockText(s.stock) + " buy=" + NumberText(s.buyPrice) + "@" + TimeText(s.buyTime) +
               " returns=" + NumberText(s.returns) + "]";
    return out;
}

// The two series, tolvarin and sh300, are reduced to their point counts to keep the output short.
std::string DescribeIncome(const QZKUFIncomeStatResponse& data) {
    if (!data.info) return "info=none";
    const QZKUFIncomeStatInfo& i = *data.info;
    return "updated=" + TimeText(i.updateTime) + " earnings=" + NumberText(i.currentEarnings) +
           " annualized=" + NumberText(i.annualizedReturn) +
           " tolvarin=" + std::to_string(i.tolvarin.size()) + " sh300=" + std::to_string(i.sh300.size());
}

std::string DescribeAll(const QZKUFStockAllResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "stocks=" + std::to_string(data.info->stocks.size());
    // An element holds a stock and a time, printed as market:code@time.
    for (const auto& [stock, time] : data.info->stocks)
        out += " [" + StockText(stock) + "@" + TimeText(time) + "]";
    return out;
}

std::string DescribeList(const QZKUFStockListResponse& data) {
    if (!data.info) return "info=none";
    std::string out =
        "total=" + std::to_string(data.info->total) + " stocks=" + std::to_string(data.info->list.size());
    for (const QZKUFListStock& s : data.info->list) {
        out += " [" + StockText(s.stock) + " " + WideToUtf8(s.name) + " tags=";
        // A comma follows each tag, the last one too, so kinds 2 and 5 print as "tags=2,5,]" and a
        // stock without tags prints "tags=]".
        for (const QZKUFStockTag& t : s.tags) out += std::to_string(t.kind) + ",";
        out += "]";
    }
    return out;
}

std::string DescribeDetail(const QZKUFStockDetailResponse& data) {
    // The success flag lies outside info, so it is printed before the null test and shows even
    // when there is no detail.
    std::string out = std::string("success=") + (data.success ? "true" : "false");
    if (!data.info) return out + " info=none";
    const QZKUFStockDetailInfo& d = *data.info;
    return out + " code=" + std::to_string(d.code) + " message=" + WideToUtf8(d.message) +
           " buy=" + NumberText(d.buyPrice) + "@" + TimeText(d.buyTime) +
           " records=" + std::to_string(d.selectRecords.size()) + " review=" + WideToUtf8(d.review);
}

// The review text and its update time both come from info, so neither is printed without it.
std::string DescribeReview(const QZKUFReviewResponse& data) {
    if (!data.info) return "info=none";
    return "review=" + WideToUtf8(data.info->review) + " updated=" + TimeText(data.info->reviewUpdateTime);
}

std::string DescribeChanges(const QZKUFStockChangeHistoryResponse& data) {
    if (!data.info) return "info=none";
    std::string out =
        "total=" + std::to_string(data.info->total) + " changes=" + std::to_string(data.info->list.size());
    for (const QZKUFChangeRecord& r : data.info->list)
        out += " [" + StockText(r.stock) + (r.selectedType == 1 ? " sell" : " buy") + "@" + TimeText(r.time) +
               "]";
    return out;
}

// Gives the price range and the number of pePrice points, not the points themselves. The stock and
// period come from the reply rather than from the request.
std::string DescribeChannel(const QZKUFEstimationChannelResponse& data) {
    if (!data.info) return "info=none";
    const QZKUFEstimationChannelInfo& c = *data.info;
    return StockText(c.stock) + " period=" + std::to_string(c.period) + " min=" + NumberText(c.priceMin) +
           " max=" + NumberText(c.priceMax) + " points=" + std::to_string(c.pePrice.size());
}

}  // namespace

// The row order has no effect on the builders or describers, but a row's builder and describer
// must fit the same request id, because the builders return shared_ptr<void> and the compiler
// can't catch a mix-up there.
std::vector<FamilyRequest> KufRequests() {
    return {
        {REQ_KUF_TOP, "kuf/top", nullptr, DescribePackaged(&DescribeTop)},
        {REQ_KUF_INCOMESTAT, "kuf/incomeStat", IncomeStat, DescribePackaged(&DescribeIncome)},
        {REQ_KUF_STOCKALL, "kuf/stockAll", StockAll, DescribePackaged(&DescribeAll)},
        {REQ_KUF_STOCKLIST, "kuf/stockList", StockList, DescribePackaged(&DescribeList)},
        {REQ_KUF_STOCKDETAIL, "kuf/stockDetail", OneStock<QZKUFStockDetailRequest>,
         DescribePackaged(&DescribeDetail)},
        {REQ_KUF_REVIEW, "kuf/review", OneStock<QZKUFReviewRequest>, DescribePackaged(&DescribeReview)},
        {REQ_KUF_STOCKCHANGEHISTORY, "kuf/stockChangeHistory", ChangeHistory,
         DescribePackaged(&DescribeChanges)},
        {REQ_KUF_ESTIMATIONCHANNEL, "kuf/estimationChannel", EstimationChannel,
         DescribePackaged(&DescribeChannel)},
    };
}

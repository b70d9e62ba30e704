// Stock-selection pool service: 50045 (identifier, tradeDay, dayPeriod, sortColumn,
// sortDirection, searchKeywords, stockPoolUseType, startDate, endDate, dateLimit, page, rows;
// dates as yyyy-mm-dd) and 50046 (identifier).
#include <string>

#include "common/text.h"
#include "datacom/market/mola.h"
#include "station/host/family_requests.h"

namespace {

// Carries two pool queries from text arguments to records and from replies to text. The builders
// copy plain text directly and pass dates and numbers through helpers that can refuse them. The
// describers print the reply's envelope first and read info only when it is set. Both of them
// share this format, which pads a date to the form 2024-03-05.
constexpr const char* kDateFormat = "%04d-%02d-%02d";

// The two text fields can't fail, so they are copied first; the rest form one && chain that stops
// at the first argument refused. The record is then dropped whole, so a partly read query is not
// passed on.
std::shared_ptr<void> MakeStockPool(const RequestArgs& args) {
    auto r = std::make_shared<QZMOLAGetStockPoolRequest>();
    r->identifier = ArgText(args, "identifier");
    r->searchKeywords = ArgText(args, "searchKeywords");
    const bool ok = ArgDate(args, "tradeDay", r->tradeDay) && ArgDate(args, "startDate", r->startDate) &&
                    ArgDate(args, "endDate", r->endDate) && ArgField(args, "dayPeriod", r->dayPeriod) &&
                    ArgField(args, "sortColumn", r->sortColumn) &&
                    ArgField(args, "sortDirection", r->sortDirection) &&
                    ArgField(args, "stockPoolUseType", r->stockPoolUseType) &&
                    ArgField(args, "dateLimit", r->dateLimit) && ArgField(args, "page", r->page) &&
                    ArgField(args, "rows", r->rows);
    return ok ? r : nullptr;
}

// Has no failure path: an identifier is taken as it comes, and a record is always returned.
std::shared_ptr<void> MakeLatestTime(const RequestArgs& args) {
    auto r = std::make_shared<QZMOLAGetLatestStockPoolTimeRequest>();
    r->identifier = ArgText(args, "identifier");
    return r;
}

// The total and totalPage values come from the service, while items is the number of entries in
// this reply, so total and items can differ when the result is paged.
std::string DescribeStockPool(const QZMOLAGetStockPoolResponse& r) {
    if (!r.info) return EnvelopeText(r) + " info=none";
    std::string out = EnvelopeText(r) + " total=" + std::to_string(r.info->total) +
                      " totalPage=" + std::to_string(r.info->totalPage) +
                      " items=" + std::to_string(r.info->items.size());
    for (const QZMOLAPoolItem& i : r.info->items)
        out += " [" + std::to_string(i.stock.market) + ":" + i.stock.code + " " +
               WideToUtf8(i.instrumentName) + " " + i.tradeDate.toDate(kDateFormat, std::string()) + "]";
    return out;
}

std::string DescribeLatestTime(const QZMOLAGetLatestStockPoolTimeResponse& r) {
    // The envelope is kept in the output when info is null, so the reply's status isn't lost.
    if (!r.info) return EnvelopeText(r) + " info=none";
    return EnvelopeText(r) + " latestTime=" + r.info->latestTime.toDate(kDateFormat, std::string());
}

}  // namespace

std::vector<FamilyRequest> MolaRequests() {
    return {
        {REQ_MOLA_GETSTOCKPOOL, "mola/getStockPool", MakeStockPool, DescribePackaged(&DescribeStockPool)},
        {REQ_MOLA_GETLATESTSTOCKPOOLTIME, "mola/getLatestStockPoolTime", MakeLatestTime,
         DescribePackaged(&DescribeLatestTime)},
    };
}

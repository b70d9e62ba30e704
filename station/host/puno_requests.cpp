// Quantitative strategies: 50033 (none), 50034 (kind, courseId), 50035 to 50037 (kind, courseId,
// pageNo, pageSize, market, symbol), 50038 (kind, courseId, timePeriod), 50039 (kind,
// strategyCode); the report entries and one course also synchronously.
#include <string>

#include "common/text.h"
#include "datacom/strategy/puno.h"
#include "platform/datamgr/base_data.h"
#include "station/host/family_requests.h"

namespace {

// Joins strategy requests to their builders and describers, for packaged replies and for two
// synchronous calls. The builders read numbers first, return null if one is refused, then copy
// text that needs no check. One builder and one describer template serve the hold, rank and trade
// requests. The list and brief describers are layered so that both request tables can use them.
std::shared_ptr<void> MakeHome(const RequestArgs& args) {
    auto record = std::make_shared<QZPUNOHomeRequest>();
    if (!ArgField(args, "kind", record->kind)) return nullptr;
    record->courseId = ArgText(args, "courseId");
    return record;
}

// Builds the record shared by hold, rank and trade, which take the same arguments. The first page
// with 30 rows is the fallback when paging is not given.
std::shared_ptr<void> MakeCommon(const RequestArgs& args) {
    auto record = std::make_shared<QZJWCommonRequest>();
    int64_t pageNo = 0, pageSize = 0;
    if (!ArgField(args, "kind", record->kind) || !ArgInt64(args, "pageNo", 1, pageNo) ||
        !ArgInt64(args, "pageSize", 30, pageSize))
        return nullptr;
    record->pageNo = static_cast<uint32_t>(pageNo);
    record->pageSize = static_cast<uint32_t>(pageSize);
    record->courseId = ArgText(args, "courseId");
    // Here the market is a name that has to be converted to a number, unlike requests that take
    // the number itself.
    const unsigned market = QZBaseDataConvert::ConvertMarketNameToCode(ArgText(args, "market"));
    // Only the low byte is kept, since the stock's market is a single byte: a result of 0x101
    // would be stored as 1.
    record->stock = StockID(static_cast<uint8_t>(market & 0xFF), ArgText(args, "symbol").c_str());
    return record;
}

// Both numeric fields must be read before courseId is copied; a refusal of either gives up the
// whole record.
std::shared_ptr<void> MakeLine(const RequestArgs& args) {
    auto record = std::make_shared<QZPUNOLineRequest>();
    if (!ArgField(args, "kind", record->kind) || !ArgField(args, "timePeriod", record->timePeriod))
        return nullptr;
    record->courseId = ArgText(args, "courseId");
    return record;
}

// Identifies the strategy by strategyCode, where the other builders here use courseId.
std::shared_ptr<void> MakeVersion(const RequestArgs& args) {
    auto record = std::make_shared<QZPUNOVersionRequest>();
    if (!ArgField(args, "kind", record->kind)) return nullptr;
    record->strategyCode = ArgText(args, "strategyCode");
    return record;
}

// Formats a single course. It serves both as an element of the list text and as the whole output
// of the synchronous detail call.
std::string DescribeBrief(const QZPUNOBrief& b) {
    return "[" + b.courseNo + " kind=" + std::to_string(b.kind) + " " + WideToUtf8(b.title) + "]";
}

// Takes the list itself rather than a reply that points to it, so the synchronous call, which
// yields a bare QZPUNOList, can use it directly.
std::string DescribeEntries(const QZPUNOList& list) {
    std::string out = "entries=" + std::to_string(list.list.size());
    for (const QZPUNOBrief& b : list.list) out += " " + DescribeBrief(b);
    return out;
}

// Unwraps the packaged reply for DescribeEntries; the pointer must be tested before it is
// dereferenced.
std::string DescribeList(const QZPUNORequestResponse& data) {
    return data.list ? DescribeEntries(*data.list) : "list=none";
}

// Tags, reports and display fields are given as counts, while the identifying values are printed
// in full.
std::string DescribeHome(const QZPUNOHomeResponse& data) {
    if (!data.info) return "info=none";
    return "strategyCode=" + data.info->strategyCode + " courseName=" + WideToUtf8(data.info->courseName) +
           " maxHolds=" + std::to_string(data.info->maxHolds) +
           " tags=" + std::to_string(data.info->strategyTags.size()) +
           " reports=" + std::to_string(data.info->strategyReport.size()) +
           " fields=" + std::to_string(data.info->displayFields.size());
}

// Works for the hold, rank and trade replies because they share the names info, count, items and
// stock. Only these common parts are printed, so fields special to one reply don't appear.
template <class Resp>
std::string DescribeStocks(const Resp& data) {
    if (!data.info) return "info=none";
    std::string out = "count=" + std::to_string(data.info->count);
    // The loop runs to count and not to the size of items, so items must hold at least count
    // elements. A count of zero prints just "count=0".
    for (int i = 0; i < data.info->count; ++i) {
        const StockID& s = data.info->items[i].stock;
        out += " [" + std::to_string(s.market) + ":" + s.code + "]";
    }
    return out;
}

std::string DescribeLine(const QZPUNOLineInfoResponse& data) {
    if (!data.info) return "info=none";
    // A series is a separate pointer that may be null even when info is set. "none" marks a
    // missing series and "0" one that is there but has no points.
    const auto points = [](const std::shared_ptr<QZPUNOLineReturns>& s) {
        return s ? std::to_string(s->points.size()) : std::string("none");
    };
    return "benchmark=" + points(data.info->benchmarkDayReturns) +
           " total=" + points(data.info->totalReturns) + " drawDowns=" + points(data.info->historyDrawDowns) +
           " netValues=" + points(data.info->totalNetValues) +
           " repairDays=" + std::to_string(data.info->maxDrawDownRepairDays);
}

// Prints the number of versions, then the id and name of each.
std::string DescribeVersions(const QZPUNOVersionResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "versions=" + std::to_string(data.info->list.size());
    for (const QZPUNOVersionItem& v : data.info->list)
        out += " [" + v.id + " " + WideToUtf8(v.versionName) + "]";
    return out;
}

}  // namespace

// The three rows sharing MakeCommon differ in the reply type given to DescribeStocks, which must
// match the row's request id.
std::vector<FamilyRequest> PunoRequests() {
    return {
        {REQ_PUNO_STRATEGYLIST, "puno/strategylist", nullptr, DescribePackaged(&DescribeList)},
        {REQ_PUNO_STRATEGYHOME, "puno/strategyhome", MakeHome, DescribePackaged(&DescribeHome)},
        {REQ_PUNO_STRATEGYHOLD, "puno/strategyhold", MakeCommon,
         DescribePackaged(&DescribeStocks<QZJWHoldResponse>)},
        {REQ_PUNO_STRATEGYRANK, "puno/strategyrank", MakeCommon,
         DescribePackaged(&DescribeStocks<QZJWRankResponse>)},
        {REQ_PUNO_STRATEGYTRADE, "puno/strategytrade", MakeCommon,
         DescribePackaged(&DescribeStocks<QZJWTradeResponse>)},
        {REQ_PUNO_STRATEGYLINE, "puno/strategyline", MakeLine, DescribePackaged(&DescribeLine)},
        {REQ_PUNO_STRATEGYVERSION, "puno/strategyversion", MakeVersion, DescribePackaged(&DescribeVersions)},
    };
}

// These calls name a request type and a reply type instead of a numeric id. The describers receive
// the reply object itself, so there is no list pointer to test as in DescribeList.
std::vector<FamilySync> PunoSyncRequests() {
    return {MakeFamilySync<QZPUNORequest, QZPUNOList>("QZPUNORequest", &DescribeEntries),
            MakeFamilySync<QZPUNORequestDetail, QZPUNOBrief>("QZPUNORequestDetail", &DescribeBrief)};
}

// Strategy-course pages: 50024-50027 (courseId), 50028 (courseId, tradingDay in seconds) and the
// course list "QZVELKRequest".
#include <string>

#include "common/text.h"
#include "datacom/strategy/velk.h"
#include "station/host/family_requests.h"

namespace {

// One maker for the records whose only parameter is courseId; it is instantiated once for each
// request type in the table. It has no path that returns null, so main does not refuse these
// requests for their parameters.
template <class Record>
std::shared_ptr<void> Course(const RequestArgs& args) {
    auto record = std::make_shared<Record>();
    record->courseId = ArgText(args, "courseId");
    return record;
}

std::shared_ptr<void> CourseAndDay(const RequestArgs& args) {
    auto record = std::make_shared<QZVELKHisInoutRequest>();
    // Only the day can be refused. It is read before the course so that a bad one ends the call at
    // once.
    if (!ArgDay(args, record->tradingDay)) return nullptr;
    record->courseId = ArgText(args, "courseId");
    return record;
}

// Shared by the two in/out describers. The count comes first and the trades follow in brackets, so
// the text can stand directly after a label: "stocks=" with no trades gives "stocks=0". The time
// is printed as the raw timestamp, not as TimeText does it.
std::string Trades(const std::vector<QZVELKTradeStock>& trades) {
    std::string out = std::to_string(trades.size());
    for (const QZVELKTradeStock& t : trades)
        out += " [" + StockText(t.stock) + " way=" + std::to_string(t.tradeWay) +
               " time=" + std::to_string(t.time.toTimeStamp()) + "]";
    return out;
}

std::string DescribeHome(const QZVELKHomeResponse& data) {
    if (!data.info) return "info=none";
    // The status is reduced to 1 or 0, and tags and fields are given only as counts to keep the
    // answer on one short line.
    return "courseName=" + WideToUtf8(data.info->courseName) + " status=" + (data.info->status ? "1" : "0") +
           " tags=" + std::to_string(data.info->quantTags.size()) +
           " fields=" + std::to_string(data.info->displayFields.size());
}

std::string DescribeHolder(const QZVELKHolderResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "holdings=" + std::to_string(data.info->list.size());
    for (const QZVELKHolderItem& h : data.info->list) out += " [" + StockText(h.stock) + "]";
    return out;
}

std::string DescribeRank(const QZVELKRankResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "rank=" + std::to_string(data.info->historyRank.size());
    for (const QZVELKRankItem& r : data.info->historyRank) out += " [" + StockText(r.stock) + "]";
    return out;
}

std::string DescribeInout(const QZVELKInoutResponse& data) {
    if (!data.info) return "info=none";
    // Tabs are only counted, whereas the latest trades are written out one by one.
    return "tabs=" + std::to_string(data.info->tabTradingDay.size()) +
           " latest=" + Trades(data.info->latestStock);
}

std::string DescribeHisInout(const QZVELKHisInoutResponse& data) {
    if (!data.info) return "info=none";
    return "stocks=" + Trades(data.info->stocks);
}

std::string DescribeList(const QZVELKList& data) {
    // This answer has no optional info part, so an empty list gives "courses=0" and not
    // "info=none".
    std::string out = "courses=" + std::to_string(data.list.size());
    for (const QZVELKListItem& c : data.list)
        out += " [" + WideToUtf8(c.title) + " " + c.power + " hasPower=" + (c.hasPower ? "1" : "0") + "]";
    return out;
}

}  // namespace

// The first four rows differ only in the record type given to Course. That type must be the one
// belonging to the row's id, since it is lost once the maker returns shared_ptr<void>. Only the
// last row needs a day.
std::vector<FamilyRequest> VelkRequests() {
    return {
        {REQ_VELK_HOME, "velk/home", Course<QZVELKHomeRequest>, DescribePackaged(&DescribeHome)},
        {REQ_VELK_HOLDER, "velk/home (holdings)", Course<QZVELKHolderRequest>,
         DescribePackaged(&DescribeHolder)},
        {REQ_VELK_RANK, "velk/home (rank)", Course<QZVELKRankRequest>, DescribePackaged(&DescribeRank)},
        {REQ_VELK_INOUT, "velk/home (in/out)", Course<QZVELKInoutRequest>, DescribePackaged(&DescribeInout)},
        {REQ_VELK_HISINOUT, "velk/inout", CourseAndDay, DescribePackaged(&DescribeHisInout)},
    };
}

// These are asked by name and not by id. The two template types fix the message that is sent and
// the list that DescribeList receives, so they have to change together with the describer.
std::vector<FamilySync> VelkSyncRequests() {
    return {MakeFamilySync<QZVELKRequest, QZVELKList>("QZVELKRequest", &DescribeList)};
}

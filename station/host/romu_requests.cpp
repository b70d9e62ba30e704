// AI stock selection: 50062 (type, tradingDay) and 50063 (type, tradingDay).
#include <string>

#include "common/text.h"
#include "datacom/core/request_framework.h"
#include "datacom/market/romu.h"
#include "station/host/family_requests.h"

namespace {

// Turns the named arguments of a request into a parameter record, and the packaged answer back
// into one line of text, for two requests that take the same pair of arguments. RomuRequests ties
// each id and name to its parser and describer. The parser is one template because both record
// types have the fields type and tradingDay. If ArgInt64 turns down either argument, there is no
// record.
template <class Record>
std::shared_ptr<void> TypeAndDay(const RequestArgs& args) {
    int64_t type = 0, day = 0;
    if (!ArgInt64(args, "type", 0, type) || !ArgInt64(args, "tradingDay", 0, day)) return nullptr;
    auto record = std::make_shared<Record>();
    record->type = static_cast<int32_t>(type);
    record->tradingDay = day;
    return record;
}

std::string DescribeEntry(win::IUnknown* packaged) {
    auto* p = dynamic_cast<CPackager<QZROMUEntryResponse>*>(packaged);
    if (!p) return std::string();
    const auto& info = p->data.info;
    // An answer without info is told apart from a package of another type, which gave an empty
    // string above.
    if (!info) return "info=none";
    std::string out =
        "dataKeyType=" + std::to_string(info->dataKeyType) +
        " tradingDay=" + std::to_string(info->tradingDay) + " status=" + std::to_string(info->status) +
        " updateTime=" + std::to_string(info->updateTime) + " stocks=" + std::to_string(info->aiList.size());
    for (const QZROMUAiStock& s : info->aiList) {
        out += " [" + StockText(s.stock) + " " + WideToUtf8(s.name) + "]";
    }
    return out;
}

std::string DescribeScanned(win::IUnknown* packaged) {
    auto* p = dynamic_cast<CPackager<QZROMUScannedResponse>*>(packaged);
    if (!p) return std::string();
    return std::string("success=") + (p->data.success ? "true" : "false");
}

}  // namespace

std::vector<FamilyRequest> RomuRequests() {
    return {
        {REQ_ROMU_ENTRY, "romu/entry", TypeAndDay<QZROMUEntryRequest>, DescribeEntry},
        {REQ_ROMU_SCANNED, "romu/scanned", TypeAndDay<QZROMUScannedRequest>, DescribeScanned},
    };
}

// ETF members: 50059 (market, code, compliance).
#include <string>

#include "common/text.h"
#include "datacom/market/mefu.h"
#include "station/host/family_requests.h"

namespace {

// Builds the member query for one fund and prints the members that come back. The builder fills
// the record step by step and returns null if the stock or compliance is refused. The describer
// prints the report date and member count, then one bracket for each member.
std::shared_ptr<void> MemberList(const RequestArgs& args) {
    auto record = std::make_shared<QZMEFUEtfMemberListRequest>();
    int64_t compliance = 0;
    // Compliance is range-checked as 64 bits before the cast, so 2147483648 is refused instead of
    // turning negative.
    if (!ArgStock(args, record->stock) || !ArgInt64(args, "compliance", 0, compliance) ||
        compliance < INT32_MIN || compliance > INT32_MAX)
        return nullptr;
    record->compliance = static_cast<int32_t>(compliance);
    return record;
}

std::string DescribeMembers(const QZMEFUEtfMemberListResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "reportDate=" + std::to_string(data.info->reportDate.toTimeStamp()) +
                      " members=" + std::to_string(data.info->members.size());
    for (const QZMEFUEtfMember& m : data.info->members) {
        out += " [" + std::to_string(m.serialNumber) + " " + StockText(m.stock) + " " +
               WideToUtf8(m.secuAbbr) + " ratio=" + NumberText(m.ratioInNV) + "]";
    }
    return out;
}

}  // namespace

std::vector<FamilyRequest> MefuRequests() {
    return {{REQ_MEFU_ETFMEMBERLIST, "mefu/etfMemberList", MemberList, DescribePackaged(&DescribeMembers)}};
}

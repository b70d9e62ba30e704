// Renewal reminder: 50058 (groupIds as a comma list, renewFlag 0 or 1, firstPageArg,
// secondPageArg).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "datacom/services/joku.h"
#include "station/host/family_requests.h"

namespace {

// Turns text arguments into one renewal query and its reply into a line of fields. An unreadable
// renewFlag ends the builder with null before a record exists; the other arguments are taken as
// text. The describer stops at a null info.
std::shared_ptr<void> RenewQuery(const RequestArgs& args) {
    int64_t flag = 0;
    if (!ArgInt64(args, "renewFlag", 0, flag)) return nullptr;
    auto record = std::make_shared<QZJOKURenewQueryRequest>();
    record->renewFlag = flag != 0;
    const std::string ids = ArgText(args, "groupIds");
    // Splits at commas and drops empty pieces. For "a,,b" start goes 0, 2, 3, 5: "a" is stored,
    // the piece at 2 is empty, and at 3 no comma is found, so min turns npos into the length 4 and
    // "b" is stored.
    for (size_t start = 0; start < ids.size();) {
        const size_t comma = std::min(ids.find(',', start), ids.size());
        if (comma > start) record->groupIds.push_back(ids.substr(start, comma - start));
        start = comma + 1;
    }
    record->firstPageArg = ArgText(args, "firstPageArg");
    record->secondPageArg = ArgText(args, "secondPageArg");
    return record;
}

std::string Price(double price) {
    // NaN stands for a missing price; %g keeps six significant digits.
    if (std::isnan(price)) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%g", price);
    return text;
}

std::string DescribeRenew(const QZJOKURenewQueryResponse& data) {
    if (!data.info) return "info=none";
    const QZJOKURenewQueryInfo& info = *data.info;
    return "kind=" + std::to_string(info.remindKind) + " text=" + WideToUtf8(info.remindText) +
           " expire=" + std::to_string(info.expireTime.toTimeStamp()) + " group=" + info.groupNo +
           " price=" + Price(info.discountGuidePrice) + " url=" + WideToUtf8(info.renewUrl);
}

}  // namespace

std::vector<FamilyRequest> JokuRequests() {
    return {{REQ_JOKU_RENEWQUERY, "joku/renewQuery", RenewQuery, DescribePackaged(&DescribeRenew)}};
}

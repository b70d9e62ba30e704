// Popularity rank: 50014 (market, code).
#include <string>

#include "datacom/market/narp.h"
#include "station/host/family_requests.h"

namespace {

// Asks for the rank of one stock: the builder returns null when the stock arguments are refused,
// and the describer prints the rank, or info=none when the reply has no info.
std::shared_ptr<void> HotDetail(const RequestArgs& args) {
    auto record = std::make_shared<QZNARPHotDetailRequest>();
    return ArgStock(args, record->stock) ? record : nullptr;
}

std::string DescribeHotDetail(const QZNARPHotDetailResponse& data) {
    return data.info ? "rank=" + std::to_string(data.info->rank) : "info=none";
}

}  // namespace

std::vector<FamilyRequest> NarpRequests() {
    return {{REQ_NARP_HOTDETAIL, "narp/hotDetail", HotDetail, DescribePackaged(&DescribeHotDetail)}};
}

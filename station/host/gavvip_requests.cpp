// VIP service: 50042 and 50044 carry no parameters; 50043 (sourceFlag, 0 asks for source 1).
#include <string>

#include "common/text.h"
#include "datacom/services/gavvip.h"
#include "station/host/family_requests.h"

namespace {

// Connects three VIP requests to the station through one table, where a row joins a request id and
// name to an optional builder and a describer. The builder turns text arguments into a request
// record and gives null when an argument can't be read; rows without parameters hold nullptr
// instead. The describer turns the reply into printable text, and where the reply holds an info
// pointer it tests that first, since it may be null.
std::shared_ptr<void> UnreadRecord(const RequestArgs& args) {
    int64_t flag = 0;
    if (!ArgInt64(args, "sourceFlag", 0, flag)) return nullptr;
    auto record = std::make_shared<QZGAVVipUnreadCountRequest>();
    record->sourceFlag = static_cast<int32_t>(flag);
    return record;
}

std::string DescribePowerMe(const QZGAVVipPowerMeResponse& data) {
    if (!data.info) return "info=none";
    const QZGAVVipPowerMeInfo& info = *data.info;
    std::string out = "level=" + std::to_string(info.levelId) + " title=" + WideToUtf8(info.title) +
                      " desc=" + WideToUtf8(info.desc) + " link=" + WideToUtf8(info.link) +
                      " rights=" + std::to_string(info.rights.size());
    // A zero status prints as off and a nonzero one as on, after the count already written as
    // rights=.
    for (const QZGAVVipRightItem& right : info.rights)
        out += " [" + WideToUtf8(right.name) + (right.status ? " on]" : " off]");
    return out;
}

std::string DescribeUnread(const QZGAVVipUnreadCountResponse& data) {
    return data.info ? "unread=" + std::to_string(data.info->count) : "info=none";
}

std::string DescribeRedDot(const QZGAVVipRedDotResponse& data) {
    return std::string("redDot=") + (data.redDot ? "true" : "false");
}

}  // namespace

std::vector<FamilyRequest> GavVipRequests() {
    return {
        {REQ_GAVVIP_POWERME, "gavvip/powerme", nullptr, DescribePackaged(&DescribePowerMe)},
        {REQ_GAVVIP_UNREADCOUNT, "gavvip/unreadCount", UnreadRecord, DescribePackaged(&DescribeUnread)},
        {REQ_GAVVIP_REDDOT, "gavvip/redDot", nullptr, DescribePackaged(&DescribeRedDot)},
    };
}

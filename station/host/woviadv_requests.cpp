// Course advert: 50019 carries no parameters; 50020 (courseNo), answered with a plain value.
#include <string>

#include "common/text.h"
#include "datacom/services/woviadv.h"
#include "station/host/family_requests.h"

namespace {

// Has no path that returns null, so main does not refuse this request for its parameters.
std::shared_ptr<void> CloseRecord(const RequestArgs& args) {
    auto record = std::make_shared<QZWOVIAdvCloseRequest>();
    record->courseNo = ArgText(args, "courseNo");
    return record;
}

std::string DescribeHome(const QQZWOVIAdvResponse& data) {
    // Tested first, because each field printed below is read through home.
    if (!data.home) return "course=none";
    return "courseNo=" + data.home->courseNo + " image=" + WideToUtf8(data.home->introductionImage) +
           " refId=" + WideToUtf8(data.home->refId) + " type=" + (data.home->type ? "true" : "false");
}

}  // namespace

// Home has no maker and is sent with null parameters. Close has no describer, because its answer
// is no packaged record that could be unpacked.
std::vector<FamilyRequest> WoviAdvRequests() {
    return {
        {REQ_WOVIADV_HOME, "woviadv/home", nullptr, DescribePackaged(&DescribeHome)},
        {REQ_WOVIADV_CLOSE, "woviadv/close", CloseRecord, nullptr},
    };
}

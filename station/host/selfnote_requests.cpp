// Note history: 50029 (market, code).
#include <algorithm>
#include <cstring>
#include <string>

#include "datacom/services/selfnote.h"
#include "station/host/family_requests.h"

namespace {

// Builds the record of a note-history request and prints its answer as a count followed by
// timestamps. A market outside 0 to 255 gives no record, since the field is one byte and 256 would
// become 0.
std::shared_ptr<void> Instrument(const RequestArgs& args) {
    int64_t market = 0;
    if (!ArgInt64(args, "market", 0, market) || market < 0 || market > 255) return nullptr;
    auto record = std::make_shared<QZSelfNoteHisRequest>();
    record->market = static_cast<uint8_t>(market);
    const std::string code = ArgText(args, "code");
    // The copy stops at the size of the field, so a longer code is cut.
    std::memcpy(record->code, code.data(), std::min(code.size(), sizeof record->code));
    return record;
}

std::string DescribeHis(const QZSelfNoteHisResponse& data) {
    if (!data.info) return "info=none";
    std::string out = "times=" + std::to_string(data.info->times.size());
    for (const QZTimeTD& t : data.info->times) out += " " + std::to_string(t.toTimeStamp());
    return out;
}

}  // namespace

std::vector<FamilyRequest> SelfNoteRequests() {
    return {{REQ_SELFNOTE_HIS, "selfnote/his", Instrument, DescribePackaged(&DescribeHis)}};
}

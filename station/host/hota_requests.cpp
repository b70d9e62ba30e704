// Strategy portfolio information: 50064 (courseNo), 50065 (Tp), 50066 (contentType).
#include <string>

#include "common/text.h"
#include "datacom/strategy/hota.h"
#include "station/host/family_requests.h"

namespace {

// Builds request records for three strategy queries and prints their replies. A table row leads
// from text arguments through a builder to a record, and from the reply through a describer to
// text. The describers start with the shared code and message, then add details only if info is
// present.
std::shared_ptr<void> AssetParams(const RequestArgs& args) {
    auto record = std::make_shared<QZHOTAGetAssetDistributionRequest>();
    record->courseNo = ArgText(args, "courseNo");
    return record;
}

// The field is a template argument, so one body serves both requests that carry a single int32
// value. The caller passes the argument name separately, and it has to match the field chosen.
template <class Record, int32_t Record::*Field>
std::shared_ptr<void> NumberParams(const RequestArgs& args, const char* name) {
    auto record = std::make_shared<Record>();
    int64_t value = 0;
    // The fresh record's own field value goes in as the fallback, so the record type decides the
    // default. The get() call is needed because shared_ptr has no ->* operator.
    if (!ArgInt64(args, name, record.get()->*Field, value)) return nullptr;
    record.get()->*Field = static_cast<int32_t>(value);
    return record;
}

// Works for a reply type that has a numeric code and a wide message.
template <class Resp>
std::string Head(const Resp& data) {
    return "code=" + std::to_string(data.code) + " message=" + WideToUtf8(data.message);
}

std::string DescribeAsset(const QZHOTAGetAssetDistributionResponse& data) {
    // Code and message are still printed when info is null, so a reply without data shows its
    // status.
    if (!data.info) return Head(data) + " info=none";
    return Head(data) + " planCode=" + data.info->planCode +
           " industries=" + std::to_string(data.info->industry.size());
}

std::string DescribeIPO(const QZHOTAFinanceIPOResponse& data) {
    if (!data.info) return Head(data) + " info=none";
    std::string out = Head(data) + " expire=" + std::to_string(data.info->expire) +
                      " issues=" + std::to_string(data.info->data.size());
    for (const QZHOTAIPOItem& i : data.info->data)
        out += " [" + i.CompanyCode + " list=" + std::to_string(i.ListDate.toTimeStamp()) + "]";
    return out;
}

std::string DescribeLatest(const QZHOTAStrategyLatestResponse& data) {
    if (!data.info) return Head(data) + " info=none";
    std::string out = Head(data) + " files=" + std::to_string(data.info->files.size());
    for (const QZHOTAFileItem& f : data.info->files) out += " [" + WideToUtf8(f.fileName) + "]";
    return out;
}

}  // namespace

std::vector<FamilyRequest> HotaRequests() {
    return {
        {REQ_HOTA_ASSETDISTRIBUTION, "hota/assetDistribution", AssetParams, DescribePackaged(&DescribeAsset)},
        {REQ_HOTA_FINANCEIPO, "hota/financeIPO",
         [](const RequestArgs& a) {
             // The lambda supplies the argument name, which leaves the one-parameter shape that
             // the table's other builder has.
             return NumberParams<QZHOTAFinanceIPORequest, &QZHOTAFinanceIPORequest::Tp>(a, "Tp");
         },
         DescribePackaged(&DescribeIPO)},
        {REQ_HOTA_STRATEGYLATEST, "hota/strategyLatest",
         [](const RequestArgs& a) {
             return NumberParams<QZHOTAStrategyLatestRequest, &QZHOTAStrategyLatestRequest::contentType>(
                 a, "contentType");
         },
         DescribePackaged(&DescribeLatest)},
    };
}

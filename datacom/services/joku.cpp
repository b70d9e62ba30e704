/*
 * Turns the answer to a renewal query into one ready-to-show reminder. The caller's record builds
 * the POST body and returns with the answer, because its two page arguments are needed again for
 * the link. The info is filled in stages: group and price, then the ten-day check, then expiry,
 * link and wording. An answer that earns no reminder can therefore still carry facts. The only
 * state kept between answers is one user config entry per group, holding the day its last
 * unexpired reminder was worded.
 */
#include "datacom/services/joku.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "common/text.h"
#include "datacom/core/answer_readers.h"
#include "datacom/core/data_mgr_ref.h"
#include "datacom/core/datacom_helpers.h"
#include "datacom/core/format_string.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"

namespace {

// The call matters, not the constant: it runs while namespace-scope objects are initialised, so no
// other code here has to install the manager.
const bool kInstalled = QZBusinessManager::InstallManager<QZJOKUMgr>(QZBusinessManager::Slot_JOKU);

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHourMs = 3600000;
constexpr int64_t kMinuteMs = 60000;
constexpr const char* kRemindKeyPrefix = "JOKURemind_";

// Null means the member was missing or not an object. An empty object still counts as present,
// which is enough to choose the permission wording later.
std::optional<JOKUPermissionDTO> ReadPermission(const Json::Value& v) {
    if (!v.isObject()) return std::nullopt;
    JOKUPermissionDTO p;
    p.expireTime = QZJsonParseUtils::ParseInt64Data(v["expireTime"], 0);
    p.time = QZJsonParseUtils::ParseInt64Data(v["time"], 0);
    p.popularizeGroupName = QZJsonParseUtils::ParseStringWData(v["popularizeGroupName"]);
    p.popularizeGroupNo = QZJsonParseUtils::ParseStringData(v["popularizeGroupNo"]);
    return p;
}

std::optional<JOKURenewDTO> ReadRenew(const Json::Value& v) {
    if (!v.isObject()) return std::nullopt;
    JOKURenewDTO r;
    // The fallback is the field's own NaN, which marks "no price"; 0 could not, since it is a
    // price that gets worded.
    r.discountGuidePrice = QZJsonParseUtils::ParseDoubleData(v["discountGuidePrice"], r.discountGuidePrice);
    r.popularizeGroupName = QZJsonParseUtils::ParseStringWData(v["popularizeGroupName"]);
    r.popularizeGroupNo = QZJsonParseUtils::ParseStringData(v["popularizeGroupNo"]);
    r.renewEndTime = QZJsonParseUtils::ParseInt64Data(v["renewEndTime"], 0);
    r.time = QZJsonParseUtils::ParseInt64Data(v["time"], 0);
    return r;
}

// The configured page format with the group number (from the service, so URL-encoded) and the
// host's two page arguments, as the host gives them.
std::wstring RenewUrl(const std::string& groupNo, const QZJOKURenewQueryRequest& record) {
    const std::string& format =
        QZSingleton<QZBusinessManager>::GetInstance()->GetUrl("joku", "renewalScanPage");
    // Encoding keeps the group number inside its own query parameter: "G 1&2" goes in as
    // "G+1%262".
    std::string group;
    FormEncode(groupNo.c_str(), group);
    return Utf8ToWide(FormatString(format, {group, record.firstPageArg, record.secondPageArg}));
}

// True when a reminder for the group was already shown today; else marks today as shown.
bool ShownToday(const std::string& groupNo) {
    // The check also writes, so call it only when a reminder is otherwise ready to show; an
    // earlier call would use up the group's day.
    const std::string key = kRemindKeyPrefix + groupNo;
    const unsigned today = QZTimeTD::GetTickCount().toDate();
    DataMgrRef mgr;
    std::string value;
    // Without a data manager the value stays empty and nothing is stored, so the reminder appears
    // on each query.
    if (mgr) mgr->GetUserConfig(key, value);
    // A value that does not start with a number parses as 0 and matches no day. The test is for
    // equality, so a clock set back to an earlier day also counts as a new day.
    if (!value.empty() && std::strtoll(value.c_str(), nullptr, 10) == static_cast<long long>(today))
        return true;
    if (mgr) mgr->SetUserConfig(key, std::to_string(today));
    return false;
}

}  // namespace

using namespace std::placeholders;

void QZJOKUMgr::Init() {
    static constexpr QZBusinessManager::Binding<QZJOKUMgr> kHandlers[] = {
        {REQ_JOKU_RENEWQUERY, &QZJOKUMgr::RequestRenewQuery}};
    QZSingleton<QZBusinessManager>::GetInstance()->BindRequestHandlers(this, kHandlers);
}

std::string QZJOKUMgr::BuildCourseNosJson(const std::vector<std::string>& groupIds) {
    std::string out = "[";
    for (size_t i = 0; i < groupIds.size(); ++i) {
        if (i > 0) out += ", ";
        // An id without a converted number still takes its place as "", so the array keeps the
        // length and order of the input.
        out += "\"" + JsonEscape(QueryUserGroupID(groupIds[i])) + "\"";
    }
    return out + "]";
}

std::string QZJOKUMgr::RenewQueryBody(const QZJOKURenewQueryRequest& record) {
    std::string body = "{";
    // With no ids the member is left out, not sent as an empty array. The comma is right in either
    // case because "renewFlag" follows.
    if (!record.groupIds.empty()) body += "\"courseNos\":" + BuildCourseNosJson(record.groupIds) + ",";
    body += FormatString("\"renewFlag\":%s", record.renewFlag ? "true" : "false");
    return body + "}";
}

void QZJOKUMgr::RequestRenewQuery(QzRequest* request) {
    // Logged out, the call ends here: nothing is sent.
    if (!UserLoggedIn()) return;
    auto req = NewFamilyRequest(this, &QZJOKUMgr::ParseRenewQuery, request, "joku", "renewQuery");
    const std::shared_ptr<QZJOKURenewQueryRequest>& record = req->RequestRecord();
    // A request without a record is sent with the defaults, giving {"renewFlag":false}.
    req->body = RenewQueryBody(record ? *record : QZJOKURenewQueryRequest());
    req->signKind = ReqContent_JsonBody;
    SendPostRequest(req);
}

void QZJOKUMgr::ParseRenewQuery(std::shared_ptr<QZJOKURenewQueryRequest>& request,
                                QZJOKURenewQueryResponse& response, const Json::Value& root) {
    if (!root.isObject()) return;
    response.request = request;
    // From here the info is non-null even if "data" is missing; its kind then stays
    // RenewRemind_None.
    auto info = std::make_shared<QZJOKURenewQueryInfo>();
    response.info = info;
    const Json::Value& data = root["data"];
    if (data.isObject()) BuildRenewReminder(data, request ? *request : QZJOKURenewQueryRequest(), *info);
}

void QZJOKUMgr::BuildRenewReminder(const Json::Value& data, const QZJOKURenewQueryRequest& record,
                                   QZJOKURenewQueryInfo& info) {
    const std::optional<JOKUPermissionDTO> permission = ReadPermission(data["permissionDTO"]);
    const std::optional<JOKURenewDTO> renew = ReadRenew(data["renewDTO"]);

    int64_t end = 0, now = 0;
    // A renewal end above 0 wins, even over a permission that ends at another time. Group and
    // reference time come from the same object as the end, so the two are not mixed.
    if (renew && renew->renewEndTime > 0) {
        end = renew->renewEndTime;
        now = renew->time;
        info.groupNo = renew->popularizeGroupNo;
        info.discountGuidePrice = renew->discountGuidePrice;
    } else if (permission && permission->expireTime > 0) {
        end = permission->expireTime;
        now = permission->time;
        info.groupNo = permission->popularizeGroupNo;
    } else {
        return;
    }
    if (now <= 0 || info.groupNo.empty()) return;
    const int64_t remaining = end - now;  // both positive: no overflow
    // Exactly 864000000 ms still passes and reads as 10 days; one more stops here, with group and
    // price already set but no expiry time.
    if (remaining > kRemindWithinMs) return;

    info.expireTime = MillisecondTime(end);
    info.renewUrl = RenewUrl(info.groupNo, record);
    // The permission object decides kind and wording even when the renewal gave the times: a
    // permission with 99 days left plus a renewal with one hour left reads "权限不足1小时".
    const bool hasPermission = permission.has_value();
    const bool hasPrice = !hasPermission && renew && !std::isnan(renew->discountGuidePrice);
    info.remindKind = hasPermission ? RenewRemind_Permission : RenewRemind_Renewal;
    // Returning before the daily check means an expired service is reported on every query and
    // leaves the day's mark alone.
    if (remaining <= 0) {
        info.remindText = L"权限已到期";
        return;
    }

    int64_t count = 0;
    const wchar_t* unit = L"";
    // Strictly more than a day is needed here, so 86400000 ms reads as 24 hours and 86400001 ms as
    // 1 day. Division drops the rest: 47 hours also read as 1 day.
    if (remaining > kDayMs) {
        count = remaining / kDayMs;
        unit = L"天";
    } else if (remaining >= kHourMs) {
        count = remaining / kHourMs;
        unit = L"小时";
    } else {
        // Ten seconds divide to 0 minutes; the lower bound turns that into 1.
        count = std::max<int64_t>(remaining / kMinuteMs, 1);
        unit = L"分钟";
    }
    const std::wstring number = std::to_wstring(count);
    if (hasPermission) {
        info.remindText = L"权限不足" + number + unit;
    } else if (hasPrice) {
        info.remindText =
            L"续费立减 " + PriceText(renew->discountGuidePrice) + L" 元，仅剩 " + number + L" " + unit;
    } else {
        info.remindText = number + unit + L"后到期";
    }

    // A repeat on the same day withdraws kind, text and link together, but leaves group, price and
    // expiry for the host.
    if (ShownToday(info.groupNo)) {
        info.remindKind = RenewRemind_None;
        info.remindText.clear();
        info.renewUrl.clear();
    }
}

std::wstring QZJOKUMgr::PriceText(double price) {
    // Only a finite value inside the 64-bit range is cast; any other is written as a decimal.
    if (std::isfinite(price) && price >= -9223372036854775808.0 && price < 9223372036854775808.0) {
        const int64_t whole = static_cast<int64_t>(price);
        if (static_cast<double>(whole) == price) return std::to_wstring(whole);
    }
    char buffer[400];  // the longest double in fixed notation with six decimals fits
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed, 6);
    std::string text(buffer, r.ec == std::errc() ? r.ptr : buffer);
    const size_t dot = text.find('.');
    // Infinity is written without a dot and must not be trimmed. Otherwise 12.500000 becomes 12.5,
    // and 0.000000 becomes "0." and then "0".
    if (dot != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return Utf8ToWide(text);
}

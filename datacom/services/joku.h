// Renewal reminder: whether a paid service of the logged-in user is about to expire or has
// expired (50058), worded as the reminder the host shows, with the expiry time, the price cut
// for renewing and the renewal page link. A reminder that has not expired yet is shown at most
// once a calendar day per service group.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/time_td.h"

enum RenewRemindKind : int32_t {
    RenewRemind_None = 0,
    RenewRemind_Renewal = 1,     // the answer had no permission object
    RenewRemind_Permission = 2,  // the answer had a permission object
};

struct QZJOKURenewQueryRequest {
    std::vector<std::string> groupIds;  // sent, converted, as "courseNos"
    bool renewFlag = false;
    std::string firstPageArg;   // second place of the renewal page link
    std::string secondPageArg;  // third place of the renewal page link
};

struct JOKUPermissionDTO {
    int64_t expireTime = 0;  // milliseconds
    int64_t time = 0;        // the server's now, milliseconds
    std::wstring popularizeGroupName;
    std::string popularizeGroupNo;
};

struct JOKURenewDTO {
    double discountGuidePrice = std::numeric_limits<double>::quiet_NaN();
    std::wstring popularizeGroupName;
    std::string popularizeGroupNo;
    int64_t renewEndTime = 0;  // milliseconds
    int64_t time = 0;          // the server's now, milliseconds
};

struct QZJOKURenewQueryInfo {
    std::wstring remindText;
    QZTimeTD expireTime;  // whole seconds
    std::string groupNo;
    double discountGuidePrice = std::numeric_limits<double>::quiet_NaN();
    std::wstring renewUrl;
    int32_t remindKind = RenewRemind_None;
};

struct QZJOKURenewQueryResponse {
    std::shared_ptr<QZJOKURenewQueryRequest> request;
    std::shared_ptr<QZJOKURenewQueryInfo> info;  // both null when the answer was not an object
};

class QZJOKUMgr : public QZBusinessObject {
public:
    // A reminder is worded only this close to its end (ten days, in milliseconds).
    static constexpr int64_t kRemindWithinMs = 864000000;

    void Init() override;
    void UnInit() override {}

    void RequestRenewQuery(QzRequest* request);
    void ParseRenewQuery(std::shared_ptr<QZJOKURenewQueryRequest>& request,
                         QZJOKURenewQueryResponse& response, const Json::Value& root);

    static std::string RenewQueryBody(const QZJOKURenewQueryRequest& record);
    // The converted group ids as a JSON array of strings, separated by ", ".
    static std::string BuildCourseNosJson(const std::vector<std::string>& groupIds);
    static void BuildRenewReminder(const Json::Value& data, const QZJOKURenewQueryRequest& record,
                                   QZJOKURenewQueryInfo& info);
    // An integral price in decimal; any other as six decimals without trailing zeros.
    static std::wstring PriceText(double price);
};

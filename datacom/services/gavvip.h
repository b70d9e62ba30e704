// VIP service: the logged-in user's level card with the rights of that level (50042), the
// count of unread service messages (50043) and whether the unread marker shows (50044).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"

struct QZGAVVipUnreadCountRequest {
    int32_t sourceFlag = 0;  // 0 asks the server for the source "1"
};

struct QZGAVVipRedDotRequest {};

struct QZGAVVipRightItem {
    std::wstring name;
    std::wstring icon;
    std::wstring extra1;  // the host's fields; this family leaves them empty
    std::wstring extra2;
    std::wstring extra3;
    bool status = false;
};

struct QZGAVVipPowerMeInfo {
    int32_t levelId = 1;
    std::wstring title;
    std::wstring desc;
    std::wstring link;
    std::vector<QZGAVVipRightItem> rights;
};

struct QZGAVVipUnreadCountInfo {
    int32_t count = 0;
};

struct QZGAVVipPowerMeResponse {
    std::shared_ptr<QZGAVVipPowerMeInfo> info;  // null when the answer gave none
};

struct QZGAVVipUnreadCountResponse {
    std::shared_ptr<QZGAVVipUnreadCountRequest> request;
    std::shared_ptr<QZGAVVipUnreadCountInfo> info;  // null when the answer gave none
};

struct QZGAVVipRedDotResponse {
    std::shared_ptr<QZGAVVipRedDotRequest> request;
    bool redDot = false;
};

class QZGAVVipMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void RequestPowerMe(QzRequest* request);
    void RequestUnreadCount(QzRequest* request);
    void RequestRedDot(QzRequest* request);
    void ParsePowerMe(std::shared_ptr<QZDataComRequest>& request, QZGAVVipPowerMeResponse& response,
                      const Json::Value& root);
    void ParseUnreadCount(std::shared_ptr<QZGAVVipUnreadCountRequest>& request,
                          QZGAVVipUnreadCountResponse& response, const Json::Value& root);
    void ParseRedDot(std::shared_ptr<QZGAVVipRedDotRequest>& request, QZGAVVipRedDotResponse& response,
                     const Json::Value& root);
};

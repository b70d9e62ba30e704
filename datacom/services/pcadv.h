// PC advert: whether an advert is displayed and where its page is (50060, and synchronously by
// the name "QZPcAdvDisplayRequest"), and the top market entry list of advert and icon entries
// (50061).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"

struct QZPcAdvDisplayRequest {};
struct QZPcTopAdvRequest {};

struct QZPcAdvDisplayInfo {
    int32_t displayFlag = 0;
    std::wstring displayUrl;
};

struct QZPcTopAdvItem {
    int32_t id = 0;
    std::wstring title;
    int32_t jumpType = 0;
    std::wstring jumpUrl;
    std::wstring jumpCommand;
    int32_t sort = 0;
};

struct QZPcTopAdvIcon {
    int32_t id = 0;
    std::wstring title;
    std::wstring imgWhiteNormal;
    std::wstring imgWhiteHover;
    std::wstring imgBlackNormal;
    std::wstring imgBlackHover;
    int32_t jumpType = 0;
    std::wstring jumpUrl;
    std::wstring jumpCommand;
    int32_t sort = 0;
};

struct QZPcTopAdvInfo {
    std::vector<QZPcTopAdvItem> adList;
    std::vector<QZPcTopAdvIcon> iconList;
};

struct QZPcAdvDisplayResponse {
    std::shared_ptr<QZPcAdvDisplayInfo> info;  // null when the answer gave none
};

struct QZPcTopAdvResponse {
    std::shared_ptr<QZPcTopAdvInfo> info;  // null when the answer gave none
};

class QZPcAdvMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void RequestGetDisplay(QzRequest* request);
    void RequestTopMarketEntryList(QzRequest* request);
    void ParseGetDisplay(std::shared_ptr<QZPcAdvDisplayRequest>& request, QZPcAdvDisplayResponse& response,
                         const Json::Value& root);
    void ParseTopMarketEntryList(std::shared_ptr<QZPcTopAdvRequest>& request, QZPcTopAdvResponse& response,
                                 const Json::Value& root);
    // Asks the display flag with a GET that has ended when it returns; false, leaving the
    // response empty, unless the answer held a "resObject" object.
    bool GetDisplaySync(QZPcAdvDisplayRequest& request, QZPcAdvDisplayResponse& response);
};

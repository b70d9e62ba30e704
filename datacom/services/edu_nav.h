// Education navigation: the groups of the education section's navigation list and their
// entries (50031), for a logged-in user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"

// One link inside a group. A field that is missing or not text in the answer is left empty.
struct QZEDUNavigationItem {
    std::wstring code;
    std::wstring name;
    std::wstring url;
};

// The entries keep the answer's order; the list may be empty while the group itself is present.
struct QZEDUNavigationGroup {
    std::wstring code;
    std::wstring groupName;
    std::vector<QZEDUNavigationItem> items;
};

// Stays at these defaults when the answer is not a JSON object.
struct QZEDUNavigationListResponse {
    int32_t code = 0;
    std::wstring message;
    std::vector<QZEDUNavigationGroup> data;
};

// Adds no data members: whatever a request yields travels in its response record.
class QZEDUNavMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void RequestNavList(QzRequest* request);
    void ParseNavList(std::shared_ptr<QZDataComRequest>& request, QZEDUNavigationListResponse& response,
                      const Json::Value& root);
};

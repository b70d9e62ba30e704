// Column menus: the live-stream column bars (50030) and the dynamic column menu tree (50040),
// whose last answer is cached so that a window can ask for the tree synchronously by the name
// "QZColumnDynaRequest".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"

struct RspLiveStreamBarItem {
    std::wstring relName;
    std::string jumpUrl;
    std::wstring loginParam;  // "needlogin=%d;"
    std::string extra;
};

struct RspLiveStreamBarData {
    std::vector<RspLiveStreamBarItem> items;
};

struct QZColumnDyna {
    std::wstring menuCode;
    std::wstring menuName;
    std::wstring pageUrl;
    std::wstring iconUrl;
    std::wstring loginParam;  // "needlogin=%d;"
    std::wstring showName;    // the menu name when the answer has none
    uint32_t sort = 0;
    uint32_t level = 0;
    uint32_t showChild = 0;
    std::wstring primaryColor;
    std::wstring secondaryColor;
    std::vector<std::shared_ptr<QZColumnDyna>> children;
};

struct QZColumnDynaResponse {
    std::vector<std::shared_ptr<QZColumnDyna>> menus;  // the top level, in answer order
};

// The synchronous request's record; it carries nothing.
struct QZColumnDynaRequest {};

class QZColumnMgr : public QZBusinessObject {
public:
    // Levels of "children" read at most; deeper nodes are not built, so a hostile answer
    // cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;
    static constexpr const wchar_t* kCacheKey = L"ColumnDyna.data";

    void Init() override;
    void UnInit() override {}

    void RequestColumnInfo(QzRequest* request);
    void RequestColumnDyna(QzRequest* request);
    void ParseColumnInfo(std::shared_ptr<QZDataComRequest>& request, RspLiveStreamBarData& response,
                         const Json::Value& root);
    void ParseColumnDyna(std::shared_ptr<QZDataComRequest>& request, QZColumnDynaResponse& response,
                         const Json::Value& root);
    // The synchronous request: the tree of the cached answer; false without a cached object.
    bool OnColumnDynaSync(QZColumnDynaRequest& request, QZColumnDynaResponse& response);
    bool ParseColumnDynaSync(QZColumnDynaRequest& request, QZColumnDynaResponse& response,
                             const Json::Value& root);

    // Appends the nodes of `value` (an array) to `out`, their children below them.
    static void ParseColumnDynaNodes(const Json::Value& value,
                                     std::vector<std::shared_ptr<QZColumnDyna>>& out, int depth = 1);
};

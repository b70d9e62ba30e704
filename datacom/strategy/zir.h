// Strategy signal pool: the pool's configuration for a course (50017) and one page of its
// stocks (50018).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// An empty course_id is still sent: the tests expect a course_id parameter with empty text even
// when no record is given.
struct QZZIRPoolQueryRequest {
    std::string course_id;
};

// Members run blue first, the reverse of the text: the tests expect "#FF8000" to give red 255,
// green 128, blue 0. Keep the order, since a reader of the raw four bytes depends on it.
struct QZZIRCategoryColor {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};
static_assert(sizeof(QZZIRCategoryColor) == 4, "a colour is four bytes: blue, green, red, reserved");

struct QZZIRPoolCategory {
    std::string id;
    std::wstring name;
    std::vector<QZZIRCategoryColor> colors;
};

struct QZZIRSignalOperateType {
    std::string id;
    std::wstring name;
};

// A column of the pool list.
struct QZZIRSignalListType {
    std::string id;
    std::wstring name;
    // The default stands when the answer leaves the key out, so 5 here and 1 for color_type are
    // results a reader can meet.
    int32_t num_type = 5;
    int32_t radix = 0;
    std::wstring unit;
    int32_t color_type = 1;
    bool sort = false;
    std::wstring desc;
    int32_t order = 0;
    bool checked = false;
};

struct QZZIRSignalType {
    std::string id;
    std::wstring name;
    int32_t order = 0;
    std::string code;
    bool checked = false;
    std::vector<QZZIRSignalOperateType> operate_types;
    std::vector<QZZIRSignalListType> list_types;
};

struct QZZIRPoolQueryInfo {
    std::wstring cover_img;
    std::string course_id;
    std::wstring course_name;
    std::wstring pool_name;
    std::wstring pool_desc;
    std::wstring pool_icon;
    std::string index_id;
    std::wstring index_name;
    std::string index_url;
    std::wstring disclaimer;
    int32_t status = 0;
    std::string create_dt;
    std::string update_dt;
    std::string create_us;
    std::string update_us;
    std::string strategy_code;
    QZZIRPoolCategory category;
    std::vector<QZZIRSignalType> signal_types;
};

struct QZZIRPoolQueryResponse {
    // Null when the root of the answer is not an object; an object whose "data" is unusable still
    // gives a record with default values.
    std::shared_ptr<QZZIRPoolQueryInfo> info;
};

struct QZZIRPoolListRequest {
    // The field and the direction are checked separately, so the default record sends "desc" with
    // no sortField.
    int32_t sortField = 0;  // 1 to 12 name a column; others send no sorting
    int32_t sortType = 0;   // 0 descending, 1 ascending
    uint32_t pageNo = 1;
    uint32_t pageSize = 30;
    bool onlyOptional = false;
    std::string strategyCode;
    // Sent in milliseconds: 1704153600 goes out as "1704153600000".
    QZTimeTD tradingDay;  // sent only when valid
};

struct QZZIRPoolTradeDay {
    QZTimeTD feedTimeStamp;
    bool isPool = false;
};

struct QZZIRPoolTradeDayInfo {
    std::vector<QZZIRPoolTradeDay> days;
};

struct QZZIRPoolStock {
    StockID stock;
    // The missing marker keeps a figure the answer left out apart from a real 0.
    double highPct = QZJsonParseUtils::kMissingDouble;
    double highPx = QZJsonParseUtils::kMissingDouble;
    double lastPx = QZJsonParseUtils::kMissingDouble;
    double periodPct = QZJsonParseUtils::kMissingDouble;
    double pxChangeRate = QZJsonParseUtils::kMissingDouble;
    double selectedPrice = QZJsonParseUtils::kMissingDouble;
    // True for a sent 1; a sent 2 reads as false.
    bool status = false;
    QZTimeTD triggerTime;
};

struct QZZIRPoolList {
    // Null when the answer has no days, even if it holds an empty "timeList" array, so check it
    // before use.
    std::shared_ptr<QZZIRPoolTradeDayInfo> timeList;
    std::vector<QZZIRPoolStock> list;
    // The number the answer states, not the size of list: the tests read a count of 2 beside three
    // elements.
    int32_t count = 0;
    QZTimeTD tradingDay;
};

struct QZZIRPoolListResponse {
    // Set even when the body cannot be used and info stays null.
    std::shared_ptr<QZZIRPoolListRequest> request;
    std::shared_ptr<QZZIRPoolList> info;
};

class QZZIRMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnPoolQueryRequest(QzRequest* request);
    void OnPoolListRequest(QzRequest* request);
    void ParsePoolQuery(std::shared_ptr<QZZIRPoolQueryRequest>& request, QZZIRPoolQueryResponse& response,
                        const Json::Value& root);
    void ParsePoolList(std::shared_ptr<QZZIRPoolListRequest>& request, QZZIRPoolListResponse& response,
                       const Json::Value& root);

    // The "sortField" text of a sort column 1 to 12; null for any other.
    static const char* SortFieldName(int32_t sortField);
};

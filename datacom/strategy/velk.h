// Strategy-course pages: the page head (50024), holdings (50025), history rank (50026), latest
// in/out trade with the trading-day tabs (50027), the in/out trades of one day (50028), and the
// synchronous course list "QZVELKRequest" read from a local file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

struct QZVELKHomeRequest {
    std::string courseId;
};
struct QZVELKHolderRequest {
    std::string courseId;
};
struct QZVELKRankRequest {
    std::string courseId;
};
struct QZVELKInoutRequest {
    std::string courseId;
};
struct QZVELKHisInoutRequest {
    std::string courseId;
    QZTimeTD tradingDay;  // sent only when valid
};

struct QZVELKDisplayField {
    std::wstring name;
    std::wstring value;
    std::wstring color;
    std::wstring instructions;
    std::wstring unit;
};

struct QZVELKHomeInfo {
    std::wstring courseName;
    std::wstring quantDesc;
    std::vector<std::wstring> quantTags;
    bool status = false;  // the answer's "status" is 0 (or missing)
    std::wstring disclaimer;
    double currentReturns = QZJsonParseUtils::kMissingDouble;
    double maxRangeReturns = QZJsonParseUtils::kMissingDouble;
    std::vector<QZVELKDisplayField> displayFields;
};

struct QZVELKHolderItem {
    StockID stock;
    QZTimeTD inTime;
    double returns = QZJsonParseUtils::kMissingDouble;
    double lastPx = 0;
};

struct QZVELKRankItem {
    StockID stock;
    QZTimeTD inTime;
    QZTimeTD outTime;
    double returns = QZJsonParseUtils::kMissingDouble;
};

struct QZVELKTradeStock {
    StockID stock;
    int32_t tradeWay = 0;
    QZTimeTD time;
    double returns = QZJsonParseUtils::kMissingDouble;
};

struct QZVELKHolderInfo {
    std::vector<QZVELKHolderItem> list;
};
struct QZVELKRankInfo {
    std::vector<QZVELKRankItem> historyRank;
};
struct QZVELKInoutInfo {
    std::vector<QZTimeTD> tabTradingDay;
    std::vector<QZVELKTradeStock> latestStock;  // at most one
};
struct QZVELKHisInoutInfo {
    std::vector<QZVELKTradeStock> stocks;
};

struct QZVELKHomeResponse {
    std::shared_ptr<QZVELKHomeRequest> request;
    std::shared_ptr<QZVELKHomeInfo> info;
};
struct QZVELKHolderResponse {
    std::shared_ptr<QZVELKHolderRequest> request;
    std::shared_ptr<QZVELKHolderInfo> info;
};
struct QZVELKRankResponse {
    std::shared_ptr<QZVELKRankRequest> request;
    std::shared_ptr<QZVELKRankInfo> info;
};
struct QZVELKInoutResponse {
    std::shared_ptr<QZVELKInoutRequest> request;
    std::shared_ptr<QZVELKInoutInfo> info;
};
struct QZVELKHisInoutResponse {
    std::shared_ptr<QZVELKHisInoutRequest> request;
    std::shared_ptr<QZVELKHisInoutInfo> info;
};

// The synchronous course list.
struct QZVELKRequest {
    bool onlyPermitted = false;  // only the courses whose permission the user holds
};

struct QZVELKListItem {
    std::wstring title;
    std::wstring desc;
    std::string power;  // the course's permission key
    QZTimeTD powerTime;
    bool hasPower = false;
};

struct QZVELKList {
    std::vector<QZVELKListItem> list;
};

// The course file's full path for the URL table's text (a relative text starts at the program
// folder); empty when the text is empty or the path leaves the program folder.
std::wstring VELKCourseFilePath(const std::string& configured);

class QZVELKMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnHomeRequest(QzRequest* request);
    void OnHolderRequest(QzRequest* request);
    void OnRankRequest(QzRequest* request);
    void OnInoutRequest(QzRequest* request);
    void OnHisInoutRequest(QzRequest* request);

    // The course list, answered in place from the file the URL table names under velk/list.
    bool OnListNotification(std::shared_ptr<QZAsyncMessage> message);
    bool ParseList(QZVELKRequest* request, QZVELKList* list, const Json::Value& root);

    void ParseHome(std::shared_ptr<QZVELKHomeRequest>& request, QZVELKHomeResponse& response,
                   const Json::Value& root);
    void ParseHolder(std::shared_ptr<QZVELKHolderRequest>& request, QZVELKHolderResponse& response,
                     const Json::Value& root);
    void ParseRank(std::shared_ptr<QZVELKRankRequest>& request, QZVELKRankResponse& response,
                   const Json::Value& root);
    void ParseInout(std::shared_ptr<QZVELKInoutRequest>& request, QZVELKInoutResponse& response,
                    const Json::Value& root);
    void ParseHisInout(std::shared_ptr<QZVELKHisInoutRequest>& request, QZVELKHisInoutResponse& response,
                       const Json::Value& root);

    // Largest course file read; a larger one reads as missing.
    static constexpr unsigned kMaxListFileBytes = 1u << 20;

private:
    bool FillList(QZVELKRequest& request, QZVELKList& list);
};

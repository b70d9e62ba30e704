// Quantitative strategies: the course list (50033) with the permitted entries of the local
// report file, a course's home page (50034), holdings (50035), history rank (50036), trades
// (50037), return line (50038) and version history (50039), and the synchronous names
// "QZPUNORequest" (the report entries) and "QZPUNORequestDetail" (one entry of the cached list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// Course kinds: the strategy type of a course (1, 2, 0); 201 selects the ETF pages.
enum QZPUNOKind : int {
    PUNOKind_Other = 10,
    PUNOKind_Strategy = 200,
    PUNOKind_Etf = 201,
};

// One entry of the course list: a report entry of the local file or a course of the answer.
struct QZPUNOBrief {
    bool isStrategyCourse = false;
    int kind = 0;
    std::wstring title;
    std::wstring desc;
    std::wstring notice;
    bool zjph = false;
    bool jzqx = false;
    bool returnCurveHas1 = false;
    bool returnCurveHas2 = false;
    bool historyGradeHas1 = false;
    std::wstring reportName;
    std::wstring reportUrl;
    std::wstring extraText;
    std::string courseNo;  // a report entry's permission key
    QZTimeTD powerTime;
    bool hasPower = true;
    uint32_t countStrategyReport = 0;
    std::map<std::wstring, std::wstring> custom;
};

// Report entries first (file order), then courses (answer order). Never changed once shared.
struct QZPUNOList {
    std::vector<QZPUNOBrief> list;
};

struct QZPUNORequest {};  // no member is read

struct QZPUNORequestDetail {
    std::string courseNo;
};

struct QZPUNORequestResponse {
    std::shared_ptr<QZPUNOList> list;
};

// 50034

struct QZPUNOHomeRequest {
    int kind = PUNOKind_Strategy;
    std::string courseId;
};

struct QZPUNOStrategyReport {
    int reportType = 0;
    std::wstring title;
    std::wstring description;
    std::wstring reportUrl;
};

struct QZPUNODisplayField {
    std::string code;
    std::wstring name;
    std::wstring instructions;
    bool chose = false;
    std::wstring value;
    std::wstring color;
    std::wstring unit;
};

struct QZPUNOHomeInfo {
    std::string strategyCode;
    std::wstring courseName;
    std::wstring disclaimer;
    QZTimeTD startTime;
    bool returnCurveHas1 = false;
    bool returnCurveHas2 = false;
    bool historyGradeHas1 = false;
    bool extraFlag1 = true;  // the main client's
    bool extraFlag2 = true;
    uint32_t maxHolds = 0;
    std::vector<std::wstring> strategyTags;
    std::vector<QZPUNOStrategyReport> strategyReport;
    std::vector<QZPUNODisplayField> displayFields;
};

struct QZPUNOHomeResponse {
    std::shared_ptr<QZPUNOHomeRequest> request;
    std::shared_ptr<QZPUNOHomeInfo> info;
};

// NaN defaults are QZJsonParseUtils::kMissingDouble (sign bit set, zero payload).

// 50035 to 50037: plain arrays of fixed-size items that the main client reads directly.

struct QZJWCommonRequest {
    uint32_t pageNo = 1;
    uint32_t pageSize = 30;
    int kind = 0;
    std::string courseId;
    StockID stock;
};

struct QZJWHoldItem {
    QZJWHoldItem() = default;
    QZJWHoldItem(const QZJWHoldItem&) = delete;
    QZJWHoldItem& operator=(const QZJWHoldItem&) = delete;
    ~QZJWHoldItem() { delete[] extraItems; }

    StockID stock;
    float weightFloat = 0;
    double longPriceNew = 0;
    wchar_t chainCode[32] = {};
    wchar_t chainName[32] = {};
    wchar_t reason[255] = {};
    double returns = QZJsonParseUtils::kMissingDouble;
    QZTimeTD inTime;
    uint8_t* extraItems = nullptr;  // the main client's; freed with the item
    int spare2 = 0;
};

struct QZJWRankItem {
    StockID stock;
    QZTimeTD inTime;
    QZTimeTD outTime;
    float returns = 0;
};

struct QZJWTradeItem {
    int index = 0;  // from 1 over all trade records of the answer
    StockID stock;
    QZTimeTD tradeTime;
    int isSell = 0;
    int status = 0;
    double price = QZJsonParseUtils::kMissingDouble;
    double beforeWeight = QZJsonParseUtils::kMissingDouble;
    double targetWeight = QZJsonParseUtils::kMissingDouble;
    double returns = QZJsonParseUtils::kMissingDouble;
};

// The lists hold an array made with array new and its length, and free it with the list.
#define QZJW_OWNS_ITEMS(List)              \
    List() = default;                      \
    List(const List&) = delete;            \
    List& operator=(const List&) = delete; \
    ~List() {                              \
        delete[] items;                    \
    }

struct QZJWHoldList {
    QZJW_OWNS_ITEMS(QZJWHoldList)
    QZJWHoldItem* items = nullptr;
    int count = 0;
};
struct QZJWRankList {
    QZJW_OWNS_ITEMS(QZJWRankList)
    QZJWRankItem* items = nullptr;
    int count = 0;
    int reserved = 0;
};
struct QZJWTradeList {
    QZJW_OWNS_ITEMS(QZJWTradeList)
    QZJWTradeItem* items = nullptr;
    int count = 0;
    int reserved = 0;
};
#undef QZJW_OWNS_ITEMS

// The main client reads these records in place.
static_assert(offsetof(QZJWHoldItem, chainName) == offsetof(QZJWHoldItem, chainCode) + 32 * sizeof(wchar_t) &&
                  offsetof(QZJWHoldItem, reason) ==
                      offsetof(QZJWHoldItem, chainName) + 32 * sizeof(wchar_t) &&
                  sizeof(QZJWHoldItem::reason) == 255 * sizeof(wchar_t) && offsetof(QZJWHoldItem, stock) == 0,
              "QZJWHoldItem keeps the host's text fields");
static_assert(offsetof(QZJWHoldList, count) == sizeof(void*) &&
                  offsetof(QZJWRankList, count) == sizeof(void*) &&
                  offsetof(QZJWRankList, reserved) == sizeof(void*) + 4 &&
                  offsetof(QZJWTradeList, reserved) == sizeof(void*) + 4,
              "the item lists keep the host's layout");
static_assert(offsetof(QZJWTradeItem, stock) == sizeof(int), "QZJWTradeItem begins with its number");

struct QZJWHoldResponse {
    std::shared_ptr<QZJWCommonRequest> request;
    std::shared_ptr<QZJWHoldList> info;
};
struct QZJWRankResponse {
    std::shared_ptr<QZJWCommonRequest> request;
    std::shared_ptr<QZJWRankList> info;
};
struct QZJWTradeResponse {
    std::shared_ptr<QZJWCommonRequest> request;
    std::shared_ptr<QZJWTradeList> info;
};

// 50038 and 50039

struct QZPUNOLineRequest {
    int kind = PUNOKind_Strategy;
    std::string courseId;
    int timePeriod = 6;
};

struct QZPUNOVersionRequest {
    int kind = PUNOKind_Strategy;
    std::string strategyCode;
};

struct QZPUNOLinePoint {
    QZTimeTD tradingDay;
    double cumulativeReturn = QZJsonParseUtils::kMissingDouble;
};

struct QZPUNOLineReturns {
    std::vector<QZPUNOLinePoint> points;
};

struct QZPUNOLineMaxDrawDownRepair {
    int repairDays = -1;
    QZTimeTD startAt;
    QZTimeTD endAt;
    QZTimeTD drawDownAt;
    int repairStatus = 0;
};

struct QZPUNOLineInfo {
    std::shared_ptr<QZPUNOLineReturns> benchmarkDayReturns;
    std::shared_ptr<QZPUNOLineReturns> totalReturns;
    std::shared_ptr<QZPUNOLineReturns> historyDrawDowns;
    std::shared_ptr<QZPUNOLineReturns> totalNetValues;
    int maxDrawDownRepairDays = -1;
    QZTimeTD maxDrawDownRepairStartAt;
    QZTimeTD maxDrawDownRepairEndAt;
    int drawDownRepairStatus = 0;
    double maxDrawDown = QZJsonParseUtils::kMissingDouble;
    QZTimeTD maxDrawDownStartAt;
    QZTimeTD maxDrawDownEndAt;
    std::shared_ptr<QZPUNOLineMaxDrawDownRepair> maxDrawDownRepair;  // only for an object
};

struct QZPUNOLineInfoResponse {
    std::shared_ptr<QZPUNOLineRequest> request;
    std::shared_ptr<QZPUNOLineInfo> info;
};

struct QZPUNOVersionItem {
    std::string id;
    std::wstring versionName;
    QZTimeTD effectiveDate;
    std::wstring description;
    std::wstring createdTime;  // the service's text as sent
};

struct QZPUNOVersionList {
    std::vector<QZPUNOVersionItem> list;
};

struct QZPUNOVersionResponse {
    std::shared_ptr<QZPUNOVersionRequest> request;
    std::shared_ptr<QZPUNOVersionList> info;
};

class QZPUNOMgr : public QZBusinessObject {
public:
    ~QZPUNOMgr() override;
    void Init() override;
    void UnInit() override {}

    void OnStrategyListRequest(QzRequest* request);
    void OnStrategyHomeRequest(QzRequest* request);
    void OnStrategyHoldRequest(QzRequest* request);
    void OnStrategyRankRequest(QzRequest* request);
    void OnStrategyTradeRequest(QzRequest* request);
    void OnStrategyLineRequest(QzRequest* request);
    void OnStrategyVersionRequest(QzRequest* request);

    void ParseStrategyList(std::shared_ptr<QZDataComRequest>& request, QZPUNORequestResponse& response,
                           const Json::Value& root);
    void ParseStrategyHome(std::shared_ptr<QZPUNOHomeRequest>& request, QZPUNOHomeResponse& response,
                           const Json::Value& root);
    void ParseStrategyHold(std::shared_ptr<QZJWCommonRequest>& request, QZJWHoldResponse& response,
                           const Json::Value& root);
    void ParseStrategyRank(std::shared_ptr<QZJWCommonRequest>& request, QZJWRankResponse& response,
                           const Json::Value& root);
    void ParseStrategyTrade(std::shared_ptr<QZJWCommonRequest>& request, QZJWTradeResponse& response,
                            const Json::Value& root);
    void ParseStrategyLine(std::shared_ptr<QZPUNOLineRequest>& request, QZPUNOLineInfoResponse& response,
                           const Json::Value& root);
    void ParseStrategyVersion(std::shared_ptr<QZPUNOVersionRequest>& request, QZPUNOVersionResponse& response,
                              const Json::Value& root);

    bool OnListNotification(std::shared_ptr<QZAsyncMessage> message);
    bool OnDetailNotification(std::shared_ptr<QZAsyncMessage> message);
    // Appends the permitted report entries of a parsed report file; false when the root holds
    // no non-empty "list" array.
    bool ParseList(QZPUNORequest* request, QZPUNOList* list, const Json::Value& root);
    bool FindCourse(QZPUNORequestDetail* request, QZPUNOBrief* answer);

    // The list of the last answer to 50033 that parsed; null before.
    std::shared_ptr<QZPUNOList> CachedList();

private:
    std::mutex mutex_;
    std::shared_ptr<QZPUNOList> cache_;
};

// Reads one report entry of the local file (its permission through the data manager).
void ParseReportEntry(const Json::Value& entry, QZPUNOBrief& brief);
void ParseDisplayFields(const Json::Value& array, std::vector<QZPUNODisplayField>& out);
void ParseStrategyReports(const Json::Value& array, std::vector<QZPUNOStrategyReport>& out);
// Null for null or an object without members; otherwise a series (without points for a scalar).
std::shared_ptr<QZPUNOLineReturns> ParseLineReturns(const Json::Value& series);
// The report file (its path as the URL table gives it, relative paths from the program folder),
// read whole when it lies inside the program folder and holds at most kPunoReportFileLimit
// bytes; empty otherwise.
constexpr size_t kPunoReportFileLimit = 4u << 20;
std::string ReadPunoReportFile(const std::string& path);

// Limit-up statistics: the calendar (50051), the limit-up monitor (50052), the main plates
// (50053), the rank list (50054), the consecutive-board groups (50055), the limit-up list
// (50056) and the comparison of today's and yesterday's figures (50057).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "datacom/core/request_framework.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// Requests 50053, 50055 and 50057.
struct QZTUKATradeDayRequest {
    QZTimeTD tradingDay;  // sent only when valid
};

// A null record from the host is sent as these defaults, so changing a default here also changes
// what a null request asks for.
struct QZGOLVMonitorRequest {
    QZTimeTD tradingDay;
    int32_t boardType = 1;  // 0 leaves it out
    int32_t sortField = 1;  // QZGOLVSortField
    // A value outside the two, such as 2, drops "sortType" from the request rather than being
    // clamped.
    int32_t sortType = 0;   // 0 or 1
    // The page fields go out unchecked as unsigned numbers: 0 is sent as "0", and -1 stored here
    // is sent as "4294967295".
    uint32_t pageNum = 1;
    uint32_t pageSize = 20;
};

struct QZGOLVStatListRequest {
    QZTimeTD tradingDay;
    // Sent as text: 4 becomes "4", 5 becomes "more" and 6 becomes "up". Values just outside the
    // range, 0 and 7, leave the parameter out.
    int32_t boardNum = 1;   // 1-4, 5 "more", 6 "up"
    int32_t sortField = 2;  // QZGOLVSortField
    int32_t sortType = 0;
    uint32_t pageNum = 1;
    uint32_t pageSize = 30;
};

struct QZGOLVRankRequest {
    QZTimeTD tradingDay;
    // Sent as "1" when true and left out when false, so a default record sends only its two page
    // parameters.
    bool onlyOptional = false;
    uint32_t pageNum = 1;
    uint32_t pageSize = 30;
};

// The host fills these records by their layout.
static_assert(sizeof(QZTUKATradeDayRequest) == 8, "a trading day only");
// The day takes bytes 0 to 7 and the five 4-byte fields follow without padding: 8 + 5 * 4 = 28. A
// new, moved or widened field shifts what the host writes, so the build stops here instead of
// requests going out with wrong values.
static_assert(offsetof(QZGOLVMonitorRequest, boardType) == 8 &&
                  offsetof(QZGOLVMonitorRequest, pageSize) == 24 && sizeof(QZGOLVMonitorRequest) == 28,
              "monitor request layout");
static_assert(offsetof(QZGOLVStatListRequest, boardNum) == 8 &&
                  offsetof(QZGOLVStatListRequest, pageSize) == 24 && sizeof(QZGOLVStatListRequest) == 28,
              "limit-up list request layout");
// The bool takes byte 8 and bytes 9 to 11 are padding, because pageNum needs 4-byte alignment. It
// therefore starts at 12, pageSize at 16, and the record ends at 20.
static_assert(offsetof(QZGOLVRankRequest, onlyOptional) == 8 && offsetof(QZGOLVRankRequest, pageNum) == 12 &&
                  sizeof(QZGOLVRankRequest) == 20,
              "rank request layout");

// One numbering of the sort fields; each sorting request accepts a subset.
enum QZGOLVSortField : int32_t {
    // The monitor accepts 1 and 3 to 11; the limit-up list accepts 2, 5, 6, 8 and 12 to 19. Only
    // 5, 6 and 8 work for both. The host passes these numbers in plain int32_t fields, so existing
    // values must not be renumbered.
    QZGOLVSort_PxChangeRate = 1,
    QZGOLVSort_LatestUpTime = 2,
    QZGOLVSort_LastPx = 3,
    QZGOLVSort_Min5Chgpct = 4,
    QZGOLVSort_TurnoverRatio = 5,
    QZGOLVSort_BusinessBalance = 6,
    QZGOLVSort_VolRatio = 7,
    QZGOLVSort_NetTurnover = 8,
    QZGOLVSort_BoardNumToday = 9,
    QZGOLVSort_BoardNumDay5 = 10,
    QZGOLVSort_BoardNumDay10 = 11,
    QZGOLVSort_FirstUpTime = 12,
    QZGOLVSort_LimitAmount = 13,
    QZGOLVSort_UpLimitStrength = 14,
    QZGOLVSort_LimitAmountMax = 15,
    QZGOLVSort_DragonNetIn = 16,
    QZGOLVSort_CirculationValue = 17,
    QZGOLVSort_T1RedProb = 18,
    QZGOLVSort_T3RedProb = 19,
};

struct QZGOLVCalendarInfo {
    // One entry per array element, in the answer's order. Milliseconds become seconds by cutting
    // toward zero: 2500 gives 2 and -1500 gives -1. An element that is not a number becomes time
    // 0, which still counts as valid.
    std::vector<QZTimeTD> days;
};

struct QZGOLVCalendarResponse {
    std::shared_ptr<QZGOLVCalendarInfo> info;  // only when "data" is a non-empty array
};

struct QZGOLVMonitorItem {
    StockID stock;
    // kMissingDouble is a NaN, so a figure the answer lacks stays distinct from a real 0. It never
    // compares equal with ==, not even to itself. The unsigned counts below have no such marker:
    // there, 0 can also mean absent.
    double lastPx = QZJsonParseUtils::kMissingDouble;
    double pxChangeRate = QZJsonParseUtils::kMissingDouble;
    double min5Chgpct = QZJsonParseUtils::kMissingDouble;
    double turnoverRatio = QZJsonParseUtils::kMissingDouble;
    double businessBalance = QZJsonParseUtils::kMissingDouble;
    double volRatio = QZJsonParseUtils::kMissingDouble;
    double netTurnover = QZJsonParseUtils::kMissingDouble;
    uint32_t boardNumToday = 0;
    uint32_t boardNumDay5 = 0;
    uint32_t boardNumDay10 = 0;
    // Each number is divided by 1000 like the other times, so 94500999 is held as 94500.
    std::vector<QZTimeTD> boardTimeToday;
};

struct QZGOLVMonitorInfo {
    uint32_t reserved = 0;  // never read from the answer
    // These four counts come from the nested "poolCount" object and stay 0 when it is absent or
    // not an object; the rest of the answer is still read.
    uint32_t upHead = 0;
    uint32_t upPrice = 0;
    uint32_t upSprint = 0;
    uint32_t followUp = 0;
    bool before940 = false;
    // Taken from the answer and independent of list.size(): a total of 9 can come with a single
    // list element.
    uint32_t total = 0;
    std::vector<QZGOLVMonitorItem> list;
};

struct QZGOLVMonitorResponse {
    std::shared_ptr<QZGOLVMonitorRequest> request;
    std::shared_ptr<QZGOLVMonitorInfo> info;
};

struct QZGOLVPlateCardItem {
    StockID stock;  // the plate
    uint32_t upCount = 0;
};

struct QZGOLVMainPlateInfo {
    uint32_t gnUpCount = 0;
    uint32_t gnDownCount = 0;
    uint32_t gnFlatCount = 0;
    std::vector<QZGOLVPlateCardItem> plateCard;
};

struct QZGOLVMainPlateResponse {
    // Copied from the request by the parse member, so it stays invalid when the body is not JSON
    // and that member never runs.
    QZTimeTD tradingDay;
    std::shared_ptr<QZGOLVMainPlateInfo> info;
};

struct QZGOLVRankItem {
    StockID stock;
    // A time missing from the answer is reset with 0, so isValid() is true and cannot reveal that
    // it was absent.
    QZTimeTD time;
    std::wstring reason;
    int32_t todayNo = 0;
    int32_t color = 0;  // 1 for the answer's 1, 2 for its -1, else 0
};

struct QZGOLVRankInfo {
    uint32_t total = 0;
    std::vector<QZGOLVRankItem> list;
};

struct QZGOLVRankResponse {
    std::shared_ptr<QZGOLVRankRequest> request;
    std::shared_ptr<QZGOLVRankInfo> info;
};

struct QZGOLVBoardGroup {
    uint32_t stockNum = 0;
    // Stays missing for the one-board group, whose answer is a bare count with no rate.
    double upPromotion = QZJsonParseUtils::kMissingDouble;
};

struct QZGOLVStatGroupInfo {
    uint32_t countUpLimit = 0;
    // 1: one board (a count only), 2-4: two to four boards, 5: more; 0 and 6 stay default.
    std::array<QZGOLVBoardGroup, 7> groups{};
};
// The C++ standard does not promise that std::array has no trailing padding, so the size is
// checked for code that relies on the plain layout.
static_assert(sizeof(QZGOLVStatGroupInfo::groups) == 7 * sizeof(QZGOLVBoardGroup), "seven groups, no gaps");

struct QZGOLVStatGroupResponse {
    QZTimeTD tradingDay;
    std::shared_ptr<QZGOLVStatGroupInfo> info;
};

struct QZGOLVStatListItem {
    StockID stock;
    QZTimeTD firstUpTime;
    double limitAmount = QZJsonParseUtils::kMissingDouble;
    int32_t upLimitStrength = 0;
    double netTurnover = QZJsonParseUtils::kMissingDouble;
    QZTimeTD latestUpTime;
    double limitAmountMax = QZJsonParseUtils::kMissingDouble;
    double dragonNetIn = QZJsonParseUtils::kMissingDouble;
    double turnoverRatio = QZJsonParseUtils::kMissingDouble;
    double circulationValue = QZJsonParseUtils::kMissingDouble;
    int32_t countContLimit = 0;
    double t1RedProb = QZJsonParseUtils::kMissingDouble;
    double t3RedProb = QZJsonParseUtils::kMissingDouble;
    bool isDragon = false;
    std::wstring upLimitType;
    std::wstring upReason;
    std::wstring reason;
    QZTimeTD aiInterpUpdate;
};

struct QZGOLVStatListInfo {
    uint32_t total = 0;
    // Sized to the whole answer array. An element that is neither an object nor null, such as a
    // number, stops the reading, and the entries from there on keep their defaults.
    std::vector<QZGOLVStatListItem> stockList;
};

struct QZGOLVStatListResponse {
    std::shared_ptr<QZGOLVStatListRequest> request;
    std::shared_ptr<QZGOLVStatListInfo> info;
};

struct QZGOLVCompareInfo {
    // An integer missing from the answer reads as 0, the same as a real zero; only the double
    // fields can show absence.
    int32_t todayUpLimit = 0;
    int32_t todayContUp = 0;
    int32_t todayBoardMax = 0;
    int32_t todayDrawDownNum = 0;
    double todayDrawDownRate = QZJsonParseUtils::kMissingDouble;
    int32_t yestUpLimit = 0;
    double todayUpRate = QZJsonParseUtils::kMissingDouble;
    double yestUpRate = QZJsonParseUtils::kMissingDouble;
    int32_t todayDownLimit = 0;
    int32_t yestDownLimit = 0;
    double preUpLimitTodayRate = QZJsonParseUtils::kMissingDouble;
    double preContTodayRate = QZJsonParseUtils::kMissingDouble;
    double preBreakTodayRate = QZJsonParseUtils::kMissingDouble;
    int32_t nextDayProfit = 0;
};

struct QZGOLVCompareResponse {
    QZTimeTD tradingDay;
    std::shared_ptr<QZGOLVCompareInfo> info;
};

// Each query has an On...Request member for sending and a Parse... member that fills the response
// from the decoded answer. The class declares no data members, so nothing is carried here from a
// request to its answer; the request record is handed to the parse member instead.
class QZTUKAMgr : public QZBusinessObject {
public:
    void Init() override;
    void UnInit() override {}

    void OnCalendarRequest(QzRequest* request);
    void OnMonitorRequest(QzRequest* request);
    void OnMainPlateRequest(QzRequest* request);
    void OnRankRequest(QzRequest* request);
    void OnStatGroupRequest(QzRequest* request);
    void OnStatListRequest(QzRequest* request);
    void OnCompareRequest(QzRequest* request);

    // Takes the base request type because the calendar has no parameters, and its response has no
    // field to echo a request or a day.
    void ParseCalendar(std::shared_ptr<QZDataComRequest>& request, QZGOLVCalendarResponse& response,
                       const Json::Value& root);
    void ParseMonitor(std::shared_ptr<QZGOLVMonitorRequest>& request, QZGOLVMonitorResponse& response,
                      const Json::Value& root);
    void ParseMainPlate(std::shared_ptr<QZTUKATradeDayRequest>& request, QZGOLVMainPlateResponse& response,
                        const Json::Value& root);
    void ParseRank(std::shared_ptr<QZGOLVRankRequest>& request, QZGOLVRankResponse& response,
                   const Json::Value& root);
    void ParseStatGroup(std::shared_ptr<QZTUKATradeDayRequest>& request, QZGOLVStatGroupResponse& response,
                        const Json::Value& root);
    void ParseStatList(std::shared_ptr<QZGOLVStatListRequest>& request, QZGOLVStatListResponse& response,
                       const Json::Value& root);
    // The trading day is linked into the response before the shape of "data" is checked, so a JSON
    // answer with unusable data still tells which day it belongs to, with info left null.
    void ParseCompare(std::shared_ptr<QZTUKATradeDayRequest>& request, QZGOLVCompareResponse& response,
                      const Json::Value& root);
    // Reads one group object for two or more boards. A group that is not an object, such as
    // "board3":7, leaves out at its defaults: count 0 and rate missing.
    static void ParseBoardGroup(const Json::Value& group, QZGOLVBoardGroup& out);

    // The "sortField" text a request accepts for a code; null when it leaves the parameter out.
    static const char* MonitorSortFieldText(int32_t code);
    // The two functions differ in what they accept: code 1 gives "pxChangeRate" for the monitor
    // but null here, and code 12 gives "firstUpTime" here but null there. Callers must test for
    // null before making a string of the result.
    static const char* StatListSortFieldText(int32_t code);
};

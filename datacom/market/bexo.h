// Dragon-tiger list: the daily list of a trade date (50047), the latest trade date (50048), the
// buying and selling seats of one entry (50049) and the active stocks of a period (50050).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/core/business_manager.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// The date and type go out with every request; the other fields narrow the query when they are
// set.
struct QZBEXOGetDailyListRequest {
    QZTimeTD tradeDate;
    int32_t type = 0;
    StockID stock;         // code and market are each sent only when set
    int32_t filterSt = 0;  // sent only when greater than 0
    std::string keyword;   // UTF-8; sent only when not empty
};

// The query has no parameters, but the type is still needed because requests and responses are
// paired by their record types.
struct QZBEXOGetLatestTradeDateRequest {};

// Only mainId goes into the query; the other two fields travel back to the window with the
// response's request.
struct QZBEXOGetDetailRequest {
    QZTimeTD tradeDate;  // carried, not sent
    StockID stock;       // carried, not sent
    int32_t mainId = 0;
};

// The stock has to start at byte 8 and mainId at byte 44, which leaves 36 bytes for StockID and
// any padding. Reordering fields or growing StockID stops the build here, where it would otherwise
// make the host's bytes land in the wrong members.
static_assert(offsetof(QZBEXOGetDetailRequest, stock) == 8 && offsetof(QZBEXOGetDetailRequest, mainId) == 44,
              "the host fills the detail request by its layout");

struct QZBEXOGetActiveStockListRequest {
    QZTimeTD tradeDate;
    int32_t limitDay = 0;
    std::string code;  // sent only when not empty
};

// A recognised tag of a list entry.
struct QZBEXOTag {
    std::wstring text;
    int32_t kind = 0;  // 1 buying, 2 selling
};

// Amounts start as kMissingDouble, so one that was never read differs from a real 0, whereas the
// integer counts start at 0 and cannot show that difference. An item with all defaults stands for
// an element that was not an object.
struct QZBEXODailyListItem {
    int32_t id = 0;
    StockID stock;
    std::wstring name;
    QZTimeTD date;
    double buyAmount = QZJsonParseUtils::kMissingDouble;
    double sellAmount = QZJsonParseUtils::kMissingDouble;
    double netBuyAmount = QZJsonParseUtils::kMissingDouble;
    double netBuyRatio = QZJsonParseUtils::kMissingDouble;
    double jgBuyAmount = QZJsonParseUtils::kMissingDouble;
    double jgSellAmount = QZJsonParseUtils::kMissingDouble;
    int32_t jgBuyNum = 0;
    int32_t jgSellNum = 0;
    // Holds only texts found in the tag table, in the order of the answer, so it can be shorter
    // than the label text suggests.
    std::vector<QZBEXOTag> labels;
    int32_t doublePurple = 0;
    double mainCost = QZJsonParseUtils::kMissingDouble;
    int32_t lhbNum = 0;
    std::wstring message;
};

// Both amounts are read for every seat, but transactionType alone decides which list of
// QZBEXOGetDetailInfo it joins and which amount orders it.
struct QZBEXOSeat {
    int32_t transactionType = 0;  // 1 buying seat, 2 selling seat
    std::wstring businessDepartment;
    std::string businessDepartmentCode;
    double buyAmount = QZJsonParseUtils::kMissingDouble;
    double sellAmount = QZJsonParseUtils::kMissingDouble;
    // One entry per element of the answer's array, with no kind attached, unlike the labels of a
    // list item.
    std::vector<std::wstring> tagList;
};

// The measures, from upDown to institutionHotMoney, are all doubles that start as kMissingDouble;
// doublePurple is an integer and falls back to 0.
struct QZBEXOActiveStockItem {
    StockID stock;
    std::wstring name;
    double upDown = QZJsonParseUtils::kMissingDouble;
    int32_t doublePurple = 0;
    double seatNetBuy = QZJsonParseUtils::kMissingDouble;
    double institutionNetBuy = QZJsonParseUtils::kMissingDouble;
    double overbought = QZJsonParseUtils::kMissingDouble;
    double strongBuy = QZJsonParseUtils::kMissingDouble;
    double weakBuy = QZJsonParseUtils::kMissingDouble;
    double hugeBuy = QZJsonParseUtils::kMissingDouble;
    double explosiveBuy = QZJsonParseUtils::kMissingDouble;
    double consecutiveBuy = QZJsonParseUtils::kMissingDouble;
    double dominantBuy = QZJsonParseUtils::kMissingDouble;
    double control = QZJsonParseUtils::kMissingDouble;
    double hotMoney = QZJsonParseUtils::kMissingDouble;
    double institutionHotMoney = QZJsonParseUtils::kMissingDouble;
    std::wstring industry;
};

struct QZBEXOGetDailyListInfo {
    std::vector<QZBEXODailyListItem> list;
};

// The two lists together can hold fewer seats than the answer did, since seats of another type are
// left out.
struct QZBEXOGetDetailInfo {
    std::vector<QZBEXOSeat> buyList;   // by buyAmount, greatest first
    std::vector<QZBEXOSeat> sellList;  // by sellAmount, greatest first
};

struct QZBEXOGetActiveStockListInfo {
    std::vector<QZBEXOActiveStockItem> list;
};

// With only one value to carry there is no info pointer; an answer without a date text leaves
// tradeDate as it was constructed.
struct QZBEXOGetLatestTradeDateResponse {
    std::shared_ptr<QZBEXOGetLatestTradeDateRequest> request;
    std::string resCode;
    std::wstring resMessage;
    QZTimeTD tradeDate;
};

// The request is filled in even when the answer's root is not an object; the envelope is read only
// when it is one.
struct QZBEXOGetDailyListResponse {
    std::shared_ptr<QZBEXOGetDailyListRequest> request;
    std::string resCode;
    std::wstring resMessage;
    std::shared_ptr<QZBEXOGetDailyListInfo> info;  // only when "resObject" is an array
};

struct QZBEXOGetDetailResponse {
    std::shared_ptr<QZBEXOGetDetailRequest> request;
    std::string resCode;
    std::wstring resMessage;
    // Null unless "resObject" is an array; an empty array gives an info whose two lists are empty.
    std::shared_ptr<QZBEXOGetDetailInfo> info;
};

struct QZBEXOGetActiveStockListResponse {
    std::shared_ptr<QZBEXOGetActiveStockListRequest> request;
    std::string resCode;
    std::wstring resMessage;
    // Test this for null before using the list: a non-null info may still hold no stocks.
    std::shared_ptr<QZBEXOGetActiveStockListInfo> info;
};

// Each On member names the Parse member that will read its answer, so a new query needs a pair of
// them, a request and a response type, and a row in Init.
class QZBEXOMgr : public QZBusinessObject {
public:
    // Binds the handlers to their request ids; until it has run, this family's requests have no
    // way to reach the On members.
    void Init() override;
    void UnInit() override {}

    // All four handlers ignore a null request. They return nothing, because the outcome comes
    // later through the matching Parse member.
    void OnDailyListRequest(QzRequest* request);
    void OnLatestTradeDateRequest(QzRequest* request);
    void OnDetailRequest(QzRequest* request);
    void OnActiveStockListRequest(QzRequest* request);

    // The Parse members share one shape, request, response and root, with the types of their own
    // query, which is what lets them be passed to the request builder.
    void ParseDailyList(std::shared_ptr<QZBEXOGetDailyListRequest>& request,
                        QZBEXOGetDailyListResponse& response, const Json::Value& root);
    void ParseLatestTradeDate(std::shared_ptr<QZBEXOGetLatestTradeDateRequest>& request,
                              QZBEXOGetLatestTradeDateResponse& response, const Json::Value& root);
    void ParseDetail(std::shared_ptr<QZBEXOGetDetailRequest>& request, QZBEXOGetDetailResponse& response,
                     const Json::Value& root);
    void ParseActiveStockList(std::shared_ptr<QZBEXOGetActiveStockListRequest>& request,
                              QZBEXOGetActiveStockListResponse& response, const Json::Value& root);

    // The static parsers use no manager state and expect a value already known to be an array.
    // This one leaves the list untouched when the array is empty.
    static void ParseDailyListItems(const Json::Value& array, std::vector<QZBEXODailyListItem>& list);
    // Appends to both lists and then sorts them whole, so seats already present are sorted in with
    // the new ones.
    static void ParseSeats(const Json::Value& array, QZBEXOGetDetailInfo& info);
    static void ParseActiveStocks(const Json::Value& array, std::vector<QZBEXOActiveStockItem>& list);
    // 1 buying, 2 selling, 0 for a text outside the tag table (compared whole and exactly).
    static int TagKindOf(const std::wstring& tag);
};

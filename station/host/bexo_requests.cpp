// Dragon-tiger list: 50047 (tradeDate as yyyy-mm-dd, type, market, code, filterSt, keyword),
// 50048, 50049 (mainId) and 50050 (tradeDate, limitDay, code).
#include <string>

#include "common/text.h"
#include "datacom/market/bexo.h"
#include "station/host/family_requests.h"

namespace {

// False for a date argument that is given but names no date.
std::shared_ptr<void> DailyList(const RequestArgs& args) {
    auto record = std::make_shared<QZBEXOGetDailyListRequest>();
    int64_t type = 0, market = 0, filterSt = 0;
    // The range check must come before the cast to uint8_t below, because the cast would silently
    // turn market=256 into 0. Numbers that are absent become 0, and the first argument that fails
    // ends the chain, so a half-filled record is dropped and never returned.
    if (!ArgDate(args, "tradeDate", record->tradeDate) || !ArgInt64(args, "type", 0, type) ||
        !ArgInt64(args, "market", 0, market) || !ArgInt64(args, "filterSt", 0, filterSt) || market < 0 ||
        market > 255)
        return nullptr;
    record->type = static_cast<int32_t>(type);
    record->stock = StockID(static_cast<uint8_t>(market), ArgText(args, "code").c_str());
    record->filterSt = static_cast<int32_t>(filterSt);
    record->keyword = ArgText(args, "keyword");
    return record;
}

// Null is returned only when mainId is given but is not a whole number. An absent mainId still
// yields a record, with the id 0.
std::shared_ptr<void> Detail(const RequestArgs& args) {
    int64_t mainId = 0;
    if (!ArgInt64(args, "mainId", 0, mainId)) return nullptr;
    auto record = std::make_shared<QZBEXOGetDetailRequest>();
    record->mainId = static_cast<int32_t>(mainId);
    return record;
}

std::shared_ptr<void> ActiveStocks(const RequestArgs& args) {
    auto record = std::make_shared<QZBEXOGetActiveStockListRequest>();
    int64_t limitDay = 0;
    // An absent tradeDate passes and leaves the record's date as it was constructed; only a given
    // text that is no date, or a limitDay that is no number, rejects the request.
    if (!ArgDate(args, "tradeDate", record->tradeDate) || !ArgInt64(args, "limitDay", 0, limitDay))
        return nullptr;
    record->limitDay = static_cast<int32_t>(limitDay);
    record->code = ArgText(args, "code");
    return record;
}

std::string Stock(const StockID& stock, const std::wstring& name) {
    return StockText(stock) + " " + WideToUtf8(name);
}

// The envelope is printed even when the answer has no info, so the service's code and message stay
// visible. An item with one label comes out as " [1:600000 Name Tag/2]", the number after the
// slash being the label's kind.
std::string DescribeDailyList(const QZBEXOGetDailyListResponse& data) {
    if (!data.info) return EnvelopeText(data) + " info=none";
    std::string out = EnvelopeText(data) + " items=" + std::to_string(data.info->list.size());
    for (const QZBEXODailyListItem& item : data.info->list) {
        out += " [" + Stock(item.stock, item.name);
        for (const QZBEXOTag& tag : item.labels)
            out += " " + WideToUtf8(tag.text) + "/" + std::to_string(tag.kind);
        out += "]";
    }
    return out;
}

std::string DescribeLatest(const QZBEXOGetLatestTradeDateResponse& data) {
    // The empty string is handed over as the text for a date that cannot be formatted, and the
    // next line prints such an empty result as "none".
    const std::string date = data.tradeDate.toDate("%04d-%02d-%02d", std::string());
    return EnvelopeText(data) + " tradeDate=" + (date.empty() ? "none" : date);
}

std::string DescribeDetail(const QZBEXOGetDetailResponse& data) {
    if (!data.info) return EnvelopeText(data) + " info=none";
    std::string out = EnvelopeText(data);
    // Looping over the two addresses lets one body print both lists, and comparing the pointer
    // picks the label. With seats A and B buying and nobody selling, the line ends in " buy=[A][B]
    // sell=", so an empty side still shows its label.
    for (const auto* side : {&data.info->buyList, &data.info->sellList}) {
        out += side == &data.info->buyList ? " buy=" : " sell=";
        for (const QZBEXOSeat& seat : *side) out += "[" + WideToUtf8(seat.businessDepartment) + "]";
    }
    return out;
}

std::string DescribeActive(const QZBEXOGetActiveStockListResponse& data) {
    if (!data.info) return EnvelopeText(data) + " info=none";
    std::string out = EnvelopeText(data) + " items=" + std::to_string(data.info->list.size());
    for (const QZBEXOActiveStockItem& item : data.info->list)
        out += " [" + Stock(item.stock, item.name) + "]";
    return out;
}

}  // namespace

// Each entry ties a request id to its record maker and its printer. The latest-date request has a
// null maker because it carries no parameters. DescribePackaged deduces the response type from the
// printer, so an entry's printer must take the type that its request answers with.
std::vector<FamilyRequest> BexoRequests() {
    return {
        {REQ_BEXO_LIST, "bexo/list", DailyList, DescribePackaged(&DescribeDailyList)},
        {REQ_BEXO_LATESTTRADEDATE, "bexo/latestTradeDate", nullptr, DescribePackaged(&DescribeLatest)},
        {REQ_BEXO_GETDETAIL, "bexo/getDetail", Detail, DescribePackaged(&DescribeDetail)},
        {REQ_BEXO_ACTIVESTOCKLIST, "bexo/activeStockList", ActiveStocks, DescribePackaged(&DescribeActive)},
    };
}

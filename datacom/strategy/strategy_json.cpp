/*
 * Turns the two values strategy answers share, a stock and a millisecond time, into the program's
 * own types.
 */
#include "datacom/strategy/strategy_json.h"

#include <string>

#include "platform/datamgr/base_data.h"
#include "platform/datamgr/json_parse_utils.h"

namespace strategy_json {

StockID ReadStock(const Json::Value& element) {
    const std::string symbol = QZJsonParseUtils::ParseStringData(element["symbol"]);
    const std::string market = QZJsonParseUtils::ParseStringData(element["market"]);
    StockID stock;
    // Only the low byte of the market code is kept, as a code of 0x101 would become 0x01.
    stock = StockID(static_cast<uint8_t>(QZBaseDataConvert::ConvertMarketNameToCode(market) & 0xFF),
                    symbol.c_str());
    return stock;
}

QZTimeTD ReadMillisecondTime(const Json::Value& value) {
    QZTimeTD time;
    time.Reset(QZJsonParseUtils::ParseInt64Data(value, 0) / 1000);
    return time;
}

}  // namespace strategy_json

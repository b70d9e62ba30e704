/*
 * Reads stocks, amounts and times out of JSON answers, so that callers convert them alike. A
 * missing amount stays recognisable as NaN, whereas a missing time becomes a count of 0.
 */
#include "datacom/market/stock_json.h"

#include <string>

#include "platform/datamgr/base_data.h"
#include "platform/datamgr/json_parse_utils.h"

StockID ReadStockID(const Json::Value& item, const char* codeKey) {
    const std::string code = QZJsonParseUtils::ParseStringData(item[codeKey]);
    const std::string market = QZJsonParseUtils::ParseStringData(item["market"]);
    return StockID(static_cast<uint8_t>(QZBaseDataConvert::ConvertMarketNameToCode(market) & 0xFF),
                   code.c_str());
}

double ReadAmount(const Json::Value& item, const char* key) {
    return QZJsonParseUtils::ParseDoubleData(item[key], QZJsonParseUtils::kMissingDouble);
}

QZTimeTD ReadMillisecondTime(const Json::Value& value) {
    QZTimeTD time;
    // 1999 gives 1 second and -1500 gives -1.
    time.Reset(QZJsonParseUtils::ParseInt64Data(value, 0) / 1000);
    return time;
}

/*
 * Turns JSON members of service answers into stock keys, amounts and times, leaving the parsing of
 * each value to the shared JSON helpers and adding the defaults and narrowing.
 */
#include "datacom/core/answer_readers.h"

#include <cstring>

#include "platform/datamgr/base_data.h"
#include "platform/datamgr/json_parse_utils.h"

StockID StockFromMarketText(const std::string& market, const std::string& code) {
    // The mask keeps the low byte, so a negative number such as -1 would be stored as 255.
    return StockID(static_cast<uint8_t>(QZBaseDataConvert::ConvertMarketNameToCode(market) & 0xFF),
                   code.c_str());
}

StockID ReadStockID(const Json::Value& item, const char* codeKey) {
    const std::string code = QZJsonParseUtils::ParseStringData(item[codeKey]);
    const std::string market = QZJsonParseUtils::ParseStringData(item["market"]);
    return StockFromMarketText(market, code);
}

std::string StockCodeText(const StockID& stock) {
    return std::string(stock.code, strnlen(stock.code, sizeof stock.code));
}

double ReadAmount(const Json::Value& item, const char* key) {
    return QZJsonParseUtils::ParseDoubleData(item[key], QZJsonParseUtils::kMissingDouble);
}

QZTimeTD MillisecondTime(int64_t milliseconds) {
    QZTimeTD time;
    // Integer division drops the remainder: 1999 gives 1 and -1999 gives -1.
    time.Reset(milliseconds / 1000);
    return time;
}

QZTimeTD ReadMillisecondTime(const Json::Value& value) {
    return MillisecondTime(QZJsonParseUtils::ParseInt64Data(value, 0));
}

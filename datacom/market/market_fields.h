// Reading and writing the stock identity of the market families: a market name and a code in
// the answers, a market byte and a NUL-padded code in the host's records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <json/value.h>

#include "common/stock_id.h"
#include "datacom/market/screening_readers.h"
#include "platform/datamgr/json_parse_utils.h"

// The code of a host record: up to its first NUL, never past the field.
inline std::string StockCodeText(const StockID& stock) {
    return std::string(stock.code, strnlen(stock.code, sizeof stock.code));
}

// The stock of an answer's element from its "market" name and the code under `codeKey`; a code
// too long for the field leaves the code empty, the market set.
inline StockID StockFromJson(const Json::Value& item, const char* codeKey) {
    return screening::MakeStock(QZJsonParseUtils::ParseStringData(item["market"]),
                                QZJsonParseUtils::ParseStringData(item[codeKey]));
}

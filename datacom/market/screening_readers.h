// Readers shared by the screening-pool families' parse members.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "common/stock_id.h"
#include "platform/datamgr/base_data.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

namespace screening {

// A stock of an answer: the market text's code (low byte) and the code text; a code of 32 or
// more characters leaves the code zero.
inline StockID MakeStock(const std::string& market, const std::string& code) {
    return StockID(static_cast<uint8_t>(QZBaseDataConvert::ConvertMarketNameToCode(market) & 0xFF),
                   code.c_str());
}

// An answer's millisecond count as a time of whole seconds (truncated toward zero).
inline void ReadMillisTime(const Json::Value& value, QZTimeTD& out) {
    out.Reset(QZJsonParseUtils::ParseInt64Data(value, 0) / 1000);
}

}  // namespace screening

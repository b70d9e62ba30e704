// Field readers shared by the strategy families' parsers.
#pragma once

#include <json/value.h>

#include "common/stock_id.h"
#include "platform/datamgr/time_td.h"

namespace strategy_json {

// The stock of an answer element from its "symbol" and "market" texts.
StockID ReadStock(const Json::Value& element);
// A time sent as milliseconds (missing: 0), kept in whole seconds cut toward zero.
QZTimeTD ReadMillisecondTime(const Json::Value& value);

}  // namespace strategy_json

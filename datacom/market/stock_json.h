// Readers shared by the market families for values that their answers spell the same way.
#pragma once

#include <cstdint>

#include <json/value.h>

#include "common/stock_id.h"
#include "platform/datamgr/time_td.h"

// The stock of an answer's object: the code under `codeKey` and the market text under
// "market" (a code of 32 or more characters leaves the code field zero).
StockID ReadStockID(const Json::Value& item, const char* codeKey);

// A double of an answer's object; NaN when missing.
double ReadAmount(const Json::Value& item, const char* key);

// A millisecond count of an answer (0 when missing) as a time: seconds cut toward zero.
QZTimeTD ReadMillisecondTime(const Json::Value& value);

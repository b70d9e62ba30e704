// Arguments the market families' station entries share: a stock as market=<byte> code=<text>,
// a day as seconds, a number printed as "none" when it is missing.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "common/stock_id.h"
#include "platform/datamgr/time_td.h"
#include "station/host/family_requests.h"

// False when the market is not a number from 0 to 255 or the code does not fit the field.
inline bool ArgStock(const RequestArgs& args, StockID& out) {
    int64_t market = 0;
    const std::string code = ArgText(args, "code");
    if (!ArgInt64(args, "market", 0, market) || market < 0 || market > 255 || code.size() >= sizeof out.code)
        return false;
    out = StockID(static_cast<uint8_t>(market), code.c_str());
    return true;
}

// A day given as "tradingDay" seconds; left invalid when absent.
inline bool ArgDay(const RequestArgs& args, QZTimeTD& out) {
    if (args.find("tradingDay") == args.end()) return true;
    int64_t seconds = 0;
    if (!ArgInt64(args, "tradingDay", 0, seconds)) return false;
    out.Reset(seconds);
    return true;
}

inline std::string StockText(const StockID& stock) {
    return std::to_string(stock.market) + ":" + stock.code;
}

inline std::string NumberText(double x) {
    if (std::isnan(x)) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// Reading the quote server's number fields into display texts.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

#include "common/stock_id.h"

// Decimals of a price as the server gives them ("precise"). More than any quote carries is cut
// to the bound, so that a bad frame cannot make a text of millions of zeros.
constexpr unsigned kMaxPriceDecimals = 18;
unsigned ReadPriceDecimals(const Json::Value& value);

// The leading decimal integer of a text, as _wtoi reads it: blanks, a sign, digits; 0 without
// digits, saturated at the int range.
int LeadingInteger(const std::wstring& text);

// A stock from a market number (its low byte) and a code (left empty when 32 characters or more).
StockID ReadStock(const Json::Value& market, const Json::Value& code);

// The code of a stock as a text.
std::string StockCode(const StockID& stock);

// [{"code": ..., "marketid": ...}, ...] of the stocks, or null for none.
template <class Stocks>
Json::Value StockIdArray(const Stocks& stocks) {
    Json::Value out;  // null unless a stock is added
    for (const StockID& s : stocks) {
        Json::Value item(Json::objectValue);
        item["code"] = StockCode(s);
        item["marketid"] = static_cast<Json::UInt>(s.market);
        out.append(item);
    }
    return out;
}

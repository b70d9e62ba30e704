/*
 * Reads number and stock fields of quote frames so that odd input gives a bounded value instead of
 * an error.
 */
#include "tray/business/quote_texts.h"

#include <climits>
#include <cstring>
#include <cwctype>

#include "tray/runtime/json_getters.h"

unsigned ReadPriceDecimals(const Json::Value& value) {
    const unsigned decimals = JsonGetUInt(value);
    return decimals > kMaxPriceDecimals ? kMaxPriceDecimals : decimals;
}

int LeadingInteger(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The limit is 2147483648, so the smallest int is still read exactly, while a long run of
        // digits ends before the 64-bit value can overflow.
        if (value > static_cast<int64_t>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

StockID ReadStock(const Json::Value& market, const Json::Value& code) {
    return StockID(static_cast<uint8_t>(JsonGetUInt(market) & 0xFF), JsonGetString(code).c_str());
}

std::string StockCode(const StockID& stock) {
    // The length is bounded by the array, so a code that fills it without a closing zero is not
    // read past its end.
    return std::string(stock.code, strnlen(stock.code, sizeof stock.code));
}

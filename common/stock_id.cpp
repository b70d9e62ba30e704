/*
 * Builds, copies and compares stock keys held in one fixed field; construction and assignment both
 * store the code through SafeStrCopy, and each length check or comparison is bounded by the field
 * size.
 */
#include "common/stock_id.h"

#include <cstring>

#include "common/text.h"

StockID::StockID(uint8_t market, const char* code) : market(market) {
    if (code && strnlen(code, sizeof this->code) < sizeof this->code)
        SafeStrCopy(this->code, sizeof this->code, code);
}

StockID::StockID(const StockID& other) {
    *this = other;
}

StockID& StockID::operator=(const StockID& other) {
    if (this == &other) return *this;
    market = other.market;
    // Zeroed first so the field stays NUL-padded whatever it held before.
    std::memset(code, 0, sizeof code);
    // A code filling all 32 bytes keeps its first 31 here, since the last byte goes to the NUL.
    if (other.code[0] != '\0') SafeStrCopy(code, sizeof code, other.code);
    return *this;
}

bool StockID::operator==(const StockID& other) const {
    return market == other.market && std::strncmp(code, other.code, sizeof code) == 0;
}

bool StockID::operator<(const StockID& other) const {
    if (market != other.market) return market < other.market;
    return std::strncmp(code, other.code, sizeof code) < 0;
}

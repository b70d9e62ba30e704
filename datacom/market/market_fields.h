// The code text of a host record's stock, as the market families send it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "common/stock_id.h"

// The code of a host record: up to its first NUL, never past the field.
inline std::string StockCodeText(const StockID& stock) {
    return std::string(stock.code, strnlen(stock.code, sizeof stock.code));
}

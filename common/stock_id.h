// A stock: market byte and NUL-padded code. Records of both deliverables and of the host
// embed it by value, so its layout is fixed: market at 0, code at 1, 33 bytes, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

struct StockID {
    // 0 Shenzhen, 1 Shanghai, 3 Beijing; other values pass through as delivered.
    uint8_t market = 0;
    // At most 31 characters and a NUL; a longer code is never stored.
    char code[32] = {};

    StockID() = default;
    // Copies the code only when it is not null and shorter than 32 characters, else leaves
    // the field zero.
    StockID(uint8_t market, const char* code);
    StockID(const StockID& other);
    // Copies the market, and the code when it is not empty, else zeroes the field. Self-
    // assignment does nothing.
    StockID& operator=(const StockID& other);

    // Same market and same code text.
    bool operator==(const StockID& other) const;
    // Market as unsigned first, then the code texts as strcmp orders them.
    bool operator<(const StockID& other) const;
};

static_assert(sizeof(StockID) == 33, "StockID is embedded by value in shared records");
static_assert(offsetof(StockID, market) == 0 && offsetof(StockID, code) == 1, "StockID layout is fixed");

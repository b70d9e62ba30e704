// The main client's command URL that opens a stock's intraday chart.
#pragma once

#include <cstddef>
#include <cstdint>

// "zv://funccall?funcname=OnGoFenshi;param0=<sz|sh|bj>;param1=<code>;" for markets 0, 1 and 3,
// cut to the buffer; false (the buffer emptied) for another market, an absent or empty code or
// no buffer.
bool BuildGoFenshiUrl(uint8_t market, const char* code, char* out, size_t size);

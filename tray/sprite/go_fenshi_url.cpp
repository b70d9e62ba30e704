/*
 * Turns a market number and a stock code into a command URL.
 */
#include "tray/sprite/go_fenshi_url.h"

#include <cstdio>

bool BuildGoFenshiUrl(uint8_t market, const char* code, char* out, size_t size) {
    if (!out || size == 0) return false;
    // Emptied before the later checks, so those failures leave an empty string.
    out[0] = '\0';
    if (!code || !*code) return false;
    const char* prefix = market == 0 ? "sz" : market == 1 ? "sh" : market == 3 ? "bj" : nullptr;
    if (!prefix) return false;
    std::snprintf(out, size, "zv://funccall?funcname=OnGoFenshi;param0=%s;param1=%s;", prefix, code);
    return true;
}

// Readers of one JSON value for answers: a null value, a value of another kind, or one that
// does not fit gives the default. They never throw.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "platform/datamgr/datamgr_api.h"

class VESK_DATAMGR_API QZJsonParseUtils {
public:
    // The quiet NaN with the bit pattern 0xFFF8000000000000: what a missing double reads as.
    static constexpr double kMissingDouble = std::bit_cast<double>(uint64_t{0xFFF8000000000000ull});

    // Strings only; a number is not turned into text.
    static std::string ParseStringData(const Json::Value& value);
    // The same through the platform's strict UTF-8 decoder.
    static std::wstring ParseStringWData(const Json::Value& value);
    // Numbers (integers, reals cut toward zero, booleans) that fit the type; texts are not read.
    static int ParseIntData(const Json::Value& value, int defaultValue = 0);
    static unsigned ParseUIntData(const Json::Value& value, unsigned defaultValue = 0);
    static int64_t ParseInt64Data(const Json::Value& value, int64_t defaultValue = 0);
    static uint64_t ParseUInt64Data(const Json::Value& value);
    static double ParseDoubleData(const Json::Value& value, double defaultValue = kMissingDouble);
    static float ParseFloatData(const Json::Value& value);
    // Booleans, and numbers as non-zero.
    static bool ParseBoolData(const Json::Value& value, bool defaultValue = false);
};

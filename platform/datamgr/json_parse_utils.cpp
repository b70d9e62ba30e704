/*
 * Turns single JSON values into C++ values without letting an exception out. The numeric and
 * boolean readers pass a small conversion to one shared template, which checks the kind first and
 * catches what jsoncpp throws; text has its own check, and wide text is decoded from that result.
 */
#include "platform/datamgr/json_parse_utils.h"

#include "platform/win/codepage.h"

namespace {

// Booleans count as numbers, so true reads as 1. Null is left out because jsoncpp would convert it
// to 0 and hide the caller's default.
bool IsNumber(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
        case Json::booleanValue:
            return true;
        default:
            return false;
    }
}

// jsoncpp throws for a number that does not fit the asked type.
template <class T, class Read>
T ReadNumber(const Json::Value& value, T defaultValue, Read read) {
    // For 5000000000 read as int, the kind passes, asInt throws and the default comes back; a
    // quoted "12" already stops here.
    if (!IsNumber(value)) return defaultValue;
    try {
        return read(value);
    } catch (...) {
        return defaultValue;
    }
}

}  // namespace

std::string QZJsonParseUtils::ParseStringData(const Json::Value& value) {
    // The check matters because asString would also turn numbers and booleans into text.
    if (!value.isString()) return std::string();
    try {
        return value.asString();
    } catch (...) {
        return std::string();
    }
}

std::wstring QZJsonParseUtils::ParseStringWData(const Json::Value& value) {
    // A value that is not a string reaches the decoder as empty text.
    return win::Utf8ToWideStrict(ParseStringData(value));
}

int QZJsonParseUtils::ParseIntData(const Json::Value& value, int defaultValue) {
    return ReadNumber(value, defaultValue, [](const Json::Value& v) { return v.asInt(); });
}

unsigned QZJsonParseUtils::ParseUIntData(const Json::Value& value, unsigned defaultValue) {
    return ReadNumber(value, defaultValue, [](const Json::Value& v) { return v.asUInt(); });
}

int64_t QZJsonParseUtils::ParseInt64Data(const Json::Value& value, int64_t defaultValue) {
    return ReadNumber(value, defaultValue,
                      [](const Json::Value& v) { return static_cast<int64_t>(v.asInt64()); });
}

uint64_t QZJsonParseUtils::ParseUInt64Data(const Json::Value& value) {
    return ReadNumber(value, uint64_t{0},
                      [](const Json::Value& v) { return static_cast<uint64_t>(v.asUInt64()); });
}

double QZJsonParseUtils::ParseDoubleData(const Json::Value& value, double defaultValue) {
    return ReadNumber(value, defaultValue, [](const Json::Value& v) { return v.asDouble(); });
}

float QZJsonParseUtils::ParseFloatData(const Json::Value& value) {
    return ReadNumber(value, 0.0f, [](const Json::Value& v) { return v.asFloat(); });
}

bool QZJsonParseUtils::ParseBoolData(const Json::Value& value, bool defaultValue) {
    return ReadNumber(value, defaultValue, [](const Json::Value& v) { return v.asBool(); });
}

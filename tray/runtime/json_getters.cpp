/*
 * Reads JSON values without letting an exception out: each getter tests the kind first, then
 * converts inside a guard that turns a jsoncpp exception into the default. The numeric getters
 * share ReadNumber and differ only in the conversion they pass to it.
 */
#include "tray/runtime/json_getters.h"

#include "common/text.h"

namespace {

// Null is kept out because jsoncpp converts it to 0, which would hide the caller's default. Arrays
// and objects do pass, and end as the default when their conversion throws.
bool IsNumeric(const Json::Value& value) {
    return !value.isNull() && !value.isString();
}

// For example, 4294967296 read through asInt is out of range and throws, so the caller gets
// `defaultValue`.
template <class T, class Read>
T ReadNumber(const Json::Value& value, T defaultValue, Read read) {
    if (!IsNumeric(value)) return defaultValue;
    try {
        return read(value);
    } catch (...) {
        return defaultValue;
    }
}

}  // namespace

std::string JsonGetString(const Json::Value& value) {
    if (!value.isString()) return std::string();
    try {
        return value.asString();
    } catch (...) {
        return std::string();
    }
}

std::wstring JsonGetWString(const Json::Value& value) {
    return Utf8ToWide(JsonGetString(value));
}

double JsonGetDouble(const Json::Value& value, double defaultValue) {
    return ReadNumber(value, defaultValue, [](const Json::Value& v) { return v.asDouble(); });
}

int JsonGetInt(const Json::Value& value, int defaultValue) {
    return ReadNumber(value, defaultValue, [](const Json::Value& v) { return v.asInt(); });
}

unsigned int JsonGetUInt(const Json::Value& value) {
    return ReadNumber(value, 0u, [](const Json::Value& v) { return v.asUInt(); });
}

int64_t JsonGetInt64(const Json::Value& value) {
    return ReadNumber(value, int64_t{0},
                      [](const Json::Value& v) { return static_cast<int64_t>(v.asInt64()); });
}

uint64_t JsonGetUInt64(const Json::Value& value) {
    return ReadNumber(value, uint64_t{0},
                      [](const Json::Value& v) { return static_cast<uint64_t>(v.asUInt64()); });
}

bool JsonGetBool(const Json::Value& value) {
    return value.isBool() && value.asBool();
}

// The result refers into `value` or to jsoncpp's shared null, so it must not outlive `value`.
const Json::Value& JsonMember(const Json::Value& value, const char* name) {
    return value.isObject() ? value[name] : Json::Value::nullSingleton();
}

bool JsonParseText(const std::string& text, Json::Value& root) {
    try {
        Json::Reader reader;
        return reader.parse(text, root, false);
    } catch (const std::exception&) {
        return false;
    }
}

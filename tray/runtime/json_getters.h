// Typed JSON getters. Answers are read member by member through these: a missing member, a
// member of another kind or a value that does not fit gives the getter's default, so one bad
// field never ends the parsing of the rest. Nothing is thrown.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

// String kind only (a number is not turned into text).
std::string JsonGetString(const Json::Value& value);
std::wstring JsonGetWString(const Json::Value& value);
// Numeric getters take every kind but null and string (a number in quotes is never parsed)
// by jsoncpp's conversion rules: a real is cut toward zero, true reads as 1. Out of range,
// arrays and objects give the default.
double JsonGetDouble(const Json::Value& value, double defaultValue);
int JsonGetInt(const Json::Value& value, int defaultValue);
unsigned int JsonGetUInt(const Json::Value& value);
int64_t JsonGetInt64(const Json::Value& value);
uint64_t JsonGetUInt64(const Json::Value& value);
// Boolean kind only.
bool JsonGetBool(const Json::Value& value);

// Member `name` of an object; null for every other kind (where jsoncpp's own lookup would throw).
const Json::Value& JsonMember(const Json::Value& value, const char* name);

// Parses a whole text with the programs' JSON reader (comments allowed and dropped). False on a
// syntax error or a nesting too deep for the reader; nothing is thrown. `root` holds what was
// parsed either way.
bool JsonParseText(const std::string& text, Json::Value& root);

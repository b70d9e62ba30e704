// The description of an outgoing request, shared by the HTTP dispatcher and the two websocket
// channels, and small helpers the business objects use on answers.
#pragma once

#include <string>

#include <json/json.h>

// A string holding the JSON text of an object, or an object: `out` gets the object. A string
// that does not parse to an object fails (what was parsed is left in `out`); any other kind
// fails and leaves `out` alone.
bool JsonToObject(const Json::Value& in, Json::Value& out);

// Milliseconds since the epoch, as decimal digits only, to the local "HH:MM". "" for an empty
// text, any other character, the value 0, a value beyond 64 bits or one without a local time.
std::wstring MsTimeToHourMinute(const std::string& text);

// The format with its "%s" conversions replaced by `first`, then `second`, and "%%" by "%".
// Nothing else is interpreted, so a format from outside cannot reach past the two texts: a
// further "%s" and every other conversion stay as they are written. Never cut.
std::string FormatToString(const std::string& format, const std::string& first, const std::string& second);

// UTF-8 of a wide text; "" for "".
std::string WideToUtf8String(const std::wstring& text);

// Readers of the values that the families' answers spell the same way: stocks from a market
// text, millisecond times, lists of records and members of elements of any kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/stock_id.h"
#include "platform/datamgr/json_parse_utils.h"
#include "platform/datamgr/time_td.h"

// A stock of an answer: the market text's code (low byte) and the code text; a code of 32 or
// more characters leaves the code zero.
StockID StockFromMarketText(const std::string& market, const std::string& code);
// The stock of an answer's object: the code under `codeKey` and the market text under
// "market".
StockID ReadStockID(const Json::Value& item, const char* codeKey = "symbol");
// The code of a host record: up to its first NUL, never past the field.
std::string StockCodeText(const StockID& stock);

// A double of an answer's object; NaN when missing.
double ReadAmount(const Json::Value& item, const char* key);

// A millisecond count as a time: seconds cut toward zero.
QZTimeTD MillisecondTime(int64_t milliseconds);
// A millisecond count of an answer (0 when missing) as a time.
QZTimeTD ReadMillisecondTime(const Json::Value& value);
inline void ReadMillisecondTime(const Json::Value& value, QZTimeTD& out) {
    out = ReadMillisecondTime(value);
}

// The member of an object; the null value for anything else, so that an element of the wrong
// kind reads as an element with every field at its default.
inline const Json::Value& JsonMember(const Json::Value& value, const char* key) {
    return value.isObject() ? value[key] : Json::Value::nullSingleton();
}

// The code and message of a service envelope ("resCode", "resMessage") into the response.
template <class Resp>
void ReadServiceEnvelope(const Json::Value& root, Resp& response) {
    response.resCode = QZJsonParseUtils::ParseStringData(root["resCode"]);
    response.resMessage = QZJsonParseUtils::ParseStringWData(root["resMessage"]);
}

// A list member of a non-empty array: `out` resized to it, the object elements filled at their
// index, the others left default.
template <class T, class Fill>
void ReadObjectList(const Json::Value& member, std::vector<T>& out, Fill fill) {
    if (!member.isArray() || member.empty()) return;
    out.resize(member.size());
    for (Json::ArrayIndex i = 0; i < member.size(); ++i) {
        if (member[i].isObject()) fill(member[i], out[i]);
    }
}

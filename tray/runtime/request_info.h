// The description of an outgoing request, shared by the HTTP dispatcher and the two websocket
// channels, and small helpers the business objects use on answers.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <json/json.h>

#include "tray/runtime/data_core.h"

// Always made with std::make_shared and passed as a shared pointer; every holder (the business
// object, the pool task, a channel's tables, each callback) keeps it alive.
class ParamReqInfo {
public:
    // Channel requests take it from QZDataCenter::NextRequestNo; the quote channel matches
    // answers by it.
    int64_t requestNo = 0;
    // HTTP: the configuration section and key of the URL. Channels: the key is the MsgType.
    std::string section;
    std::string key;
    // HTTP: the full URL; filled from (section, key) when empty.
    std::string url;
    int32_t mode = 0;  // channels: 1 subscribe, 2 one-shot, 3 unsubscribe
    // POST body, download target (UTF-8 path), quote frame body or push topic.
    std::string body;
    std::shared_ptr<DataCoreRequest> request;  // the UI request that answers go back to
    // Pairs stored (value, name): the value comes first.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> params;
    // HTTP result: the body bytes (null on failure) and their count.
    std::function<void(std::shared_ptr<ParamReqInfo>, const char*, unsigned)> callback;
    // Channels: each parsed answer frame or push message.
    std::function<void(std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>)> jsonCallback;
    bool encodeFlag = true;  // GET: URL-encode parameter names and values
    int32_t signKind = 4;
    int32_t contentKind = 0;
    // Channels: finds an earlier subscription of the same subscriber; sign kind 6: Content-Md5.
    std::string requestKey;
    // HTTP: set by the dispatcher before the callback runs: libcurl's result code (0 for a
    // completed transfer; -1 before any) and the answer's status (0 without one).
    int32_t transferResult = -1;
    int32_t httpStatus = 0;

    // requestKey = MD5 (32 lower-case hex) of "<workspaceId>:<workspaceValue>:<subscriberKey>:<text>"
    // of the request, or "0:0:0:<text>" without one.
    void MakeRequestKey(const std::string& text);
};

// A string holding the JSON text of an object, or an object: `out` gets the object. A string
// that does not parse to an object fails (what was parsed is left in `out`); any other kind
// fails and leaves `out` alone.
bool JsonToObject(const Json::Value& in, Json::Value& out);

// Milliseconds since the epoch, as decimal digits only, to the local "HH:MM". "" for an empty
// text, any other character, the value 0, a value beyond 64 bits or one without a local time.
std::wstring MsTimeToHourMinute(const std::string& text);

// The format with its "%s" conversions replaced by the texts in order and "%%" by "%". Nothing
// else is interpreted, so a format from outside cannot reach past the texts: a "%s" beyond them
// and every other conversion stay as they are written. Never cut.
std::string FormatTexts(const std::string& format, std::initializer_list<std::string_view> texts);
// FormatTexts with two texts.
std::string FormatToString(const std::string& format, const std::string& first, const std::string& second);

// UTF-8 of a wide text; "" for "".
std::string WideToUtf8String(const std::wstring& text);

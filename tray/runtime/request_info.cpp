/*
 * Derives the key of a request from its subscriber's numbers and a text, and converts or formats
 * texts for requests and answers. The functions keep no state, and malformed times give an empty
 * text.
 */
#include "tray/runtime/request_info.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include "common/text.h"
#include "platform/win/clock.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/md5.h"

void ParamReqInfo::MakeRequestKey(const std::string& text) {
    std::string keyed;
    if (request) {
        // The colons keep neighbouring numbers apart: 1 and 23 give "1:23", which 12 and 3 cannot
        // produce.
        keyed = std::to_string(request->workspaceId) + ":" + std::to_string(request->workspaceValue) + ":" +
                std::to_string(request->subscriberKey) + ":" + text;
    } else {
        keyed = "0:0:0:" + text;
    }
    Md5 md5;
    md5.Update(keyed.data(), static_cast<unsigned>(keyed.size()));
    requestKey = md5.HexDigest();
}

bool JsonToObject(const Json::Value& in, Json::Value& out) {
    if (in.isString()) return JsonParseText(in.asString(), out) && out.isObject();
    if (!in.isObject()) return false;
    out = in;
    return true;
}

std::wstring MsTimeToHourMinute(const std::string& text) {
    if (text.empty()) return std::wstring();
    int64_t ms = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::wstring();
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // further digit 7 still fits, giving the 64-bit maximum, and 8 is refused.
        if (ms > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::wstring();
        ms = ms * 10 + digit;
    }
    std::tm local{};
    // Dividing drops the milliseconds, so 59999 counts as 59 seconds. Texts such as "000" are
    // refused here as zero.
    if (ms == 0 || !win::LocalTime(ms / 1000, &local)) return std::wstring();
    wchar_t out[16];
    std::swprintf(out, sizeof out / sizeof out[0], L"%02d:%02d", local.tm_hour, local.tm_min);
    return out;
}

std::string FormatTexts(const std::string& format, std::initializer_list<std::string_view> texts) {
    const std::string_view* next = texts.begin();
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end is copied as it is. Pairs are taken from the left, so "%%s" gives
        // "%s" and uses up no text.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && next != texts.end()) {
                // Inserted text is not scanned again, so a "%s" inside it stays literal.
                out += *next++;
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

std::string FormatToString(const std::string& format, const std::string& first, const std::string& second) {
    return FormatTexts(format, {first, second});
}

std::string WideToUtf8String(const std::wstring& text) {
    return text.empty() ? std::string() : WideToUtf8(text);
}

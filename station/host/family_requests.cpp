/*
 * Joins the request tables of all families into two lists, one for packaged requests and one for
 * synchronous ones, and looks entries up by id or by name. It also turns "name=value" texts into a
 * map, from which the record makers draw checked numbers, texts, stocks and dates. Notifications
 * take the way back: the request id finds the entry, whose printer renders the packaged result.
 * Both lists are built on first use and stay unchanged afterwards, which keeps the pointers handed
 * out by the lookups valid.
 */
#include "station/host/family_requests.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Initialisation of the local static runs once, even when several threads arrive together. A new
// family must be added to the list below, or its requests will not be found.
const std::vector<FamilyRequest>& All() {
    static const std::vector<FamilyRequest> all = [] {
        std::vector<FamilyRequest> list;
        for (auto family :
             {&RomuRequests,  &ColumnRequests,   &EduNavRequests, &WoviAdvRequests, &GavVipRequests,
              &PcAdvRequests, &SelfNoteRequests, &JokuRequests,   &KufRequests,     &VelkRequests,
              &HotaRequests,  &ZirRequests,      &FemoRequests,   &MolaRequests,    &PunoRequests,
              &BexoRequests,  &TukaRequests,     &NarpRequests,   &PixuRequests,    &KudeRequests,
              &MefuRequests}) {
            for (FamilyRequest& r : family()) list.push_back(std::move(r));
        }
        return list;
    }();
    return all;
}

const std::vector<FamilySync>& AllSync() {
    static const std::vector<FamilySync> all = [] {
        std::vector<FamilySync> list;
        for (auto family : {&ColumnSyncRequests, &PcAdvSyncRequests, &VelkSyncRequests, &PunoSyncRequests}) {
            for (FamilySync& s : family()) list.push_back(std::move(s));
        }
        return list;
    }();
    return all;
}

}  // namespace

const FamilySync* FindFamilySync(const std::string& name) {
    for (const FamilySync& s : AllSync()) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

const FamilyRequest* FindFamilyRequest(int requestId) {
    // Ids are expected to be unique across families: with a duplicate, the family listed first in
    // All() wins.
    for (const FamilyRequest& r : All()) {
        if (r.requestId == requestId) return &r;
    }
    return nullptr;
}

bool ParseRequestArgs(const std::vector<std::string>& args, RequestArgs& out, std::string* bad) {
    for (const std::string& arg : args) {
        const size_t eq = arg.find('=');
        // The first '=' splits, so "a=b=c" gives the name a and the value "b=c". "=x" is refused
        // for its missing name, while "keyword=" is accepted with an empty value.
        if (eq == std::string::npos || eq == 0) {
            if (bad) *bad = arg;
            return false;
        }
        // A repeated name keeps its last value. Pairs stored before a bad argument stay in the map
        // when false is returned.
        out[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    return true;
}

bool ArgInt64(const RequestArgs& args, const std::string& name, int64_t fallback, int64_t& out) {
    auto it = args.find(name);
    if (it == args.end()) {
        out = fallback;
        return true;
    }
    const char* text = it->second.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // These tests catch, in order, text without digits such as "", trailing characters as in
    // "12x", and values beyond 64 bits. On failure the output keeps its old value.
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

std::string ArgText(const RequestArgs& args, const std::string& name) {
    auto it = args.find(name);
    return it == args.end() ? std::string() : it->second;
}

bool ArgInt32(const RequestArgs& args, const char* name, int64_t fallback, int32_t& out) {
    int64_t v = 0;
    // The fallback passes through the same range test as a given value.
    if (!ArgInt64(args, name, fallback, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ArgUInt32(const RequestArgs& args, const char* name, int64_t fallback, uint32_t& out) {
    int64_t v = 0;
    if (!ArgInt64(args, name, fallback, v) || v < 0 || v > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool ArgBool(const RequestArgs& args, const char* name, bool fallback, bool& out) {
    int64_t v = 0;
    // Only numbers are understood: -1 counts as true, but the text "true" fails.
    if (!ArgInt64(args, name, fallback ? 1 : 0, v)) return false;
    out = v != 0;
    return true;
}

bool ArgStock(const RequestArgs& args, StockID& out) {
    int64_t market = 0;
    const std::string code = ArgText(args, "code");
    // The code must be shorter than the field, leaving room for the terminator: a field of 8 bytes
    // would take at most 7 characters.
    if (!ArgInt64(args, "market", 0, market) || market < 0 || market > 255 || code.size() >= sizeof out.code)
        return false;
    out = StockID(static_cast<uint8_t>(market), code.c_str());
    return true;
}

bool ArgDay(const RequestArgs& args, QZTimeTD& out) {
    // Testing for the key first keeps an absent day from being reset to second 0, which ArgInt64's
    // fallback would cause.
    if (args.find("tradingDay") == args.end()) return true;
    int64_t seconds = 0;
    if (!ArgInt64(args, "tradingDay", 0, seconds)) return false;
    out.Reset(seconds);
    return true;
}

bool ArgDate(const RequestArgs& args, const char* name, QZTimeTD& out) {
    const std::string text = ArgText(args, name);
    // ArgText does not tell an absent name from an empty value, so "tradeDate=" also counts as
    // absent and leaves the output untouched.
    if (text.empty()) return true;
    out.Reset(text.c_str(), "%04d-%02d-%02d", TIMETD_LOCAL);
    return out.isValid();
}

std::string StockText(const StockID& stock) {
    // strnlen keeps the read inside the field even when the code fills it without a terminator.
    return std::to_string(stock.market) + ":" +
           std::string(stock.code, strnlen(stock.code, sizeof stock.code));
}

std::string NumberText(double x) {
    return std::isnan(x) ? "none" : PlainNumberText(x);
}

// "%g" keeps six significant digits, so 1234567 prints as 1.23457e+06.
std::string PlainNumberText(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

std::string TimeText(const QZTimeTD& t) {
    return t.isValid() ? std::to_string(t.toTimeStamp()) : "none";
}

std::string DescribeNotification(uint32_t messageId, uint32_t requestId, long long value,
                                 win::IUnknown* packaged) {
    char head[96];
    std::snprintf(head, sizeof head, "message=0x%X request=%u ", messageId, requestId);
    if (!packaged) return std::string(head) + "value=" + std::to_string(value);
    std::string body;
    // An unknown id or a result of another type leaves the body empty, and the line then ends in
    // plain "packaged".
    if (const FamilyRequest* r = FindFamilyRequest(static_cast<int>(requestId)); r && r->describe)
        body = r->describe(packaged);
    return std::string(head) + "packaged" + (body.empty() ? "" : " " + body);
}

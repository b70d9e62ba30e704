/*
 * Turns the watch-list file into a plain list of stocks in three stages that the caller joins.
 * GetSelfSSData reads the file and brings its bytes to UTF-8, ParseSelfSSData builds groups from
 * the JSON text, and BuildSelfStockList flattens the ordinary groups into market numbers and
 * codes. No state is kept between calls. A failed parse gives null, which the last stage takes as
 * an empty list.
 */
#include "tray/runtime/self_stock.h"

#include <strings.h>
#include <cstring>
#include <exception>

#include <json/json.h>

#include "common/text.h"
#include "common/utf16.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/local_data_files.h"
#include "tray/runtime/log_wrapper.h"
#include "tray/runtime/paths.h"

namespace {

constexpr int kAnsiNoteLevel = 5;

// UTF-8 in the six-byte form of RFC 2279 (lead bytes 0xF8 to 0xFF announce four or five
// more), the test the main client's files were written for.
bool ScanUtf8(const std::string& bytes, bool& anyHigh) {
    anyHigh = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i++]);
        if (lead < 0x80) continue;
        anyHigh = true;
        size_t follow;
        // 0x80 to 0xBF can continue a sequence but not begin one.
        if (lead < 0xC0) return false;
        if (lead < 0xE0) {
            follow = 1;
        } else if (lead < 0xF0) {
            follow = 2;
        } else if (lead < 0xF8) {
            follow = 3;
        } else if (lead < 0xFC) {
            follow = 4;
        } else if (lead < 0xFE) {
            follow = 5;
        } else {
            follow = 4;
        }
        // The index moves past each checked byte, so the outer loop resumes at the next lead byte.
        // A sequence cut by the end fails: after "abc", E4 asks for two bytes and B8 is the only
        // one left.
        for (size_t k = 0; k < follow; ++k, ++i) {
            if (i >= bytes.size()) return false;
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80 || b > 0xBF) return false;
        }
    }
    return true;
}

std::string Utf16FileToUtf8(const std::string& bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts behind the two-byte mark and takes whole pairs, so an odd last byte is dropped. The
    // bytes 2D 4E in little-endian order give 0x4E << 8 | 0x2D = 0x4E2D.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return Utf16ToUtf8(units);
}

bool StartsWith(const std::string& bytes, const char* mark) {
    return bytes.compare(0, std::strlen(mark), mark) == 0;
}

// Unsigned as jsoncpp converts it; a value it cannot convert throws and makes the file unusable.
uint32_t GroupId(const Json::Value& group) {
    // "id" wins when both are there; a missing or null "id" lets "groupId" decide. The value must
    // be an object, since jsoncpp does not look up names in other kinds.
    for (const char* name : {"id", "groupId"}) {
        const Json::Value& v = group[name];
        if (!v.isNull()) return v.asUInt();
    }
    return 0;
}

// Looking up a missing name in a const value gives null and adds nothing, so the getters settle
// what an absent member becomes. The caller has checked that the value is an object.
QZSelfSSStock ParseStock(const Json::Value& v) {
    QZSelfSSStock s;
    s.market = JsonGetString(v["securityMarket"]);
    s.code = JsonGetString(v["securityNo"]);
    s.name = JsonGetString(v["securityName"]);
    s.price = JsonGetDouble(v["optionalPrice"], 0);
    s.createTime = JsonGetUInt64(v["createTime"]);
    s.isTop = JsonGetUInt(v["isTop"]);
    return s;
}

QZSelfSSGroup ParseGroup(const Json::Value& v) {
    QZSelfSSGroup g;
    g.groupId = GroupId(v);
    g.groupName = JsonGetString(v["groupName"]);
    g.groupType = JsonGetUInt(v["groupType"]);
    g.version = JsonGetInt(v["ver"], -1);
    g.sort = JsonGetUInt(v["sort"]);
    g.isDisplay = JsonGetUInt(v["isDisplay"]) != 0;
    g.isDefault = JsonGetUInt(v["isDefault"]) != 0;
    const Json::Value& list = v["stockList"];
    // A "stockList" of another kind leaves the group in place without stocks.
    if (list.isArray()) {
        for (const Json::Value& stock : list) {
            if (stock.isObject()) g.stocks.push_back(ParseStock(stock));
        }
    }
    return g;
}

bool MarketNumber(const std::string& name, uint8_t& market) {
    static const struct {
        const char* name;
        uint8_t market;
    } kMarkets[] = {{"sh", 1}, {"sz", 0}, {"bj", 3}, {"AHZSECTOR", 12}};
    for (const auto& m : kMarkets) {
        // strcasecmp stops at the first zero byte, so the length is compared too; otherwise "sh"
        // followed by a zero byte and more text would pass as "sh".
        if (strcasecmp(name.c_str(), m.name) == 0 && name.size() == std::strlen(m.name)) {
            market = m.market;
            return true;
        }
    }
    return false;
}

}  // namespace

bool QZLocalSelfSSHandler::GetFileEncode(std::string& bytes) {
    if (bytes.empty()) return false;
    // Too short for the three-byte mark, and returned before the two-byte marks are tested: a file
    // of just FF FE stays FF FE.
    if (bytes.size() < 3) return true;
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
        bytes = Utf16FileToUtf8(bytes, bytes[0] == '\xFE');
        return true;
    }
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.erase(0, 3);  // the JSON reader refuses the mark
        return true;
    }
    bool anyHigh = false;
    // Plain ASCII passes the scan but has no high byte, so it goes on to the ANSI conversion and
    // the log line as well.
    if (ScanUtf8(bytes, anyHigh) && anyHigh) return true;
    bytes = AnsiToUtf8(bytes);
    VESK_LOG(kAnsiNoteLevel, "GetFileEncode FE_ANSI");
    return true;
}

bool QZLocalSelfSSHandler::GetSelfSSData(const std::string& userName, const std::string& tag,
                                         std::string& out) {
    std::string bytes;
    if (!ReadWholeMappedFile(GetSelfStockFilePath(userName, tag), bytes)) return false;
    if (!GetFileEncode(bytes)) return false;
    // The output is written only after both steps succeeded, so a failure leaves the caller's text
    // as it was.
    out = std::move(bytes);
    return true;
}

std::wstring GetSelfStockFilePath(const std::string& userName, const std::string& tag) {
    return GetUserDataFolder(userName, L"SelfSelectStock_" + Utf8ToWide(tag) + L".data");
}

std::shared_ptr<QZSelfSSData> ParseSelfSSData(const std::string& text) {
    Json::Value root;
    if (!JsonParseText(text, root) || !root.isObject()) return nullptr;
    try {
        auto data = std::make_shared<QZSelfSSData>();
        data->message = JsonGetWString(root["message"]);
        // A negative number such as -3 passes isInt, then asUInt throws and the handler below
        // makes the whole record null. A code that is text or absent stays 0.
        if (root["code"].isInt()) data->code = root["code"].asUInt();
        const Json::Value& groups = root["data"];
        if (groups.isArray()) {
            for (const Json::Value& group : groups) {
                if (group.isObject()) data->groups.push_back(ParseGroup(group));
            }
        }
        return data;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<StockID> BuildSelfStockList(const QZSelfSSData* data) {
    std::vector<StockID> list;
    if (!data) return list;
    for (const QZSelfSSGroup& group : data->groups) {
        if (group.groupType != 0) continue;
        for (const QZSelfSSStock& stock : group.stocks) {
            uint8_t market = 0;
            // An unknown market drops just this stock. Nothing removes duplicates: a stock in two
            // ordinary groups is listed twice.
            if (!MarketNumber(stock.market, market)) continue;
            list.emplace_back(market, stock.code.c_str());
        }
    }
    return list;
}

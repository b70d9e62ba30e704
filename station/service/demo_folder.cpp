/*
 * Builds the contents of a demo program folder in memory and writes them to disk. Small helpers
 * escape XML text, frame JSON messages and lay out fixed-size binary records; the public functions
 * use them to return one file's bytes each. WriteDemoFolder gathers those results with their
 * relative paths and writes them in order, stopping at the first failure. The pieces must agree
 * with each other: the same demo token goes into the address configuration and the user file, and
 * the same user name goes into the second user file and the folder name of the stock list.
 */
#include "station/service/demo_folder.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "common/utf16.h"
#include "tray/runtime/local_data_files.h"

namespace stand_in {

namespace {

// Text for an XML element's content.
std::string XmlText(const std::string& text) {
    // Each character is looked at once, so the ampersands of the inserted entities are not escaped
    // again: "a<b&c" becomes "a&lt;b&amp;c". Quotation marks stay as they are, which is enough for
    // element content but not for an attribute.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Only the text is escaped. The tag is written as given and must already be a valid element name.
std::string Element(const std::string& tag, const std::string& text) {
    return "<" + tag + ">" + XmlText(text) + "</" + tag + ">";
}

// The quote server's frames as the channel sends them verbatim.
std::string QuoteFrame(int msgType, const std::string& body = {}) {
    // The literal closes the inner header object but leaves the outer one open, so that the return
    // below can add a body before the last brace.
    std::string frame = R"({"Header":{"FrameId":0,"GroupId":0,"ModelId":0,"Length":0,"RawLength":0,"No":0,"MsgType":)" +
                        std::to_string(msgType) + R"(,"Info":0})";
    // The body is inserted as it is and must be complete JSON. Without one the frame for 9999 ends
    // in "Info":0}} and has no Body key at all.
    return body.empty() ? frame + "}" : frame + R"(,"Body":)" + body + "}";
}

template <size_t N>
void PutNarrow(std::array<uint8_t, N>& record, RecordField field, const std::string& text) {
    // At most size - 1 bytes are copied, so a field of 33 bytes takes 32 and its last byte stays
    // zero. This relies on a record that starts zeroed, on a field size of at least 1 and on a
    // field that lies inside the record.
    std::memcpy(record.data() + field.offset, text.data(), std::min(text.size(), field.size - 1));
}

// UTF-16LE, leaving at least one zero unit at the end of the field.
template <size_t N>
void PutWide(std::array<uint8_t, N>& record, RecordField field, const std::string& utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    // The bound keeps the last two bytes free: a field of 8 bytes takes units 0, 1 and 2, since 2
    // * 3 + 3 is no longer below 8, and bytes 6 and 7 stay zero. Longer text is cut.
    for (size_t i = 0; i < text.size() && 2 * i + 3 < field.size; ++i) {
        // The bytes are split by hand, low one first, so the file does not depend on the byte
        // order of the machine.
        record[field.offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        record[field.offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// The frame of both user-information files: a header the tray program does not read, the
// record count, the records.
template <size_t N>
std::string UserFile(const std::array<uint8_t, N>& record) {
    std::string bytes(kUserInfoHeaderSize, '\0');
    const uint32_t count = 1;
    // The count is written low byte first as four bytes, so 1 becomes 01 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((count >> shift) & 0xFF));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    return bytes;
}

}  // namespace

std::string UrlConfig(const Endpoints& urls) {
    // The token is put into the JSON without escaping, so it must contain no quotation mark or
    // backslash. Element later escapes the finished frame for XML.
    const std::string auth = QuoteFrame(1000, std::string(R"({"token":")") + kDemoToken + R"("})");
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
    xml += "  <common>" + Element("serverid", "vesk-demo") + Element("clienttype", "pc-tray") + "</common>\n";
    xml += "  <urldata>" + Element("sign", "vesk-demo-sign") + Element("signv1", "vesk-demo-sign-v1") +
           "</urldata>\n";
    xml += "  <stat>" + Element("url", urls.http + kStatisticsPath) + Element("projectid", "vesk-demo") +
           "</stat>\n";
    xml += "  <quotecore>" + Element("wss", urls.quoteWs) + Element("auth", auth) +
           Element("heartbeat", QuoteFrame(9999)) + "</quotecore>\n";
    xml += "  <pushcore>" + Element("requrl", urls.http + kPushAddressPath) + Element("usercase", kCaseTopic) +
           "</pushcore>\n";
    xml += "  <userinfo>" + Element("token", urls.http + kUserInfoPath) + "</userinfo>\n";
    xml += "  <live>" + Element("schedule", urls.http + kLiveSchedulePath) + "</live>\n";
    xml += "  <jumppage>";
    // The addresses pass through Element, so the & in the last one is stored as &amp; and a parser
    // gives it back. The %s marks are written literally; nothing here fills them.
    const std::pair<const char*, const char*> pages[] = {
        {"yd", "vesk://station/home"},
        {"login", "vesk://station/login"},
        {"selfss", "vesk://station/selfselect"},
        {"livebook", "vesk://station/live/bookings"},
        {"live", "vesk://station/live?room=%s"},
        {"liveperiod", "vesk://station/live?room=%s&period=%s"},
    };
    for (const auto& [key, url] : pages) xml += Element(key, url);
    xml += "</jumppage>\n</root>\n";
    return xml;
}

// The CDATA section lets the script use < and & unescaped, so the script must never contain "]]>"
// itself. A message without a stock table gives isCaseStock 0. With an empty label and the
// headline H the title becomes "【案例股】H", while the tag stays empty. The %.0f format writes the
// publishing time as a whole number without fraction or exponent.
std::string PromoteScript() {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<root><lypromote><![CDATA[
local m = cjson.decode(__json)
if type(m) ~= "table" or type(m.stock) ~= "table" then
  return cjson.encode({isCaseStock = 0})
end
local label = m.label or ""
local r = {
  isCaseStock = 1,
  course = tostring(m.caseId or ""),
  title = "【" .. (label ~= "" and label or "案例股") .. "】" .. (m.headline or ""),
  stockinfo = (m.stock.name or "") .. " " .. (m.stock.code or ""),
  briefdesc = m.summary or "",
  tag = label,
  stockCode = m.stock.code or "",
  stockMarket = m.stock.market or "",
  auditTime = string.format("%.0f", m.publishTime or 0),
  click_url = m.link or "",
}
return cjson.encode(r)
]]></lypromote></root>
)";
}

std::string SelfSelectedList() {
    Json::Value root;
    root["code"] = 0;
    root["message"] = "ok";
    Json::Value group;
    group["id"] = 1;
    group["groupName"] = "自选股";
    group["groupType"] = 0;
    group["ver"] = 1;
    group["sort"] = 0;
    group["isDisplay"] = 1;
    group["isDefault"] = 1;
    // Set as an array beforehand, so that a list without stocks is written as [] and not left out.
    group["stockList"] = Json::Value(Json::arrayValue);
    for (const DemoStock& s : DemoStocks()) {
        Json::Value stock;
        // Market 1 becomes sh and every other number sz, so the demo stocks have to come from
        // these two markets.
        stock["securityMarket"] = s.market == 1 ? "sh" : "sz";
        stock["securityNo"] = s.code;
        stock["securityName"] = s.name;
        // The price is held in hundredths: 1234 is written as 12.34. The divisor is a
        // floating-point number so that the fraction survives.
        stock["optionalPrice"] = s.price / 100.0;
        // The value does not fit in 32 bits, hence the explicit 64-bit type.
        stock["createTime"] = static_cast<Json::UInt64>(1735660800000ull);
        stock["isTop"] = 0;
        group["stockList"].append(stock);
    }
    root["data"].append(group);
    Json::StreamWriterBuilder b;
    b["emitUTF8"] = true;
    return Json::writeString(b, root);
}

std::string UserInfoFile() {
    namespace f = user_info;
    // The braces zero the whole record. PutWide and PutNarrow write no terminator and count on
    // these zeros, also for the fields that are not set here.
    UserInfoRecord r{};
    PutWide(r, f::kNickname, kDemoNickname);
    PutNarrow(r, f::kToken, kDemoToken);
    PutWide(r, f::kStatSid, "demo-sid");
    PutWide(r, f::kStatReffer, "demo");
    PutWide(r, f::kStatBid, "demo-bid");
    PutWide(r, f::kOrgCode, kDemoOrganisation);
    PutWide(r, f::kAppVersion, "1.0.0");
    PutWide(r, f::kSoftName, "VeskStation");
    PutWide(r, f::kStatProject, "vesk-demo");
    PutNarrow(r, f::kDistinctId, "demo-distinct-id");
    return UserFile(r);
}

std::string UserInfoV2File() {
    UserInfoV2Record r{};
    // The same name forms the folder of the self-selected list in WriteDemoFolder, so the two must
    // change together.
    PutNarrow(r, user_info::kUserName, kDemoUserName);
    return UserFile(r);
}

bool WriteDemoFolder(const std::filesystem::path& folder, const Endpoints& urls, std::string& error) {
    const std::string common = "Data/Common/";
    // All contents are built before the first file is opened. The paths are relative to the
    // folder.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Config/urlcore.xml", UrlConfig(urls)},
        {"Config/market.xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><marketdef>\n"
         "  <market id=\"0\" code=\"SZ\"/>\n  <market id=\"1\" code=\"SH\"/>\n  <market id=\"3\" code=\"BJ\"/>\n"
         "</marketdef></root>\n"},
        {"Config/promotescript.xml", PromoteScript()},
        {common + "UserInfo.data", UserInfoFile()},
        {common + "UserInfoV2.data", UserInfoV2File()},
        {common + kDemoUserName + "/SelfSelectStock_System.data", SelfSelectedList()},
        // A demo must not register a start with the login for a folder the next run replaces.
        {common + "tray.ini", "[switch]\r\nclosedown=0\r\nstartup=0\r\n"},
    };
    for (const auto& [relative, bytes] : files) {
        const std::filesystem::path path = folder / relative;
        std::error_code ec;
        // The error code is not looked at here: if the folder could not be made, the file below
        // does not open and the check after the close reports it.
        std::filesystem::create_directories(path.parent_path(), ec);
        // Binary mode keeps the records and the \r\n line ends byte for byte, and truncation
        // removes what a longer earlier file would leave behind.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after the close, because buffered bytes may reach the disk only then and a full
        // disk would show no sooner. One test covers failures of opening, writing and closing.
        // Files written before the failing one stay in place.
        if (!out) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace stand_in

/*
 * Tests the way from a watch-list file to the stock list, first in pieces and then from disk.
 * Small builders put the JSON texts together, and ListOf runs parsing and flattening in one go, so
 * a table row can state its result as a short text. The encoding and file tests work in a
 * temporary program folder. The encoding test also restarts the logger, because it counts the
 * lines logged there.
 */
#include "tray/runtime/self_stock.h"

#include <gtest/gtest.h>

#include "platform/logger/light_logger.h"
#include "platform/win/files.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/log_wrapper.h"

using testing_support::TempProgramFolder;

namespace {

// The list a text gives; "null" when the record is unusable.
std::string ListOf(const std::string& text) {
    const auto data = ParseSelfSSData(text);
    // Keeps an unusable record ("null") apart from a usable one that lists nothing (""). A listed
    // stock reads as market number, colon, code, for example "1:600000".
    if (!data) return "null";
    std::string out;
    for (const StockID& s : BuildSelfStockList(data.get())) {
        out += (out.empty() ? "" : " ") + std::to_string(s.market) + ":" + s.code;
    }
    return out;
}

// Members come without braces, as in "id": 1, and the comma is added only when there are some, so
// an empty text still gives valid JSON.
std::string Group(const std::string& members, const std::string& stocks) {
    return "{" + members + (members.empty() ? "" : ", ") + R"("stockList": [)" + stocks + "]}";
}

std::string Stock(const std::string& market, const std::string& code) {
    return R"({"securityMarket": ")" + market + R"(", "securityNo": ")" + code + R"("})";
}

// The extra members stand after "code": 0 and before the data. The negative-code case relies on
// this: its second "code" replaces the first, because jsoncpp keeps the last of two equal names.
std::string File(const std::string& groups, const std::string& extra = "") {
    return R"({"code": 0, "message": "ok", )" + extra + R"("data": [)" + groups + "]}";
}

}  // namespace

TEST(SelfStock, OrdinaryGroupsGiveTheListInFileOrder) {
    // The shortest code that no longer fits; the stock is still listed, as "0:" with nothing
    // behind the colon.
    const std::string code32(32, '7');
    struct Case {
        const char* what;
        std::string text, list;
    } cases[] = {
        {"groups of type 0, markets in any case",
         File(Group(R"("id": 1, "groupType": 0)", Stock("sh", "600000") + ", " + Stock("SZ", "000001")) +
              ", " + Group(R"("groupId": 2)", Stock("Bj", "830799") + ", " + Stock("ahzsector", "BK01"))),
         "1:600000 0:000001 3:830799 12:BK01"},
        {"other group types and unknown markets are left out",
         File(Group(R"("groupType": 1)", Stock("sh", "600519")) + ", " +
              Group("", Stock("hk", "00700") + ", " + Stock("", "1") + ", " + Stock("sh", "600036"))),
         "1:600036"},
        {"a 32-character code is listed without its code", File(Group("", Stock("sz", code32))), "0:"},
        {"elements of the wrong kind are skipped",
         File(R"(1, "x", null, )" +
              Group(R"("id": null, "groupId": 12)", R"(7, [], )" + Stock("sh", "601318"))),
         "1:601318"},
        {"a stock list that is no array", File(R"({"stockList": {"a": 1}})"), ""},
        {"data that is an object", R"({"code": 0, "data": {"id": 1}})", ""},
        {"a group id that is a string", File(Group(R"("id": "12")", Stock("sh", "600000"))), "null"},
        {"a negative group id", File(Group(R"("groupId": -1)", Stock("sh", "600000"))), "null"},
        {"a negative code", File(Group("", Stock("sh", "600000")), R"("code": -3, )"), "null"},
        {"not an object", "[1, 2]", "null"},
        {"not JSON", "{\"data\": [", "null"},
        {"empty", "", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(ListOf(c.text), c.list) << c.what;
}

TEST(SelfStock, RecordKeepsEveryMember) {
    const auto data = ParseSelfSSData(R"({"code": 200, "message": "\u6210\u529f", "data": [
        {"id": 5, "groupId": 9, "groupName": "A", "groupType": 3, "ver": 7, "sort": 2, "isDisplay": 1,
         "isDefault": 0, "stockList": [{"securityMarket": "sh", "securityNo": "600000", "securityName": "PF",
         "optionalPrice": 10.5, "createTime": 1700000000000, "isTop": 1}]},
        {"groupName": 3}]})");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->code, 200u);
    EXPECT_EQ(data->message, L"\u6210\u529f");
    // A name of the wrong kind does not drop the group; it becomes empty.
    ASSERT_EQ(data->groups.size(), 2u);
    const QZSelfSSGroup& g = data->groups[0];
    EXPECT_EQ(g.groupId, 5u);  // "id" before "groupId"
    EXPECT_EQ(g.groupName, "A");
    EXPECT_EQ(g.groupType, 3u);
    EXPECT_EQ(g.version, 7);
    EXPECT_EQ(g.sort, 2u);
    EXPECT_TRUE(g.isDisplay);
    EXPECT_FALSE(g.isDefault);
    ASSERT_EQ(g.stocks.size(), 1u);
    EXPECT_EQ(g.stocks[0].name, "PF");
    EXPECT_EQ(g.stocks[0].price, 10.5);
    // This value needs more than 32 bits, so a narrower getter would show here.
    EXPECT_EQ(g.stocks[0].createTime, 1700000000000u);
    EXPECT_EQ(g.stocks[0].isTop, 1u);
    const QZSelfSSGroup& d = data->groups[1];  // defaults
    EXPECT_EQ(d.groupId, 0u);
    EXPECT_EQ(d.groupName, "");
    EXPECT_EQ(d.version, -1);
    EXPECT_TRUE(d.stocks.empty());
}

TEST(SelfStock, FileEncodingsBecomeUtf8) {
    TempProgramFolder prog;
    // Closes a logger left by an earlier test, so that the lines written below land in this test's
    // folder, where they are counted.
    logmgr::LightLogger::Shutdown();
    LogWrapper::ResetForTesting();
    const std::string json = "{\"a\": \"\xE4\xB8\xAD\"}";  // UTF-8 of U+4E2D
    // The UTF-16 rows hold zero bytes, so their strings are built with an explicit length: two
    // bytes of mark and five units of two bytes make 12.
    struct Case {
        const char* what;
        std::string in, out;
        bool ansi;
    } cases[] = {
        {"UTF-8 stays", json, json, false},
        {"the UTF-8 mark is dropped", "\xEF\xBB\xBF" + json, json, false},
        {"UTF-16LE", std::string("\xFF\xFE{\0\"\0\x2D\x4E\"\0}\0", 12), "{\"\xE4\xB8\xAD\"}", false},
        {"UTF-16BE", std::string("\xFE\xFF\0{\0\"\x4E\x2D\0\"\0}", 12), "{\"\xE4\xB8\xAD\"}", false},
        {"the six-byte form counts as UTF-8", "ab\xF8\x88\x80\x80\x80", "ab\xF8\x88\x80\x80\x80", false},
        {"two bytes stay as they are", "\xFF\xFE", "\xFF\xFE", false},
        {"plain ASCII goes through the ANSI path unchanged", "{\"a\": 1}", "{\"a\": 1}", true},
        {"GBK", "{\"a\": \"\xD6\xD0\"}", json, true},
        {"a sequence cut by the end", "abc\xE4\xB8", "abc\xE6\xB6\x93", true},
    };
    // In the last row E4 B8 is an unfinished UTF-8 sequence but a complete GBK pair, U+6D93, whose
    // UTF-8 form is E6 B6 93.
    for (const auto& c : cases) {
        std::string bytes = c.in;
        EXPECT_TRUE(QZLocalSelfSSHandler::GetFileEncode(bytes)) << c.what;
        EXPECT_EQ(bytes, c.out) << c.what;
    }
    std::string none;
    EXPECT_FALSE(QZLocalSelfSSHandler::GetFileEncode(none));

    // The log must be flushed before the file is read, or the count could miss lines still waiting
    // to be written.
    ASSERT_TRUE(logmgr::LightLogger::Flush());
    const std::string log = TempProgramFolder::Read(prog.bin() / "Logs" / "VeskTray.log");
    size_t notes = 0;
    // Stepping one past each hit keeps find from returning the same place again.
    for (size_t at = 0; (at = log.find("GetFileEncode FE_ANSI", at)) != std::string::npos; ++at) ++notes;
    // Three rows take the ANSI path: the plain ASCII text, the GBK text and the cut sequence. The
    // empty input returns before the log line.
    EXPECT_EQ(notes, 3u) << log;
    // Leaves no logger tied to this folder for the next test.
    logmgr::LightLogger::Shutdown();
    LogWrapper::ResetForTesting();
}

TEST(SelfStock, TheUsersFileOrTheGuestsIsRead) {
    TempProgramFolder prog;
    prog.Write("Data/Common/guest/SelfSelectStock_System.data",
               "\xEF\xBB\xBF" + File(Group("", Stock("sh", "1"))));
    prog.Write("Data/Common/u1/SelfSelectStock_System.data", File(Group("", Stock("sz", "2"))));
    prog.Write("Data/Common/u2/SelfSelectStock_System.data", "");
    std::string text;
    // An empty user name leads to the guest folder. That file begins with a UTF-8 mark, so the
    // list below also shows that the mark was removed before parsing.
    ASSERT_TRUE(QZLocalSelfSSHandler::GetSelfSSData("", "System", text));
    EXPECT_EQ(ListOf(text), "1:1");
    ASSERT_TRUE(QZLocalSelfSSHandler::GetSelfSSData("u1", "System", text));
    EXPECT_EQ(ListOf(text), "0:2");
    // This file exists but is empty, which the encoding step refuses; the next user has no file at
    // all. Both give false.
    EXPECT_FALSE(QZLocalSelfSSHandler::GetSelfSSData("u2", "System", text));
    EXPECT_FALSE(QZLocalSelfSSHandler::GetSelfSSData("nobody", "System", text));
    const auto common = prog.bin() / "Data" / "Common";
    EXPECT_EQ(win::NativePath(GetSelfStockFilePath("u3", "System")),
              (common / "u3" / "SelfSelectStock_System.data").string());
    // Nothing was written for this user, so the folder exists because asking for the path created
    // it.
    EXPECT_TRUE(std::filesystem::is_directory(common / "u3"));
    // A user name never leads out of the data folder.
    EXPECT_EQ(win::NativePath(GetSelfStockFilePath("../../x", "System")),
              (common / "guest" / "SelfSelectStock_System.data").string());
}

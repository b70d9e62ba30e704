#include "tray/business/user_info_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_program_folder.h"
#include "tray/runtime/paths.h"

namespace {

using testing_support::TempProgramFolder;

struct Parsed {
    QZUserInfo record;
    bool success = false;
};

Parsed Parse(const char* body) {
    Parsed out;
    ParseUserInfoAnswer(body, body ? static_cast<unsigned>(std::strlen(body)) : 0, out.record, out.success);
    return out;
}

TEST(ParseUserInfoAnswer, OnlyCodeOneSucceedsAndFillsTheRecordFromData) {
    const Parsed good = Parse(R"({"code":1,"data":{"username":"u200","nickname":"小红","token":"tok-new",
        "headImage":"https://img/x.png","roomToken":"room-1"}})");
    EXPECT_TRUE(good.success);
    EXPECT_EQ(good.record.userName, "u200");
    EXPECT_EQ(good.record.nickName, L"小红");
    EXPECT_EQ(good.record.token, "tok-new");
    EXPECT_EQ(good.record.headImageUrl, "https://img/x.png");
    EXPECT_EQ(good.record.roomToken, "room-1");

    const struct {
        const char* body;
        bool success;
    } others[] = {
        {R"({"code":"1","data":{"username":"u"}})", false},
        {R"({"code":0,"data":{"username":"u"}})", false},
        {R"({"code":1,"data":"u"})", true},
        {R"({"code":1})", true},
        {R"([{"code":1}])", false},
        {"{\"code\":1,", false},
        {nullptr, false},
    };
    for (const auto& c : others) {
        const Parsed p = Parse(c.body);
        EXPECT_EQ(p.success, c.success) << (c.body ? c.body : "null");
        EXPECT_TRUE(p.record.userName.empty());
    }
}

TEST(HeadImagePath, PlainNamesOnlyAndAlwaysInsideDataFile) {
    TempProgramFolder prog;
    std::filesystem::create_directories(prog.bin() / "Data");
    EXPECT_EQ(HeadImagePath("u200"), GetAppDir() + L"\\Data\\File\\u200");
    EXPECT_EQ(HeadImagePath("用户"), GetAppDir() + L"\\Data\\File\\用户");
    for (const char* refused : {"", ".", "..", "../evil", "a/b", "a\\b", "c:x", "a\nb"}) {
        EXPECT_EQ(HeadImagePath(refused), L"") << refused;
    }
}

}  // namespace

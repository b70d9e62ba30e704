// Test support of the strategy families (header only, so it stays out of the plug-in): the
// families' fixture on this folder's URL table, and the quantitative-strategy family's with its
// report file.
#pragma once

#include <string>

#include <json/reader.h>

#include "datacom/core/family_testing.h"
#include "datacom/strategy/puno.h"
#include "datacom/strategy/puno_urls_testing.h"

namespace strategy_testing {

using datacom_testing::IsMissingNumber;
using datacom_testing::Pairs;
using datacom_testing::Submitted;

// The course file the URL table names, relative to the program folder.
constexpr const char* kCourseFile = "Config/velk_courses.json";

// Port 1 of the loopback address refuses at once, so every transfer fails quickly.
struct StrategyUrls {
    static std::string Xml() {
        return "<root>" + puno_testing::PunoUrlGroup("http://127.0.0.1:1") +
               "<velk><home>http://127.0.0.1:1/velk/home</home><inout>http://127.0.0.1:1/velk/inout</inout>"
               "<list>Config\\velk_courses.json</list></velk>"
               "<hota><assetDistribution>http://127.0.0.1:1/hota/asset</assetDistribution>"
               "<financeIPO>http://127.0.0.1:1/hota/ipo</financeIPO>"
               "<strategyLatest>http://127.0.0.1:1/hota/latest</strategyLatest></hota>"
               "<zir><poolQuery>http://127.0.0.1:1/zir/query</poolQuery>"
               "<poolList>http://127.0.0.1:1/zir/list</poolList></zir>"
               "</root>";
    }
};

using StrategyTest = datacom_testing::FamilyTest<StrategyUrls>;

inline testing_support::TempProgramFolder& ProgramFolder() {
    return datacom_testing::UseUrlTable<StrategyUrls>();
}

inline Json::Value ParseJson(const std::string& text) {
    Json::Value root;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, root, false)) << text;
    return root;
}

// The quantitative-strategy family, with an empty report file to begin with.
class PunoTest : public StrategyTest {
protected:
    void SetUp() override {
        StrategyTest::SetUp();
        WriteReports("");
    }
    void TearDown() override { QZBaseData::SetUserToken(""); }

    static QZPUNOMgr* Family() { return StrategyTest::Family<QZPUNOMgr>(QZBusinessManager::Slot_PUNO); }
    void WriteReports(const std::string& json) { Folder().Write("Config/punoreport.json", json); }
};

}  // namespace strategy_testing

/*
 * Checks the script table against XML written into a program folder made for each test. The tests
 * write the file, call Load and then compare its result with the flag and the map, covering
 * repeated names, an empty root, missing input and a failed reload.
 */
#include "tray/business/promote_script_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/temp_program_folder.h"

namespace {

using Scripts = std::map<std::string, std::string>;

class PromoteScriptTableTest : public testing::Test {
protected:
    void WriteFile(const std::string& xml) { folder.Write("Config/promotescript.xml", xml); }

    testing_support::TempProgramFolder folder;
    PromoteScriptTable table{L"Config//promotescript.xml"};
};

TEST_F(PromoteScriptTableTest, ReadsEveryChildAndTheLaterOfTwoNamesWins) {
    // Three children give two map entries because lypromote occurs twice. The CDATA section lets
    // the angle brackets of the second script stand unescaped.
    WriteFile(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>"
        "<lypromote>return 'first'</lypromote>"
        "<other><![CDATA[if a < b then return \"<中文>\" end]]></other>"
        "<lypromote>return 'second'</lypromote></root>");
    ASSERT_TRUE(table.Load());
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.Scripts(),
              (Scripts{{"lypromote", "return 'second'"}, {"other", "if a < b then return \"<中文>\" end"}}));
    std::string source;
    EXPECT_TRUE(table.FindScript("lypromote", source));
    EXPECT_EQ(source, "return 'second'");
    EXPECT_FALSE(table.FindScript("missing", source));
}

TEST_F(PromoteScriptTableTest, RootWithoutChildrenIsLoadedAndEmpty) {
    WriteFile("<root/>");
    EXPECT_TRUE(table.Load());
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_TRUE(table.Scripts().empty());
}

TEST_F(PromoteScriptTableTest, MissingFileOrRootFails) {
    // Nothing has been written yet, so this is the missing file; the second Load finds a file
    // whose top element is not root.
    EXPECT_FALSE(table.Load());
    WriteFile("<scripts><lypromote>return ''</lypromote></scripts>");
    EXPECT_FALSE(table.Load());
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_TRUE(table.Scripts().empty());
}

TEST_F(PromoteScriptTableTest, AFailedReloadForgetsTheEarlierScripts) {
    WriteFile("<root><lypromote>return 'x'</lypromote></root>");
    ASSERT_TRUE(table.Load());
    // The elements are left open, so this reload fails after Load has already emptied the map.
    WriteFile("<root><lypromote>");
    EXPECT_FALSE(table.Load());
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_TRUE(table.Scripts().empty());
}

}  // namespace

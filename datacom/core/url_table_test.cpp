/*
 * Checks the URL table in two ways: LoadUrlConfig fills a plain map, while QZBusinessManager loads
 * on its first lookup and then keeps the outcome. Each test writes its own file into a temporary
 * program folder, so the folder object must live as long as the lookups.
 */
#include "datacom/core/url_table.h"

#include <gtest/gtest.h>

#include "common/encrypted_testing.h"
#include "platform/win/files.h"
#include "testing/temp_program_folder.h"

namespace {

// The column group appears twice on purpose, with columnInfo in both, to show the merge and the
// override in one table.
const char* kTable = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <column><columnInfo>http://h/column/info</columnInfo><columndyna>http://h/column/dyna</columndyna></column>
  <romu><entry attr="ignored">http://h/romu/entry</entry></romu>
  <column><columnInfo>http://h/column/info2</columnInfo><extra>http://h/extra</extra></column>
  <velk><list>Data\velk.json</list></velk>
</root>)";

TEST(UrlTable, GroupsMergeAndLaterKeysWin) {
    testing_support::TempProgramFolder folder;
    folder.Write("Config/urlcom.xml", kTable);
    UrlTable table;
    ASSERT_TRUE(LoadUrlConfig(table));
    EXPECT_EQ(table["column"]["columnInfo"], "http://h/column/info2");
    EXPECT_EQ(table["column"]["columndyna"], "http://h/column/dyna");
    EXPECT_EQ(table["column"]["extra"], "http://h/extra");
    EXPECT_EQ(table["velk"]["list"], "Data\\velk.json");
    // Four group elements give three entries, because the two column elements share one.
    EXPECT_EQ(table.size(), 3u);
}

TEST(UrlTable, LookupsAreExactAndMissingEntriesAreEmpty) {
    testing_support::TempProgramFolder folder;
    folder.Write("Config/urlcom.xml", kTable);
    QZBusinessManager registry;
    const std::string& url = registry.GetUrl("column", "columnInfo");
    EXPECT_EQ(url, "http://h/column/info2");
    EXPECT_EQ(&registry.GetUrl("column", "columnInfo"), &url);  // loaded once, references stay
    EXPECT_EQ(registry.GetUrl("column", "COLUMNINFO"), "");
    EXPECT_EQ(registry.GetUrl("Column", "columnInfo"), "");
    EXPECT_EQ(registry.GetUrl("none", "x"), "");
}

TEST(UrlTable, MissingOrBrokenFilesGiveAnEmptyTableForGood) {
    testing_support::TempProgramFolder folder;
    UrlTable table;
    EXPECT_FALSE(LoadUrlConfig(table));
    folder.Write("Config/urlcom.xml", "<top><column><a>x</a></column></top>");
    EXPECT_FALSE(LoadUrlConfig(table));  // no "root"
    folder.Write("Config/urlcom.xml", "<root></root>");
    EXPECT_FALSE(LoadUrlConfig(table));
    // The failed loads above used this same table, so none of them may leave a group behind.
    EXPECT_TRUE(table.empty());

    QZBusinessManager registry;
    // The registry's first lookup meets a broken file, and that failure is final for this registry
    // even after a good file replaces it.
    folder.Write("Config/urlcom.xml", "not xml");
    EXPECT_EQ(registry.GetUrl("column", "columnInfo"), "");
    folder.Write("Config/urlcom.xml", kTable);  // not read again
    EXPECT_EQ(registry.GetUrl("column", "columnInfo"), "");
}

TEST(UrlTable, ReadsTheEncryptedTwin) {
    testing_support::TempProgramFolder folder;
    kq_fixtures::ScopedKeys keys;
    // Only the encrypted file is written, so the address found can have come from nowhere else.
    folder.Write("Config/urlcom.xml.kq", kq_fixtures::Seal(kTable, keys.sealed()));
    QZBusinessManager registry;
    EXPECT_EQ(registry.GetUrl("romu", "entry"), "http://h/romu/entry");
}

TEST(UrlTable, PathIsBesideTheHostExecutable) {
    testing_support::TempProgramFolder folder;
    // The path mixes "\" and "//", so it is brought to native form before the comparison.
    EXPECT_EQ(win::NativePath(UrlConfigPath()), (folder.bin() / "Config" / "urlcom.xml").string());
}

}  // namespace

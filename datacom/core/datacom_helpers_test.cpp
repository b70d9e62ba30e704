/*
 * Checks the shared helpers at their limits: full and overlong fields, odd or unreadable hex text,
 * empty pieces, and files that are empty, absent or too long. Output variables are often filled
 * beforehand, so that a test can tell whether a call replaced, extended or left them. The file
 * test works in a temporary folder, and the user queries run first without and then with a data
 * manager.
 */
#include "datacom/core/datacom_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "datacom/core/host_testing.h"

namespace {

using datacom_testing::TestHost;

TEST(DataComHelpers, SafeStrCopyKeepsAtMost31Characters) {
    // One byte more than the field, filled with 'x', so that a write past the 32 bytes would show.
    char field[33];
    std::memset(field, 'x', sizeof field);
    SafeStrCopy(field, std::string(31, 'a').c_str());
    EXPECT_EQ(std::string(field), std::string(31, 'a'));
    // With 32 characters there is no room left for the NUL, so the last one is cut off.
    SafeStrCopy(field, std::string(32, 'b').c_str());
    EXPECT_EQ(std::string(field), std::string(31, 'b'));
    EXPECT_EQ(field[32], 'x');  // nothing written past the 32-byte field
    // A null on either side must leave the field as the previous copy left it.
    SafeStrCopy(field, nullptr);
    SafeStrCopy(nullptr, "a");
    EXPECT_EQ(std::string(field), std::string(31, 'b'));
}

TEST(DataComHelpers, HexXorDecode) {
    struct Case {
        std::string key, hex, out;
    };
    // With the key bytes 1 and 2, 0x40 becomes 0x41 and then 0x42, and the key starts again at the
    // third byte.
    const Case cases[] = {
        {std::string(1, '\0'), "41", "A"},
        {std::string(1, '\0'), "414", ""},  // odd length
        {"", "41", ""},
        {"k", "", ""},
        {"\x01\x02", "40404040", "\x41\x42\x41\x42"},
        {std::string(1, '\0'), "4 ", "\x04"},  // the digits before the blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(HexXorDecode(c.key, c.hex), c.out);
    }
    EXPECT_THROW(HexXorDecode("k", "zz"), std::invalid_argument);
}

TEST(DataComHelpers, SplitByComma) {
    std::vector<std::wstring> out;
    EXPECT_TRUE(SplitByComma(L",a,,b,", out));
    // The leading, doubled and trailing commas add no empty pieces.
    EXPECT_EQ(out, (std::vector<std::wstring>{L"a", L"b"}));
    std::vector<std::wstring> none;
    EXPECT_FALSE(SplitByComma(L",", none));
    EXPECT_FALSE(SplitByComma(L"", none));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(SplitByComma(L",", out));  // counts what the list held before
    EXPECT_EQ(out.size(), 2u);
}

TEST(DataComHelpers, ReadWholeFile) {
    testing_support::TempProgramFolder folder;
    const auto empty = folder.Write("Data/empty.json", "");
    // The length 7 is given explicitly, because the text holds a NUL at which a plain literal
    // would end.
    const auto full = folder.Write("Data/list.json", std::string("{\"a\":\0}", 7));
    // An empty file is a success and must replace the old text with nothing.
    std::string out = "stale";
    EXPECT_TRUE(ReadWholeFile(empty.string(), out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadWholeFile(full.string(), out));
    EXPECT_EQ(out, std::string("{\"a\":\0}", 7));
    out = "kept";
    EXPECT_FALSE(ReadWholeFile((folder.bin() / "Data/none.json").string(), out));
    // A folder cannot be read as a file, even though its path exists.
    EXPECT_FALSE(ReadWholeFile((folder.bin() / "Data").string(), out));
    // Longer than a 32-bit count can read (a sparse file: no disk space is used).
    const auto huge = folder.Write("Data/huge.bin", "");
    // The size is 4294967297. Cut to 32 bits it would be 1, and a one-byte read would pass for the
    // whole file.
    std::filesystem::resize_file(huge, (uint64_t{1} << 32) + 1);
    EXPECT_FALSE(ReadWholeFile(huge.string(), out));
    EXPECT_EQ(out, "kept");
}

TEST(DataComHelpers, UserQueriesGoThroughTheDataManager) {
    QZUserPowerV2 untouched;
    QZUserPowerV2* power = &untouched;
    {
        TestHost noDataMgr(false);
        EXPECT_TRUE(QueryUserPower("vip", &power));
        // Still the same address: without a data manager the query answers true but sets no
        // pointer.
        EXPECT_EQ(power, &untouched);
        EXPECT_EQ(QueryUserGroupID("7"), "");
    }
    TestHost host;
    // With a data manager the answer is its own, and it knows no "vip" yet.
    EXPECT_FALSE(QueryUserPower("vip", &power));
    QZUserPowerV2 vip;
    vip.powerTime = 99;
    host.mgr()->SetUserPower("vip", vip);
    EXPECT_TRUE(QueryUserPower("vip", &power));
    EXPECT_EQ(power->powerTime, 99u);
    host.mgr()->SetUserGroupText("7", "group-seven");
    EXPECT_EQ(QueryUserGroupID("7"), "group-seven");
    // An id the data manager has no text for gives an empty string.
    EXPECT_EQ(QueryUserGroupID("8"), "");
}

}  // namespace

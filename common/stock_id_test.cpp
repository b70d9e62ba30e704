/*
 * Pins what a stock key stores and how it compares. The tests look at the whole 32-byte field, not
 * just the text, because host records share these bytes. They go from construction through
 * assignment and copying to equality and map order.
 */
#include "common/stock_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {
bool AllZero(const char (&code)[32]) {
    for (char c : code)
        if (c != '\0') return false;
    return true;
}
}  // namespace

TEST(StockID, ConstructionCopiesOnlyCodesThatFit) {
    // 31 characters is the longest code that leaves room for the NUL; the next case adds one more
    // and must store nothing.
    const std::string c31(31, '7');
    StockID fits(1, c31.c_str());
    EXPECT_EQ(fits.market, 1);
    EXPECT_EQ(std::string(fits.code), c31);

    StockID tooLong(0, std::string(32, '7').c_str());
    EXPECT_EQ(tooLong.market, 0);
    EXPECT_TRUE(AllZero(tooLong.code));

    StockID null(255, nullptr);
    EXPECT_EQ(null.market, 255);
    EXPECT_TRUE(AllZero(null.code));

    StockID dflt;
    EXPECT_EQ(dflt.market, 0);
    EXPECT_TRUE(AllZero(dflt.code));
}

TEST(StockID, AssignmentRules) {
    // The first code is longer than its successor, so any byte left over from it would show up
    // behind "000001".
    StockID target(1, "600000123456");
    target = StockID(0, "000001");
    EXPECT_EQ(target.market, 0);
    EXPECT_EQ(std::string(target.code), "000001");
    // The rest of the field is padding again, not the old code's tail.
    EXPECT_TRUE(std::all_of(target.code + 6, target.code + 32, [](char c) { return c == '\0'; }));

    target = StockID(12, "");
    EXPECT_EQ(target.market, 12);
    EXPECT_TRUE(AllZero(target.code));

    // A host record whose code fills all 32 bytes is copied bounded and terminated.
    StockID full;
    std::memset(full.code, '9', sizeof full.code);
    target = full;
    EXPECT_EQ(std::string(target.code), std::string(31, '9'));

    StockID self(3, "830799");
    StockID& alias = self;
    self = alias;
    EXPECT_EQ(self.market, 3);
    EXPECT_EQ(std::string(self.code), "830799");

    StockID copy(self);
    EXPECT_EQ(copy, self);
}

TEST(StockID, EqualityAndOrderOnMarketAndCodeText) {
    EXPECT_EQ(StockID(1, "600000"), StockID(1, "600000"));
    EXPECT_NE(StockID(1, "600000"), StockID(0, "600000"));
    EXPECT_NE(StockID(1, "600000"), StockID(1, "600001"));
    // Bytes after the NUL do not count.
    StockID junk(1, "600000");
    // Index 10 lies behind the NUL at index 6, where the comparison has already stopped.
    junk.code[10] = 'z';
    EXPECT_EQ(junk, StockID(1, "600000"));

    std::map<StockID, int> byStock;
    byStock[StockID(255, "a")] = 1;
    byStock[StockID(1, "\xE4")] = 2;  // code bytes compare unsigned
    byStock[StockID(1, "600000")] = 3;
    byStock[StockID(0, "zzz")] = 4;
    byStock[StockID(1, "600000")] = 5;
    std::string order;
    for (const auto& [id, v] : byStock) order += std::to_string(v);
    // Market 0 comes first with 4; in market 1, '6' sorts before 0xE4, giving 5 (which overwrote
    // 3) and then 2; market 255 is last with 1.
    EXPECT_EQ(order, "4521");
}

// Test support of the market families (header only, so it stays out of the plug-in): the
// families' fixture on this folder's URL table, without a user for the screening pools and
// with one for the others.
#pragma once

#include <string>

#include "datacom/core/family_testing.h"
#include "datacom/services/services_testing.h"

namespace market_testing {

using datacom_testing::IsMissingNumber;
using datacom_testing::Pairs;
using datacom_testing::Submitted;

// Port 1 of the loopback address refuses at once, so every transfer fails quickly.
struct MarketUrls {
    static std::string Xml() {
        const datacom_testing::UrlGroups groups = {
            {"femo", {"top", "index", "cluePool", "stockDetail", "stockPool"}},
            {"mola", {"getStockPool", "getLatestStockPoolTime"}},
            {"kuf",
             {"top", "incomeStat", "stockAll", "stockList", "stockDetail", "review", "stockChangeHistory",
              "estimationChannel"}},
            {"romu", {"entry", "scanned"}},
            {"narp", {"hotDetail"}},
            {"pixu", {"list", "detail", "constituent", "peakScout"}},
            {"kude", {"filterOptions", "stockPool"}},
            {"mefu", {"etfMemberList"}},
            {"bexo", {"list", "latestTradeDate", "getDetail", "activeStockList"}},
            {"tuka", {"calendar", "monitor", "mainPlate", "rank", "statGroup", "statList", "compare"}},
        };
        return "<root>" + datacom_testing::UrlGroupsXml(groups, "http://127.0.0.1:1") + "</root>";
    }
};

// The screening pools: no user.
using ScreeningTest = datacom_testing::FamilyTest<MarketUrls>;

// The families that send for a logged-in user.
using FamilyTest = services_testing::LoggedInTest<MarketUrls>;

// The popularity, theme, screener and ETF families, which also read the compliance switch.
struct ThemesTest : FamilyTest {
    void TearDown() override {
        QZBaseData::SetMEVO(false);
        FamilyTest::TearDown();
    }
};

}  // namespace market_testing

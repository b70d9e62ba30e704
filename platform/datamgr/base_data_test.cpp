/*
 * Checks the market conversions, the rounding and the keyed stores through their public static
 * functions. The stores are process-wide, so entries written here remain for later tests in the
 * same run.
 */
#include "platform/datamgr/base_data.h"

#include <gtest/gtest.h>

namespace {

TEST(QZBaseDataConvert, MarketNamesAndCodes) {
    struct Case {
        const char* name;
        unsigned code;
    };
    // "SH" covers case folding, while "hk" and the empty name both take the 255 fallback.
    for (const Case& c : {Case{"sz", 0}, Case{"SH", 1}, Case{"bj", 3}, Case{"hk", 255}, Case{"", 255}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QZBaseDataConvert::ConvertMarketNameToCode(c.name), c.code);
    }
    EXPECT_EQ(QZBaseDataConvert::ConvertCodeToMarketName(1), "sh");
    EXPECT_EQ(QZBaseDataConvert::ConvertCodeToMarketName(12), "");
    EXPECT_EQ(QZBaseDataConvert::LocalToHttpMarket(0, "000001"), "SZ");
    EXPECT_EQ(QZBaseDataConvert::LocalToHttpMarket(255, "x"), "");
}

TEST(CDataComFun, RoundsHalfAwayFromZero) {
    struct Case {
        float value;
        int digits;
        float expected;
    };
    // 2.675f lies just below the tie, so plain rounding of its scaled value would give 2.67; the
    // 0.5f cases are exact ties.
    const Case cases[] = {{2.675f, 2, 2.68f}, {-2.675f, 2, -2.68f}, {1.234f, 2, 1.23f},
                          {0.5f, 0, 1.0f},    {-0.5f, 0, -1.0f},    {12.3456f, 3, 12.346f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FLOAT_EQ(CDataComFun::SiSheWuRuFloatValue(c.value, c.digits), c.expected);
    }
}

TEST(CDataComFun, DataStoresKeepRawBytesPerKey) {
    // The length is given explicitly, because a plain literal would end at the embedded zero.
    const std::string bytes("a\0b", 3);
    CDataComFun::SetInternalData(L"k", bytes.data(), 3);
    CDataComFun::SetUserData(L"k", "user", 4);
    std::string out = "stale";
    CDataComFun::GetInternalData(L"k", out);
    EXPECT_EQ(out, bytes);
    CDataComFun::GetUserData(L"k", out);
    EXPECT_EQ(out, "user");
    // `out` still holds "user" here, so the empty result shows that a missing key clears it.
    CDataComFun::GetInternalData(L"missing", out);
    EXPECT_EQ(out, "");
}

}  // namespace

// Test support of the popularity, theme, screener and ETF families (header only): the client
// services' fixture on the market folder's URL table.
#pragma once

#include <cmath>
#include <cstring>

#include "datacom/market/screening_test_support.h"
#include "datacom/services/service_test_fixture.h"

namespace themes_testing {

using services_testing::Pairs;

struct ThemesTest : services_testing::ServiceTest {
    void SetUp() override {
        ServiceTest::SetUp();
        screening_testing::UseUrlTable();  // the folder's table: these tests also run in one process
    }
    void TearDown() override {
        QZBaseData::SetMEVO(false);
        ServiceTest::TearDown();
    }
};

using screening_testing::IsMissingDouble;

}  // namespace themes_testing

// Test support of the popularity, theme, screener and ETF families (header only): the client
// services' fixture with a URL table that holds these families' groups.
#pragma once

#include <cmath>
#include <cstring>

#include "datacom/services/service_test_fixture.h"

namespace themes_testing {

using services_testing::Pairs;

// The registry reads its URL table once per process, at the first look-up after the program
// folder is set; port 1 of the loopback address refuses at once.
inline void UseThemesUrlTable() {
    static testing_support::TempProgramFolder folder;
    static const bool written = [] {
        folder.Write(
            "Config/urlcom.xml",
            "<root><narp><hotDetail>http://127.0.0.1:1/narp/hotDetail</hotDetail></narp>"
            "<pixu><list>http://127.0.0.1:1/pixu/list</list><detail>http://127.0.0.1:1/pixu/detail"
            "</detail><constituent>http://127.0.0.1:1/pixu/constituent</constituent>"
            "<peakScout>http://127.0.0.1:1/pixu/peakScout</peakScout></pixu>"
            "<kude><filterOptions>http://127.0.0.1:1/kude/filterOptions</filterOptions>"
            "<stockPool>http://127.0.0.1:1/kude/stockPool</stockPool></kude>"
            "<mefu><etfMemberList>http://127.0.0.1:1/mefu/etfMemberList</etfMemberList></mefu></root>");
        return true;
    }();
    (void)written;
    win::SetProgramFolder(folder.binW());
}

struct ThemesTest : services_testing::ServiceTest {
    void SetUp() override {
        ServiceTest::SetUp();
        UseThemesUrlTable();
    }
    void TearDown() override {
        QZBaseData::SetMEVO(false);
        ServiceTest::TearDown();
    }
};

// The record's default NaN, bit for bit.
inline bool IsMissing(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits == 0xFFF8000000000000ull;
}

}  // namespace themes_testing

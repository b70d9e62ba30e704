// Test support of the dragon-tiger and limit-up families (header only): the client-service
// fixture (a host with a real data manager and window, the registry initialised, the
// descriptions submitted), addressed from a URL table of these two families.
#pragma once

#include <string>

#include "datacom/services/service_test_fixture.h"
#include "platform/win/files.h"

namespace market_testing {

using services_testing::Pairs;

// The registry reads its URL table once per process, at its first look-up: this one, for every
// test of these two families. Port 1 of the loopback address refuses at once.
inline void UseUrlTable() {
    static testing_support::TempProgramFolder folder;
    static const bool written = [] {
        std::string xml = "<root><bexo>";
        for (const char* key : {"list", "latestTradeDate", "getDetail", "activeStockList"})
            xml += std::string("<") + key + ">http://127.0.0.1:1/bexo/" + key + "</" + key + ">";
        xml += "</bexo><tuka>";
        for (const char* key :
             {"calendar", "monitor", "mainPlate", "rank", "statGroup", "statList", "compare"})
            xml += std::string("<") + key + ">http://127.0.0.1:1/tuka/" + key + "</" + key + ">";
        folder.Write("Config/urlcom.xml", xml + "</tuka></root>");
        return true;
    }();
    (void)written;
    win::SetProgramFolder(folder.binW());
}

class FamilyTest : public services_testing::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        UseUrlTable();  // before any look-up, so the table read is this one
    }
};

}  // namespace market_testing

// Test support of the dragon-tiger and limit-up families (header only): the client-service
// fixture (a host with a real data manager and window, the registry initialised, the
// descriptions submitted), addressed from a URL table of these two families.
#pragma once

#include <string>

#include "datacom/market/screening_test_support.h"
#include "datacom/services/service_test_fixture.h"
#include "platform/win/files.h"

namespace market_testing {

using services_testing::Pairs;

// The registry reads its URL table once per process: the folder's one table serves every test
// of the program, run whole or one by one.
inline void UseUrlTable() {
    screening_testing::UseUrlTable();  // the folder's one table
}

class FamilyTest : public services_testing::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        UseUrlTable();  // before any look-up, so the table read is this one
    }
};

}  // namespace market_testing

// Test support of the client-service families (header only, so it stays out of the plug-in):
// the families' fixture on this folder's URL table, with a logged-in user.
#pragma once

#include <string>

#include "datacom/core/family_testing.h"
#include "datacom/services/service_urls_testing.h"

namespace services_testing {

using datacom_testing::Pairs;
using datacom_testing::Submitted;

// Port 1 of the loopback address refuses at once, so every transfer fails quickly.
struct ServiceUrls {
    static std::string Xml() {
        return ServiceUrlTable([](const std::string& path) { return "http://127.0.0.1:1" + path; },
                               "https://pay.test/renew?group=%s&amp;a=%s&amp;b=%s&amp;x=%3D");
    }
};

// The family fixture on `Table`, with a user logged in for each test.
template <class Table>
class LoggedInTest : public datacom_testing::FamilyTest<Table> {
protected:
    void SetUp() override {
        QZBaseData::SetUserID("u1001");
        QZBaseData::SetUserToken("tok-secret");
        QZBaseData::SetVersion("8.1.0");
        QZBaseData::SetSysProductID("P7");
        datacom_testing::FamilyTest<Table>::SetUp();
    }
    void TearDown() override {
        QZBaseData::SetUserID("");
        QZBaseData::SetUserToken("");
        QZBaseData::SetVersion("");
        QZBaseData::SetSysProductID("");
    }
};

using ServiceTest = LoggedInTest<ServiceUrls>;

}  // namespace services_testing

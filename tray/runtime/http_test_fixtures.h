// Test fixtures of the HTTP layer: the test CA as the trust setting and shortened time limits,
// each restored at the end of the scope.
#pragma once

#include <string>

#include "platform/win/trust.h"
#include "testing/test_ca.h"
#include "tray/runtime/http_transport.h"

namespace http_fixtures {

class ScopedTrust {
public:
    explicit ScopedTrust(const testing_support::TestCa& ca) : saved_(win::TrustedCaFile()) {
        win::SetTrustedCaFile(ca.CaFile());
    }
    ~ScopedTrust() { win::SetTrustedCaFile(saved_); }

private:
    std::string saved_;
};

class ScopedLimits {
public:
    explicit ScopedLimits(int32_t timeoutSeconds = 5, int32_t stallSeconds = 1) : saved_(GetHttpLimits()) {
        SetHttpLimits(WeHttpLimits{timeoutSeconds, stallSeconds});
    }
    ~ScopedLimits() { SetHttpLimits(saved_); }

private:
    WeHttpLimits saved_;
};

}  // namespace http_fixtures

// Test fixtures of the HTTP layer: the test CA as the trust setting, shortened time limits
// (each restored at the end of the scope), a data hub loaded from files for signed requests,
// and an MD5 of OpenSSL's to check signatures against.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "platform/win/trust.h"
#include "testing/test_ca.h"
#include "tray/runtime/http_transport.h"
#include "tray/runtime/hub_testing.h"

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

constexpr char kSignSecret[] = "sign-secret-S";
constexpr char kSignV1Secret[] = "signv1-secret-V";

// The proxy record of the main client's settings (type 0: none).
struct ProxyFile {
    int type = 0;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string user;
    std::string password;
};

// The hub files of hub_fixtures with a configuration of our own: [common], [urldata] with both
// secrets, and `sections` (more XML elements inside the root).
inline void WriteHttpHub(const testing_support::TempProgramFolder& prog, const kq_fixtures::ScopedKeys& keys,
                         const std::string& sections, const ProxyFile& proxy = ProxyFile(),
                         const hub_fixtures::HubFiles& files = hub_fixtures::HubFiles()) {
    hub_fixtures::WriteHubFiles(prog, keys, files);
    prog.Write("Config/urlcore.xml",
               std::string("<root>\n<common><serverid>srv-7</serverid>"
                           "<clienttype>pc-tray</clienttype></common>\n<urldata><sign>") +
                   kSignSecret + "</sign><signv1>" + kSignV1Secret + "</signv1></urldata>\n" + sections +
                   "\n</root>");
    prog.Write("Data/Common/ProxyData.data",
               kq_fixtures::Seal(R"({"UserProxyType": 1, "ProxyType": )" + std::to_string(proxy.type) +
                                     R"(, "Domain": ")" + proxy.host + R"(", "Port": )" +
                                     std::to_string(proxy.port) + R"(, "UserName": ")" + proxy.user +
                                     R"(", "Password": ")" + proxy.password + R"("})",
                                 keys.sealed()));
}

inline std::string OpenSslMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

}  // namespace http_fixtures

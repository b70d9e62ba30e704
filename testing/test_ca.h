// A certificate authority made at test time, and server identities for the loopback servers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A certificate (PEM) and its private key (PEM) that a TLS server presents.
struct TlsIdentity {
    std::string certPem;
    std::string keyPem;
};

// A fresh CA (EC P-256) whose certificate is written to a PEM file; code under test trusts the
// CA through that file and nothing else. The file lives until the object goes.
class TestCa {
public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& CaPem() const { return caPem_; }
    // Path of the PEM file holding the CA certificate (the CA-file setting of the code under test).
    std::string CaFile() const { return caFile_.string(); }

    // A server certificate signed by this CA for the given names: an IP literal becomes an IP
    // subject-alternative name, anything else a DNS name.
    TlsIdentity Issue(const std::vector<std::string>& names) const;
    // Signed by this CA for "127.0.0.1" and "localhost".
    TlsIdentity ServerIdentity() const { return Issue({"127.0.0.1", "localhost"}); }
    // Signed by this CA, but only for "wrong.invalid": host-name checks fail on the loopback names.
    TlsIdentity WrongHostIdentity() const { return Issue({"wrong.invalid"}); }
    // Self-signed for "127.0.0.1" and "localhost": not from this CA, so chain checks fail.
    static TlsIdentity UntrustedIdentity();

    // The three above by name, for tables of TLS cases.
    enum class Kind { Server, Untrusted, WrongHost };
    TlsIdentity Identity(Kind kind) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path caFile_;
    std::string caPem_;
    std::string caKeyPem_;
};

}  // namespace testing_support

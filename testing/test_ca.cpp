/*
 * Builds X.509 certificates with OpenSSL for TLS tests. The constructor makes a key and a
 * self-signed CA certificate, keeps both as PEM text and writes the certificate to a file in a
 * temporary folder. Issuing parses that text back, makes a new key for the server and signs its
 * certificate with the CA key. Self-signed and CA-signed certificates come from the same builder,
 * which differs only by issuer and CA flag. Failed checks throw, and the owning pointers release
 * the OpenSSL objects on the way out.
 */
#include "testing/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <stdlib.h>

namespace testing_support {
namespace {

// One deleter with an overload for each OpenSSL type, so that every unique_ptr alias below can
// share it.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;
using Extension = std::unique_ptr<X509_EXTENSION, Free>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

std::string BioText(BIO* bio) {
    // The pointer refers to memory the BIO owns and is not null-terminated, so the text is copied
    // by length before the caller frees the BIO.
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

std::string KeyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // The null cipher and passphrase arguments leave the key unencrypted, so it can be read back
    // without a prompt.
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return BioText(bio.get());
}

std::string CertPem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    return BioText(bio.get());
}

Key ReadKey(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "read key");
    return key;
}

Cert ReadCert(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    Check(cert != nullptr, "read certificate");
    return cert;
}

std::string SubjectAltNames(const std::vector<std::string>& names) {
    std::string san;
    for (const auto& name : names) {
        in_addr v4;
        const bool ip = inet_pton(AF_INET, name.c_str(), &v4) == 1;
        if (!san.empty()) san += ",";
        san += (ip ? "IP:" : "DNS:") + name;
    }
    return san;
}

// A certificate for `key`, signed by `issuerKey`; a null `issuer` makes it self-signed.
Cert MakeCert(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
              const std::vector<std::string>& names) {
    Cert cert(X509_new());
    Check(cert != nullptr, "new certificate");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);

    // A random 128-bit serial keeps certificates of the same issuer distinct without a counter.
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    // Valid from an hour ago so that a peer's clock skew does not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Seven days from now, in seconds: 7 * 24 * 3600 = 604800.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vesk Test"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // A self-signed certificate names itself as issuer, so the subject has to be filled in before
    // this call.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension code takes the issuer's key identifier and the subject's public key from this
    // context, which is why the key was set earlier.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    auto add = [&](int nid, const std::string& value) {
        // X509_add_ext stores a copy, so the local extension is still ours to free.
        Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
        Check(ext != nullptr && X509_add_ext(cert.get(), ext.get(), -1) == 1, "extension");
    };
    add(NID_subject_key_identifier, "hash");
    // Links the certificate to the key that signed it; a self-signed one goes without.
    if (issuer) add(NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        // A CA key may sign certificates and revocation lists, while a server key below is limited
        // to digital signatures and server authentication.
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "critical,CA:FALSE");
        add(NID_key_usage, "critical,digitalSignature");
        add(NID_ext_key_usage, "serverAuth");
        add(NID_subject_alt_name, SubjectAltNames(names));
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign");
    return cert;
}

}  // namespace

TestCa::TestCa() {
    char pattern[] = "/tmp/vesk-ca-XXXXXX";
    char* dir = mkdtemp(pattern);
    Check(dir != nullptr, "temporary folder");
    folder_ = dir;
    caFile_ = folder_ / "ca.pem";

    Key key = NewKey();
    // With no issuer, the key signs its own certificate. The name list stays empty because CA
    // certificates get no alternative names.
    Cert cert = MakeCert("Vesk Test CA", key.get(), nullptr, key.get(), true, {});
    caPem_ = CertPem(cert.get());
    caKeyPem_ = KeyPem(key.get());
    std::ofstream out(caFile_, std::ios::binary | std::ios::trunc);
    out << caPem_;
    Check(out.good(), "write CA file");
}

TestCa::~TestCa() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

TlsIdentity TestCa::Issue(const std::vector<std::string>& names) const {
    // The first name also becomes the common name, so front() needs a non-empty list.
    Check(!names.empty(), "a server certificate needs a name");
    Key caKey = ReadKey(caKeyPem_);
    Cert caCert = ReadCert(caPem_);
    Key key = NewKey();
    Cert cert = MakeCert(names.front(), key.get(), caCert.get(), caKey.get(), false, names);
    return {CertPem(cert.get()), KeyPem(key.get())};
}

TlsIdentity TestCa::UntrustedIdentity() {
    Key key = NewKey();
    // Not marked as a CA and signed by its own throwaway key, so nothing links it to any TestCa
    // object.
    Cert cert = MakeCert("127.0.0.1", key.get(), nullptr, key.get(), false, {"127.0.0.1", "localhost"});
    return {CertPem(cert.get()), KeyPem(key.get())};
}

TlsIdentity TestCa::Identity(Kind kind) const {
    switch (kind) {
        case Kind::Untrusted:
            return UntrustedIdentity();
        case Kind::WrongHost:
            return WrongHostIdentity();
        case Kind::Server:
            // Leaves the switch for the return below, which also gives the function a result for
            // values outside the enum.
            break;
    }
    return ServerIdentity();
}

}  // namespace testing_support

// MD5 (RFC 1321) for request signatures and subscription keys, over libcrypto; digests are
// used as 32 lower-case hex characters.
#pragma once

#include <memory>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

class Md5 {
public:
    Md5();
    Md5(const Md5& other);
    Md5& operator=(const Md5& other);
    ~Md5();

    // Adds raw bytes (UTF-8 text stays UTF-8).
    void Update(const char* bytes, unsigned length);
    // The digest of everything added so far. The context is left as it was: more bytes may
    // follow, and a second call gives the same text. Empty only when libcrypto fails.
    std::string HexDigest();

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

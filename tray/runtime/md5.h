// MD5 (RFC 1321) for request signatures and subscription keys; digests are used as 32
// lower-case hex characters.
#pragma once

#include <cstdint>
#include <string>

class Md5 {
public:
    Md5();
    // Adds raw bytes (UTF-8 text stays UTF-8).
    void Update(const char* bytes, unsigned length);
    // The digest of everything added so far. The context is left as it was: more bytes may
    // follow, and a second call gives the same text.
    std::string HexDigest();

private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint64_t bitCount_ = 0;
    uint8_t buffer_[64] = {};
    uint8_t digest_[16] = {};
    bool computed_ = false;
};

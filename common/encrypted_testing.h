// Test fixtures for encrypted configuration files: keys made per test, sealed files made
// with libsodium and block files made with OpenSSL's AES-128-ECB, the cipher of the reader as well.
#pragma once

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "common/encrypted_file_reader.h"

namespace kq_fixtures {

inline EncryptedFileKeys RandomKeys() {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    EncryptedFileKeys keys;
    keys.sealed.emplace();
    keys.block.emplace();
    randombytes_buf(keys.sealed->data(), keys.sealed->size());
    randombytes_buf(keys.block->data(), keys.block->size());
    return keys;
}

inline std::string Seal(const std::string& plain, const std::array<unsigned char, 32>& key) {
    unsigned char nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
    randombytes_buf(nonce, sizeof nonce);
    std::string out(sizeof nonce + plain.size() + crypto_aead_chacha20poly1305_IETF_ABYTES, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::copy(nonce, nonce + sizeof nonce, o);
    unsigned long long n = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(o + sizeof nonce, &n,
                                              reinterpret_cast<const unsigned char*>(plain.data()),
                                              plain.size(), nullptr, 0, nullptr, nonce, key.data());
    return out;
}

// AES-128-ECB of whole blocks, without adding any padding.
inline std::string EncryptBlocks(const std::string& blocks, const std::array<unsigned char, 16>& key) {
    if (blocks.size() % 16 != 0) throw std::invalid_argument("not whole blocks");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(blocks.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(blocks.data()), static_cast<int>(blocks.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

// The usual padding of the block form: 1 to 16 bytes, each holding the count.
inline std::string PadBlocks(const std::string& plain) {
    size_t pad = 16 - plain.size() % 16;
    return plain + std::string(pad, static_cast<char>(pad));
}

inline std::string Hex(const unsigned char* bytes, size_t n) {
    std::string hex(2 * n + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, n);
    hex.pop_back();
    return hex;
}

// Keys of this test for the process; the installation's setting again afterwards.
class ScopedKeys {
public:
    ScopedKeys() : keys_(RandomKeys()) { EncryptedFileReader::SetKeys(keys_); }
    ~ScopedKeys() { EncryptedFileReader::ReloadKeys(); }
    const std::array<unsigned char, 32>& sealed() const { return *keys_.sealed; }
    const std::array<unsigned char, 16>& block() const { return *keys_.block; }

private:
    EncryptedFileKeys keys_;
};

}  // namespace kq_fixtures

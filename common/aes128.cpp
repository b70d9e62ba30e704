/*
 * Decrypts whole AES-128 blocks in place through libcrypto's EVP interface: it checks the
 * arguments, prepares a context with padding off, runs update and final, and accepts the result
 * only when as many bytes came out as went in.
 */
#include "common/aes128.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>

bool Aes128DecryptBlocks(const uint8_t key[16], unsigned char* buffer, size_t length) {
    if (!key || !buffer || length % 16 != 0 || length > INT_MAX) return false;
    // Freeing the context clears the key schedule.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    // With padding on, libcrypto would hold back the last block and strip its padding.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return false;
    int written = 0;
    int tail = 0;
    if (length > 0 &&
        EVP_DecryptUpdate(context.get(), buffer, &written, buffer, static_cast<int>(length)) != 1)
        return false;
    if (EVP_DecryptFinal_ex(context.get(), buffer + written, &tail) != 1) return false;
    return static_cast<size_t>(written + tail) == length;
}

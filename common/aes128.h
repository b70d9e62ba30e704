// AES-128 decryption in ECB mode over libcrypto, for the block form of the encrypted
// configuration files.
#pragma once

#include <cstddef>
#include <cstdint>

// Decrypts `length` bytes (whole 16-byte blocks) in place with `key`; no padding is removed.
// False (the buffer then undefined) for a length that is not whole blocks or when libcrypto
// fails.
bool Aes128DecryptBlocks(const uint8_t key[16], unsigned char* buffer, size_t length);

// AES-128 decryption: the FIPS-197 key expansion and inverse cipher, one 16-byte block at a
// time. The block form of the encrypted configuration files uses it in ECB mode.
#pragma once

#include <cstdint>

struct Aes128RoundKeys {
    uint8_t bytes[176];  // eleven round keys of 16 bytes
};

void Aes128ExpandKey(const uint8_t key[16], Aes128RoundKeys& out);
void Aes128DecryptBlock(const Aes128RoundKeys& keys, uint8_t block[16]);

/*
 * Checks the decryption in two ways: one fixed vector with a published answer, then 200 random
 * single blocks that the test helper encrypts and the function must turn back into the original
 * text.
 */
#include "common/aes128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/encrypted_testing.h"

TEST(Aes128, InverseCipherMatchesKnownAnswerAndOracle) {
    // FIPS-197 appendix C.1.
    const uint8_t key[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    uint8_t block[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                         0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    ASSERT_TRUE(Aes128DecryptBlocks(key, block, 16));
    EXPECT_EQ(std::memcmp(block, plain, 16), 0);

    // Random keys and blocks against OpenSSL's encryption.
    std::mt19937 rng(7);
    // The seed is fixed, so a failing case number stands for the same key and block on every run.
    for (int i = 0; i < 200; ++i) {
        std::array<unsigned char, 16> k;
        std::string p(16, '\0');
        for (auto& b : k) b = static_cast<unsigned char>(rng());
        for (auto& c : p) c = static_cast<char>(rng());
        std::string c = kq_fixtures::EncryptBlocks(p, k);
        // Decryption overwrites c, so c itself is compared with p.
        ASSERT_TRUE(Aes128DecryptBlocks(k.data(), reinterpret_cast<unsigned char*>(c.data()), c.size()));
        ASSERT_EQ(c, p) << "case " << i;
    }
}

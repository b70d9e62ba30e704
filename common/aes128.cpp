#include "common/aes128.h"

#include <array>
#include <cstring>

namespace {

constexpr uint8_t XTime(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
}

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

// The S-box is derived rather than typed in: the multiplicative inverse in GF(2^8) followed
// by the affine transformation of FIPS-197 5.1.1.
constexpr std::array<uint8_t, 256> MakeSBox() {
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        for (int y = 1; x && y < 256; ++y) {
            if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
                inv = static_cast<uint8_t>(y);
                break;
            }
        }
        uint8_t b = inv;
        uint8_t r = b;
        for (int i = 1; i <= 4; ++i) r ^= static_cast<uint8_t>((b << i) | (b >> (8 - i)));
        s[x] = r ^ 0x63;
    }
    return s;
}

constexpr std::array<uint8_t, 256> MakeInvSBox(const std::array<uint8_t, 256>& s) {
    std::array<uint8_t, 256> inv{};
    for (int x = 0; x < 256; ++x) inv[s[x]] = static_cast<uint8_t>(x);
    return inv;
}

constexpr std::array<uint8_t, 256> kSBox = MakeSBox();
constexpr std::array<uint8_t, 256> kInvSBox = MakeInvSBox(kSBox);
static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xed && kInvSBox[0x63] == 0x00);

void AddRoundKey(uint8_t block[16], const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) block[i] ^= roundKey[i];
}

// Byte r + 4c of the block is row r, column c of the state.
void InvShiftRowsAndSubBytes(uint8_t block[16]) {
    uint8_t t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[r + 4 * ((c + r) % 4)] = kInvSBox[block[r + 4 * c]];
    std::memcpy(block, t, 16);
}

void InvMixColumns(uint8_t block[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = block + 4 * c;
        uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = Mul(a0, 14) ^ Mul(a1, 11) ^ Mul(a2, 13) ^ Mul(a3, 9);
        a[1] = Mul(a0, 9) ^ Mul(a1, 14) ^ Mul(a2, 11) ^ Mul(a3, 13);
        a[2] = Mul(a0, 13) ^ Mul(a1, 9) ^ Mul(a2, 14) ^ Mul(a3, 11);
        a[3] = Mul(a0, 11) ^ Mul(a1, 13) ^ Mul(a2, 9) ^ Mul(a3, 14);
    }
}

}  // namespace

void Aes128ExpandKey(const uint8_t key[16], Aes128RoundKeys& out) {
    uint8_t* w = out.bytes;
    std::memcpy(w, key, 16);
    uint8_t rcon = 1;
    for (int i = 4; i < 44; ++i) {
        uint8_t t[4] = {w[4 * i - 4], w[4 * i - 3], w[4 * i - 2], w[4 * i - 1]};
        if (i % 4 == 0) {
            uint8_t first = t[0];
            t[0] = kSBox[t[1]] ^ rcon;
            t[1] = kSBox[t[2]];
            t[2] = kSBox[t[3]];
            t[3] = kSBox[first];
            rcon = XTime(rcon);
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = w[4 * i - 16 + j] ^ t[j];
    }
}

void Aes128DecryptBlock(const Aes128RoundKeys& keys, uint8_t block[16]) {
    AddRoundKey(block, keys.bytes + 160);
    for (int round = 9; round >= 1; --round) {
        InvShiftRowsAndSubBytes(block);
        AddRoundKey(block, keys.bytes + 16 * round);
        InvMixColumns(block);
    }
    InvShiftRowsAndSubBytes(block);
    AddRoundKey(block, keys.bytes);
}

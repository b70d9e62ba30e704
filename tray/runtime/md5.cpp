#include "tray/runtime/md5.h"

#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Update(const char* bytes, unsigned length) {
    if (!bytes || length == 0) return;
    const auto* in = reinterpret_cast<const uint8_t*>(bytes);
    size_t index = static_cast<size_t>((bitCount_ >> 3) & 0x3F);
    bitCount_ += static_cast<uint64_t>(length) << 3;
    size_t i = 0;
    const size_t room = 64 - index;
    if (length >= room) {
        std::memcpy(buffer_ + index, in, room);
        Transform(buffer_);
        for (i = room; i + 64 <= length; i += 64) Transform(in + i);
        index = 0;
    }
    std::memcpy(buffer_ + index, in + i, length - i);
}

std::string Md5::HexDigest() {
    // The completion runs on a copy: padding overwrites the block buffer, which still holds
    // the bytes of the unfinished block that later Update calls build on.
    Md5 done = *this;
    uint8_t length[8];
    for (int k = 0; k < 8; ++k) length[k] = static_cast<uint8_t>(bitCount_ >> (8 * k));
    static const uint8_t kPadding[64] = {0x80};
    const auto index = static_cast<unsigned>((bitCount_ >> 3) & 0x3F);
    done.Update(reinterpret_cast<const char*>(kPadding), index < 56 ? 56 - index : 120 - index);
    done.Update(reinterpret_cast<const char*>(length), 8);
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k) digest_[4 * w + k] = static_cast<uint8_t>(done.state_[w] >> (8 * k));
    computed_ = true;

    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int k = 0; k < 16; ++k) {
        text[2 * k] = kHex[digest_[k] >> 4];
        text[2 * k + 1] = kHex[digest_[k] & 0x0F];
    }
    return text;
}

void Md5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int k = 0; k < 16; ++k)
        x[k] = uint32_t(block[4 * k]) | (uint32_t(block[4 * k + 1]) << 8) |
               (uint32_t(block[4 * k + 2]) << 16) | (uint32_t(block[4 * k + 3]) << 24);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
        const int pass = step / 16;
        uint32_t f;
        int g;
        switch (pass) {
            case 0:
                f = (b & c) | (~b & d);
                g = step;
                break;
            case 1:
                f = (d & b) | (~d & c);
                g = (5 * step + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * step + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * step) % 16;
                break;
        }
        const uint32_t next = b + Rotl(a + f + kSine[step] + x[g], kShift[pass][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

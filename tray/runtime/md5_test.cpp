/*
 * Checks Md5 against fixed digests, then checks that neither the cutting of a message into Update
 * calls nor an earlier HexDigest changes the result. Digest feeds a message in one call and
 * supplies the reference for the piecewise test.
 */
#include "tray/runtime/md5.h"

#include <gtest/gtest.h>

namespace {
std::string Digest(const std::string& message) {
    Md5 md5;
    md5.Update(message.data(), static_cast<unsigned>(message.size()));
    return md5.HexDigest();
}
}  // namespace

// The runs of 'a' straddle the padding limit. MD5 appends a 0x80 byte and an 8-byte length within
// 64-byte blocks, so 55 bytes still fit in one block (55 + 1 + 8 = 64), while 56 need a second.
TEST(Md5, Rfc1321VectorsAndBlockBoundaries) {
    struct Case {
        std::string message, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "a7bac2239fcdcb3a067903d8077c4a07"},  // raw UTF-8 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(Digest(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Md5, PiecewiseUpdatesGiveTheSameDigest) {
    const std::string message(200, 'x');
    const std::string whole = Digest(message);
    for (unsigned piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 128u}) {
        Md5 md5;
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece is cut to what is left: with pieces of 7, the 200 bytes go in as 28
            // full pieces and one of 4.
            const auto n = static_cast<unsigned>(std::min<size_t>(piece, message.size() - at));
            md5.Update(message.data() + at, n);
        }
        EXPECT_EQ(md5.HexDigest(), whole) << "pieces of " << piece;
    }
}

TEST(Md5, DigestLeavesTheContextAsItWas) {
    // 60 bytes pending: the padding needs a second block, so it crosses the buffered bytes.
    Md5 md5;
    const std::string first(60, 'a');
    md5.Update(first.data(), 60);
    EXPECT_EQ(md5.HexDigest(), "cc7ed669cf88f201c3297c6a91e1d18d");
    EXPECT_EQ(md5.HexDigest(), "cc7ed669cf88f201c3297c6a91e1d18d");
    // 60 + 5 bytes make the 65-byte message of the table above, so its digest must come out
    // despite the two HexDigest calls in between.
    md5.Update("aaaaa", 5);
    EXPECT_EQ(md5.HexDigest(), "c743a45e0d2e6a95cb859adae0248435");  // 65 bytes
}

/*
 * Exercises the encrypted reader against files that the fixtures encrypt with keys made fresh for
 * each test. Most tests install those keys with ScopedKeys, which drops them again at the end of
 * the scope, while the last one goes through a key file and environment variables instead. The
 * files live in a temporary program folder, so the relative paths given to the reader resolve
 * there. Together the tests cover the order of the two forms, their size and padding limits, and
 * where the keys come from.
 */
#include "common/encrypted_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/encrypted_testing.h"
#include "testing/temp_program_folder.h"

using kq_fixtures::EncryptBlocks;
using kq_fixtures::PadBlocks;
using kq_fixtures::ScopedKeys;
using kq_fixtures::Seal;
using testing_support::TempProgramFolder;

using namespace std::string_literals;

namespace {

// ASCII only, 52 bytes long: the block form pads it with 12 bytes to 64, which is also long enough
// to be tried as a sealed image.
const std::string kXml = "<root><common><serverid>7</serverid></common></root>";

}  // namespace

TEST(EncryptedFileReader, ReadsBothFormsSealedFirst) {
    TempProgramFolder prog;
    ScopedKeys keys;
    prog.Write("Config/s.kq", Seal(kXml, keys.sealed()));
    prog.Write("Config/b.kq", EncryptBlocks(PadBlocks(kXml), keys.block()));
    std::string out;
    EXPECT_TRUE(EncryptedFileReader::ReadFile(L"Config\\s.kq", out));
    EXPECT_EQ(out, kXml);
    EXPECT_TRUE(EncryptedFileReader::ReadFile(L"Config//b.kq", out));
    EXPECT_EQ(out, kXml);
    // The 64 bytes pass the sealed minimum of 28, so it is the tag check that refuses them, and
    // the output from the read before must be cleared.
    EXPECT_FALSE(EncryptedFileReader::ReadSealed(L"Config//b.kq", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(EncryptedFileReader::ReadFile(L"Config//missing.kq", out));

    // The text forms stop at the first NUL and decode UTF-8.
    prog.Write("Config/t.kq", Seal("<a>\xe4\xb8\xad</a>\0<junk"s, keys.sealed()));
    std::wstring text;
    EXPECT_TRUE(EncryptedFileReader::ReadSealedText(L"Config\\t.kq", text));
    EXPECT_EQ(text, L"<a>\u4e2d</a>");
    EXPECT_TRUE(EncryptedFileReader::ReadBlocksText(L"Config\\b.kq", text));
    // Widening byte by byte is a correct decoding here only because kXml is ASCII.
    EXPECT_EQ(text, std::wstring(kXml.begin(), kXml.end()));
}

TEST(EncryptedFileReader, SealedImageLimits) {
    TempProgramFolder prog;
    ScopedKeys keys;
    // Filled beforehand so that an empty result shows the reader cleared it.
    std::string out = "stale";
    // 28 bytes with a good tag: an empty content.
    std::string empty = Seal("", keys.sealed());
    // 12 bytes of nonce, no ciphertext and 16 bytes of tag.
    ASSERT_EQ(empty.size(), 28u);
    EXPECT_TRUE(EncryptedFileReader::OpenSealed(empty, out));
    EXPECT_EQ(out, "");
    // 27 bytes: too short as sealed, not whole blocks either.
    prog.Write("short.kq", empty.substr(0, 27));
    // 27 is one below the sealed minimum and leaves 11 over when divided by 16.
    EXPECT_FALSE(EncryptedFileReader::ReadFile(L"short.kq", out));

    std::string sealed = Seal(kXml, keys.sealed());
    // One flipped bit in each part of the image: byte 0 is in the nonce, byte 12 is the first of
    // the ciphertext and the last byte belongs to the tag.
    for (size_t at : {size_t{0}, size_t{12}, sealed.size() - 1}) {
        std::string bad = sealed;
        bad[at] ^= 1;
        out = "stale";
        EXPECT_FALSE(EncryptedFileReader::OpenSealed(bad, out)) << "flipped byte " << at;
        EXPECT_EQ(out, "");
    }
    std::array<unsigned char, 32> other = keys.sealed();
    other[0] ^= 1;
    EXPECT_FALSE(EncryptedFileReader::OpenSealed(Seal(kXml, other), out));
}

// Only the last byte decides how much is dropped. The filler is 'x', so a last byte of 15 cuts 32
// bytes to 17 although the bytes before it do not hold 15; 0, 17 and 255 lie outside 1 to 16 and
// keep all 32.
TEST(EncryptedFileReader, BlockPaddingRule) {
    TempProgramFolder prog;
    ScopedKeys keys;
    struct Case {
        unsigned char last;
        int length;
    } cases[] = {{0, 32}, {1, 31}, {15, 17}, {16, 16}, {17, 32}, {255, 32}};
    for (const auto& c : cases) {
        std::string plain(32, 'x');
        plain.back() = static_cast<char>(c.last);
        prog.Write("p.kq", EncryptBlocks(plain, keys.block()));
        std::string out;
        ASSERT_TRUE(EncryptedFileReader::ReadBlocks(L"p.kq", out)) << int(c.last);
        EXPECT_EQ(out, plain.substr(0, static_cast<size_t>(c.length))) << int(c.last);
    }
    // A block made wholly of padding leaves 16 - 16 = 0 bytes, a success that callers must tell
    // apart from -1.
    std::string one = EncryptBlocks(std::string(16, '\x10'), keys.block());
    EXPECT_EQ(EncryptedFileReader::DecryptBlocks(reinterpret_cast<unsigned char*>(one.data()), 16), 0);
    unsigned char buffer[33] = {};
    for (size_t length : {0, 15, 17, 33}) EXPECT_EQ(EncryptedFileReader::DecryptBlocks(buffer, length), -1);
    prog.Write("empty.kq", "");
    std::string out;
    EXPECT_FALSE(EncryptedFileReader::ReadBlocks(L"empty.kq", out));
}

TEST(EncryptedFileReader, WithoutKeysNothingOpens) {
    TempProgramFolder prog;
    ScopedKeys keys;
    prog.Write("s.kq", Seal(kXml, keys.sealed()));
    prog.Write("b.kq", EncryptBlocks(PadBlocks(kXml), keys.block()));
    // Both keys become absent for the process, while the files were encrypted with good keys
    // beforehand, so the missing keys alone make the reads fail.
    EncryptedFileReader::SetKeys({});
    std::string out;
    EXPECT_FALSE(EncryptedFileReader::ReadFile(L"s.kq", out));
    EXPECT_FALSE(EncryptedFileReader::ReadFile(L"b.kq", out));
    EXPECT_EQ(out, "");
}

TEST(EncryptedFileReader, KeysFromTheInstallationSetting) {
    namespace fs = std::filesystem;
    TempProgramFolder prog;
    const EncryptedFileKeys keys = kq_fixtures::RandomKeys();
    const std::string sealedHex = kq_fixtures::Hex(keys.sealed->data(), 32);
    const std::string blockHex = kq_fixtures::Hex(keys.block->data(), 16);
    prog.Write("s.kq", Seal(kXml, *keys.sealed));
    prog.Write("b.kq", EncryptBlocks(PadBlocks(kXml), *keys.block));
    // The comment line, CRLF endings, blank line and spaces around the block entry must all be
    // tolerated by the key parser.
    const fs::path file =
        prog.Write("Config/kq.keys", "# keys of this installation\r\nsealed = " + sealedHex +
                                         "\r\n\r\n  block=" + blockHex + "  \r\n");
    // Reloads first, since keys already held would hide a change to the file or the variables. The
    // block content is compared as well because that form has no tag to prove the key right.
    auto reads = [](bool sealed, bool block) {
        EncryptedFileReader::ReloadKeys();
        std::string out;
        EXPECT_EQ(EncryptedFileReader::ReadSealed(L"s.kq", out), sealed);
        EXPECT_EQ(EncryptedFileReader::ReadBlocks(L"b.kq", out) && out == kXml, block);
    };
    testing_support::DebugCapture debug;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    reads(true, true);
    // One group bit is enough for the whole file to be ignored, so both forms close.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    reads(false, false);
    EXPECT_NE(debug.All().find(L"kq.keys ignored"), std::wstring::npos);

    // Each variable takes the place of the file's entry; a malformed one leaves its form shut.
    fs::permissions(file, fs::perms::owner_read);
    ::setenv("VESK_KQ_BLOCK_KEY", "00112233", 1);
    // Eight hex digits are not the 32 needed, and the good block entry in the file does not step
    // in for the malformed variable.
    reads(true, false);
    ::setenv("VESK_KQ_BLOCK_KEY", blockHex.c_str(), 1);
    // The sealed entry is two digits short of 64 and there is no block entry, so only the variable
    // can open a form.
    prog.Write("Config/kq.keys", "sealed = " + sealedHex.substr(2) + "\n");
    fs::permissions(file, fs::perms::owner_read);
    reads(false, true);
    ::unsetenv("VESK_KQ_BLOCK_KEY");

    // The capture spans every reload above, including those with malformed or ignored settings,
    // and no key text may show up in it.
    const std::wstring all = debug.All();
    for (const std::string& hex : {sealedHex, blockHex, sealedHex.substr(2)}) {
        EXPECT_EQ(all.find(std::wstring(hex.begin(), hex.end())), std::wstring::npos);
    }
    EncryptedFileReader::ReloadKeys();
}

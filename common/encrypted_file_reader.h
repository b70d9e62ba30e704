// Reader of encrypted configuration files (the ".kq" twins of plain files).
//
// Two forms, tried in this order:
//  - sealed: 12-byte nonce, ciphertext, 16-byte tag (ChaCha20-Poly1305 IETF, no additional
//    data), at least 28 bytes;
//  - block: AES-128 ECB, a positive multiple of 16 bytes; after decryption a last byte v from
//    1 to 16 drops the last v bytes, any other value keeps the content whole.
//
// Keys are a deployment setting, never part of the program. On first use they are read from
//  - the file "Config\kq.keys" beside the program, which must be private to the program's
//    user (no group or other permission bits; otherwise it is ignored). Lines "name = value";
//    blank lines and lines starting with '#' are skipped:
//        sealed = <64 hex digits: the 32-byte key of the sealed form>
//        block  = <32 hex digits: the 16 bytes of the block form's key text>
//  - the environment variables VESK_KQ_SEALED_KEY and VESK_KQ_BLOCK_KEY (same hex values),
//    each of which takes the place of the file's entry.
// A key that is absent or malformed leaves its form unreadable (reads give false). Keys are
// never logged or shown.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

struct EncryptedFileKeys {
    std::optional<std::array<unsigned char, 32>> sealed;
    std::optional<std::array<unsigned char, 16>> block;
};

class EncryptedFileReader {
public:
    // One of the two forms, sealed first.
    static bool ReadFile(const std::wstring& path, std::string& out);
    static bool ReadSealed(const std::wstring& path, std::string& out);
    // Authenticates and decrypts one sealed file image; false (and empty output) when it is
    // too short, fails to verify, there is no key or the crypto library cannot start.
    static bool OpenSealed(const std::string& image, std::string& out);
    static bool ReadBlocks(const std::wstring& path, std::string& out);
    // Decrypts in place; the plain length after the padding rule, or -1 when the length is 0,
    // not a multiple of 16, beyond int, or there is no block key.
    static int DecryptBlocks(unsigned char* buffer, size_t length);
    // The read, then the bytes up to the first NUL as UTF-8 text.
    static bool ReadSealedText(const std::wstring& path, std::wstring& out);
    static bool ReadBlocksText(const std::wstring& path, std::wstring& out);

    // Replaces the keys for this process (tests; a host that holds them otherwise).
    static void SetKeys(const EncryptedFileKeys& keys);
    // Drops the keys held, so the next read takes the installation's setting again.
    static void ReloadKeys();
};

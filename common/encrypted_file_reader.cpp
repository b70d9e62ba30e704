/*
 * Turns an encrypted configuration file into plain bytes or text, from either a sealed form
 * (ChaCha20-Poly1305) or AES-128 blocks; ReadFile tries them in that order. Each decryption works
 * on a short-lived copy of the keys, taken from one process-wide store behind a mutex. The store
 * fills itself on first use from the key file and then the environment, unless SetKeys has
 * supplied the keys; ReloadKeys empties it so that the next use loads again. Unusable key material
 * is reported on the debug output.
 */
#include "common/encrypted_file_reader.h"

#include <sodium.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string_view>

#include "common/aes128.h"
#include "common/file_bytes.h"
#include "platform/win/codepage.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/system.h"

namespace {

constexpr size_t kNonceBytes = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_chacha20poly1305_IETF_ABYTES;
static_assert(kNonceBytes == 12 && kTagBytes == 16 && crypto_aead_chacha20poly1305_IETF_KEYBYTES == 32);

constexpr wchar_t kKeyFile[] = L"Config\\kq.keys";
constexpr size_t kKeyFileMaxBytes = 4096;

// The bytes are zeroed before the optionals are reset, because a reset alone would leave them in
// memory.
void Wipe(EncryptedFileKeys& keys) {
    if (keys.sealed) sodium_memzero(keys.sealed->data(), keys.sealed->size());
    if (keys.block) sodium_memzero(keys.block->data(), keys.block->size());
    keys = {};
}

void Wipe(std::string& s) {
    sodium_memzero(s.data(), s.size());
    s.clear();
}

void Report(const wchar_t* what) {
    std::wstring line = L"[EncryptedFileReader] ";
    line += what;
    line += L"\n";
    win::OutputDebugStringW(line.c_str());
}

// Accepts exactly two digits per byte, so 32 for a 16-byte key. sodium_hex2bin stops at the first
// character that is not a hex digit, hence the check that `end` reached the end of the text. A
// failure also drops the key that was there before.
template <size_t N>
bool ParseHexKey(std::string_view hex, std::optional<std::array<unsigned char, N>>& key) {
    std::array<unsigned char, N> bin{};
    size_t binLength = 0;
    const char* end = nullptr;
    bool ok =
        sodium_hex2bin(bin.data(), bin.size(), hex.data(), hex.size(), nullptr, &binLength, &end) == 0 &&
        binLength == N && end == hex.data() + hex.size();
    if (ok) {
        key = bin;
    } else if (key) {
        sodium_memzero(key->data(), key->size());
        key.reset();
    }
    sodium_memzero(bin.data(), bin.size());
    return ok;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

void SetNamedKey(std::string_view name, std::string_view hex, EncryptedFileKeys& keys,
                 const wchar_t* source) {
    bool ok = true;
    if (name == "sealed") {
        ok = ParseHexKey(hex, keys.sealed);
    } else if (name == "block") {
        ok = ParseHexKey(hex, keys.block);
    } else {
        return;
    }
    // The report names the source and the key but not the value, which keeps key text out of the
    // debug output.
    if (!ok) {
        std::wstring what = source;
        what += L": the value of \"" + win::Utf8ToWideStrict(name) + L"\" is not a key of the right length";
        Report(what.c_str());
    }
}

// Reads `name = hex` lines; blank lines, # comments and lines without = are skipped, and a
// repeated name overrides the earlier one. A missing file is normal and goes unreported.
void LoadKeyFile(EncryptedFileKeys& keys) {
    std::string bytes;
    switch (win::ReadPrivateFile(kKeyFile, kKeyFileMaxBytes, bytes)) {
        case win::PrivateFileStatus::Ok:
            break;
        case win::PrivateFileStatus::Missing:
            return;
        case win::PrivateFileStatus::NotPrivate:
            Report(L"Config\\kq.keys ignored: other users may access it");
            return;
        case win::PrivateFileStatus::TooLarge:
        case win::PrivateFileStatus::Unreadable:
            Report(L"Config\\kq.keys ignored: it cannot be read as a key file");
            return;
    }
    std::string_view rest(bytes);
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        SetNamedKey(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), keys, kKeyFile);
    }
    // The lines were views into `bytes`, so it can be wiped only after the loop.
    Wipe(bytes);
}

void LoadEnvironmentKey(const wchar_t* variable, std::string_view name, EncryptedFileKeys& keys) {
    wchar_t buffer[130] = {};
    // An empty variable and a missing one both return 0; clearing the last error first lets the
    // next check tell them apart.
    win::SetLastError(win::ERROR_SUCCESS);
    win::DWORD n = win::GetEnvironmentVariableW(variable, buffer, sizeof buffer / sizeof buffer[0]);
    if (n == 0 && win::GetLastError() == win::ERROR_ENVVAR_NOT_FOUND) return;
    std::string hex;
    // A value that does not fit returns the size needed, 130 or more, so hex stays empty and is
    // rejected as a bad key.
    if (n < sizeof buffer / sizeof buffer[0]) hex = win::WideToUtf8Strict(std::wstring_view(buffer, n));
    SetNamedKey(name, Trim(hex), keys, variable);
    sodium_memzero(buffer, sizeof buffer);
    Wipe(hex);
}

// The environment comes last, so a variable that is set takes precedence over the key file.
EncryptedFileKeys LoadInstalledKeys() {
    EncryptedFileKeys keys;
    LoadKeyFile(keys);
    LoadEnvironmentKey(L"VESK_KQ_SEALED_KEY", "sealed", keys);
    LoadEnvironmentKey(L"VESK_KQ_BLOCK_KEY", "block", keys);
    return keys;
}

struct KeyStore {
    std::mutex m;
    bool loaded = false;
    EncryptedFileKeys keys;
};

// Never destroyed, so the store remains usable while other static objects are being torn down.
KeyStore& Store() {
    static KeyStore* store = new KeyStore;
    return *store;
}

// A copy of the keys for one operation, wiped when the operation ends.
class KeysInUse {
public:
    KeysInUse() {
        KeyStore& s = Store();
        std::lock_guard<std::mutex> g(s.m);
        // Loading happens under the lock, so threads arriving together load once. The flag is set
        // even when no key was found, so the sources are not read again until ReloadKeys.
        if (!s.loaded) {
            s.keys = LoadInstalledKeys();
            s.loaded = true;
        }
        keys_ = s.keys;
    }
    ~KeysInUse() { Wipe(keys_); }
    KeysInUse(const KeysInUse&) = delete;
    KeysInUse& operator=(const KeysInUse&) = delete;
    const EncryptedFileKeys* operator->() const { return &keys_; }

private:
    EncryptedFileKeys keys_;
};

bool SodiumReady() {
    // A failed start is a failed read, never an exception out of the reader.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool BytesToText(const std::string& bytes, std::wstring& out) {
    // Text ends at the first NUL. Without one, find returns npos, the largest value, and min picks
    // the full size.
    std::string_view text(bytes.data(), std::min(bytes.find('\0'), bytes.size()));
    out = win::Utf8ToWideStrict(text);
    return text.empty() || !out.empty();
}

}  // namespace

// The sealed form goes first because its tag rejects foreign data, while the block form would
// accept nearly any whole number of blocks.
bool EncryptedFileReader::ReadFile(const std::wstring& path, std::string& out) {
    return ReadSealed(path, out) || ReadBlocks(path, out);
}

bool EncryptedFileReader::ReadSealed(const std::wstring& path, std::string& out) {
    out.clear();
    std::string image;
    return ReadFileBytes(path, image) && OpenSealed(image, out);
}

bool EncryptedFileReader::OpenSealed(const std::string& image, std::string& out) {
    out.clear();
    // The image is a 12-byte nonce, the ciphertext and a 16-byte tag: 28 bytes hold an empty text,
    // 80 bytes hold 52.
    if (image.size() < kNonceBytes + kTagBytes || !SodiumReady()) return false;
    KeysInUse keys;
    if (!keys->sealed) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    std::string plain(image.size() - kNonceBytes - kTagBytes, '\0');
    unsigned long long plainLength = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, bytes + kNonceBytes,
            image.size() - kNonceBytes, nullptr, 0, bytes, keys->sealed->data()) != 0) {
        return false;
    }
    plain.resize(static_cast<size_t>(plainLength));
    out = std::move(plain);
    return true;
}

bool EncryptedFileReader::ReadBlocks(const std::wstring& path, std::string& out) {
    out.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes) || bytes.empty()) return false;
    int length = DecryptBlocks(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    if (length < 0) return false;
    bytes.resize(static_cast<size_t>(length));
    out = std::move(bytes);
    return true;
}

int EncryptedFileReader::DecryptBlocks(unsigned char* buffer, size_t length) {
    if (!buffer || length == 0 || length % 16 != 0 || length > INT_MAX) return -1;
    KeysInUse keys;
    if (!keys->block) return -1;
    if (!Aes128DecryptBlocks(keys->block->data(), buffer, length)) return -1;
    // The last byte gives the padding length when it is 1 to 16; otherwise nothing is removed. For
    // 32 bytes, a last byte of 5 gives 27 and one of 62 gives 32. A single block ending in 16
    // gives 0, which is a valid empty result.
    unsigned pad = buffer[length - 1];
    return static_cast<int>(pad >= 1 && pad <= 16 ? length - pad : length);
}

bool EncryptedFileReader::ReadSealedText(const std::wstring& path, std::wstring& out) {
    out.clear();
    std::string bytes;
    return ReadSealed(path, bytes) && BytesToText(bytes, out);
}

bool EncryptedFileReader::ReadBlocksText(const std::wstring& path, std::wstring& out) {
    out.clear();
    std::string bytes;
    return ReadBlocks(path, bytes) && BytesToText(bytes, out);
}

// Replaces both keys; one that is absent in `keys` stays absent, since marking the store as loaded
// keeps the file and environment from being read.
void EncryptedFileReader::SetKeys(const EncryptedFileKeys& keys) {
    KeyStore& s = Store();
    std::lock_guard<std::mutex> g(s.m);
    Wipe(s.keys);
    s.keys = keys;
    s.loaded = true;
}

void EncryptedFileReader::ReloadKeys() {
    KeyStore& s = Store();
    std::lock_guard<std::mutex> g(s.m);
    Wipe(s.keys);
    s.loaded = false;
}

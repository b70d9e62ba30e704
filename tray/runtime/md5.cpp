/*
 * Keeps a libcrypto digest context whose null pointer is the one mark of failure: construction,
 * copying and Update reset it when a call fails, after which Update does nothing and HexDigest
 * returns an empty string.
 */
#include "tray/runtime/md5.h"

#include <openssl/evp.h>

void Md5::Free::operator()(EVP_MD_CTX* context) const {
    EVP_MD_CTX_free(context);
}

Md5::Md5() : context_(EVP_MD_CTX_new()) {
    if (context_ && EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1) context_.reset();
}

Md5::Md5(const Md5& other) : context_(EVP_MD_CTX_new()) {
    if (context_ && (!other.context_ || EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) != 1))
        context_.reset();
}

Md5& Md5::operator=(const Md5& other) {
    // The copy is made first and its context moved in, so a failed copy leaves this object failed
    // and not holding its old bytes.
    if (this != &other) context_ = std::move(Md5(other).context_);
    return *this;
}

Md5::~Md5() = default;

void Md5::Update(const char* bytes, unsigned length) {
    if (!bytes || length == 0 || !context_) return;
    if (EVP_DigestUpdate(context_.get(), bytes, length) != 1) context_.reset();
}

std::string Md5::HexDigest() {
    // The completion runs on a copy, so that later Update calls build on what came before.
    Md5 done(*this);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!done.context_ || EVP_DigestFinal_ex(done.context_.get(), digest, &size) != 1 || size != 16)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (unsigned k = 0; k < 16; ++k) {
        // The high half of the byte comes first: 0xD4 is written as "d4".
        text[2 * k] = kHex[digest[k] >> 4];
        text[2 * k + 1] = kHex[digest[k] & 0x0F];
    }
    return text;
}

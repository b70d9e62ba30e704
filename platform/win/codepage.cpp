/*
 * Converts text between UTF-8, GBK and wide strings whose units are whole code points, and builds
 * random GUIDs. The Windows-style calls check their arguments, pick a coder by code page and pass
 * the result to one copy step that applies the length rules; UTF-8 with a large enough destination
 * is converted straight into it. UTF-8 is handled by code here, while GBK goes through iconv with
 * descriptors kept per thread and reset before each text. Faulty UTF-8 becomes U+FFFD unless the
 * caller's flag asks for failure.
 */
#include "platform/win/codepage.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <iconv.h>
#include <sys/random.h>

#include "platform/win/system.h"

namespace win {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

// Decodes one sequence at `p` (at least one byte). Returns the bytes consumed.
size_t DecodeOne(const unsigned char* p, size_t n, char32_t* out) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    // The lead byte fixes the length and the range of the second byte. C0 and C1 could only start
    // overlong forms, and F5 and up would pass U+10FFFF, so they end in the last branch as single
    // faulty bytes.
    size_t len;
    unsigned char lo1 = 0x80, hi1 = 0xBF;
    char32_t cp;
    if (InRange(b0, 0xC2, 0xDF)) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (InRange(b0, 0xE0, 0xEF)) {
        len = 3;
        cp = b0 & 0x0F;
        // E0 A0 80 is U+0800, so a lower second byte would be overlong; ED 9F BF is U+D7FF, so a
        // higher one would encode a surrogate.
        if (b0 == 0xE0) lo1 = 0xA0;
        if (b0 == 0xED) hi1 = 0x9F;
    } else if (InRange(b0, 0xF0, 0xF4)) {
        len = 4;
        cp = b0 & 0x07;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of what four bytes may
        // encode.
        if (b0 == 0xF0) lo1 = 0x90;
        if (b0 == 0xF4) hi1 = 0x8F;
    } else {
        *out = kReplacement;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        if (i >= n) {
            *out = kReplacement;
            return i;
        }
        const unsigned char lo = i == 1 ? lo1 : 0x80;
        const unsigned char hi = i == 1 ? hi1 : 0xBF;
        // The offending byte is not consumed, so the caller decodes it afresh: E4 B8 followed by
        // "x" gives one U+FFFD and then the "x". Since i is at least 1, the caller still moves
        // forward.
        if (!InRange(p[i], lo, hi)) {
            *out = kReplacement;
            return i;
        }
        // Each continuation byte adds six bits: E4 B8 AD goes from 4 to 0x138 to 0x4E2D.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *out = cp;
    return len;
}

bool IsScalar(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// One converter per thread and direction; iconv descriptors are not thread-safe.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        // iconv_open reports failure as -1, which is no descriptor and must not be closed.
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

iconv_t GbkToWide() {
    // Opened on a thread's first call and closed when that thread ends, so the returned descriptor
    // must stay on the calling thread.
    thread_local Iconv cd("WCHAR_T", "CP936");
    return cd.ok() ? cd.get() : reinterpret_cast<iconv_t>(-1);
}

iconv_t WideToGbk() {
    thread_local Iconv cd("CP936", "WCHAR_T");
    return cd.ok() ? cd.get() : reinterpret_cast<iconv_t>(-1);
}

template <class Out>
int CopyOut(const Out& text, typename Out::value_type* dest, int destLength) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(text.size());
    // A length query is answered before dest is looked at, so dest may be null here. A destination
    // that is too short gets nothing, not a partial copy.
    if (destLength == 0) return needed;
    if (!dest || destLength < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, text.data(), text.size() * sizeof(typename Out::value_type));
    return needed;
}

}  // namespace

// No step writes more units than it consumes bytes, which is why room for utf8.size() units is
// enough without a bounds check in the loop.
size_t Utf8ToWideStrictInto(std::string_view utf8, wchar_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    wchar_t* o = out;
    size_t i = 0;
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            // Runs of ASCII, eight bytes at a time.
            while (i + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                // The mask tests the top bit of all eight bytes at once, so the byte order of the
                // word does not matter. On a hit, the bytewise loop below takes the ASCII bytes
                // left before the first non-ASCII one.
                if (word & 0x8080808080808080ull) break;
                for (int k = 0; k < 8; ++k) o[k] = static_cast<wchar_t>(p[i + k]);
                o += 8;
                i += 8;
            }
            while (i < n && p[i] < 0x80) *o++ = static_cast<wchar_t>(p[i++]);
            continue;
        }
        // The usual well-formed sequences whose second byte may be any continuation byte;
        // everything else (E0, ED, four bytes, faults) takes the full rules.
        if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            *o++ = static_cast<wchar_t>(((b0 & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            continue;
        }
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9. Starting at C2 keeps the overlong leads C0 and C1
        // out of this path.
        if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            *o++ = static_cast<wchar_t>(((b0 & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        char32_t c;
        i += DecodeOne(p + i, n - i, &c);
        *o++ = static_cast<wchar_t>(c);
    }
    return static_cast<size_t>(o - out);
}

size_t WideToUtf8StrictInto(std::wstring_view wide, char* out, bool keepSurrogates) {
    char* o = out;
    for (const wchar_t unit : wide) {
        auto c = static_cast<uint32_t>(unit);
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            o[0] = static_cast<char>(0xC0 | (c >> 6));
            o[1] = static_cast<char>(0x80 | (c & 0x3F));
            o += 2;
        } else if (c < 0x10000) {
            // U+FFFD takes three bytes as well, so keepSurrogates changes the bytes but not the
            // length.
            if (c >= 0xD800 && c <= 0xDFFF && !keepSurrogates) c = kReplacement;
            // For U+4E2D the top four bits are 4, giving E4; the middle six are 0x38, giving B8;
            // the low six are 0x2D, giving AD.
            o[0] = static_cast<char>(0xE0 | (c >> 12));
            o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<char>(0x80 | (c & 0x3F));
            o += 3;
        } else if (c <= 0x10FFFF) {
            o[0] = static_cast<char>(0xF0 | (c >> 18));
            o[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            o[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[3] = static_cast<char>(0x80 | (c & 0x3F));
            o += 4;
        } else {
            // The unsigned cast brings negative units here too, as values far above U+10FFFF.
            o[0] = static_cast<char>(0xEF);  // U+FFFD
            o[1] = static_cast<char>(0xBF);
            o[2] = static_cast<char>(0xBD);
            o += 3;
        }
    }
    return static_cast<size_t>(o - out);
}

std::wstring Utf8ToWideStrict(std::string_view utf8) {
    std::wstring out(utf8.size(), L'\0');
    out.resize(Utf8ToWideStrictInto(utf8, out.data()));
    return out;
}

std::string WideToUtf8Strict(std::wstring_view wide) {
    std::string out(wide.size() * 4, '\0');
    out.resize(WideToUtf8StrictInto(wide, out.data()));
    return out;
}

std::wstring AnsiToWide(std::string_view ansi) {
    std::wstring out;
    iconv_t cd = GbkToWide();
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    // The descriptor is reused between calls; this puts it back in its initial state so that
    // nothing of an earlier text leaks into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> in(ansi.begin(), ansi.end());
    char* src = in.data();
    size_t left = in.size();
    wchar_t buffer[256];
    while (left > 0) {
        char* dst = reinterpret_cast<char*>(buffer);
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // Appended before the error check, because characters converted ahead of a fault or a full
        // buffer are already in it.
        out.append(buffer, (sizeof buffer - room) / sizeof(wchar_t));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no fault: iconv has moved src and left past what it converted, so
            // the next round carries on from there.
            if (errno == E2BIG) continue;
            // An invalid byte, or a sequence cut off by the end: one replacement, go on.
            out.push_back(kReplacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (errno == EINVAL) break;
            // iconv stops at the start of the invalid sequence. Skipping one byte lets the next be
            // tried as a fresh start, so 61 FF 62 keeps its "b".
            ++src;
            --left;
        }
    }
    return out;
}

std::string WideToAnsi(std::wstring_view wide) {
    std::string out;
    iconv_t cd = WideToGbk();
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::wstring in(wide);
    char* src = reinterpret_cast<char*>(in.data());
    // iconv counts bytes, not units, on the wide side as well.
    size_t left = in.size() * sizeof(wchar_t);
    char buffer[512];
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, sizeof buffer - room);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            out.push_back('?');  // the system's default character
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (left < sizeof(wchar_t)) break;
            // Skips the whole unit that has no GBK form; a smaller step would leave src in the
            // middle of a character.
            src += sizeof(wchar_t);
            left -= sizeof(wchar_t);
        }
    }
    // Flush any shift state.
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, sizeof buffer - room);
    return out;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest,
                        int destLength) {
    if (!source || sourceLength < -1 || destLength < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the NUL is part of the input and is counted in the result, so a six-byte text of two
    // characters returns 3.
    size_t n = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    std::string_view in(source, n);
    std::wstring out;
    if (codePage == CP_UTF8) {
        // With room for the longest result, straight into the destination.
        if (!(flags & MB_ERR_INVALID_CHARS) && dest && static_cast<size_t>(destLength) >= n)
            return static_cast<int>(Utf8ToWideStrictInto(in, dest));
        // Length queries, short destinations and strict checking come through a temporary, which
        // gives the exact length and leaves dest untouched on failure.
        out = Utf8ToWideStrict(in);
        // Well-formed input round-trips exactly; anything else held an ill-formed sequence.
        if ((flags & MB_ERR_INVALID_CHARS) && WideToUtf8Strict(out) != in) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_GBK) {
        out = AnsiToWide(in);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyOut(out, dest, destLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest,
                        int destLength, LPCSTR, BOOL* usedDefault) {
    if (!source || sourceLength < -1 || destLength < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = sourceLength == -1 ? std::wcslen(source) + 1 : static_cast<size_t>(sourceLength);
    std::wstring_view in(source, n);
    std::string out;
    if (usedDefault) *usedDefault = FALSE;
    if (codePage == CP_UTF8) {
        if (flags & WC_ERR_INVALID_CHARS) {
            // Checked before any conversion, so a surrogate or a value above U+10FFFF fails with
            // dest unwritten.
            for (wchar_t c : in) {
                if (!IsScalar(static_cast<char32_t>(c))) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
            }
        }
        // Four bytes per unit is the worst case. Dividing destLength, rather than multiplying n,
        // cannot overflow; 8 bytes of room take up to 2 units directly.
        if (dest && static_cast<size_t>(destLength) / 4 >= n)
            return static_cast<int>(WideToUtf8StrictInto(in, dest));
        out = WideToUtf8Strict(in);
    } else if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_GBK) {
        out = WideToAnsi(in);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyOut(out, dest, destLength);
}

HRESULT CoCreateGuid(GUID* out) {
    if (!out) return E_FAIL;
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest until all 16 are there.
        ssize_t r = getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return E_FAIL;
        }
        got += static_cast<size_t>(r);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // The fields are assembled with the first byte highest, independent of the machine's byte
    // order. That puts the version digit from byte 6 in the top four bits of Data3, and the
    // variant bits from byte 8 in Data4[0].
    out->Data1 =
        (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    out->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    out->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(out->Data4, bytes + 8, 8);
    return S_OK;
}

}  // namespace win

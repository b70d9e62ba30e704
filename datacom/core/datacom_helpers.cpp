/*
 * Gives the request families shared helpers for user queries, file reading and text handling. The
 * two user queries take the data manager for the length of one call and have a fixed answer when
 * there is none. The other functions use only their arguments, and the file and decoding helpers
 * handle raw bytes, so embedded NULs survive.
 */
#include "datacom/core/datacom_helpers.h"

#include <cstdint>
#include <limits>

#include "common/text.h"
#include "datacom/core/data_mgr_ref.h"
#include "platform/mfc/file.h"

std::string QueryUserGroupID(const std::string& groupId) {
    DataMgrRef mgr;
    if (!mgr) return std::string();
    const char* text = mgr->ConvertUserGroupID(groupId.c_str());
    // The text is copied into the result before `mgr` gives up its reference.
    return text ? std::string(text) : std::string();
}

bool QueryUserPower(const std::string& key, QZUserPowerV2** out) {
    DataMgrRef mgr;
    if (!mgr) return true;
    return mgr->GetUserPower(key, out);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    try {
        mfc::CFile file;
        if (!file.Open(Utf8ToWide(path).c_str(),
                       mfc::CFile::modeRead | mfc::CFile::typeBinary | mfc::CFile::shareDenyNone))
            return false;
        const win::ULONGLONG length = file.GetLength();
        // The read takes a 32-bit count: a longer file cannot be read whole.
        if (length > std::numeric_limits<win::UINT>::max()) return false;
        // `out` is first changed here, so a file that cannot be opened or is too long leaves the
        // caller's text as it was. A failure after this point does not.
        out.assign(static_cast<size_t>(length), '\0');
        const win::UINT read = length ? file.Read(out.data(), static_cast<win::UINT>(length)) : 0;
        file.Close();
        // A file that shrinks between the two calls gives a short read, which counts as failure.
        return read == length;
    } catch (...) {
        return false;
    }
}

void SafeStrCopy(char* destination, const char* source) {
    SafeStrCopy(destination, 32, source);
}

std::string HexXorDecode(const std::string& key, const std::string& hex) {
    if (key.empty() || hex.empty() || hex.size() % 2 != 0) return std::string();
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        // std::stoi stops at the first character that is not a hex digit, so "4 " gives 4.
        const int value = std::stoi(hex.substr(i, 2), nullptr, 16);
        // `out.size()` is still the index of the byte being decoded, so a two-byte key serves
        // bytes 0, 1, 2, 3 with key bytes 0, 1, 0, 1.
        out.push_back(static_cast<char>(static_cast<uint8_t>(value) ^
                                        static_cast<uint8_t>(key[out.size() % key.size()])));
    }
    return out;
}

bool SplitByComma(const std::wstring& text, std::vector<std::wstring>& out) {
    if (text.empty()) return false;
    std::wstring piece;
    for (wchar_t c : text) {
        if (c != L',') {
            piece.push_back(c);
            continue;
        }
        if (!piece.empty()) out.push_back(piece);
        piece.clear();
    }
    // The last piece has no comma after it and is added here. ",a,,b" gives "a" in the loop and
    // "b" at this point.
    if (!piece.empty()) out.push_back(piece);
    return !out.empty();
}

/*
 * Turns the user information and proxy files into checked in-memory values. Both record formats go
 * through one template that compares the file's length with its record count before it sizes the
 * output, and callers then cut text out of the raw records with the field functions. Those clamp
 * through FieldBytes, so a field descriptor cannot lead past the record size it is given. Proxy
 * settings take another path: decrypt, parse, then copy the values of the expected kind into the
 * caller's variables.
 */
#include "tray/runtime/local_data_files.h"

#include <algorithm>
#include <cstring>

#include <json/json.h>

#include "common/encrypted_file_reader.h"
#include "common/file_bytes.h"
#include "common/text.h"
#include "common/utf16.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/paths.h"

namespace {

constexpr size_t kCountOffset = kUserInfoHeaderSize;
constexpr size_t kRecordsOffset = kCountOffset + 4;

// The field's bytes inside the record.
std::pair<const uint8_t*, size_t> FieldBytes(const uint8_t* record, size_t recordSize, RecordField field) {
    if (field.offset >= recordSize) return {record, 0};
    // The check above keeps this subtraction from wrapping. Offset 3580 with size 100 in a
    // 3582-byte record gives 2 bytes.
    return {record + field.offset, std::min(field.size, recordSize - field.offset)};
}

template <size_t RecordSize>
bool ReadRecords(const std::wstring& path, UserInfoHeader& header,
                 std::vector<std::array<uint8_t, RecordSize>>& records) {
    if (path.empty()) return false;
    records.clear();
    header.fill(0);
    std::string bytes;
    if (!ReadWholeMappedFile(path, bytes) || bytes.size() < kRecordsOffset) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Unsigned shifts keep the top byte out of a sign bit until the final cast, which turns FF FF
    // FF FF into -1 for the test below to reject.
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(data[kCountOffset]) |
                                               static_cast<uint32_t>(data[kCountOffset + 1]) << 8 |
                                               static_cast<uint32_t>(data[kCountOffset + 2]) << 16 |
                                               static_cast<uint32_t>(data[kCountOffset + 3]) << 24);
    // The product is taken in 64 bits so that a huge count cannot wrap into a matching length. One
    // 3582-byte record needs exactly 4109 bytes. Passing this also bounds the resize and the
    // copies by what was really read.
    if (count <= 0 || bytes.size() != kRecordsOffset + static_cast<uint64_t>(count) * RecordSize)
        return false;
    std::memcpy(header.data(), data, kUserInfoHeaderSize);
    records.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < records.size(); ++i) {
        std::memcpy(records[i].data(), data + kRecordsOffset + i * RecordSize, RecordSize);
    }
    return true;
}

}  // namespace

bool ReadWholeMappedFile(const std::wstring& path, std::string& out) {
    if (!ReadFileBytes(path, out) || out.empty()) {
        out.clear();
        return false;
    }
    return true;
}

std::string NarrowFieldOf(const uint8_t* record, size_t recordSize, RecordField field) {
    const auto [bytes, size] = FieldBytes(record, recordSize, field);
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, size));
}

std::wstring WideFieldOf(const uint8_t* record, size_t recordSize, RecordField field) {
    const auto [bytes, size] = FieldBytes(record, recordSize, field);
    std::u16string units;
    // Testing i + 1 drops an odd last byte. A 24-byte field yields at most 12 units.
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Utf16ToWide(units);
}

std::wstring GetUserInfoFilePath(const std::string& suffix) {
    return GetCommonDataFilePath(L"UserInfo" + Utf8ToWide(suffix) + L".data");
}

bool ReadUserInfoRecords(const std::wstring& path, UserInfoHeader& header,
                         std::vector<UserInfoRecord>& records) {
    return ReadRecords(path, header, records);
}

bool ReadUserInfoV2Records(const std::wstring& path, UserInfoHeader& header,
                           std::vector<UserInfoV2Record>& records) {
    return ReadRecords(path, header, records);
}

std::wstring GetProxyDataPath() {
    const std::wstring folder = GetCurrentCommonDir();
    if (folder.empty()) return std::wstring();
    // The result is not checked: the path is returned either way, and a reader then fails on the
    // file itself.
    if (!IsExistingFolder(folder)) MakeDirectory(folder);
    return folder + L"\\ProxyData.data";
}

bool ReadProxyData(int32_t& userProxyType, int32_t& proxyType, std::string& host, int32_t& port,
                   std::string& userName, std::string& password) {
    const std::wstring path = GetProxyDataPath();
    if (path.empty()) return false;
    std::string plain;
    if (!EncryptedFileReader::ReadFile(path, plain)) return false;
    Json::Value root;
    if (!JsonParseText(plain, root) || !root.isObject()) return false;
    // This is tested before any output is written, so a rejected file leaves the caller's values
    // alone.
    if (!root["UserProxyType"].isInt()) return false;
    userProxyType = root["UserProxyType"].asInt();
    if (root["ProxyType"].isInt()) proxyType = root["ProxyType"].asInt();
    if (root["Port"].isInt()) port = root["Port"].asInt();
    if (root["Domain"].isString()) host = root["Domain"].asString();
    if (root["UserName"].isString()) userName = root["UserName"].asString();
    if (root["Password"].isString()) password = root["Password"].asString();
    return true;
}

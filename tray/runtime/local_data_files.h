// The main client's data files that the tray program reads and never writes: the user
// information files and the proxy settings (the self-selected stock file: self_stock.h).
//
// They are read with plain reads bounded by the file's size when it is opened; a file that
// its writer truncates meanwhile fails the read instead of ending the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole file; false when it is missing, empty, a folder or shorter than its size by the
// time it is read.
bool ReadWholeMappedFile(const std::wstring& path, std::string& out);

// User-information files "UserInfo<suffix>.data": a 523-byte header, a record count (int32,
// little-endian, not 0) at 523 and the records back to back from 527. A file counts only when
// its length is exactly 527 + count x record size.
constexpr size_t kUserInfoHeaderSize = 523;
constexpr size_t kUserInfoRecordSize = 3582;    // the file without suffix
constexpr size_t kUserInfoV2RecordSize = 1022;  // the "V2" file
using UserInfoHeader = std::array<uint8_t, kUserInfoHeaderSize>;
using UserInfoRecord = std::array<uint8_t, kUserInfoRecordSize>;
using UserInfoV2Record = std::array<uint8_t, kUserInfoV2RecordSize>;

// A text field of a record: 8-bit text, or UTF-16LE units.
struct RecordField {
    size_t offset;
    size_t size;  // bytes
};
namespace user_info {
constexpr RecordField kNickname{0, 512};
constexpr RecordField kToken{768, 127};
constexpr RecordField kStatSid{1022, 512};
constexpr RecordField kStatReffer{1534, 512};
constexpr RecordField kStatBid{2046, 24};
constexpr RecordField kOrgCode{2198, 128};
constexpr RecordField kAppVersion{2326, 40};
constexpr RecordField kSoftName{2366, 64};
constexpr RecordField kStatProject{2430, 512};
constexpr RecordField kDistinctId{3454, 127};
// Of the "V2" record.
constexpr RecordField kUserName{0, 256};
}  // namespace user_info

// A field's text up to its first NUL, or to the field's end when no NUL comes first. The wide
// form takes UTF-16LE units and gives code points.
// A field that reaches beyond the record is cut at the record's end.
std::string NarrowFieldOf(const uint8_t* record, size_t recordSize, RecordField field);
std::wstring WideFieldOf(const uint8_t* record, size_t recordSize, RecordField field);
template <size_t N>
std::string NarrowField(const std::array<uint8_t, N>& record, RecordField field) {
    return NarrowFieldOf(record.data(), N, field);
}
template <size_t N>
std::wstring WideField(const std::array<uint8_t, N>& record, RecordField field) {
    return WideFieldOf(record.data(), N, field);
}

// program folder\Data\Common\UserInfo<suffix>.data
std::wstring GetUserInfoFilePath(const std::string& suffix);
// The records of a file; false (records empty, header zero) when the file does not count.
bool ReadUserInfoRecords(const std::wstring& path, UserInfoHeader& header,
                         std::vector<UserInfoRecord>& records);
bool ReadUserInfoV2Records(const std::wstring& path, UserInfoHeader& header,
                           std::vector<UserInfoV2Record>& records);

// GetCurrentCommonDir()\ProxyData.data, its folder created (one level) when missing; empty
// when that folder is.
std::wstring GetProxyDataPath();
// The proxy settings: always encrypted (no plain form), a JSON object whose "UserProxyType"
// must be a 32-bit integer for the file to count. "ProxyType" and "Port" (integers) and
// "Domain", "UserName" and "Password" (strings) are stored when they have their kind;
// otherwise their output stays as it was. The password is user data: it is never logged.
bool ReadProxyData(int32_t& userProxyType, int32_t& proxyType, std::string& host, int32_t& port,
                   std::string& userName, std::string& password);

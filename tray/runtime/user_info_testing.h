// Test fixtures: user-information files as the main client writes them.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tray/runtime/local_data_files.h"

namespace user_info_fixtures {

// Copies the raw bytes without a terminator and leaves the rest of the field as it was, so the
// record should come in zeroed. Ten characters for an 8-byte field keep the first eight.
template <size_t N>
void PutNarrow(std::array<uint8_t, N>& record, RecordField field, const std::string& text) {
    std::memcpy(record.data() + field.offset, text.data(), std::min(text.size(), field.size));
}

// UTF-16LE units.
template <size_t N>
void PutWide(std::array<uint8_t, N>& record, RecordField field, const std::u16string& text) {
    // Testing the high byte's index keeps both halves of a unit inside the field: with size 5,
    // units 0 and 1 fit and the fifth byte stays untouched.
    for (size_t i = 0; i < text.size() && 2 * i + 1 < field.size; ++i) {
        record[field.offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        record[field.offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// Header bytes 0, 1, 2, ..., the count (the number of records unless given) and the records.
template <size_t N>
std::string UserInfoFile(std::initializer_list<std::array<uint8_t, N>> records, int64_t count = -2) {
    std::string bytes;
    for (size_t i = 0; i < kUserInfoHeaderSize; ++i) bytes.push_back(static_cast<char>(i & 0xFF));
    // Only -2 means "use the real number"; another value is written as given, so -1 becomes FF FF
    // FF FF and a count can disagree with the records.
    const auto n = static_cast<uint32_t>(count == -2 ? static_cast<int64_t>(records.size()) : count);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((n >> shift) & 0xFF));
    for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    return bytes;
}

}  // namespace user_info_fixtures

// Small helpers the request families share.
#pragma once

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/datamgr/base_data.h"

// The data manager's text for a group id; empty without a data manager or for an unknown id.
std::string QueryUserGroupID(const std::string& groupId);
// The data manager's answer (it points `out` at the right); true without a data manager, which
// leaves `out` as it was.
bool QueryUserPower(const std::string& key, QZUserPowerV2** out);
// Reads the whole file (UTF-8 path, shared for reading and writing). False when it cannot be
// opened or read whole, and for files of 4 GiB or more.
bool ReadWholeFile(const std::string& path, std::string& out);
// Bounded copy into a 32-byte field: at most 31 characters and a NUL. Nothing happens when
// either pointer is null.
void SafeStrCopy(char* destination, const char* source);
// Pairs of hex digits, each byte XORed with the key's bytes in turn. Empty for an empty key or
// text and for a text of odd length; a pair without a hex digit throws std::invalid_argument.
std::string HexXorDecode(const std::string& key, const std::string& hex);
// Appends the non-empty pieces between commas; true when the list is not empty afterwards.
bool SplitByComma(const std::wstring& text, std::vector<std::wstring>& out);

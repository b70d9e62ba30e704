// The user's self-selected stocks: the main client's watch list in groups, a JSON file per
// user, and the plain list of stocks of its ordinary groups that the data hub publishes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/stock_id.h"

struct QZSelfSSStock {
    std::string market;  // "sh", "sz", "bj", "AHZSECTOR" (any case)
    std::string code;
    std::string name;
    double price = 0;  // when it was added
    uint64_t createTime = 0;
    uint32_t isTop = 0;
};

struct QZSelfSSGroup {
    bool isDisplay = false;
    bool isDefault = false;
    std::string groupName;
    uint32_t groupId = 0;
    uint32_t groupType = 0;  // 0: an ordinary group, whose stocks are listed
    int32_t version = -1;
    uint32_t sort = 0;
    std::vector<QZSelfSSStock> stocks;
};

struct QZSelfSSData {
    uint32_t code = 0;
    std::wstring message;
    std::vector<QZSelfSSGroup> groups;
};

class QZLocalSelfSSHandler {
public:
    // Makes a text file's bytes UTF-8: a UTF-16 file (FF FE or FE FF) is converted, a UTF-8
    // byte-order mark is dropped, UTF-8 stays, anything else is taken as ANSI (GBK) text and
    // converted ("GetFileEncode FE_ANSI" is logged). Fewer than three bytes stay as they are;
    // false only for no bytes.
    static bool GetFileEncode(std::string& bytes);
    // The user's file "SelfSelectStock_<tag>.data" as UTF-8; false when it cannot be read or
    // is empty.
    static bool GetSelfSSData(const std::string& userName, const std::string& tag, std::string& out);
};

// The user's folder (Data\Common\<user> or "guest") with "SelfSelectStock_<tag>.data".
std::wstring GetSelfStockFilePath(const std::string& userName, const std::string& tag);

// Null when the text is not a JSON object, its "code" is negative or a group id cannot be
// taken as unsigned. Groups and stocks of the wrong kind are skipped.
std::shared_ptr<QZSelfSSData> ParseSelfSSData(const std::string& text);

// The stocks of the groups of type 0, in file order, whose market name is known; a code of 32
// characters or more is listed with an empty code.
std::vector<StockID> BuildSelfStockList(const QZSelfSSData* data);

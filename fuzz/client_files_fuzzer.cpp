// The main client's files the tray program reads: UserInfo.data, UserInfoV2.data, the proxy
// file (sealed here with the run's key, so its JSON is reached) and a self-selected stock file,
// the four parts of an input in that order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/encrypted_testing.h"
#include "fuzz/fuzz_support.h"
#include "tray/runtime/local_data_files.h"
#include "tray/runtime/self_stock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kq_fixtures::ScopedKeys* keys = new kq_fixtures::ScopedKeys();  // for the whole run
    static auto& folder = fuzz_support::Folder();
    auto parts = fuzz_support::SplitParts(data, size, 4);
    parts.resize(4);
    folder.Write("Data/Common/UserInfo.data", parts[0]);
    folder.Write("Data/Common/UserInfoV2.data", parts[1]);
    folder.Write("Data/Common/ProxyData.data", kq_fixtures::Seal(parts[2], keys->sealed()));
    folder.Write("Data/Common/u100/SelfSelectStock_System.data", parts[3]);

    UserInfoHeader header;
    std::vector<UserInfoRecord> records;
    if (ReadUserInfoRecords(GetUserInfoFilePath(""), header, records)) {
        namespace f = user_info;
        for (RecordField field : {f::kNickname, f::kToken, f::kStatSid, f::kDistinctId, f::kOrgCode}) {
            (void)NarrowField(records.front(), field);
            (void)WideField(records.back(), field);
        }
    }
    std::vector<UserInfoV2Record> recordsV2;
    if (ReadUserInfoV2Records(GetUserInfoFilePath("V2"), header, recordsV2)) {
        (void)WideField(recordsV2.front(), user_info::kUserName);
    }
    int32_t userProxyType = 0, proxyType = 0, port = 0;
    std::string host, userName, password;
    ReadProxyData(userProxyType, proxyType, host, port, userName, password);

    std::string text;
    if (QZLocalSelfSSHandler::GetSelfSSData("u100", "System", text)) {
        const auto parsed = ParseSelfSSData(text);
        (void)BuildSelfStockList(parsed.get());
    }
    return 0;
}

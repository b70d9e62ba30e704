/*
 * Gathers identity, device and configuration values from files and the system and hands out copies
 * of them. Load does the slow reading into local variables, publishes the results in one locked
 * block, then rebuilds the self-selected list, which depends on the user name just published.
 * Getters lock for one copy each, so two calls in a row may see values from different loads. The
 * mutex is not recursive, so no code here may call a locking method while holding it.
 */
#include "tray/runtime/data_center.h"

#include "common/text.h"
#include "common/utf16.h"
#include "platform/win/system.h"
#include "tray/runtime/local_data_files.h"
#include "tray/runtime/request_info.h"
#include "tray/runtime/self_stock.h"
#include "tray/runtime/system_facts.h"

namespace {

std::string WideFieldUtf8(const UserInfoRecord& record, RecordField field) {
    return WideToUtf8(WideField(record, field));
}

std::string SystemComputerName() {
    wchar_t buffer[256] = {};
    // On entry the size is the buffer's capacity; on success it is the length without the
    // terminator, which is why it can build the string directly.
    win::DWORD size = 256;
    if (!win::GetComputerNameW(buffer, &size)) return std::string();
    return WideToUtf8(std::wstring(buffer, size));
}

// Takes no lock itself: Load uses it on a local table, GetConfig under the hub's lock. It searches
// with find, so asking for an absent key adds nothing to the table.
std::string Lookup(const QZDataCenter::ConfigMap& config, const std::string& section,
                   const std::string& key) {
    const auto s = config.find(section);
    if (s == config.end()) return std::string();
    const auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

}  // namespace

QZDataCenter::QZDataCenter() = default;
QZDataCenter::~QZDataCenter() = default;

void QZDataCenter::Load() {
    auto proxy = std::make_shared<QZProxyData>();
    std::string deviceId = GetDiskSerial();
    std::string computerName = SystemComputerName();
    std::string osName, osVersion;
    GetOsVersionText(osName, osVersion);

    // The first record of each user-information file; all zero when the file does not count.
    UserInfoHeader header;
    UserInfoRecord user{};
    UserInfoV2Record userV2{};
    std::vector<UserInfoRecord> records;
    // front() needs an element, so a true result from the reader has to mean at least one record.
    if (ReadUserInfoRecords(GetUserInfoFilePath(""), header, records)) user = records.front();
    std::vector<UserInfoV2Record> recordsV2;
    if (ReadUserInfoV2Records(GetUserInfoFilePath("V2"), header, recordsV2)) userV2 = recordsV2.front();

    ConfigMap loaded;
    // The results of the loaders are not needed: a failed load leaves its table empty, and that is
    // published as it is.
    LoadUrlConfig(loaded);
    MarketMap markets;
    LoadMarketConfig(markets);
    QZDomainConfig domains;
    // Must precede the rewriting below, which uses the host map built here. It also writes the
    // channel number to "set.ini".
    LoadDomainConfig(domains);
    ConfigMap config;
    // Each value goes through the rewrite, not only addresses; one that begins with no host key,
    // such as "12", comes out unchanged. Sections without keys are kept.
    for (const auto& [section, keys] : loaded) {
        auto& rewritten = config[section];
        for (const auto& [key, value] : keys) rewritten[key] = RewriteUrlHost(domains, value);
    }

    int32_t userProxyType = 0;
    if (!ReadProxyData(userProxyType, proxy->proxyType, proxy->host, proxy->port, proxy->userName,
                       proxy->password)) {
        // A failed read may have filled some of the fields, so a fresh record replaces them all.
        proxy = std::make_shared<QZProxyData>();
    }

    namespace f = user_info;
    // Read from the local table before the swap, because afterwards config holds the previous
    // load's values.
    std::string serverId = Lookup(config, "common", "serverid");
    std::string clientType = Lookup(config, "common", "clienttype");
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Swapping leaves the old tables in the locals, so they are freed after the lock is
        // released.
        config_.swap(config);
        markets_.swap(markets);
        proxy_ = std::move(proxy);
        deviceId_ = std::move(deviceId);
        computerName_ = std::move(computerName);
        osName_ = std::move(osName);
        // The user name comes from the V2 file, while the token and the other identity fields come
        // from the first one.
        userName_ = NarrowField(userV2, f::kUserName);
        nickName_ = WideField(user, f::kNickname);
        token_ = NarrowField(user, f::kToken);
        appVersion_ = WideFieldUtf8(user, f::kAppVersion);
        orgCode_ = WideField(user, f::kOrgCode);
        softName_ = WideFieldUtf8(user, f::kSoftName);
        distinctId_ = NarrowField(user, f::kDistinctId);
        statProject_ = WideFieldUtf8(user, f::kStatProject);
        statSid_ = WideFieldUtf8(user, f::kStatSid);
        statReffer_ = WideFieldUtf8(user, f::kStatReffer);
        statBid_ = WideFieldUtf8(user, f::kStatBid);
        serverId_ = std::move(serverId);
        clientType_ = std::move(clientType);
    }
    // Called outside the locked block because it takes the same lock, and after it so that the new
    // user name selects the file.
    ReloadSelfStock();
}

void QZDataCenter::ReloadSelfStock() {
    const std::string userName = GetUserName();
    std::string text;
    // Text left by a failed read is discarded, so the list is then built from empty text.
    if (!QZLocalSelfSSHandler::GetSelfSSData(userName, "System", text)) text.clear();
    const std::shared_ptr<QZSelfSSData> data = ParseSelfSSData(text);
    auto list = std::make_shared<const std::vector<StockID>>(BuildSelfStockList(data.get()));
    std::lock_guard<std::mutex> lock(lock_);
    // Only the pointer is replaced; a reader still holding the previous list keeps it alive.
    selfStocks_ = std::move(list);
}

int64_t QZDataCenter::NextRequestNo() {
    // fetch_add returns the value before the addition, so the first number is 1000.
    return requestCounter_.fetch_add(1);
}

std::string QZDataCenter::GetConfig(const std::string& section, const std::string& key) const {
    std::lock_guard<std::mutex> lock(lock_);
    return Lookup(config_, section, key);
}

std::string QZDataCenter::GetJumpPageUrl(const std::string& pageKey) const {
    // With no texts to insert, "%%" still becomes "%".
    return FormatTexts(GetConfig("jumppage", pageKey), {});
}

std::string QZDataCenter::GetJumpPageUrl(const std::string& pageKey, const std::string& first) const {
    return FormatTexts(GetConfig("jumppage", pageKey), {first});
}

std::string QZDataCenter::GetJumpPageUrl(const std::string& pageKey, const std::string& first,
                                         const std::string& second) const {
    return FormatTexts(GetConfig("jumppage", pageKey), {first, second});
}

bool QZDataCenter::LookupMarket(const std::string& code, int32_t& market) const {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = markets_.find(code);
    // On a miss the caller's market keeps its value.
    if (it == markets_.end()) return false;
    market = it->second;
    return true;
}

std::shared_ptr<const QZProxyData> QZDataCenter::GetProxyData() const {
    return Copy(proxy_);
}
std::shared_ptr<const std::vector<StockID>> QZDataCenter::GetSelfStockList() const {
    return Copy(selfStocks_);
}

// Changes memory only: the next Load overwrites these values with those from the files. The
// self-selected list is not rebuilt here, so a caller that changes the user must call
// ReloadSelfStock to get the matching one.
void QZDataCenter::SetUserIdentity(const std::string& userName, const std::wstring& nickName,
                                   const std::string& token) {
    std::lock_guard<std::mutex> lock(lock_);
    userName_ = userName;
    nickName_ = nickName;
    token_ = token;
}

std::string QZDataCenter::GetUserName() const {
    return Copy(userName_);
}
std::string QZDataCenter::GetToken() const {
    return Copy(token_);
}
std::string QZDataCenter::GetServerId() const {
    return Copy(serverId_);
}
std::string QZDataCenter::GetClientType() const {
    return Copy(clientType_);
}
std::string QZDataCenter::GetAppVersion() const {
    return Copy(appVersion_);
}
std::string QZDataCenter::GetDeviceId() const {
    return Copy(deviceId_);
}
std::string QZDataCenter::GetComputerName() const {
    return Copy(computerName_);
}
std::string QZDataCenter::GetOsName() const {
    return Copy(osName_);
}
std::string QZDataCenter::GetSoftName() const {
    return Copy(softName_);
}
std::string QZDataCenter::GetDistinctId() const {
    return Copy(distinctId_);
}
std::string QZDataCenter::GetStatProject() const {
    return Copy(statProject_);
}
std::string QZDataCenter::GetStatSid() const {
    return Copy(statSid_);
}
std::string QZDataCenter::GetStatReffer() const {
    return Copy(statReffer_);
}
std::string QZDataCenter::GetStatBid() const {
    return Copy(statBid_);
}
std::wstring QZDataCenter::GetNickName() const {
    return Copy(nickName_);
}
std::wstring QZDataCenter::GetOrgCode() const {
    return Copy(orgCode_);
}

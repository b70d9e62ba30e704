// The data hub: the tray program's one store of identity, device and configuration values,
// the market table, the proxy record, the self-selected list and the request counter.
//
// Load reads everything without the lock and swaps it in at once; every getter copies under
// the lock (the lists and the proxy record are shared and never changed once published).
// Callers never call the hub while holding its lock; they may hold their own lock while
// calling it, never the reverse.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/stock_id.h"

// The proxy settings of the main client. Texts are kept whole.
struct QZProxyData {
    std::string host;
    int32_t port = 0;
    std::string userName;
    std::string password;   // user data: never logged
    int32_t proxyType = 0;  // 0 none, 1 HTTP, 2 SOCKS5, 3 SOCKS4
};

// The login-channel table of one load: the channels of "domain_url_config_v1.xml", the channel
// in use (from "set.ini") and the hosts that replace configured hosts for it.
struct QZDomainConfig {
    struct Channel {
        std::string name;
        int32_t type = 0;  // 1: the configured addresses are used unchanged
    };
    std::vector<Channel> channels;
    // Host key -> replacement host per channel position.
    std::map<std::string, std::vector<std::string>> keyHosts;
    int32_t current = 0;
    std::map<std::string, std::string> hostMap;  // of the current channel
};

class QZDataCenter {
public:
    using ConfigMap = std::map<std::string, std::map<std::string, std::string>>;
    using MarketMap = std::map<std::string, int32_t>;

    QZDataCenter();
    virtual ~QZDataCenter();
    QZDataCenter(const QZDataCenter&) = delete;
    QZDataCenter& operator=(const QZDataCenter&) = delete;

    // Rebuilds every value from the files and the system and replaces them together; what
    // could not be read becomes empty. Overlapping loads may run: the last to swap wins.
    virtual void Load();
    // Rebuilds the self-selected list from the logged-in user's file; an unusable file
    // publishes an empty list.
    virtual void ReloadSelfStock();

    // 1000, 1001, ... never repeating in a run; lock-free, from any thread.
    int64_t NextRequestNo();

    // "" when the section or the key is missing.
    std::string GetConfig(const std::string& section, const std::string& key) const;
    // The page's address in [jumppage] with its "%s" filled by the texts in order (a "%s" beyond
    // them stays) and each "%%" made "%"; nothing else of the configured text is interpreted, and
    // the texts are inserted as given. "" when none is configured.
    std::string GetJumpPageUrl(const std::string& pageKey) const;
    std::string GetJumpPageUrl(const std::string& pageKey, const std::string& first) const;
    std::string GetJumpPageUrl(const std::string& pageKey, const std::string& first,
                               const std::string& second) const;
    // Exact, case-sensitive match.
    bool LookupMarket(const std::string& code, int32_t& market) const;
    // Null before the first load.
    std::shared_ptr<const QZProxyData> GetProxyData() const;
    // Null before the first reload; may be iterated without the lock.
    std::shared_ptr<const std::vector<StockID>> GetSelfStockList() const;
    // Replaces the three together (after the user's record was fetched).
    void SetUserIdentity(const std::string& userName, const std::wstring& nickName, const std::string& token);

    std::string GetUserName() const;
    std::string GetToken() const;
    std::string GetServerId() const;
    std::string GetClientType() const;
    std::string GetAppVersion() const;
    std::string GetDeviceId() const;
    std::string GetComputerName() const;
    std::string GetOsName() const;
    std::string GetSoftName() const;
    std::string GetDistinctId() const;
    std::string GetStatProject() const;
    std::string GetStatSid() const;
    std::string GetStatReffer() const;
    std::string GetStatBid() const;
    std::wstring GetNickName() const;
    std::wstring GetOrgCode() const;

    // The configuration files, read into fresh tables (paths below the program folder, plain
    // or as encrypted ".kq" twins). Each result says whether the table holds anything.
    // "Config//urlcore.xml": root / section / key elements holding the values.
    static bool LoadUrlConfig(ConfigMap& config);
    // "Config//market.xml": root / marketdef / market elements with "id" and "code".
    static bool LoadMarketConfig(MarketMap& markets);
    // ".//Config//domain_url_config_v1.xml" and the channel in use from "set.ini".
    static void LoadDomainConfig(QZDomainConfig& domains);
    // Makes `channel` the one in use (also in "set.ini") and builds its host map; a channel
    // number that no host list reaches (or a negative one) gives an empty map.
    static void SelectDomainChannel(QZDomainConfig& domains, int32_t channel);
    // The value with its host replaced for the channel in use ("https://", "http://" or no
    // scheme, then a host key that ends there: at "/", ":", "?", the end, or a key ending with
    // "/"); unchanged without a match or when the channel is of type 1.
    static std::string RewriteUrlHost(const QZDomainConfig& domains, const std::string& value);

private:
    template <class T>
    T Copy(const T& field) const {
        std::lock_guard<std::mutex> lock(lock_);
        return field;
    }

    mutable std::mutex lock_;
    std::atomic<int64_t> requestCounter_{1000};
    std::wstring nickName_;
    std::wstring orgCode_;
    std::string userName_;
    std::string token_;
    std::string serverId_;
    std::string clientType_;
    std::string appVersion_;
    std::string deviceId_;
    std::string computerName_;
    std::string osName_;
    std::string softName_;
    std::string distinctId_;
    std::string statProject_;
    std::string statSid_;
    std::string statReffer_;
    std::string statBid_;
    ConfigMap config_;
    MarketMap markets_;
    std::shared_ptr<const QZProxyData> proxy_;
    std::shared_ptr<const std::vector<StockID>> selfStocks_;
};

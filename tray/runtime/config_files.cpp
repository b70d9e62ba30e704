// The data hub's configuration files: URL table, market table and login channels.
#include <climits>
#include <cwctype>
#include <string>

#include "common/markup.h"
#include "common/text.h"
#include "platform/win/profile.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/paths.h"

namespace {

// Beside the program, whatever the process's current directory is.
std::wstring ConfigPath(const wchar_t* relative) {
    return GetAppDir() + L"\\" + relative;
}

// The leading decimal number (blanks, a sign, digits); 0 when there is none or it does not fit.
int32_t ParseDecimal(const std::wstring& text) {
    // Scans by hand and stops at the first character that is not a digit, so "12ab" gives 12 and
    // "x" gives 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Tested per digit, so value cannot overflow however long the text is. The limit is one
        // above INT_MAX because "-2147483648" has to survive until the sign is applied; the last
        // line then turns a positive 2147483648 into 0.
        if (value > static_cast<long long>(INT_MAX) + 1) return 0;
    }
    if (negative) value = -value;
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int32_t>(value);
}

// A host key ends where the host does, so "api.x.com" leaves "api.x.com.cn" alone.
bool EndsAtHostBoundary(const std::string& value, size_t end, const std::string& key) {
    // Such a key has matched its own boundary: after "ws.x.com/" the next character is already
    // part of the path.
    if (!key.empty() && key.back() == '/') return true;
    // The end test comes first because value[end] would otherwise be read past the text.
    return end == value.size() || value[end] == '/' || value[end] == ':' || value[end] == '?';
}

}  // namespace

bool QZDataCenter::LoadUrlConfig(ConfigMap& config) {
    config.clear();
    CMarkup xml;
    if (!xml.Load(ConfigPath(L"Config//urlcore.xml")) || !xml.FindElem(L"root") || !xml.IntoElem())
        return false;
    while (xml.FindElem()) {
        // Indexing creates the section even if it has no keys, and a section name that appears
        // twice adds to the same map. A repeated key keeps its last value.
        auto& keys = config[WideToUtf8(xml.GetTagName())];
        xml.IntoElem();
        while (xml.FindElem()) keys[WideToUtf8(xml.GetTagName())] = WideToUtf8(xml.GetData());
        xml.OutOfElem();
    }
    return !config.empty();
}

bool QZDataCenter::LoadMarketConfig(MarketMap& markets) {
    markets.clear();
    CMarkup xml;
    if (!xml.Load(ConfigPath(L"Config//market.xml")) || !xml.FindElem(L"root") || !xml.IntoElem() ||
        !xml.FindElem(L"marketdef") || !xml.IntoElem()) {
        return false;
    }
    while (xml.FindElem(L"market")) {
        const std::wstring id = xml.GetAttrib(L"id");
        const std::wstring code = xml.GetAttrib(L"code");
        // Only a missing or empty attribute drops the entry. An id that is not a number still
        // counts and is stored as 0.
        if (id.empty() || code.empty()) continue;
        markets[WideToUtf8(code)] = ParseDecimal(id);
    }
    return !markets.empty();
}

void QZDataCenter::LoadDomainConfig(QZDomainConfig& domains) {
    domains = QZDomainConfig();
    CMarkup xml;
    if (xml.Load(ConfigPath(L".//Config//domain_url_config_v1.xml"))) {
        if (xml.FindElem(L"ROOT") && xml.IntoElem()) {
            if (xml.FindElem(L"channellist") && xml.IntoElem()) {
                while (xml.FindElem(L"item")) {
                    // The position in this list is the channel number, and the same number indexes
                    // each key's hosts. Skipping an item here would shift the types of the later
                    // channels.
                    domains.channels.push_back(
                        {WideToUtf8(xml.GetData()), ParseDecimal(xml.GetAttrib(L"type"))});
                }
                xml.OutOfElem();
            }
            if (xml.FindElem(L"domain_list") && xml.IntoElem()) {
                while (xml.FindElem(L"url")) {
                    const std::string key = WideToUtf8(xml.GetAttrib(L"key"));
                    std::vector<std::string> hosts;
                    xml.IntoElem();
                    while (xml.FindElem(L"channel")) hosts.push_back(WideToUtf8(xml.GetAttrib(L"val")));
                    xml.OutOfElem();
                    // An empty key would put a host in front of values that have none.
                    if (!key.empty() && !hosts.empty()) domains.keyHosts[key] = std::move(hosts);
                }
                xml.OutOfElem();
            }
        }
        // Applies only to a file that loaded: two unnamed channels of type 0 stand in for a
        // missing list. A file that did not load leaves the list empty.
        if (domains.channels.empty()) domains.channels.resize(2);
    }
    std::string text;
    int32_t channel = 0;
    // A missing or unreadable number selects channel 0.
    if (ReadSetIni("Domain", "CurDoMainChannelNo", text)) channel = ParseDecimal(Utf8ToWide(text));
    // Runs even when the XML did not load, so the number in use is recorded either way.
    SelectDomainChannel(domains, channel);
}

void QZDataCenter::SelectDomainChannel(QZDomainConfig& domains, int32_t channel) {
    const std::wstring path = GetSetIniPath();
    if (!path.empty()) {
        win::WritePrivateProfileStringW(L"Domain", L"CurDoMainChannelNo", std::to_wstring(channel).c_str(),
                                        path.c_str());
    }
    domains.current = channel;
    domains.hostMap.clear();
    if (channel < 0) return;
    const auto position = static_cast<size_t>(channel);
    for (const auto& [key, hosts] : domains.keyHosts) {
        // A key with too few hosts is left out, so its addresses stay as configured. With two
        // hosts, channel 1 finds one and channel 2 does not.
        if (hosts.size() > position) domains.hostMap[key] = hosts[position];
    }
}

std::string QZDataCenter::RewriteUrlHost(const QZDomainConfig& domains, const std::string& value) {
    if (domains.hostMap.empty()) return value;
    const int32_t n = domains.current;
    if (n >= 0 && static_cast<size_t>(n) < domains.channels.size() && domains.channels[n].type == 1)
        return value;
    for (const std::string prefix : {"https://", "http://", ""}) {
        if (value.compare(0, prefix.size(), prefix) != 0) continue;
        for (const auto& [key, host] : domains.hostMap) {
            const size_t end = prefix.size() + key.size();
            // The comparison must come before the boundary test: it succeeds only if the whole key
            // is present, which keeps end within the value. "api.x.com" sorts before
            // "api.x.com.cn", but the "." after it fails the boundary test, so the loop goes on to
            // the longer key.
            if (value.compare(prefix.size(), key.size(), key) != 0 || !EndsAtHostBoundary(value, end, key))
                continue;
            return prefix + host + value.substr(end);
        }
    }
    return value;
}

// Test support (header only): URL-table files as the families' tests and the station's write
// them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace datacom_testing {

// One group of a URL table: each key at `url(key)`, then `extra` inside the group.
template <class Keys>
std::string UrlGroupXml(const std::string& group, const Keys& keys,
                        const std::function<std::string(const std::string& key)>& url,
                        const std::string& extra = std::string()) {
    std::string xml = "<" + group + ">";
    for (const std::string key : keys) xml += "<" + key + ">" + url(key) + "</" + key + ">";
    return xml + extra + "</" + group + ">";
}

// Groups of keys, each key at `base` + "/<group>/<key>".
using UrlGroups = std::vector<std::pair<const char*, std::vector<const char*>>>;
inline std::string UrlGroupsXml(const UrlGroups& groups, const std::string& base) {
    std::string xml;
    for (const auto& entry : groups) {
        const std::string group = entry.first;
        xml += UrlGroupXml(group, entry.second,
                           [&](const std::string& key) { return base + "/" + group + "/" + key; });
    }
    return xml;
}

}  // namespace datacom_testing

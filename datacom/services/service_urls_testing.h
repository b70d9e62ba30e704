// Test support (header only): a URL table file holding every entry of the client-service
// families, each the address that `url` gives for "/<group>/<key>", and the renewal page format.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datacom/core/url_table_testing.h"

namespace services_testing {

inline std::string ServiceUrlTable(const std::function<std::string(const std::string& path)>& url,
                                   const std::string& renewalPage) {
    const datacom_testing::UrlGroups groups = {
        {"column", {"columnInfo", "columndyna"}},
        {"education", {"navlist"}},
        {"woviadv", {"home", "close"}},
        {"gavvip", {"powerme", "unreadCount", "redDot"}},
        {"pcadv", {"getDisplay", "topMarketEntryList"}},
        {"selfnote", {"his"}},
        {"joku", {"renewQuery"}},
    };
    std::string xml = "<root>";
    for (const auto& [group, keys] : groups) {
        const std::string name = group;
        xml += datacom_testing::UrlGroupXml(
            name, keys, [&](const std::string& key) { return url("/" + name + "/" + key); });
    }
    return xml + "<joku><renewalScanPage>" + renewalPage + "</renewalScanPage></joku></root>";
}

}  // namespace services_testing

// Test support (header only): a URL table file holding every entry of the client-service
// families, each the address that `url` gives for "/<group>/<key>", and the renewal page format.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace services_testing {

inline std::string ServiceUrlTable(const std::function<std::string(const std::string& path)>& url,
                                   const std::string& renewalPage) {
    const std::pair<const char*, std::vector<const char*>> groups[] = {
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
        xml += std::string("<") + group + ">";
        for (const char* key : keys)
            xml +=
                std::string("<") + key + ">" + url(std::string("/") + group + "/" + key) + "</" + key + ">";
        xml += std::string("</") + group + ">";
    }
    return xml + "<joku><renewalScanPage>" + renewalPage + "</renewalScanPage></joku></root>";
}

}  // namespace services_testing

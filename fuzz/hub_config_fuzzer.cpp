// The configuration files and the data hub's load: urlcore.xml, market.xml,
// domain_url_config_v1.xml and set.ini, the four parts of an input in that order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tray/runtime/data_center.h"

// Spreads one input over four files, loads the hub from them and queries it, then loads the domain
// configuration and rewrites URLs under several channels. The answers are dropped, as the calls
// themselves are the test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto& folder = fuzz_support::Folder();
    static const char* const kFiles[] = {"Config/urlcore.xml", "Config/market.xml",
                                         "Config/domain_url_config_v1.xml", "Data/Common/set.ini"};
    const auto parts = fuzz_support::SplitParts(data, size, 4);
    // A missing part is written as an empty file. The folder outlives the run, so skipping it
    // would leave the previous input's file in place.
    for (size_t i = 0; i < 4; ++i) folder.Write(kFiles[i], i < parts.size() ? parts[i] : std::string());

    QZDataCenter hub;
    hub.Load();
    int32_t market = 0;
    hub.LookupMarket("SH", market);
    (void)(hub.GetServerId() + hub.GetClientType() + hub.GetConfig("userinfo", "token") +
           hub.GetJumpPageUrl("yd") + hub.GetJumpPageUrl("live", "r%s1", "%%") + hub.GetJumpPageUrl("a", "b"));

    QZDomainConfig domains;
    QZDataCenter::LoadDomainConfig(domains);
    for (int32_t channel : {-1, 0, 1, 7}) {
        // The same loaded object goes through all four channels, without a reload between them.
        QZDataCenter::SelectDomainChannel(domains, channel);
        for (const char* url : {"https://api.x.com/user/token", "http://api.x.com:80?q", "api.x.com", ""}) {
            (void)QZDataCenter::RewriteUrlHost(domains, url);
        }
    }
    return 0;
}

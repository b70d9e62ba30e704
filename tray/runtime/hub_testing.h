// Test fixtures: a program folder with everything the data hub loads.
#pragma once

#include <string>

#include "common/encrypted_testing.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/user_info_testing.h"

namespace hub_fixtures {

// The values that tests set or compare; the rest of what WriteHubFiles writes is fixed. The proxy
// host and password go into JSON text unescaped, so they must not hold quotes or backslashes.
struct HubFiles {
    std::string userName = "u100";
    std::string token = "tok-abc";
    std::u16string nickName = u"\u5c0f\u660e";
    std::string proxyHost = "proxy-host.example.internal";  // longer than the old 15-character field
    std::string proxyPassword = "secret-proxy-password";
};

// Writes each file below the program folder. `keys` serves only to seal ProxyData.data; the other
// files are written without it.
inline void WriteHubFiles(const testing_support::TempProgramFolder& prog, const kq_fixtures::ScopedKeys& keys,
                          const HubFiles& files = HubFiles()) {
    namespace f = user_info;
    using user_info_fixtures::PutNarrow;
    using user_info_fixtures::PutWide;
    // Value-initialised, so every field not put below stays zero.
    UserInfoRecord user{};
    PutWide(user, f::kNickname, files.nickName);
    PutNarrow(user, f::kToken, files.token);
    PutWide(user, f::kStatSid, u"sid-1");
    PutWide(user, f::kStatReffer, u"ref-1");
    PutWide(user, f::kStatBid, u"bid-1");
    PutWide(user, f::kOrgCode, u"org-\u4e2d");
    PutWide(user, f::kAppVersion, u"5.2.1");
    PutWide(user, f::kSoftName, u"Soft");
    PutWide(user, f::kStatProject, u"proj-1");
    PutNarrow(user, f::kDistinctId, "distinct-1");
    // A second record with a different token, so that a reader taking the wrong record gets
    // "not-the-first" and is noticed.
    UserInfoRecord second{};
    PutNarrow(second, f::kToken, "not-the-first");
    prog.Write("Data/Common/UserInfo.data", user_info_fixtures::UserInfoFile({user, second}));
    UserInfoV2Record v2{};
    // This name also forms the folder of the self-select file below, so the two have to agree:
    // with the default, that file lies in Data/Common/u100.
    PutNarrow(v2, f::kUserName, files.userName);
    prog.Write("Data/Common/UserInfoV2.data", user_info_fixtures::UserInfoFile({v2}));

    prog.Write("Config/urlcore.xml", R"(<root>
  <common><serverid>srv-7</serverid><clienttype>pc-tray</clienttype></common>
  <userinfo><token>https://api.x.com/user/token</token></userinfo>
  <jumppage><yd>https://h5.x.com/yd?x=1%%</yd><live>https://h5.x.com/live?room=%s</live></jumppage>
</root>)");
    // The ids run against the order of the entries: SH comes first with id 1, SZ second with id 0,
    // so position cannot stand in for the id.
    prog.Write("Config/market.xml", R"(<root><marketdef><market id="1" code="SH"/><market id="0" code="SZ"/>
</marketdef></root>)");
    prog.Write("Config/domain_url_config_v1.xml", R"(<ROOT><channellist><item type="0">a</item>
<item type="0">b</item></channellist><domain_list><url key="api.x.com"><channel val="api0.y.com"/>
<channel val="api1.y.com"/></url></domain_list></ROOT>)");
    prog.Write("Data/Common/set.ini", "[Domain]\nCurDoMainChannelNo=1\n");
    prog.Write("Data/Common/ProxyData.data",
               kq_fixtures::Seal(R"({"UserProxyType": 1, "ProxyType": 2, "Domain": ")" + files.proxyHost +
                                     R"(", "Port": 1080, "UserName": "pu", "Password": ")" +
                                     files.proxyPassword + R"("})",
                                 keys.sealed()));
    // The market codes differ in case on purpose of coverage: "sh" in the first stock, "SZ" in the
    // second.
    prog.Write(
        "Data/Common/" + files.userName + "/SelfSelectStock_System.data",
        R"({"code": 0, "data": [{"id": 1, "stockList": [{"securityMarket": "sh", "securityNo": "600000"},
                  {"securityMarket": "SZ", "securityNo": "000001"}]}]})");
}

}  // namespace hub_fixtures

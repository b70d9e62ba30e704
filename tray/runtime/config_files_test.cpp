/*
 * Checks the configuration loaders against real files in a temporary program folder. Each test
 * writes XML, and where needed a "set.ini", calls the static loaders and compares the resulting
 * tables or rewritten addresses. Loading the domain table also writes the channel number back to
 * "set.ini", so that file is state carried from one load to the next within a test. Tables are
 * often passed in already filled, to show that a load discards what they held.
 */
#include <gtest/gtest.h>

#include "common/encrypted_testing.h"
#include "platform/win/profile.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"

using kq_fixtures::ScopedKeys;
using kq_fixtures::Seal;
using testing_support::TempProgramFolder;

namespace {

const char kSetIni[] = "Data/Common/set.ini";

// Reads the number back through the profile API. The default "(none)" tells a missing file or key
// apart from a number that was written.
std::string ChannelNumberInSetIni(const TempProgramFolder& prog) {
    wchar_t value[64] = {};
    win::GetPrivateProfileStringW(L"Domain", L"CurDoMainChannelNo", L"(none)", value, 64,
                                  (prog.binW() + L"/Data/Common/set.ini").c_str());
    // Narrows character by character, which is enough for the digits and sign expected here.
    return std::string(value, value + std::wcslen(value));
}

// A null setIni leaves any existing "set.ini" in place, so a caller that needs it absent must
// remove it first.
QZDomainConfig LoadDomains(const TempProgramFolder& prog, const std::string& xml, const char* setIni) {
    prog.Write("Config/domain_url_config_v1.xml", xml);
    if (setIni) prog.Write(kSetIni, setIni);
    QZDomainConfig domains;
    QZDataCenter::LoadDomainConfig(domains);
    return domains;
}

// The order of the hosts is the channel number. Only "api.x.com" reaches channel 2, which is of
// type 1; one key ends with "/" to test that boundary; the last two entries, one without hosts and
// one with an empty key, must be dropped.
const char kDomains[] = R"(<ROOT>
  <channellist><item type="0">main</item><item type="0">second</item><item type="1">plain</item></channellist>
  <domain_list>
    <url key="api.x.com"><channel val="a0.y.com"/><channel val="a1.y.com"/><channel val="a2.y.com"/></url>
    <url key="api.x.com.cn"><channel val="cn0.y.com"/><channel val="cn1.y.com"/></url>
    <url key="ws.x.com/"><channel val="w0.y.com/"/><channel val="w1.y.com/v2/"/></url>
    <url key="none.x.com"></url>
    <url key=""><channel val="empty0"/><channel val="empty1"/></url>
  </domain_list>
</ROOT>)";

}  // namespace

TEST(ConfigFiles, UrlTableHoldsSectionsAndKeys) {
    TempProgramFolder prog;
    // The stale entry shows that a failed load empties the table instead of keeping old values.
    QZDataCenter::ConfigMap config{{"stale", {{"k", "v"}}}};
    EXPECT_FALSE(QZDataCenter::LoadUrlConfig(config));  // no file
    EXPECT_TRUE(config.empty());

    prog.Write("Config/urlcore.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <common><serverid>12</serverid><clienttype>pc</clienttype><serverid>13</serverid></common>
  <stat><url>https://stat.x.com/a?b=1&amp;c=2</url></stat>
  <common><extra><![CDATA[<x>]]></extra></common>
  <empty/>
  <zh><name>中文</name></zh>
</root>)");
    // The second "common" section adds to the first, the later serverid 13 replaces 12, the entity
    // and the CDATA text arrive decoded, and the empty section is kept without keys.
    ASSERT_TRUE(QZDataCenter::LoadUrlConfig(config));
    const QZDataCenter::ConfigMap expected{
        {"common", {{"serverid", "13"}, {"clienttype", "pc"}, {"extra", "<x>"}}},
        {"stat", {{"url", "https://stat.x.com/a?b=1&c=2"}}},
        {"empty", {}},
        {"zh", {{"name", "\xE4\xB8\xAD\xE6\x96\x87"}}},
    };
    EXPECT_EQ(config, expected);

    // Well-formed XML under another root element counts as a failed load.
    prog.Write("Config/urlcore.xml", "<other><common><serverid>1</serverid></common></other>");
    EXPECT_FALSE(QZDataCenter::LoadUrlConfig(config));
    EXPECT_TRUE(config.empty());
}

TEST(ConfigFiles, TablesComeFromTheEncryptedTwinWhenThePlainFileIsMissing) {
    TempProgramFolder prog;
    ScopedKeys keys;
    // Only the encrypted twin is written, so a result can come from nowhere else.
    prog.Write("Config/urlcore.xml.kq",
               Seal("<root><live><schedule>https://l.x.com</schedule></live></root>", keys.sealed()));
    prog.Write("Config/market.xml.kq",
               Seal(R"(<root><marketdef><market id="1" code="SH"/></marketdef></root>)", keys.sealed()));
    QZDataCenter::ConfigMap config;
    ASSERT_TRUE(QZDataCenter::LoadUrlConfig(config));
    EXPECT_EQ(config["live"]["schedule"], "https://l.x.com");
    QZDataCenter::MarketMap markets;
    ASSERT_TRUE(QZDataCenter::LoadMarketConfig(markets));
    EXPECT_EQ(markets, (QZDataCenter::MarketMap{{"SH", 1}}));
}

TEST(ConfigFiles, MarketTableSkipsIncompleteEntries) {
    TempProgramFolder prog;
    QZDataCenter::MarketMap markets{{"stale", 1}};
    EXPECT_FALSE(QZDataCenter::LoadMarketConfig(markets));
    EXPECT_TRUE(markets.empty());
    prog.Write("Config/market.xml", R"(<root><marketdef>
        <market id="1" code="SH"/><market id="0" code="SZ"/><market code="BJ"/><market id="3" code=""/>
        <market id="x" code="HK"/><market id="7" code="SZ"/><other id="9" code="US"/>
        <market id="99999999999" code="BIG"/><market id=" -2" code="NEG"/>
        </marketdef></root>)");
    // SZ appears twice and ends as 7, not 0. The entries without an id or with an empty code are
    // dropped, as is the element not named "market". "x" and the id beyond 32 bits become 0, while
    // the leading blank before -2 is accepted.
    ASSERT_TRUE(QZDataCenter::LoadMarketConfig(markets));
    EXPECT_EQ(markets, (QZDataCenter::MarketMap{{"SH", 1}, {"SZ", 7}, {"HK", 0}, {"BIG", 0}, {"NEG", -2}}));
    prog.Write("Config/market.xml", "<root><market id=\"1\" code=\"SH\"/></root>");  // no marketdef
    EXPECT_FALSE(QZDataCenter::LoadMarketConfig(markets));
}

TEST(ConfigFiles, LoginChannelRewritesHostsAtHostBoundaries) {
    TempProgramFolder prog;
    struct Case {
        const char* channel;  // set.ini value, null: no file
        std::string value, rewritten;
    } cases[] = {
        {"1", "https://api.x.com/v1/q?a=b", "https://a1.y.com/v1/q?a=b"},
        {"0", "https://api.x.com/v1/q?a=b", "https://a0.y.com/v1/q?a=b"},
        {"0", "http://api.x.com:8080/x", "http://a0.y.com:8080/x"},
        {"0", "api.x.com?x=1", "a0.y.com?x=1"},  // no scheme
        {"0", "api.x.com", "a0.y.com"},
        {"0", "https://api.x.com.cn/p", "https://cn0.y.com/p"},  // the longer key, not its beginning
        {"0", "https://api.x.community/p", "https://api.x.community/p"},
        {"1", "wss://ws.x.com/q", "wss://ws.x.com/q"},  // another scheme is not rewritten
        {"1", "ws.x.com/q", "w1.y.com/v2/q"},           // a key ending with "/"
        {"0", "ftp://api.x.com/", "ftp://api.x.com/"},
        {"0", "", ""},
        {"0", "12", "12"},
        {"2", "https://api.x.com/v1", "https://api.x.com/v1"},  // a channel of type 1
        {"5", "https://api.x.com/v1", "https://api.x.com/v1"},  // beyond every host list
        {"-1", "https://api.x.com/v1", "https://api.x.com/v1"},
        {"junk", "https://api.x.com/v1", "https://a0.y.com/v1"},
        {nullptr, "https://api.x.com/v1", "https://a0.y.com/v1"},
    };
    for (const auto& c : cases) {
        // The previous case's load wrote its channel number into this file, so without the removal
        // the case with no file would read that number.
        std::filesystem::remove(prog.bin() / kSetIni);
        // The temporary string behind c_str() lives until the end of this full expression, which
        // covers the call to LoadDomains.
        const QZDomainConfig domains = LoadDomains(
            prog, kDomains,
            c.channel ? (std::string("[Domain]\nCurDoMainChannelNo=") + c.channel).c_str() : nullptr);
        EXPECT_EQ(QZDataCenter::RewriteUrlHost(domains, c.value), c.rewritten)
            << "channel " << (c.channel ? c.channel : "(none)") << ": " << c.value;
    }
}

TEST(ConfigFiles, LoginChannelTableAndTheSetIniWriteBack) {
    TempProgramFolder prog;
    // No "set.ini" is written beforehand, and the profile API creates a missing file but not a
    // missing folder.
    std::filesystem::create_directories(prog.bin() / "Data" / "Common");  // the main client's data folder
    QZDomainConfig domains = LoadDomains(prog, kDomains, nullptr);
    // With no file to read, the load selects channel 0 and records it.
    EXPECT_EQ(ChannelNumberInSetIni(prog), "0");  // written back on every load
    ASSERT_EQ(domains.channels.size(), 3u);
    EXPECT_EQ(domains.channels[1].name, "second");
    EXPECT_EQ(domains.channels[2].type, 1);
    EXPECT_EQ(domains.keyHosts.count("none.x.com"), 0u);  // a key without hosts
    EXPECT_EQ(domains.keyHosts.count(""), 0u);
    EXPECT_EQ(domains.hostMap,
              (std::map<std::string, std::string>{
                  {"api.x.com", "a0.y.com"}, {"api.x.com.cn", "cn0.y.com"}, {"ws.x.com/", "w0.y.com/"}}));

    // Channel 2: only the key with three hosts has one.
    QZDataCenter::SelectDomainChannel(domains, 2);
    // Selecting a channel directly updates the file as well, without a new load.
    EXPECT_EQ(ChannelNumberInSetIni(prog), "2");
    EXPECT_EQ(domains.hostMap, (std::map<std::string, std::string>{{"api.x.com", "a2.y.com"}}));
    // A negative number is stored like any other but matches no host.
    QZDataCenter::SelectDomainChannel(domains, -3);
    EXPECT_TRUE(domains.hostMap.empty());

    // Without a channel list two plain channels stand in; without "ROOT" no hosts either.
    domains =
        LoadDomains(prog, R"(<ROOT><domain_list><url key="k"><channel val="h"/></url></domain_list></ROOT>)",
                    "[Domain]\nCurDoMainChannelNo=0\n");
    EXPECT_EQ(domains.channels.size(), 2u);
    EXPECT_EQ(QZDataCenter::RewriteUrlHost(domains, "https://k/x"), "https://h/x");
    domains = LoadDomains(prog, "<root/>", nullptr);
    EXPECT_EQ(domains.channels.size(), 2u);
    EXPECT_TRUE(domains.keyHosts.empty());

    // A file that cannot be loaded leaves the table empty; the number is still written.
    std::filesystem::remove(prog.bin() / "Config" / "domain_url_config_v1.xml");
    prog.Write(kSetIni, "[Domain]\nCurDoMainChannelNo=4\n");
    QZDataCenter::LoadDomainConfig(domains);
    // The table held two channels before this call, so an empty list shows that the load resets it
    // before trying the file.
    EXPECT_TRUE(domains.channels.empty());
    EXPECT_TRUE(domains.hostMap.empty());
    EXPECT_EQ(domains.current, 4);
    EXPECT_EQ(ChannelNumberInSetIni(prog), "4");
}

// Random, truncated and damaged data files: every reader ends with a clean result (no crash,
// no sanitizer report), and the hub still loads.
#include <gtest/gtest.h>

#include <random>

#include "tray/runtime/data_center.h"
#include "tray/runtime/hub_testing.h"
#include "tray/runtime/self_stock.h"

using kq_fixtures::ScopedKeys;
using testing_support::TempProgramFolder;

namespace {

// Draws all its damage from one seeded generator, so a failing round can be repeated with the same
// seed and the same order of calls. The standard leaves the distribution's algorithm open, so
// another standard library may give other bytes.
class Damage {
public:
    explicit Damage(uint32_t seed) : random_(seed) {}

    std::string Bytes(size_t maxSize) {
        // The length runs from 0 to maxSize inclusive, so empty files occur too.
        std::string out(Below(maxSize + 1), '\0');
        for (char& c : out) c = static_cast<char>(Below(256));
        return out;
    }
    // Cut, flipped bits, or bytes cut in; sometimes left whole.
    std::string Of(std::string bytes) {
        switch (Below(4)) {
            case 0:
                bytes.resize(Below(bytes.size() + 1));
                break;
            case 1:
                // One to eight single-bit flips; the same bit can be hit twice and so be restored.
                // The empty check is needed because Below(0) gives 0, which is no valid position
                // to change in an empty string.
                for (int i = 0, n = 1 + static_cast<int>(Below(8)); i < n && !bytes.empty(); ++i) {
                    bytes[Below(bytes.size())] ^= static_cast<char>(1u << Below(8));
                }
                break;
            case 2:
                bytes.insert(Below(bytes.size() + 1), Bytes(16));
                break;
            default:
                break;
        }
        return bytes;
    }
    // Gives 0 to n - 1. Zero is handled apart because n - 1 would wrap round to the largest
    // size_t.
    size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

// The UTF-16 text has NUL bytes inside, so its length of 18 is given; without it the string would
// end after "{". The proxy record must stay at index 3, where the hub test picks it for sealing.
const std::string kTexts[] = {
    R"({"code": 0, "data": [{"id": 1, "stockList": [{"securityMarket": "sh", "securityNo": "600000"}]}]})",
    "\xEF\xBB\xBF{\"data\": [{\"groupId\": 4294967295, \"stockList\": [{\"securityMarket\": \"SZ\"}]}]}",
    std::string("\xFF\xFE{\0\"\0d\0\"\0:\0[\0]\0}\0", 18),
    R"({"UserProxyType": 1, "ProxyType": 2, "Domain": "h", "Port": 1080, "UserName": "u", "Password": "p"})",
};

}  // namespace

TEST(DataFilesFuzz, SelfStockTextsNeverBreakTheParser) {
    Damage damage(20240102);
    for (int i = 0; i < 3000; ++i) {
        // Every third round uses pure noise, the others a damaged sample: round 1 takes text 1,
        // round 2 text 2, round 4 text 0. As 3 and 4 share no factor, each sample gets its turn.
        std::string bytes = i % 3 == 0 ? damage.Bytes(200) : damage.Of(kTexts[static_cast<size_t>(i) % 4]);
        if (QZLocalSelfSSHandler::GetFileEncode(bytes)) {
            const auto data = ParseSelfSSData(bytes);
            for (const StockID& s : BuildSelfStockList(data.get())) ASSERT_LT(s.market, 13);
        }
    }
}

TEST(DataFilesFuzz, HubLoadsWhateverTheFilesHold) {
    TempProgramFolder prog;
    ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    const auto read = [&](const char* relative) { return TempProgramFolder::Read(prog.bin() / relative); };
    const std::string files[] = {"Data/Common/UserInfo.data",
                                 "Data/Common/UserInfoV2.data",
                                 "Data/Common/ProxyData.data",
                                 "Data/Common/u100/SelfSelectStock_System.data",
                                 "Config/urlcore.xml",
                                 "Config/market.xml",
                                 "Config/domain_url_config_v1.xml",
                                 "Data/Common/set.ini"};
    // Kept from before the first round, so that damage starts from whole files each time and does
    // not pile up.
    std::vector<std::string> originals;
    for (const std::string& f : files) originals.push_back(read(f.c_str()));

    Damage damage(7);
    QZDataCenter hub;
    for (int round = 0; round < 60; ++round) {
        for (size_t i = 0; i < std::size(files); ++i) {
            std::string bytes = damage.Below(5) == 0 ? damage.Bytes(4000) : damage.Of(originals[i]);
            // Damage to a sealed file may stop at decryption. Sealing an already damaged text
            // instead takes the damage on to the code that reads the decrypted record.
            if (files[i] == "Data/Common/ProxyData.data" && damage.Below(2) == 0) {
                bytes = kq_fixtures::Seal(damage.Of(kTexts[3]), keys.sealed());
            }
            prog.Write(files[i], bytes);
        }
        hub.Load();
        // Unreadable files must still leave objects behind, since callers may use the pointers
        // after a load.
        ASSERT_NE(hub.GetProxyData(), nullptr);
        ASSERT_NE(hub.GetSelfStockList(), nullptr);
    }
    // Whole files again: the hub is back to the full values.
    for (size_t i = 0; i < std::size(files); ++i) prog.Write(files[i], originals[i]);
    hub.Load();
    EXPECT_EQ(hub.GetToken(), "tok-abc");
    EXPECT_EQ(hub.GetSelfStockList()->size(), 2u);
    EXPECT_EQ(hub.GetProxyData()->port, 1080);
}

/*
 * Checks the data hub against files written into a temporary program folder. Except for the test
 * of an unloaded hub, each test lays down the hub's files first, loads them, and compares the
 * getters with what the files hold. Several then change files and reload, to see which values
 * follow, which turn empty and which copies already handed out keep their content. The first test
 * reaches the hub through the business manager, with a factory that plants a probe among its
 * objects, because the order of reload and event delivery shows only there.
 */
#include "tray/runtime/data_center.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "platform/win/debug.h"
#include "platform/win/system.h"
#include "tray/runtime/hub_testing.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/system_facts.h"

using kq_fixtures::ScopedKeys;
using testing_support::DebugCapture;
using testing_support::TempProgramFolder;

namespace {

// Entries keep the list's order, so {1, "600000"} and {0, "000001"} give "1:600000 0:000001". A
// null list gives "null" and an empty one "", which lets a test tell "nothing loaded" from
// "loaded, but no stocks".
std::string ListText(const std::shared_ptr<const std::vector<StockID>>& list) {
    if (!list) return "null";
    std::string out;
    for (const StockID& s : *list) out += (out.empty() ? "" : " ") + std::to_string(s.market) + ":" + s.code;
    return out;
}

// The first object notes the hub's list when it hears an event.
class ListProbe : public QZBusinessObject {
public:
    void Init() override {}
    void UnInit() override {}
    void OnEvent(int event, int) override {
        // The hub is read during the event, so the noted text shows whether the reload had already
        // happened when this object was called. The manager must hold a hub whenever it sends an
        // event, since the pointer is used unchecked.
        seen.push_back(std::to_string(event) + " " +
                       ListText(QZBusinessManager::GetInstance().GetDataCenter()->GetSelfStockList()));
    }
    std::vector<std::string> seen;
};

// Puts a real hub and the probe into the manager; the other objects still come from the recording
// factory.
class RealHubFactory : public manager_test::RecordingFactory {
public:
    using RecordingFactory::RecordingFactory;
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override {
        auto made = std::make_unique<ListProbe>();
        // The raw pointer is taken before ownership goes to the caller. It stays valid only as
        // long as the manager keeps the object, so the test reads it before UnInitialize.
        probe = made.get();
        return made;
    }
    ListProbe* probe = nullptr;
};

}  // namespace

TEST(DataCenter, Event25ReloadsTheListBeforeAnyObjectHearsIt) {
    testing_support::ManualClock clock;
    TempProgramFolder prog;
    ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    // The manager is one shared instance, so it is reset before the factory is set and again at
    // the end; otherwise state could pass from one test to another.
    QZBusinessManager::ResetForTesting();
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    auto factory = std::make_unique<RealHubFactory>(std::make_shared<manager_test::EventLog>());
    // Taken before the move, which leaves the local pointer null. The reference is good while the
    // manager keeps the factory.
    RealHubFactory& made = *factory;
    manager.SetFactory(std::move(factory));
    manager.Initialize();
    ASSERT_NE(manager.GetDataCenter(), nullptr);
    EXPECT_EQ(manager.GetDataCenter()->GetToken(), "tok-abc");  // loaded at start-up

    const char* list = "Data/Common/u100/SelfSelectStock_System.data";
    prog.Write(list, R"({"data": [{"stockList": [{"securityMarket": "sh", "securityNo": "688981"}]}]})");
    manager.BroadcastEvent(25, 0);
    // The file now holds no stocks. Had event 3 reloaded it, the second entry would be "3 "
    // instead of "3 1:688981".
    prog.Write(list, R"({"data": []})");
    manager.BroadcastEvent(3, 0);  // other events leave the list alone
    EXPECT_EQ(made.probe->seen, (std::vector<std::string>{"25 1:688981", "3 1:688981"}));

    manager.UnInitialize();
    QZBusinessManager::ResetForTesting();
}

TEST(DataCenter, EmptyUntilTheFirstLoad) {
    QZDataCenter hub;
    EXPECT_EQ(hub.GetProxyData(), nullptr);
    EXPECT_EQ(hub.GetSelfStockList(), nullptr);
    EXPECT_EQ(hub.GetToken(), "");
    EXPECT_EQ(hub.GetNickName(), L"");
    EXPECT_EQ(hub.GetConfig("common", "serverid"), "");
    // Starting from -1 shows that a failed lookup leaves the output untouched.
    int32_t market = -1;
    EXPECT_FALSE(hub.LookupMarket("SH", market));
    EXPECT_EQ(market, -1);
    EXPECT_EQ(hub.NextRequestNo(), 1000);
    EXPECT_EQ(hub.NextRequestNo(), 1001);
}

TEST(DataCenter, LoadFillsEveryValue) {
    TempProgramFolder prog;
    ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    DebugCapture debug;
    QZDataCenter hub;
    // Taking 1000 before the load makes the later 1001 and 1002 proof that Load does not restart
    // the numbering.
    EXPECT_EQ(hub.NextRequestNo(), 1000);
    hub.Load();

    EXPECT_EQ(hub.GetUserName(), "u100");
    EXPECT_EQ(hub.GetToken(), "tok-abc");  // of the first record
    EXPECT_EQ(hub.GetNickName(), L"\u5c0f\u660e");
    EXPECT_EQ(hub.GetOrgCode(), L"org-\u4e2d");
    EXPECT_EQ(hub.GetAppVersion(), "5.2.1");
    EXPECT_EQ(hub.GetSoftName(), "Soft");
    EXPECT_EQ(hub.GetDistinctId(), "distinct-1");
    EXPECT_EQ(hub.GetStatProject(), "proj-1");
    EXPECT_EQ(hub.GetStatSid(), "sid-1");
    EXPECT_EQ(hub.GetStatReffer(), "ref-1");
    EXPECT_EQ(hub.GetStatBid(), "bid-1");
    EXPECT_EQ(hub.GetServerId(), "srv-7");
    EXPECT_EQ(hub.GetClientType(), "pc-tray");

    // These values depend on the machine, so they are compared with the system functions' own
    // answers instead of fixed texts.
    std::string osName, osVersion;
    GetOsVersionText(osName, osVersion);
    EXPECT_EQ(hub.GetOsName(), osName);
    EXPECT_EQ(hub.GetDeviceId(), GetDiskSerial());
    EXPECT_EQ(hub.GetComputerName(), WideToUtf8(win::ComputerName()));

    // Channel 1 of the login-channel table rewrites the configured host.
    EXPECT_EQ(hub.GetConfig("userinfo", "token"), "https://api1.y.com/user/token");
    // A missing key and a missing section both read as an empty text.
    EXPECT_EQ(hub.GetConfig("userinfo", "missing"), "");
    EXPECT_EQ(hub.GetConfig("missing", "token"), "");
    EXPECT_EQ(hub.GetJumpPageUrl("yd"), "https://h5.x.com/yd?x=1%");
    EXPECT_EQ(hub.GetJumpPageUrl("live"), "https://h5.x.com/live?room=%s");  // never a format
    EXPECT_EQ(hub.GetJumpPageUrl("none"), "");
    // The texts fill the "%s" in order and are never read as formats; spare texts are dropped.
    EXPECT_EQ(hub.GetJumpPageUrl("live", "%d%s"), "https://h5.x.com/live?room=%d%s");
    EXPECT_EQ(hub.GetJumpPageUrl("live", "R1", "P2"), "https://h5.x.com/live?room=R1");
    EXPECT_EQ(hub.GetJumpPageUrl("yd", "R1"), "https://h5.x.com/yd?x=1%");
    EXPECT_EQ(hub.GetJumpPageUrl("none", "R1", "P2"), "");
    // Market 0 is a real answer, so the start value must differ from it, and callers need the
    // returned bool to tell "SZ" from a name not found.
    int32_t market = -1;
    EXPECT_TRUE(hub.LookupMarket("SZ", market));
    EXPECT_EQ(market, 0);
    // Market names are matched by case.
    EXPECT_FALSE(hub.LookupMarket("sz", market));

    const auto proxy = hub.GetProxyData();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->proxyType, 2);
    EXPECT_EQ(proxy->host, "proxy-host.example.internal");  // whole
    EXPECT_EQ(proxy->port, 1080);
    EXPECT_EQ(proxy->userName, "pu");
    EXPECT_EQ(proxy->password, "secret-proxy-password");
    EXPECT_EQ(ListText(hub.GetSelfStockList()), "1:600000 0:000001");

    // The sequence goes on through reloads.
    EXPECT_EQ(hub.NextRequestNo(), 1001);
    hub.Load();
    EXPECT_EQ(hub.NextRequestNo(), 1002);

    // No secret in a debug line.
    for (const std::wstring& line : debug.Lines()) {
        EXPECT_EQ(line.find(L"tok-abc"), std::wstring::npos);
        EXPECT_EQ(line.find(L"secret-proxy-password"), std::wstring::npos);
    }
}

TEST(DataCenter, ValuesThatCannotBeReadBecomeEmpty) {
    TempProgramFolder prog;
    ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    QZDataCenter hub;
    hub.Load();
    // Held across the second load to show that Load installs new objects and does not write into
    // those already handed out.
    const auto oldProxy = hub.GetProxyData();
    const auto oldList = hub.GetSelfStockList();

    // Only the "V2" file is left: a user name and an empty token. The configuration is gone.
    std::filesystem::remove(prog.bin() / "Data" / "Common" / "UserInfo.data");
    // Values from the first load must not linger: server id, configured URLs and market table all
    // turn empty with their files.
    std::filesystem::remove_all(prog.bin() / "Config");
    // The type 1 in this plain text must not come through: the proxy record is present but holds
    // type 0 and empty texts.
    prog.Write("Data/Common/ProxyData.data", "{\"UserProxyType\": 1}");  // not encrypted
    // A file without "data" gives an empty list, not a null one; ListText would show "null" for
    // the latter.
    prog.Write("Data/Common/u100/SelfSelectStock_System.data", "{\"code\": -1}");
    hub.Load();
    EXPECT_EQ(hub.GetUserName(), "u100");
    EXPECT_EQ(hub.GetToken(), "");
    EXPECT_EQ(hub.GetNickName(), L"");
    EXPECT_EQ(hub.GetServerId(), "");
    EXPECT_EQ(hub.GetConfig("userinfo", "token"), "");
    int32_t market = -1;
    EXPECT_FALSE(hub.LookupMarket("SH", market));
    const auto proxy = hub.GetProxyData();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->proxyType, 0);
    EXPECT_EQ(proxy->host, "");
    EXPECT_EQ(proxy->password, "");
    EXPECT_EQ(ListText(hub.GetSelfStockList()), "");

    // What was handed out before stays as it was.
    EXPECT_EQ(oldProxy->host, "proxy-host.example.internal");
    EXPECT_EQ(ListText(oldList), "1:600000 0:000001");
}

TEST(DataCenter, SelfStockListFollowsTheUser) {
    TempProgramFolder prog;
    ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    prog.Write("Data/Common/guest/SelfSelectStock_System.data",
               R"({"data": [{"stockList": [{"securityMarket": "bj", "securityNo": "830799"}]}]})");
    QZDataCenter hub;
    // With an empty user name the list is read from the "guest" folder, and no Load is needed
    // first; "bj" becomes market 3.
    hub.ReloadSelfStock();  // nobody logged in yet
    EXPECT_EQ(ListText(hub.GetSelfStockList()), "3:830799");
    hub.Load();
    EXPECT_EQ(ListText(hub.GetSelfStockList()), "1:600000 0:000001");

    hub.SetUserIdentity("u200", L"\u963f", "tok-2");
    EXPECT_EQ(hub.GetUserName(), "u200");
    EXPECT_EQ(hub.GetNickName(), L"\u963f");
    EXPECT_EQ(hub.GetToken(), "tok-2");
    hub.ReloadSelfStock();
    // A missing file replaces the previous list with an empty one, so the stocks of u100 do not
    // stay on for u200.
    EXPECT_EQ(ListText(hub.GetSelfStockList()), "");  // u200 has no file
    // EF BB BF is the UTF-8 byte order mark, which the reader has to skip before the JSON starts.
    prog.Write("Data/Common/u200/SelfSelectStock_System.data",
               "\xEF\xBB\xBF{\"data\": [{\"stockList\": [{\"securityMarket\": \"sz\", \"securityNo\": "
               "\"300750\"}]}]}");
    hub.ReloadSelfStock();
    EXPECT_EQ(ListText(hub.GetSelfStockList()), "0:300750");
}

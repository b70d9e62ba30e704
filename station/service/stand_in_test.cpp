// The stand-in against the tray program's own runtime: a program folder written for the demo
// user, the business manager with its real hub, HTTP layer, channels and business objects, and
// the answers that reach the user interface.
#include "station/service/stand_in.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/websocket/websocket_client.h"
#include "station/service/demo_folder.h"
#include "testing/temp_program_folder.h"
#include "tray/business/common_mgr.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/business/user_info_mgr.h"
#include "tray/channels/channel_testing.h"
#include "tray/channels/push_core.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/paths.h"

namespace {

using testing_support::WaitFor;

// Gives the business manager concrete objects of the tray program instead of fakes, so a request
// in these tests runs through the same classes a running tray would use. Most creators take no
// arguments. The HTTP manager, push core, quote core and track reporter are handed the hub
// pointer, so they all work on the hub the manager passes in.
class WholeFactory : public IBusinessFactory {
public:
    // The one member that hands out no object: it makes a static call on the client class, so
    // there is nothing for the manager to own.
    void InitializeWebSocketClient() override { vws::WebSocketClient::InitializeClient(); }
    std::unique_ptr<QZBusinessObject> CreateQuotePriceMgr() override { return std::make_unique<QZQuotePriceMgr>(); }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override {
        return std::make_unique<QZStockAbnormalMgr>();
    }
    std::unique_ptr<QZBusinessObject> CreateInfomationMgr() override { return std::make_unique<QZInfomationMgr>(); }
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return std::make_unique<QZCommonMgr>(); }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override { return std::make_unique<QZUserInfoMgr>(); }
    std::unique_ptr<QZBusinessObject> CreateLiveScheduleMgr() override {
        return std::make_unique<QZLiveScheduleMgr>();
    }
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    // The program folder goes to the HTTP manager along with the hub; no other creator here
    // receives a path.
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub, const std::wstring& folder) override {
        return std::make_unique<QZHttpManager>(hub, folder);
    }
    std::unique_ptr<IPushCore> CreatePushCore(QZDataCenter* hub) override { return std::make_unique<PushCore>(hub); }
    std::unique_ptr<IQuoteCore> CreateQuoteCore(QZDataCenter* hub) override {
        return std::make_unique<QuoteCore>(hub);
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* hub) override {
        return std::make_unique<QZTrackReporter>(hub);
    }
};

stand_in::Options Fast() {
    stand_in::Options o;
    o.quoteEvery = stand_in::Ms(200);
    o.firstMovementAfter = stand_in::Ms(300);
    // Both bounds get the same value, which leaves no range between them: the minimum and the
    // maximum are 400. The case interval below is set the same way.
    o.movementMin = o.movementMax = stand_in::Ms(400);
    o.firstCaseAfter = stand_in::Ms(300);
    o.caseMin = o.caseMax = stand_in::Ms(400);
    // A constant seed, so that whatever the service derives from it does not change from run to
    // run.
    o.seed = 7;
    return o;
}

// Holds the temporary folder, the service, the window that collects answers and the manager
// singleton. The order of the members matters: they are built from top to bottom and destroyed in
// reverse, and the singleton is reset on both sides of a test so that no state passes from one
// test to the next.
class StandInTest : public ::testing::Test {
protected:
    // The body of a destructor runs before any member is destroyed, so the manager is reset while
    // the window, the service and the folder still exist. The window slot is cleared first, so the
    // manager no longer refers to it during the reset.
    ~StandInTest() override {
        manager.SetUiWindowSlot(nullptr);
        QZBusinessManager::ResetForTesting();  // the channels end before the service and window go
    }

    // Brings the runtime up in dependency order: the folder with the service's addresses is
    // written, the service starts, the factory is set, and only then does the manager initialize.
    // Urls() is used before Start(), so the addresses have to be known once the service is
    // constructed. The method returns void because ASSERT_TRUE can only be used in such a
    // function.
    void StartTray() {
        std::string error;
        ASSERT_TRUE(stand_in::WriteDemoFolder(prog.bin(), service.Urls(), error)) << error;
        service.Start();
        // The factory has to be in place before Initialize(), which takes no arguments and so
        // depends on what was set earlier.
        manager.SetFactory(std::make_unique<WholeFactory>());
        manager.Initialize();
        win::HWND handle = window.Handle();
        manager.SetUiWindowSlot(&handle);
    }

    // Fills the fields that the request types share and leaves the specific ones, such as the
    // stocks or the topic, to the caller. R has to be the request class that belongs to `type`, as
    // nothing here checks the pair. The workspace is fixed at 1, and `key` names the subscriber:
    // the quote request uses 11, the others 12.
    template <class R>
    std::shared_ptr<R> Ask(int32_t type, int mode, int64_t key) {
        auto request = std::make_shared<R>();
        request->type = type;
        request->mode = mode;
        request->workspaceId = 1;
        request->workspaceValue = 1;
        request->subscriberKey = key;
        return request;
    }

    // The first response of the kind that satisfies `ok`, waited for.
    template <class T, class Ok>
    std::shared_ptr<T> First(Ok ok) {
        // Stays null when the time limit passes without a match, which is why callers check the
        // result with ASSERT_TRUE before using it.
        std::shared_ptr<T> found;
        WaitFor(
            [&] {
                for (auto& r : window.Of<T>()) {
                    if (ok(*r)) {
                        // Copying the shared pointer keeps the response alive after the list
                        // returned by Of() is gone.
                        found = r;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20));
        return found;
    }

    testing_support::TempProgramFolder prog;
    stand_in::StandInService service{Fast()};
    channel_testing::ResponseWindow window;

private:
    // Resets the singleton from a constructor, so that it happens during member initialization. It
    // has to stay declared above `manager`: members are initialized in declaration order, and the
    // reference must be taken after the reset, not before it.
    struct Fresh {
        Fresh() { QZBusinessManager::ResetForTesting(); }
    } fresh_;

protected:
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
};

// Checks the written folder on its own: neither the service nor the manager is started, and a
// local hub loads the files directly. A failure here points to the folder or its parsing rather
// than to the network.
TEST_F(StandInTest, DemoFolderGivesTheHubTheDemoUserAndEveryAddress) {
    std::string error;
    ASSERT_TRUE(stand_in::WriteDemoFolder(prog.bin(), service.Urls(), error)) << error;
    QZDataCenter hub;
    hub.Load();
    EXPECT_EQ(hub.GetUserName(), stand_in::kDemoUserName);
    EXPECT_EQ(hub.GetToken(), stand_in::kDemoToken);
    EXPECT_EQ(hub.GetNickName(), L"演示用户");
    EXPECT_EQ(hub.GetOrgCode(), L"维斯克演示");
    const stand_in::Endpoints urls = service.Urls();
    EXPECT_EQ(hub.GetConfig("quotecore", "wss"), urls.quoteWs);
    EXPECT_EQ(hub.GetConfig("pushcore", "requrl"), urls.http + stand_in::kPushAddressPath);
    EXPECT_EQ(hub.GetConfig("pushcore", "usercase"), stand_in::kCaseTopic);
    EXPECT_EQ(hub.GetConfig("userinfo", "token"), urls.http + stand_in::kUserInfoPath);
    EXPECT_EQ(hub.GetConfig("live", "schedule"), urls.http + stand_in::kLiveSchedulePath);
    EXPECT_EQ(hub.GetConfig("stat", "url"), urls.http + stand_in::kStatisticsPath);
    EXPECT_EQ(hub.GetJumpPageUrl("liveperiod", "8001", "P1"), "vesk://station/live?room=8001&period=P1");
    // Starts at a value the lookup should not yield, so a lookup that reports success without
    // writing the number still fails the next check.
    int32_t market = -1;
    EXPECT_TRUE(hub.LookupMarket("SH", market));
    EXPECT_EQ(market, 1);

    auto stocks = hub.GetSelfStockList();
    ASSERT_TRUE(stocks);
    // An ASSERT rather than an EXPECT, because the loop below indexes both lists with the same
    // `i`. The comparison is by position, so the order of the stocks counts too.
    ASSERT_EQ(stocks->size(), stand_in::DemoStocks().size());
    for (size_t i = 0; i < stocks->size(); ++i) {
        EXPECT_EQ((*stocks)[i], StockID(static_cast<uint8_t>(stand_in::DemoStocks()[i].market),
                                        stand_in::DemoStocks()[i].code));
    }
    // The switches keep the demo from starting with the login.
    EXPECT_EQ(testing_support::TempProgramFolder::Read(prog.bin() / "Data/Common/tray.ini"),
              "[switch]\r\nclosedown=0\r\nstartup=0\r\n");
}

// Everything the ball shows comes from the stand-in through the tray program's own objects:
// moving index quotes, a movement of a self-selected stock after the snapshot, a case stock made
// by the promote script, the schedule with a broadcast soon, and the user's record with its head
// image.
TEST_F(StandInTest, TrayRuntimeReceivesQuotesMovementsCaseStocksScheduleAndUser) {
    StartTray();
    // Mode 1 with subscriber key 11. The stocks are added in the order of Indexes(), and the
    // checks on items 0 and 5 further down rely on that order coming back.
    auto quotes = Ask<QuoteBriefRequest>(QZQuotePriceMgr::kRequestType, 1, 11);
    for (const stand_in::DemoStock& index : stand_in::Indexes()) {
        quotes->stocks.push_back(StockID(static_cast<uint8_t>(index.market), index.code));
    }
    ASSERT_TRUE(manager.DoRequest(quotes, false));
    ASSERT_TRUE(manager.DoRequest(Ask<StockABRequest>(QZStockAbnormalMgr::kRequestType, 1, 12), false));
    auto cases = Ask<InfomationRequest>(kInfomationRequestType, 1, 12);
    cases->topic = "qmvx_pc_stock_case_pop_topic";
    ASSERT_TRUE(manager.DoRequest(cases, false));
    ASSERT_TRUE(manager.DoRequest(Ask<LiveScheduleRequest>(kLiveScheduleRequestType, 2, 12), false));

    // Two pushes of the six indexes with their names and prices.
    auto second = First<QuoteBriefResponse>([&, n = 0](const QuoteBriefResponse& r) mutable {
        return r.items.size() == 6 && ++n == 2;
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->items[0].name, L"上证指数");
    EXPECT_EQ(second->items[5].name, L"上证50");
    for (const QuoteBriefInfo& item : second->items) {
        EXPECT_FALSE(item.price.empty());
        EXPECT_NE(item.change, L"--");
    }

    // Snapshot answers are passed over, so what is found is a movement that arrived as a push. The
    // check for items also protects the access to items[0] below.
    auto movement = First<StockABResponse>([](const StockABResponse& r) { return !r.isSnapshot && !r.items.empty(); });
    ASSERT_TRUE(movement);
    const StockABItem& moved = movement->items[0];
    // Collects the comparisons over the whole list: one demo stock with the same market and code
    // is enough to make it true.
    bool selfSelected = false;
    for (const stand_in::DemoStock& s : stand_in::DemoStocks()) {
        selfSelected |= moved.stock == StockID(static_cast<uint8_t>(s.market), s.code);
    }
    EXPECT_TRUE(selfSelected);
    EXPECT_FALSE(moved.typeName.empty());
    EXPECT_FALSE(moved.time.empty());

    // Replayed answers and records without a heading are skipped. The emptiness check comes before
    // records[0] is read, and the order of the conditions keeps it so.
    auto caseStock = First<InfomationResponse>(
        [](const InfomationResponse& r) { return !r.replay && !r.records.empty() && !r.records[0].heading.empty(); });
    ASSERT_TRUE(caseStock);
    EXPECT_EQ(caseStock->records[0].kind, 3);
    EXPECT_EQ(caseStock->records[0].tag, L"案例股");
    EXPECT_EQ(caseStock->records[0].heading, L"浦发银行 600000");  // the first demo stock
    EXPECT_EQ(caseStock->records[0].stock.market, 1);            // "SH" of the market table
    EXPECT_FALSE(caseStock->records[0].timeText.empty());

    auto schedule = First<LiveScheduleResponse>([](const LiveScheduleResponse& r) { return r.hasSchedule; });
    ASSERT_TRUE(schedule);
    size_t coming = 0;
    for (const LiveDayInfo& day : schedule->schedule->days) {
        // The comparison yields 0 or 1 and is added, so this counts the programs with period
        // status 0 over all days. Two such programs on different days give 2, which is enough for
        // the check below.
        for (const LiveProgramInfo& p : day.programs) coming += p.periodStatus == 0;
    }
    EXPECT_GE(coming, 2u);

    // The user's record came back from the service; its head image was stored.
    const std::wstring head = GetUserFilePath(L"demo");
    // The file is stored at some point after the start, so its existence is polled for instead of
    // being checked once.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(prog.bin() / "Data/File/demo"); }));
    EXPECT_FALSE(head.empty());
    // More than two means at least three quote frames sent by the service, counted on its side
    // rather than at the window.
    EXPECT_GT(service.Sent().quoteFrames, 2u);
}

}  // namespace

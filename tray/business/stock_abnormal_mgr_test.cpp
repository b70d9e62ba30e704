#include "tray/business/stock_abnormal_mgr.h"

#include <gtest/gtest.h>

#include "tray/channels/channel_testing.h"

using namespace channel_testing;

namespace {

const char* kSelfStocks = "Data/Common/guest/SelfSelectStock_System.data";

std::string SelfStockFile(const std::string& stocks) {
    return R"({"code": 0, "data": [{"id": 1, "stockList": [)" + stocks + "]}]}";
}

TEST(StockAbnormalMgrTest, BodyListsTheSelfSelectedStocks) {
    EXPECT_EQ(
        MakeAbnormalBody({{1, "600000"}, {0, "000001"}}),
        R"({"marketid":12,"num":5,"stockid":[{"code":"600000","marketid":1},{"code":"000001","marketid":0}],)"
        R"("type":0})"
        "\n");
    EXPECT_EQ(MakeAbnormalBody({}), "{\"marketid\":12,\"num\":5,\"stockid\":null,\"type\":0}\n");
}

TEST(StockAbnormalMgrTest, ReadsTheFieldsOfAMovement) {
    struct Case {
        const char* element;
        std::wstring date, time, change, refChange, text;
        int8_t direction;
    };
    const Case cases[] = {
        {R"({"date": 20240131, "time": 93005, "zdf": -150, "refzdf": -150, "name": "N", "typename": "T"})",
         L"2024-01-31", L"09:30:05", L"-1.50%", L"-1.50%", L"NT", -1},
        {R"({"date": 20241301, "time": 0, "zdf": 5, "text": "own"})", L"", L"", L"0.05%", L"0.00%", L"own",
         1},
        {R"({"date": 18991231, "time": 240000})", L"", L"", L"0.00%", L"0.00%", L"", 0},
        {R"({"date": 20240100, "time": 96000, "zdf": "5", "refzdf": 1234})", L"", L"", L"0.00%", L"12.34%",
         L"", 0},
        {R"({"date": 19000101, "time": 235959})", L"1900-01-01", L"23:59:59", L"0.00%", L"0.00%", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Json::Value element;
        ASSERT_TRUE(JsonParseText(c.element, element));
        const StockABItem item = ParseStockABItem(element);
        EXPECT_EQ(item.date, c.date);
        EXPECT_EQ(item.time, c.time);
        EXPECT_EQ(item.change, c.change);
        EXPECT_EQ(item.changeDirection, c.direction);
        EXPECT_EQ(item.refChange, c.refChange);
        EXPECT_EQ(item.text, c.text);
    }

    Json::Value element;
    ASSERT_TRUE(
        JsonParseText(R"({"marketid": 257, "code": "600000", "oldmarketcode": "SH600000", "displaycolor": 3,
        "price": "1234", "precise": 2, "refmarketid": 0, "refcode": "399001", "displaykey": "k",
        "displayrate": 9})",
                      element));
    const StockABItem item = ParseStockABItem(element);
    EXPECT_EQ(item.stock, StockID(1, "600000"));
    EXPECT_EQ(item.refStock, StockID(0, "399001"));
    EXPECT_EQ(item.oldMarketCode, "SH600000");
    EXPECT_EQ(item.price, L"12.34");
    EXPECT_EQ(item.displayColor, 3);
    EXPECT_EQ(item.displayKey, L"k");
    EXPECT_EQ(item.displayRate, 9);

    // The same movement: stock, date, time, type name and display key; the rest may differ.
    StockABItem other = item;
    other.price = L"1";
    other.text = L"x";
    EXPECT_TRUE(other == item);
    other.displayKey = L"k2";
    EXPECT_FALSE(other == item);
}

// The subscription, the fan-out to the window's subscribers and the recent movements, against the
// loopback quote server.
class AbnormalFlowTest : public ChannelManagerTest {
protected:
    void SetUp() override {
        prog.Write(kSelfStocks, SelfStockFile(R"({"securityMarket": "sh", "securityNo": "600000"},
                                                  {"securityMarket": "sz", "securityNo": "000001"})"));
        Start(std::make_unique<ChannelFactory>(std::map<int, ChannelFactory::MakeObject>{
            {1, [] { return std::make_unique<QZStockAbnormalMgr>(); }}}));
        // Announced on the first connect: the subscription follows the authentication.
        ASSERT_TRUE(server.WaitForTexts(0, 2));
    }

    std::shared_ptr<StockABRequest> Subscriber(int workspace, int mode = 1) {
        auto request = std::make_shared<StockABRequest>();
        request->type = QZStockAbnormalMgr::kRequestType;
        request->mode = mode;
        request->workspaceId = workspace;
        request->subscriberKey = 60;
        EXPECT_TRUE(manager.DoRequest(request, true));
        return request;
    }

    // A movement of a stock at a time ("sh600000 93000").
    static std::string Move(int market, const std::string& code, int time) {
        return R"({"marketid":)" + std::to_string(market) + R"(,"code":")" + code +
               R"(","date":20240131,"time":)" + std::to_string(time) + R"(,"typename":"T","zdf":10})";
    }
    void Push(uint64_t no, const Strings& moves) {
        std::string data;
        for (auto& m : moves) data += (data.empty() ? "" : ",") + m;
        ASSERT_TRUE(server.SendText(0, Answer(no, R"({"data":[)" + data + "]}")));
    }

    // "ws<workspace> S|R|- <time> <time> ..." per response, in arrival order, from the `from`th on.
    Strings Posted(size_t from = 0) const {
        Strings out;
        const auto all = window.Of<StockABResponse>();
        for (size_t i = from; i < all.size(); ++i) {
            const auto& r = all[i];
            std::string line = "ws" + std::to_string(r->request->workspaceId) + " " +
                               (r->isSnapshot ? "S"
                                : r->isReplay ? "R"
                                              : "-");
            for (const StockABItem& item : r->items)
                line += " " + std::string(item.time.begin(), item.time.end());
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(AbnormalFlowTest, FiltersDeduplicatesKeepsTheRecentFiveAndReplaysThem) {
    const std::string body = MakeAbnormalBody({{1, "600000"}, {0, "000001"}});
    EXPECT_EQ(server.Connection(0).Texts()[1], Frame(1000, "1001", 0, body));
    Subscriber(1);
    Subscriber(2);

    // The first push after a subscription is its snapshot. Another stock's movement and a repeat
    // in the same frame are dropped.
    Push(1000, {Move(1, "600000", 93001), Move(1, "600001", 93002), Move(1, "600000", 93001)});
    ASSERT_TRUE(window.WaitForResponses(2));
    EXPECT_EQ(Posted(), (Strings{"ws1 S 09:30:01", "ws2 S 09:30:01"}));

    // Known movements are not announced again; only the last five distinct ones are kept.
    Push(1000, {Move(1, "600000", 93001), Move(0, "000001", 93003), Move(0, "000001", 93004)});
    Push(1000, {Move(1, "600000", 93005), Move(1, "600000", 93006), Move(1, "600000", 93007)});
    Push(1000, {Move(0, "000001", 93003)});
    ASSERT_TRUE(window.WaitForResponses(6));

    // A new subscriber gets the recent five at once; a repeated subscription is listed once, and a
    // cancelled one hears nothing more.
    Subscriber(3);
    Subscriber(1);
    Subscriber(2, 3);
    ASSERT_TRUE(window.WaitForResponses(8));
    Push(1000, {Move(1, "600000", 93008)});
    ASSERT_TRUE(window.WaitForResponses(10));
    EXPECT_EQ(
        Posted(2),
        (Strings{"ws1 - 09:30:03 09:30:04", "ws2 - 09:30:03 09:30:04", "ws1 - 09:30:05 09:30:06 09:30:07",
                 "ws2 - 09:30:05 09:30:06 09:30:07", "ws3 R 09:30:03 09:30:04 09:30:05 09:30:06 09:30:07",
                 "ws1 R 09:30:03 09:30:04 09:30:05 09:30:06 09:30:07", "ws3 - 09:30:08", "ws1 - 09:30:08"}));
}

TEST_F(AbnormalFlowTest, AChangedListResubscribesAndItsFirstPushIsASnapshot) {
    const std::string before = MakeAbnormalBody({{1, "600000"}, {0, "000001"}});
    Subscriber(1);
    Push(1000, {Move(1, "600000", 93001)});
    ASSERT_TRUE(window.WaitForResponses(1));
    Push(1000, {Move(0, "000001", 93002)});
    ASSERT_TRUE(window.WaitForResponses(2));

    // Event 25: the list is reloaded first, then the old subscription is cancelled and a new one sent.
    prog.Write(kSelfStocks, SelfStockFile(R"({"securityMarket": "sz", "securityNo": "000001"})"));
    manager.BroadcastEvent(QZBusinessManager::kSelfStockChangedEvent, 0);
    ASSERT_TRUE(server.WaitForTexts(0, 4));
    const std::string after = MakeAbnormalBody({{0, "000001"}});
    EXPECT_EQ(server.Connection(0).Texts()[2], Frame(1000, "1001", 32, before));
    EXPECT_EQ(server.Connection(0).Texts()[3], Frame(1002, "1001", 0, after));

    // Pushes of the old number are gone; the new one's first push is a snapshot even when nothing
    // of it is self-selected any more, and it empties the recent movements.
    Push(1000, {Move(0, "000001", 93003)});
    Push(1002, {Move(1, "600000", 93004)});
    ASSERT_TRUE(window.WaitForResponses(3));
    Subscriber(2);
    ASSERT_TRUE(window.WaitForResponses(4));
    Push(1002, {Move(0, "000001", 93002)});  // announced before the change, new again after it
    ASSERT_TRUE(window.WaitForResponses(6));
    EXPECT_EQ(Posted(2), (Strings{"ws1 S", "ws2 R", "ws1 - 09:30:02", "ws2 - 09:30:02"}));
}

// A hub whose self-selected list is never loaded.
class NoListHub : public QZDataCenter {
public:
    void ReloadSelfStock() override {}
};

class NoListFactory : public manager_test::RecordingFactory {
public:
    using RecordingFactory::RecordingFactory;
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<NoListHub>(); }
    std::unique_ptr<QZBusinessObject> CreateStockAbnormalMgr() override {
        auto made = std::make_unique<QZStockAbnormalMgr>();
        abnormal = made.get();
        return made;
    }
    QZStockAbnormalMgr* abnormal = nullptr;
};

TEST(StockAbnormalMgrTest, WithoutAListOnlyTheCancelIsSent) {
    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    QZBusinessManager::ResetForTesting();
    auto log = std::make_shared<manager_test::EventLog>();
    auto factory = std::make_unique<NoListFactory>(log);
    NoListFactory& made = *factory;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    manager.SetFactory(std::move(factory));
    manager.Initialize();
    ASSERT_EQ(manager.GetDataCenter()->GetSelfStockList(), nullptr);

    log->Clear();
    EXPECT_FALSE(made.abnormal->Subscribe(1));
    EXPECT_TRUE(log->Get().empty());
    EXPECT_TRUE(made.abnormal->Subscribe(3));
    EXPECT_EQ(log->Get(), Strings{"quote.SendRequest"});
    QZBusinessManager::ResetForTesting();
}

}  // namespace

/*
 * Tests the quote briefs at two levels. The body and the parser are compared with literal JSON and
 * a table of expected items; the flow test sends requests through the manager to a test server and
 * collects the posted responses from a window. There the test waits for each request to reach the
 * server before it answers, which fixes the order of frames and lets a response be matched with
 * its request.
 */
#include "tray/business/quote_price_mgr.h"

#include <gtest/gtest.h>

#include "tray/channels/channel_testing.h"

using namespace channel_testing;

namespace {

// The workspace numbers are fixed, so requests of the same mode and stocks differ by the
// subscriber key alone. The default 7 lets a mode 3 request name the subscription a mode 1 request
// made, while 8 and 9 act as other subscribers.
std::shared_ptr<QuoteBriefRequest> Brief(int mode, std::vector<StockID> stocks, int64_t subscriber = 7) {
    auto request = std::make_shared<QuoteBriefRequest>();
    request->type = QZQuotePriceMgr::kRequestType;
    request->mode = mode;
    request->workspaceId = 3;
    request->workspaceValue = 4;
    request->subscriberKey = subscriber;
    request->stocks = std::move(stocks);
    return request;
}

TEST(QuotePriceMgrTest, BodyListsTheStocksInRequestOrder) {
    // The stocks are sorted neither by code nor by market number, so a body that reordered them
    // would fail here.
    EXPECT_EQ(
        MakeQuoteBriefBody(*Brief(1, {{1, "600000"}, {0, "000001"}, {3, "830799"}})),
        R"({"end":3,"info":{"paramtype":2,"stockid":[{"code":"600000","marketid":1},)"
        R"({"code":"000001","marketid":0},{"code":"830799","marketid":3}]},"order":true,"pushflag":true,)"
        R"("respfield":[10,11,96,97,98],"sortfield":0})"
        "\n");
    EXPECT_EQ(MakeQuoteBriefBody(*Brief(2, {})),
              R"({"end":0,"info":{"paramtype":2,"stockid":null},"order":true,"pushflag":false,)"
              R"("respfield":[10,11,96,97,98],"sortfield":0})"
              "\n");
    EXPECT_NE(MakeQuoteBriefBody(*Brief(3, {{1, "600000"}})).find(R"("pushflag":true)"), std::string::npos);
}

TEST(QuotePriceMgrTest, ParsesEveryElementOfTheAnswer) {
    // 32 characters is the shortest length at which ReadStock leaves the code empty.
    const std::string code32(32, '9');
    const std::string text = R"({"Body": {"data": [
        {"base": {"code": "600000", "marketid": 1, "oldmarketcode": "SH600000", "status": 2,
                  "name": "\u6d66\u53d1\u94f6\u884c", "precise": 2}, "newprice": "1234", "yclose": "1200"},
        {"base": {"code": "000001", "marketid": 256, "precise": 3}, "newprice": "5", "yclose": "6"},
        {"base": {"code": "000002", "precise": 2}, "newprice": "990", "yclose": "0"},
        {"newprice": "100", "yclose": "100"},
        {"base": {"code": ")" + code32 +
                             R"(", "marketid": 1, "precise": 4294967295}, "newprice": "1", "yclose": "x"},
        7
    ]}})";
    Json::Value frame;
    ASSERT_TRUE(JsonParseText(text, frame));
    QuoteBriefResponse response;
    ASSERT_TRUE(ParseQuoteBrief(frame, response));
    struct Expect {
        uint8_t market;
        std::string code;
        uint8_t status;
        int8_t direction;
        std::wstring name, price, previousClose, change;
    };
    // Row one is 34 / 1200, or 2.83%; row two is -1 / 6, or -16.67%, and its market 256 becomes 0.
    // In row three a close of 0 allows no percentage, yet 990 is above 0 and the direction is 1.
    // In row five the decimals are cut to 18, which puts the 1 in the last place, and "x" counts
    // as 0 for the direction but is still padded as text.
    const std::vector<Expect> expected = {
        {1, "600000", 2, 1, L"\u6d66\u53d1\u94f6\u884c", L"12.34", L"12.00", L"2.83%"},
        {0, "000001", 0, -1, L"", L"0.005", L"0.006", L"-16.67%"},  // market: the low byte
        {0, "000002", 0, 1, L"", L"9.90", L"0.00", L"--"},
        {0, "", 0, 0, L"", L"100", L"100", L"0.00%"},  // no "base"
        // A 32-character code is not kept; absurd decimals are cut; a text without digits is 0.
        {1, "", 0, 1, L"", L"0.000000000000000001", L"0.00000000000000000x", L"--"},
        {0, "", 0, 0, L"", L"", L"", L"--"},  // not an object
    };
    // This has to stop the test on a mismatch, because the loop indexes both lists by the expected
    // size.
    ASSERT_EQ(response.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QuoteBriefInfo& item = response.items[i];
        EXPECT_EQ(item.stock.market, expected[i].market);
        EXPECT_EQ(std::string(item.stock.code), expected[i].code);
        EXPECT_EQ(item.status, expected[i].status);
        EXPECT_EQ(item.direction, expected[i].direction);
        EXPECT_EQ(item.name, expected[i].name);
        EXPECT_EQ(item.price, expected[i].price);
        EXPECT_EQ(item.previousClose, expected[i].previousClose);
        EXPECT_EQ(item.change, expected[i].change);
    }
    EXPECT_EQ(response.items[0].oldMarketCode, "SH600000");

    // The four frames are an empty array, an object in place of the array, a Body that is no
    // object, and no Body.
    for (const char* text :
         {R"({"Body": {"data": []}})", R"({"Body": {"data": {}}})", R"({"Body": 1})", "{}"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(JsonParseText(text, frame));
        QuoteBriefResponse empty;
        EXPECT_FALSE(ParseQuoteBrief(frame, empty));
        EXPECT_TRUE(empty.items.empty());
    }
}

class QuotePriceFlowTest : public ChannelManagerTest {
protected:
    void SetUp() override {
        Start(std::make_unique<ChannelFactory>(std::map<int, ChannelFactory::MakeObject>{
            {0, [] { return std::make_unique<QZQuotePriceMgr>(); }}}));
        // One text reaches the server before any quote request; waiting for it here is why the
        // first brief is found at index 1.
        ASSERT_TRUE(server.WaitForTexts(0, 1));
    }
    // The close stays at 1200, so the argument alone decides direction and change.
    static std::string Data(const std::string& newPrice) {
        return R"({"data":[{"base":{"code":"600000","marketid":1,"name":"A","precise":2},"newprice":")" +
               newPrice + R"(","yclose":"1200"}]})";
    }
};

TEST_F(QuotePriceFlowTest, RequestOnAWorkerComesBackAsPostedResponses) {
    const auto subscription = Brief(1, {{1, "600000"}});
    EXPECT_TRUE(manager.DoRequest(subscription, false));
    ASSERT_TRUE(server.WaitForTexts(0, 2));
    const std::string body = MakeQuoteBriefBody(*subscription);
    EXPECT_EQ(server.Connection(0).Texts()[1], Frame(1000, "2001", 0, body));

    // Every push of the subscription becomes a response to the same request.
    ASSERT_TRUE(server.SendText(0, Answer(1000, Data("1234"))));
    // 1100 lies below the close of 1200, so the second push has to turn the direction to -1.
    ASSERT_TRUE(server.SendText(0, Answer(1000, Data("1100"))));
    ASSERT_TRUE(window.WaitForResponses(2));
    auto briefs = window.Of<QuoteBriefResponse>();
    ASSERT_EQ(briefs.size(), 2u);
    // Pointers are compared: the response must carry the very request object that was sent, not an
    // equal one.
    EXPECT_EQ(briefs[0]->request, subscription);
    ASSERT_EQ(briefs[0]->items.size(), 1u);
    EXPECT_EQ(briefs[0]->items[0].price, L"12.34");
    EXPECT_EQ(briefs[0]->items[0].previousClose, L"12.00");
    EXPECT_EQ(briefs[0]->items[0].change, L"2.83%");
    EXPECT_EQ(briefs[0]->items[0].direction, 1);
    EXPECT_EQ(briefs[1]->request, subscription);
    EXPECT_EQ(briefs[1]->items[0].direction, -1);

    // The subscriber's cancel ends it at the server; a one-shot is answered once, also without data.
    EXPECT_TRUE(manager.DoRequest(Brief(3, {{1, "600000"}}), false));
    ASSERT_TRUE(server.WaitForTexts(0, 3));
    // The cancel goes out under 1000, the number of the subscription, although OnRequest drew 1001
    // for it. That is why the next one-shot has 1002.
    EXPECT_EQ(server.Connection(0).Texts()[2], Frame(1000, "2001", 32, body));
    const auto once = Brief(2, {{0, "000001"}}, 8);
    EXPECT_TRUE(manager.DoRequest(once, false));
    ASSERT_TRUE(server.WaitForTexts(0, 4));
    EXPECT_EQ(server.Connection(0).Texts()[3], Frame(1002, "2001", 0, MakeQuoteBriefBody(*once)));
    // 1000 is cancelled by now and a one-shot takes a single answer, so of these three frames just
    // the first 1002 becomes a response.
    for (uint64_t no : {1000u, 1002u, 1002u}) ASSERT_TRUE(server.SendText(0, Answer(no, R"({"data":[]})")));
    // A last one-shot shows that the frames before it were handled.
    const auto last = Brief(2, {{0, "000001"}}, 9);
    EXPECT_TRUE(manager.DoRequest(last, false));
    ASSERT_TRUE(server.WaitForTexts(0, 5));
    ASSERT_TRUE(server.SendText(0, Answer(1003)));
    // Two pushes, one answer for once and one for last make four; a response to a stale frame
    // would come before last and break the checks below.
    ASSERT_TRUE(window.WaitForResponses(4));
    briefs = window.Of<QuoteBriefResponse>();
    ASSERT_EQ(briefs.size(), 4u);
    EXPECT_EQ(briefs[2]->request, once);
    EXPECT_TRUE(briefs[2]->items.empty());
    EXPECT_EQ(briefs[3]->request, last);

    // A request of another kind is refused.
    auto plain = std::make_shared<DataCoreRequest>();
    // The type number is the right one, so it is the failed cast to QuoteBriefRequest that refuses
    // the request.
    plain->type = QZQuotePriceMgr::kRequestType;
    EXPECT_FALSE(manager.DoRequest(plain, true));
}

}  // namespace

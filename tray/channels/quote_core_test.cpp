#include "tray/channels/quote_core.h"

#include <gtest/gtest.h>

#include <future>

#include "common/encrypted_testing.h"
#include "platform/websocket/listener_testing.h"
#include "testing/http_proxy.h"
#include "testing/test_ca.h"
#include "tray/channels/channel_testing.h"

using namespace channel_testing;
using namespace std::chrono_literals;
using testing_support::WaitFor;
using testing_support::WebSocketServer;
using testing_support::WsFrame;

namespace {

// The channel alone, on the manual clock, with a real hub loaded from the program folder.
class QuoteCoreTest : public ::testing::Test {
protected:
    QuoteCore& Configure(const std::string& url) {
        WriteQuoteConfig(prog, url);
        hub.Load();
        core = std::make_unique<QuoteCore>(&hub);
        core->SetConnectedHandler([this] { ++connected; });
        return *core;
    }

    // The connect thread waits 5000 ms on the clock before it dials again.
    void ReconnectAfterTheDelay(const WebSocketServer& on, size_t connections) {
        ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));
        clock.Advance(QuoteCore::kReconnectDelayMs - 1);
        EXPECT_EQ(on.ConnectionCount(), connections - 1);
        clock.Advance(1);
        ASSERT_TRUE(on.WaitForConnections(connections));
    }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    WebSocketServer server;
    QZDataCenter hub;
    std::atomic<int> connected{0};
    std::unique_ptr<QuoteCore> core;  // stopped by its destructor, before the server goes
};

TEST_F(QuoteCoreTest, AuthThenPendingRequestsInAscendingNumberAfterEveryConnect) {
    QuoteCore& quote = Configure(server.Url("/quote"));
    Deliveries heard;
    quote.SendRequest(Request(1003, "2001", 1, "{\"n\":0}\n", "k3", &heard));
    quote.SendRequest(Request(1001, "1001", 2, "", "k1", &heard));
    quote.SendRequest(Request(1002, "3001", 2, "{}", "k2", &heard));
    quote.SendRequest(nullptr);
    quote.Start();

    ASSERT_TRUE(server.WaitForTexts(0, 4));
    const Strings first = server.Connection(0).Texts();
    EXPECT_EQ(first, (Strings{kAuth, Frame(1001, "1001", 0), Frame(1002, "3001", 0, "{}"),
                              Frame(1003, "2001", 0, "{\"n\":0}\n")}));
    // The MsgType goes in as a number, and a request without a body has no "Body".
    EXPECT_EQ(
        first[1],
        R"({"Header":{"FrameId":0,"GroupId":0,"ModelId":0,"Length":0,"RawLength":0,"No":1001,"MsgType":1001,"Info":0}})");
    EXPECT_EQ(server.Connection(0).handshake.Path(), "/quote");

    // A one-shot answer is used once; a subscription hears every push.
    for (const std::string& text :
         {Answer(1001), Answer(1001), Answer(1003, R"({"n":1})"), Answer(1003, R"({"n":2})")}) {
        ASSERT_TRUE(server.SendText(0, text));
    }
    ASSERT_TRUE(heard.WaitFor(3));
    EXPECT_EQ(heard.Seen(), (Strings{"1001", "1003#1", "1003#2"}));

    // After the server's close: the same order again, without the answered request, and no second
    // announcement.
    ASSERT_TRUE(server.SendClose(0));
    ASSERT_TRUE(server.WaitForClosed(0));
    ReconnectAfterTheDelay(server, 2);
    ASSERT_TRUE(server.WaitForTexts(1, 3));
    EXPECT_EQ(server.Connection(1).Texts(),
              (Strings{kAuth, Frame(1002, "3001", 0, "{}"), Frame(1003, "2001", 0, "{\"n\":0}\n")}));
    EXPECT_EQ(connected.load(), 1);
}

TEST_F(QuoteCoreTest, SubscribeAndCancelGoByTheRequestKey) {
    QuoteCore& quote = Configure(server.Url());
    quote.Start();
    ASSERT_TRUE(server.WaitForTexts(0, 1));
    Deliveries heard;
    const std::string a = "{\"a\":1}\n", b = "{\"b\":1}\n";
    quote.SendRequest(Request(10, "2001", 1, a, "same", &heard));
    quote.SendRequest(Request(11, "2001", 1, b, "same", &heard));      // replaces 10
    quote.SendRequest(Request(12, "2001", 3, "{}", "same", &heard));   // cancels 11, sends nothing itself
    quote.SendRequest(Request(13, "2001", 3, "{}", "other", &heard));  // matches nothing
    quote.SendRequest(Request(14, "2001", 2, "", "same", &heard));     // a one-shot cancels nothing
    ASSERT_TRUE(server.WaitForTexts(0, 6));
    EXPECT_EQ(server.Connection(0).Texts(),
              (Strings{kAuth, Frame(10, "2001", 0, a), Frame(10, "2001", 32, a), Frame(11, "2001", 0, b),
                       Frame(11, "2001", 32, b), Frame(14, "2001", 0)}));

    for (uint64_t no : {10u, 11u, 12u, 13u, 14u}) ASSERT_TRUE(server.SendText(0, Answer(no)));
    ASSERT_TRUE(heard.WaitFor(1));
    ASSERT_TRUE(server.SendText(0, Answer(14)));  // answered already: dropped like the others
    quote.SendRequest(Request(15, "2001", 2, "", "x", &heard));
    ASSERT_TRUE(server.SendText(0, Answer(15)));
    ASSERT_TRUE(heard.WaitFor(2));
    EXPECT_EQ(heard.Seen(), (Strings{"14", "15"}));
}

TEST_F(QuoteCoreTest, FramesReachOnlyThePendingRequestTheirHeaderNames) {
    QuoteCore& quote = Configure(server.Url());
    Deliveries heard;
    quote.SendRequest(Request(0, "2001", 1, "", "zero", &heard));
    quote.SendRequest(Request(5, "2001", 1, "", "five", &heard));
    quote.Start();
    ASSERT_TRUE(server.WaitForTexts(0, 3));

    const Strings frames = {
        Answer(5),
        R"({"Body":{"n":1}})",                      // no header: number 0
        R"({"Header":{"No":"5"},"Body":{"n":2}})",  // a string is no number
        R"({"Header":5,"Body":{"n":3}})",           // nor is a header that is no object
        R"({"Header":{"No":-5},"Body":{"n":4}})",   // nor a negative one
        R"([{"Header":{"No":5}}])",                 // not an object: dropped
        "not json",                                 //
        Answer(6),                                  // not pending
        Answer(18446744073709551615u),              //
        Answer(5, R"({"n":9})"),
    };
    for (const std::string& f : frames) ASSERT_TRUE(server.SendText(0, f));
    ASSERT_TRUE(server.SendBinary(0, Answer(5)));  // binary frames are not read
    ASSERT_TRUE(server.SendText(0, Answer(5, R"({"n":10})")));
    ASSERT_TRUE(heard.WaitFor(7));
    EXPECT_EQ(heard.Seen(), (Strings{"5", "0#1", "0#2", "0#3", "0#4", "5#9", "5#10"}));
}

TEST_F(QuoteCoreTest, StopEndsTheConnectThreadInEveryState) {
    struct Case {
        const char* name;
        bool stall;
        std::string url;
        std::function<bool()> reached;
    };
    uint16_t closedPort = 0;
    { closedPort = WebSocketServer().Port(); }
    const Case cases[] = {
        {"connected", false, server.Url(), [this] { return server.WaitForTexts(0, 1); }},
        {"handshake never answered", true, server.Url("/stall"),
         [this] {
             return server.WaitUntil([&] { return server.Connection(1).handshake.Path() == "/stall"; });
         }},
        {"waiting to reconnect", false, "ws://127.0.0.1:" + std::to_string(closedPort) + "/",
         [] { return WaitFor([] { return win::clock::PendingDeadlines() >= 1; }); }},
        {"no address configured", false, "", [] { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetStallHandshake(c.stall);
        QuoteCore& quote = Configure(c.url);
        quote.Start();
        ASSERT_TRUE(c.reached());
        auto stopped = std::async(std::launch::async, [&] { quote.Stop(); });
        ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
        quote.Heartbeat();  // stopped: nothing is sent
        core.reset();
    }
    // The connected case ended with a close handshake.
    ASSERT_TRUE(server.WaitForClosed(0));
    EXPECT_EQ(server.Connection(0).frames.back().opcode, WsFrame::Close);
    EXPECT_EQ(server.Connection(0).Texts(), Strings{kAuth});
}

TEST_F(QuoteCoreTest, WssTrustsTheTestCaAndRefusesAnUntrustedServer) {
    testing_support::TestCa ca;
    vws_testing::ScopedTrust trust(ca.CaFile());
    {
        WebSocketServer secure(ca.ServerIdentity());
        QuoteCore& quote = Configure(secure.Url("/quote"));
        quote.Start();
        ASSERT_TRUE(secure.WaitForTexts(0, 1));
        EXPECT_EQ(secure.Connection(0).Texts(), Strings{kAuth});
        core.reset();
    }
    WebSocketServer untrusted(testing_support::TestCa::UntrustedIdentity());
    QuoteCore& quote = Configure(untrusted.Url("/quote"));
    quote.Start();
    ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));  // failed, waits to retry
    EXPECT_EQ(untrusted.ConnectionCount(), 0u);
    EXPECT_EQ(connected.load(), 1);  // the trusted server's connection only
}

TEST_F(QuoteCoreTest, OnlyAnHttpProxyOfTheHubCarriesTheConnection) {
    kq_fixtures::ScopedKeys keys;
    for (const int proxyType : {1, 2}) {
        SCOPED_TRACE(proxyType);
        WebSocketServer target;
        testing_support::HttpProxy proxy;
        proxy.RequireBasic("pu", "pw");
        prog.Write(
            "Data/Common/ProxyData.data",
            kq_fixtures::Seal(R"({"UserProxyType": 1, "ProxyType": )" + std::to_string(proxyType) +
                                  R"(, "Domain": "127.0.0.1", "Port": )" + std::to_string(proxy.Port()) +
                                  R"(, "UserName": "pu", "Password": "pw"})",
                              keys.sealed()));
        QuoteCore& quote = Configure(target.Url("/quote"));
        quote.Start();
        ASSERT_TRUE(target.WaitForTexts(0, 1));
        const auto requests = proxy.Requests();
        if (proxyType == 1) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].request.method, "CONNECT");
            EXPECT_EQ(requests[0].credentials, "pu:pw");
        } else {
            EXPECT_TRUE(requests.empty());  // SOCKS is not for the websocket: it goes direct
        }
        core.reset();
    }
}

// The manager's 30-second timer drives the heartbeat; the manual clock stands in for the wait.
class QuoteHeartbeatTest : public ChannelManagerTest {
protected:
    // One heartbeat tick of the manager; `sent` heartbeats are then at the server in all.
    void Tick(size_t connection, size_t sent) {
        AdvanceWhenWaiting(QZBusinessManager::kHeartbeatPeriodMs);
        ASSERT_TRUE(server.WaitForTexts(connection, 1 + sent));
        EXPECT_EQ(server.Connection(connection).Texts().back(), kHeartbeat);
    }
    // A ping whose answer shows that everything the server sent before it was read.
    void Flush(size_t connection) {
        const size_t frames = server.Connection(connection).frames.size();
        ASSERT_TRUE(server.SendPing(connection, "flush"));
        ASSERT_TRUE(server.WaitForFrames(connection, frames + 1));
    }
};

TEST_F(QuoteHeartbeatTest, FiveSilentHeartbeatsDropTheConnectionAndItComesBack5000MsLater) {
    Start(std::make_unique<ChannelFactory>());
    ASSERT_TRUE(server.WaitForTexts(0, 1));

    // A pong resets the count.
    for (size_t i = 1; i <= 3; ++i) Tick(0, i);
    ASSERT_TRUE(server.SendFrame(0, {WsFrame::Pong, true, false, ""}));
    Flush(0);
    for (size_t i = 4; i <= 8; ++i) Tick(0, i);
    // The sixth silent tick disconnects instead of sending.
    AdvanceWhenWaiting(QZBusinessManager::kHeartbeatPeriodMs);
    ASSERT_TRUE(server.WaitForClosed(0));
    EXPECT_EQ(server.Connection(0).Texts().size(), 9u);
    EXPECT_EQ(server.Connection(0).frames.back().opcode, WsFrame::Close);

    AdvanceWhenWaiting(QuoteCore::kReconnectDelayMs - 1, 1);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    clock.Advance(1);
    ASSERT_TRUE(server.WaitForTexts(1, 1));

    // Any text resets the count too.
    for (size_t i = 1; i <= 4; ++i) Tick(1, i);
    ASSERT_TRUE(server.SendText(1, "not a quote frame"));
    Flush(1);
    for (size_t i = 5; i <= 9; ++i) Tick(1, i);
    EXPECT_TRUE(server.Connection(1).open);

    // A connection that ends with five heartbeats unanswered: the next one starts from zero.
    ASSERT_TRUE(server.Drop(1));
    ASSERT_TRUE(server.WaitForClosed(1));
    AdvanceWhenWaiting(QuoteCore::kReconnectDelayMs, 1);
    ASSERT_TRUE(server.WaitForTexts(2, 1));
    Tick(2, 1);
    EXPECT_TRUE(server.Connection(2).open);
}

}  // namespace

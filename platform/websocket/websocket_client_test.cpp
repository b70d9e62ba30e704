/*
 * Checks the client's contract end to end against test servers, an HTTP proxy and a test
 * certificate authority. The usual path is Connect on the test thread, Run on a helper thread,
 * traffic in both directions, then an end started by either side. Results are read from two
 * places: the events the listener recorded and the frames or connections the server counted.
 * Because nothing is written before Run, several tests fill the queue or call DisConnect first and
 * start the read loop afterwards.
 */
#include "platform/websocket/websocket_client.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "platform/websocket/listener_testing.h"
#include "testing/http_proxy.h"
#include "testing/test_ca.h"
#include "testing/websocket_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TestCa;
using testing_support::WebSocketServer;
using testing_support::WsFrame;
using vws::WebSocketClient;
using vws_testing::RecordingListener;
using vws_testing::RunThread;
using vws_testing::ScopedTrust;

using Strings = std::vector<std::string>;

// Builds the text form in which status changes are compared with the listener's events, so
// kWsConnected, which is 1, becomes "status:1".
std::string Status(vws::WebSocketStatus s) {
    return "status:" + std::to_string(s);
}

TEST(WebSocketClientTest, CarriesMessagesBothWaysOverWsAndWss) {
    TestCa ca;
    ScopedTrust trust(ca.CaFile());
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "wss" : "ws");
        // The optional lets one variable hold a server built with or without a TLS identity, and a
        // fresh one is made for each scheme.
        std::optional<WebSocketServer> server;
        tls ? server.emplace(ca.ServerIdentity()) : server.emplace();
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        EXPECT_EQ(client.GetConnectStatus(), vws::kWsIdle);
        ASSERT_TRUE(client.Connect(server->Url("/quote?v=2"), {{"X-Client", "tray"}}, 5000));
        EXPECT_EQ(client.GetConnectStatus(), vws::kWsConnected);

        // Queued before the read loop runs, written once it does.
        EXPECT_TRUE(client.SendText("auth"));
        RunThread run(client);
        ASSERT_TRUE(server->WaitForTexts(0, 1));
        const auto handshake = server->Connection(0).handshake;
        EXPECT_EQ(handshake.Path(), "/quote");
        EXPECT_EQ(handshake.Query(), "v=2");
        EXPECT_EQ(handshake.Header("X-Client"), "tray");

        ASSERT_TRUE(server->SendText(0, "hello"));
        // The length is given because the payload starts with a zero byte, where a plain C string
        // would end.
        ASSERT_TRUE(server->SendBinary(0, std::string("\x00\x01", 2)));
        ASSERT_TRUE(server->SendFrame(0, {WsFrame::Text, false, false, "He"}));
        ASSERT_TRUE(server->SendPing(0, "hb"));  // between fragments, as the protocol allows
        ASSERT_TRUE(server->SendFrame(0, {WsFrame::Continuation, true, false, "llo"}));
        ASSERT_TRUE(server->SendFrame(0, {WsFrame::Pong, true, false, "p1"}));
        // Four, not five: "He" and "llo" arrive as one message, and the ping is answered by the
        // client without reaching the listener.
        ASSERT_TRUE(listener.WaitForMessages(4));
        EXPECT_EQ(listener.Messages(),
                  (Strings{"text:hello", "binary:" + std::string("\x00\x01", 2), "text:Hello", "pong:p1"}));

        // The peer's close ends Run; the client answered the ping and the close.
        ASSERT_TRUE(server->SendClose(0, 1000));
        ASSERT_TRUE(run.WaitDone());
        EXPECT_EQ(client.GetConnectStatus(), vws::kWsClosed);
        EXPECT_FALSE(client.SendText("too late"));
        const auto frames = server->Connection(0).frames;
        // The three frames are "auth", the pong and the answering close. The refused "too late"
        // must not appear among them.
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[1].opcode, WsFrame::Pong);
        EXPECT_EQ(frames[1].payload, "hb");
        EXPECT_EQ(frames[2].opcode, WsFrame::Close);
        EXPECT_EQ(listener.Events().front(), Status(vws::kWsConnecting));
        EXPECT_EQ(listener.Events()[1], Status(vws::kWsConnected));
        EXPECT_EQ(listener.Events().back(), Status(vws::kWsClosed));
    }
}

TEST(WebSocketClientTest, WssChecksTheChainAndTheHostName) {
    TestCa ca;
    using Id = TestCa::Kind;
    struct Case {
        const char* name;
        Id id;
        const char* host;
        bool trustTestCa;
        bool ok;
    };
    // Each failing row departs from the first one in a single respect, either the server's
    // identity or the trusted CA, so a failure can be traced to that check.
    const Case cases[] = {
        {"address in the certificate", Id::Server, "127.0.0.1", true, true},
        {"name in the certificate", Id::Server, "localhost", true, true},
        {"self-signed", Id::Untrusted, "127.0.0.1", true, false},
        {"certificate of another host", Id::WrongHost, "127.0.0.1", true, false},
        {"test CA not in the system store", Id::Server, "127.0.0.1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTrust trust(c.trustTestCa ? ca.CaFile() : std::string());
        WebSocketServer server(ca.Identity(c.id));
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        // The host in the URL is the name the certificate is checked against, which is why the
        // same server identity is tried by address and by name.
        EXPECT_EQ(client.Connect(server.UrlAt(c.host, "/"), {}, 5000), c.ok);
        EXPECT_EQ(client.GetConnectStatus(), c.ok ? vws::kWsConnected : vws::kWsFailed);
        // A failed check never reaches the upgrade.
        EXPECT_EQ(server.ConnectionCount(), c.ok ? 1u : 0u);
    }
}

TEST(WebSocketClientTest, TunnelsThroughAnHttpProxyWithBasicCredentials) {
    TestCa ca;
    ScopedTrust trust(ca.CaFile());
    struct Case {
        const char* name;
        bool tls;
        const char* password;
        bool ok;
    };
    // The first two rows show that plain ws uses the tunnel as well, not just wss. The last one is
    // turned away by the proxy itself.
    const Case cases[] = {
        {"ws", false, "secret", true},
        {"wss", true, "secret", true},
        {"wrong password", false, "guess", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WebSocketServer> server;
        c.tls ? server.emplace(ca.ServerIdentity()) : server.emplace();
        testing_support::HttpProxy proxy;
        proxy.RequireBasic("user", "secret");
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        client.SetProxy("127.0.0.1", proxy.Port(), "user", c.password);
        EXPECT_EQ(client.Connect(server->Url("/q"), {}, 5000), c.ok);

        ASSERT_TRUE(proxy.WaitForRequests(1));
        const auto record = proxy.Requests()[0];
        // The tunnel request names only the server's host and port; the path "/q" belongs to the
        // upgrade sent later inside the tunnel.
        EXPECT_EQ(record.request.RequestLine(),
                  "CONNECT 127.0.0.1:" + std::to_string(server->Port()) + " HTTP/1.1");
        EXPECT_EQ(record.credentials, std::string("user:") + c.password);
        // On 407 no tunnel exists, so the server must have seen no connection and there is nothing
        // to run.
        EXPECT_EQ(record.status, c.ok ? 200 : 407);
        if (!c.ok) {
            EXPECT_EQ(server->ConnectionCount(), 0u);
            continue;
        }
        RunThread run(client);
        ASSERT_TRUE(client.SendText("through"));
        ASSERT_TRUE(server->WaitForTexts(0, 1));
        EXPECT_EQ(server->Connection(0).Texts(), Strings{"through"});
        client.DisConnect();
        EXPECT_TRUE(run.WaitDone());
    }
}

TEST(WebSocketClientTest, ConnectFailsCleanlyOnBadInput) {
    // The temporary server is destroyed at the end of the inner statement, which leaves a port
    // number that was just in use and has no listener from this test any more.
    uint16_t closedPort = 0;
    { closedPort = WebSocketServer().Port(); }
    const std::string closed = "ws://127.0.0.1:" + std::to_string(closedPort) + "/";
    struct Case {
        std::string url;
        std::map<std::string, std::string> headers;
    };
    // The URLs fail for different reasons: a scheme other than ws or wss, no host, port 0, a port
    // above the 16-bit maximum of 65535, embedded credentials and a raw space. The closed port is
    // well formed and fails only on dialling.
    const Case cases[] = {
        {"http://127.0.0.1/", {}},
        {"ws://", {}},
        {"ws://127.0.0.1:0/", {}},
        {"ws://127.0.0.1:99999/", {}},
        {"ws://user:pw@127.0.0.1/", {}},
        {"ws://127.0.0.1/a b", {}},
        {closed, {}},
        {closed, {{"X-Bad", "a\r\nInjected: 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        EXPECT_FALSE(client.Connect(c.url, c.headers, 2000));
        EXPECT_EQ(client.GetConnectStatus(), vws::kWsFailed);
        EXPECT_FALSE(client.SendText("x"));
        client.Run();  // returns at once
    }

    // One connection per client.
    WebSocketServer server;
    RecordingListener listener;
    WebSocketClient client(&listener, nullptr);
    ASSERT_TRUE(client.Connect(server.Url(), {}, 5000));
    // The refusal does not depend on the server, which would accept another connection; it is the
    // client object that is used up.
    EXPECT_FALSE(client.Connect(server.Url(), {}, 5000));
}

TEST(WebSocketClientTest, StalledHandshakeEndsAtTheLimitOrAtDisConnect) {
    WebSocketServer server;
    // With the upgrade held back, Connect can end only through a time limit or a DisConnect.
    server.SetStallHandshake(true);
    {
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        // Here the caller's 200 ms is the smaller bound, since the process-wide connect limit is
        // still far above it.
        EXPECT_FALSE(client.Connect(server.Url("/short"), {}, 200));
    }
    {
        // The first value is the connect limit, the second the close limit. The caller asks for
        // 100000 ms below, but the smaller 200 ms must win.
        vws_testing::ScopedTimeLimits limits({200ms, 5000ms});
        RecordingListener listener;
        WebSocketClient client(&listener, nullptr);
        EXPECT_FALSE(client.Connect(server.Url("/capped"), {}, 100000));
    }

    RecordingListener listener;
    WebSocketClient client(&listener, nullptr);
    auto connect =
        std::async(std::launch::async, [&] { return client.Connect(server.Url("/aborted"), {}, 100000); });
    // Index 2 is the third connection, after "/short" and "/capped". Waiting until its request has
    // arrived makes sure that DisConnect hits a handshake in progress and not a Connect that has
    // yet to dial.
    ASSERT_TRUE(server.WaitUntil([&] { return server.Connection(2).handshake.Path() == "/aborted"; }));
    client.DisConnect();
    ASSERT_EQ(connect.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(connect.get());
    EXPECT_EQ(client.GetConnectStatus(), vws::kWsFailed);

    // Asked before: nothing is even dialled.
    WebSocketClient early(&listener, nullptr);
    // The request is remembered by the client, so a Connect that comes later fails as well. The
    // count of 3 below proves that no fourth connection was made.
    early.DisConnect();
    EXPECT_FALSE(early.Connect(server.Url("/never"), {}, 100000));
    EXPECT_EQ(server.ConnectionCount(), 3u);
}

TEST(WebSocketClientTest, SendQueueIsBoundedAndIsWrittenOutBeforeTheClose) {
    WebSocketServer server;
    RecordingListener listener;
    WebSocketClient client(&listener, nullptr);
    EXPECT_FALSE(client.SendText("before connect"));
    ASSERT_TRUE(client.Connect(server.Url(), {}, 5000));

    // Nothing is written before Run, so the queue fills up.
    Strings sent;
    // The frame limit is what stops the queue here: the longest payload, "1023", has four bytes,
    // so the total stays far below the 16 MiB byte limit.
    for (size_t i = 0; i < WebSocketClient::kMaxQueuedFrames; ++i) {
        sent.push_back(std::to_string(i));
        ASSERT_TRUE(client.SendText(sent.back())) << i;
    }
    EXPECT_FALSE(client.SendText("one too many"));
    // The second call must add nothing: the server is later expected to hold 1024 texts and one
    // close frame, 1025 in all. From here on SendText is refused, although the queue is still
    // waiting for Run to write it.
    client.DisConnect();
    client.DisConnect();
    EXPECT_FALSE(client.SendText("after DisConnect"));

    RunThread run(client);
    ASSERT_TRUE(run.WaitDone());
    ASSERT_TRUE(server.WaitForFrames(0, sent.size() + 1));
    EXPECT_EQ(server.Connection(0).Texts(), sent);
    EXPECT_EQ(server.Connection(0).frames.back().opcode, WsFrame::Close);
    // 1000 is the websocket code for a normal closure.
    EXPECT_EQ(server.Connection(0).frames.back().CloseCode(), 1000);
}

TEST(WebSocketClientTest, ListenerMaySendAndDisConnectFromInsideOnText) {
    WebSocketServer server;
    RecordingListener listener;
    WebSocketClient client(&listener, nullptr);
    // This callback runs on the thread inside Run, so a DisConnect that waited for that thread
    // would wait for itself and never return. The reply is queued first and therefore has to go
    // out ahead of the close frame.
    listener.onText = [&](const std::string& text) {
        EXPECT_TRUE(client.SendText("re: " + text));
        client.DisConnect();
        client.DisConnect();
    };
    ASSERT_TRUE(client.Connect(server.Url(), {}, 5000));
    RunThread run(client);
    ASSERT_TRUE(server.SendText(0, "ping me"));
    ASSERT_TRUE(run.WaitDone());
    ASSERT_TRUE(server.WaitForFrames(0, 2));
    const auto frames = server.Connection(0).frames;
    EXPECT_EQ(frames[0].payload, "re: ping me");
    EXPECT_EQ(frames[1].opcode, WsFrame::Close);
}

TEST(WebSocketClientTest, SilentPeerIsDroppedAfterTheCloseLimit) {
    // Only the close limit is shortened, to 200 ms; connecting keeps a generous 5000 ms.
    vws_testing::ScopedTimeLimits limits({5000ms, 200ms});
    WebSocketServer server;
    // The peer leaves the client's close frame unanswered, so Run can return only once the close
    // limit has passed.
    server.SetAutoReplies(false);
    RecordingListener listener;
    WebSocketClient client(&listener, nullptr);
    ASSERT_TRUE(client.Connect(server.Url(), {}, 5000));
    RunThread run(client);
    client.DisConnect();
    ASSERT_TRUE(run.WaitDone());
    EXPECT_TRUE(server.WaitForClosed(0));
    EXPECT_EQ(listener.Events().back(), Status(vws::kWsClosed));
}

TEST(WebSocketClientTest, DestructorNeverCallsTheListener) {
    WebSocketServer server;
    RecordingListener listener;
    {
        WebSocketClient client(&listener, nullptr);
        ASSERT_TRUE(client.Connect(server.Url(), {}, 5000));
        // A queued text, an incoming message and a pending DisConnect are all left open on
        // purpose: each would lead to work or a listener call if Run were started, and it never
        // is.
        ASSERT_TRUE(client.SendText("queued"));
        ASSERT_TRUE(server.SendText(0, "unread"));
        client.DisConnect();
    }
    // Exactly the two events from Connect may exist. kWsClosed is reported by Run, so its absence
    // shows that the destructor dropped the connection silently.
    EXPECT_EQ(listener.Events(), (Strings{Status(vws::kWsConnecting), Status(vws::kWsConnected)}));
    EXPECT_TRUE(server.WaitForClosed(0));
}

}  // namespace

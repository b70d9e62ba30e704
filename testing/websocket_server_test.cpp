/*
 * Runs the websocket server against a real client over loopback and checks both ends: what the
 * server recorded and what the client saw. The tests cover recording, scripted sends, closing,
 * dropping, stalled and refused handshakes, and TLS verification. Client calls block until their
 * operation ends, but the server works on its own thread, so a test waits for a count or a close
 * before it reads the record. A new server per test or loop pass makes connection indexes start at
 * 0.
 */
#include "testing/websocket_server.h"

#include <gtest/gtest.h>

#include "testing/curl_fetch.h"
#include "testing/test_ca.h"
#include "testing/ws_test_client.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

TEST(WebSocketServerTest, RecordsTheHandshakeAndEveryFrameInOrder) {
    WebSocketServer server;
    WsTestClient client;
    ASSERT_EQ(client.Connect(server.Port(), "/quote?v=2", {}, "127.0.0.1", {{"X-Client", "tray"}}), "");
    ASSERT_TRUE(client.Text("auth"));
    // The explicit length is needed because the data starts with a zero byte, where a plain string
    // literal would end.
    ASSERT_TRUE(client.Binary(std::string("\x00\x01", 2)));
    ASSERT_TRUE(client.Ping("hb"));
    ASSERT_TRUE(client.Fragments({"He", "llo"}));
    // Four calls make five frames, since the fragmented message is two. Waiting for the last one
    // means the earlier ones are recorded as well.
    ASSERT_TRUE(server.WaitForFrames(0, 5));

    const WsConnection c = server.Connection(0);
    EXPECT_TRUE(c.upgraded);
    EXPECT_TRUE(c.open);
    EXPECT_EQ(c.handshake.Path(), "/quote");
    EXPECT_EQ(c.handshake.Query(), "v=2");
    EXPECT_EQ(c.handshake.Header("X-Client"), "tray");
    // The fields that differ between frames. The masked flag is checked apart, as a client must
    // mask whatever it sends.
    struct Expect {
        uint8_t opcode;
        bool fin;
        std::string payload;
    };
    const std::vector<Expect> expected = {{WsFrame::Text, true, "auth"},
                                          {WsFrame::Binary, true, std::string("\x00\x01", 2)},
                                          {WsFrame::Ping, true, "hb"},
                                          {WsFrame::Text, false, "He"},
                                          {WsFrame::Continuation, true, "llo"}};
    ASSERT_EQ(c.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.frames[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(c.frames[i].fin, expected[i].fin) << i;
        EXPECT_EQ(c.frames[i].payload, expected[i].payload) << i;
        EXPECT_TRUE(c.frames[i].masked) << i;
    }
    // Binary and Ping add no entry, and the two fragments become one, so five frames give two
    // texts.
    EXPECT_EQ(c.Texts(), (std::vector<std::string>{"auth", "Hello"}));
}

TEST(WebSocketServerTest, SendsWhatTheTestScriptsAndClosesByHandshake) {
    WebSocketServer server;
    WsTestClient client;
    ASSERT_EQ(client.Connect(server.Port(), "/"), "");
    // Connect can return only after the server's answer, but the senders need index 0 to exist;
    // this wait makes that explicit.
    ASSERT_TRUE(server.WaitForConnections(1));
    EXPECT_TRUE(server.SendText(0, "text"));
    EXPECT_TRUE(server.SendBinary(0, "bin"));
    EXPECT_TRUE(server.SendPing(0, "are you there"));
    // Two frames on the wire, which the client's third Read returns as the single message "Hello".
    EXPECT_TRUE(server.SendFrame(0, {WsFrame::Text, false, false, "Hel"}));
    EXPECT_TRUE(server.SendFrame(0, {WsFrame::Continuation, true, false, "lo"}));
    EXPECT_TRUE(server.SendClose(0, 4000, "bye"));

    auto m = client.Read();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->text);
    EXPECT_EQ(m->data, "text");
    m = client.Read();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->text);
    EXPECT_EQ(m->data, "bin");
    // The ping sent before the fragments does not come out of Read. The client handles it while
    // reading and notes it in Controls.
    m = client.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->data, "Hello");
    EXPECT_FALSE(client.Read());  // the close frame ends the reading
    EXPECT_EQ(client.Controls(), (std::vector<std::string>{"ping:are you there", "close:4000"}));

    // The client answered the ping and the close; the server then ended the connection.
    ASSERT_TRUE(server.WaitForClosed(0));
    const auto frames = server.Connection(0).frames;
    // Only the client's two automatic answers are here, because this test sends no message from
    // the client.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].opcode, WsFrame::Pong);
    EXPECT_EQ(frames[0].payload, "are you there");
    EXPECT_EQ(frames[1].opcode, WsFrame::Close);
    EXPECT_EQ(frames[1].CloseCode(), 4000);
    // The connection keeps its index after it ends, but sending to it is refused.
    EXPECT_FALSE(server.SendText(0, "too late"));
}

TEST(WebSocketServerTest, AutoRepliesCanBeSwitchedOff) {
    // Both settings run the same steps, so the silent pass shows that the pong and the close
    // answer come from auto replies alone.
    for (const bool replies : {true, false}) {
        SCOPED_TRACE(replies ? "auto replies on" : "silent");
        WebSocketServer server;
        server.SetAutoReplies(replies);
        WsTestClient client;
        ASSERT_EQ(client.Connect(server.Port(), "/"), "");
        ASSERT_TRUE(client.Ping("beat"));
        // Without this wait the text could be queued before the server has read the ping, and the
        // order checked below would prove nothing.
        ASSERT_TRUE(server.WaitForFrames(0, 1));
        // A pong would have been queued before this text, so it arrives first or not at all.
        ASSERT_TRUE(server.SendText(0, "after the ping"));
        const auto m = client.Read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->data, "after the ping");
        EXPECT_EQ(client.Controls(),
                  replies ? std::vector<std::string>{"pong:beat"} : std::vector<std::string>{});

        // A silent server does not answer the close either; the client then gives up and goes.
        EXPECT_EQ(client.Close(1000, 500ms), replies);
        ASSERT_TRUE(server.WaitForFrames(0, 2));
        EXPECT_EQ(server.Connection(0).frames[1].opcode, WsFrame::Close);
        EXPECT_TRUE(server.WaitForClosed(0));
    }
}

TEST(WebSocketServerTest, DropEndsTheConnectionAndReconnectsComeInOrder) {
    WebSocketServer server;
    {
        // The inner scope destroys the first client before the second connects.
        WsTestClient first;
        ASSERT_EQ(first.Connect(server.Port(), "/first"), "");
        ASSERT_TRUE(server.WaitForConnections(1));
        EXPECT_TRUE(server.SendText(0, "last words"));
        // Queued behind the text, so "last words" must still arrive before the connection ends.
        EXPECT_TRUE(server.Drop(0));
        const auto m = first.Read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->data, "last words");
        // No close frame comes after a drop; the read fails because the TCP connection is gone.
        EXPECT_FALSE(first.Read());
        ASSERT_TRUE(server.WaitForClosed(0));
    }
    WsTestClient second;
    ASSERT_EQ(second.Connect(server.Port(), "/second"), "");
    ASSERT_TRUE(server.WaitForConnections(2));
    const auto all = server.Connections();
    EXPECT_EQ(all[0].handshake.Path(), "/first");
    EXPECT_FALSE(all[0].open);
    EXPECT_EQ(all[1].handshake.Path(), "/second");
    EXPECT_TRUE(all[1].open);
    // Indexes are not reused: 0 stays with the dropped connection and the reconnect is 1.
    EXPECT_FALSE(server.SendText(0, "gone"));
    EXPECT_TRUE(server.SendText(1, "here"));
    EXPECT_EQ(second.Read()->data, "here");
}

TEST(WebSocketServerTest, StalledHandshakeIsRecordedButNeverAnswered) {
    WebSocketServer server;
    server.SetStallHandshake(true);
    {
        WsTestClient client;
        // The short limit bounds the wait for an answer that never comes; the message returned is
        // then not empty.
        EXPECT_NE(client.Connect(server.Port(), "/stuck", {}, "127.0.0.1", {}, 300ms), "");
        ASSERT_TRUE(server.WaitForConnections(1));
        const WsConnection c = server.Connection(0);
        EXPECT_EQ(c.handshake.Path(), "/stuck");
        EXPECT_FALSE(c.upgraded);
        // The connection is recorded but not upgraded, which is enough for Send to refuse it.
        EXPECT_FALSE(server.SendText(0, "nobody listens"));
    }
    // The client has closed its socket by now, which ends the server's draining read and marks the
    // record closed.
    ASSERT_TRUE(server.WaitForClosed(0));

    // Affects connections whose request is read from now on, so the next one, index 1, is
    // upgraded.
    server.SetStallHandshake(false);
    WsTestClient client;
    ASSERT_EQ(client.Connect(server.Port(), "/"), "");
    ASSERT_TRUE(server.WaitForConnections(2));
    EXPECT_TRUE(server.Connection(1).upgraded);
}

TEST(WebSocketServerTest, RefusesAPlainHttpRequest) {
    WebSocketServer server;
    // A plain GET has no upgrade headers. It is answered with 400 and closed, yet still leaves a
    // record.
    EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(server.Port()) + "/quote").status, 400);
    ASSERT_TRUE(server.WaitForConnections(1));
    EXPECT_FALSE(server.Connection(0).upgraded);
    EXPECT_TRUE(server.WaitForClosed(0));
}

TEST(WebSocketServerTest, WssVerifiesAgainstTheTestCa) {
    TestCa ca;
    using Id = TestCa::Kind;
    struct Case {
        const char* name;
        Id id;
        const char* host;
        bool ok;
    };
    // The first two rows use one kind of identity under both of its names. The last two must fail
    // for different reasons: an issuer the client does not trust, and a certificate for another
    // host.
    const Case cases[] = {
        {"ip name", Id::Server, "127.0.0.1", true},
        {"dns name", Id::Server, "localhost", true},
        {"self-signed", Id::Untrusted, "127.0.0.1", false},
        {"other host", Id::WrongHost, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketServer server(ca.Identity(c.id));
        EXPECT_EQ(server.UrlAt(c.host, "/push"),
                  std::string("wss://") + c.host + ":" + std::to_string(server.Port()) + "/push");
        WsTestClient client;
        const std::string error = client.Connect(server.Port(), "/push", ca.CaPem(), c.host);
        if (!c.ok) {
            EXPECT_NE(error, "");
            // The client rejects the certificate before it sends an upgrade request, and the
            // server records a connection only once it has read one.
            EXPECT_EQ(server.ConnectionCount(), 0u);
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_TRUE(client.Text("over tls"));
        ASSERT_TRUE(server.WaitForTexts(0, 1));
        EXPECT_EQ(server.Connection(0).Texts()[0], "over tls");
        ASSERT_TRUE(server.SendText(0, "back"));
        EXPECT_EQ(client.Read()->data, "back");
    }
}

}  // namespace
}  // namespace testing_support

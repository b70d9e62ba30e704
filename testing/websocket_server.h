// A websocket server on 127.0.0.1 (ws, or wss with a test identity) that records every connection's
// handshake and every frame it receives, and sends what the test tells it to.
//
//   testing_support::WebSocketServer server(ca.ServerIdentity());   // or WebSocketServer server; for ws
//   ... code under test connects to server.Url("/quote") ...
//   ASSERT_TRUE(server.WaitForTexts(0, 1));                         // first connection, first message
//   EXPECT_EQ(server.Connection(0).Texts()[0], R"({"auth":"x"})");
//   server.SendText(0, R"({"Header":{"No":1}})");
//   server.Drop(0);                                                 // the client reconnects:
//   ASSERT_TRUE(server.WaitForConnections(2));
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/recorded_request.h"
#include "testing/test_ca.h"

namespace testing_support {

struct WsFrame {
    enum Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };
    uint8_t opcode = Text;
    bool fin = true;
    bool masked = false;  // as received (clients must mask); ignored when sending
    std::string payload;

    // Of a close frame: its status code (0 without one) and reason.
    uint16_t CloseCode() const;
    std::string CloseReason() const;
};

struct WsConnection {
    RecordedRequest handshake;    // the upgrade request: handshake.Path(), handshake.Header(...)
    bool upgraded = false;        // false while the handshake is stalled, or when it was refused
    bool open = true;             // the TCP connection still stands
    std::vector<WsFrame> frames;  // every frame received, in order

    // Text messages received, fragments joined.
    std::vector<std::string> Texts() const;
};

class WebSocketServer {
public:
    WebSocketServer();                                 // ws
    explicit WebSocketServer(const TlsIdentity& tls);  // wss
    ~WebSocketServer();                                // stops and joins its thread
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    uint16_t Port() const;
    // "ws(s)://127.0.0.1:<port>" + path, or with another host name for the loopback address.
    std::string Url(std::string_view path = "/") const;
    std::string UrlAt(std::string_view host, std::string_view path = "/") const;

    // On (the default): a ping is answered with a pong, and a close frame with a close frame and the
    // end of the connection. Off: the server sends nothing of its own. Applies at once.
    void SetAutoReplies(bool on);
    // On: new connections get their upgrade request read and recorded, and never an answer.
    void SetStallHandshake(bool on);

    // Connections in arrival order, the first is 0.
    size_t ConnectionCount() const;
    WsConnection Connection(size_t index) const;  // an empty record when there is no such connection
    std::vector<WsConnection> Connections() const;

    // Real-time bounded waits. `done` is checked after every change and may call the readers above.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) const;
    bool WaitForConnections(size_t n, std::chrono::milliseconds limit = kWait) const;
    bool WaitForFrames(size_t index, size_t n, std::chrono::milliseconds limit = kWait) const;
    bool WaitForTexts(size_t index, size_t n, std::chrono::milliseconds limit = kWait) const;
    bool WaitForClosed(size_t index, std::chrono::milliseconds limit = kWait) const;
    // Makes every WaitUntil check its condition again now (a waiter whose condition looks at
    // something other than the connections).
    void Wake();

    // To connection `index`, in call order; false when it is not an open, upgraded connection.
    bool SendText(size_t index, std::string text);
    bool SendBinary(size_t index, std::string bytes);
    bool SendPing(size_t index, std::string payload = {});
    // A close frame; the connection ends when the client's close frame comes back.
    bool SendClose(size_t index, uint16_t code = 1000, std::string reason = {});
    // Any frame as given, for fragments: {Text, fin false, "He"}, then {Continuation, fin true, "llo"}.
    bool SendFrame(size_t index, WsFrame frame);
    // Ends the TCP connection after what was queued before, without a close frame.
    bool Drop(size_t index);

    static constexpr std::chrono::milliseconds kWait = std::chrono::seconds(10);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support

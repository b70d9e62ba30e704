// Websocket client of the tray program's channels (ws and wss, optionally through an HTTP proxy).
//
// One client carries one connection: Connect opens it, Run is the read loop on the calling
// thread, and the listener hears about the connection's events:
//   - OnStatus on every status change (Connecting and Connected or Failed from Connect's thread,
//     Closed from Run's thread when the connection has ended);
//   - OnText, OnBinary and OnPong for each message from Run's thread. Pings are answered and
//     fragmented messages joined before the listener sees them.
// SendText and DisConnect may be called from any thread, also from inside a listener call and from
// a thread that holds a lock the listener needs: neither waits for the Run thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vws {

enum WebSocketStatus : int {
    kWsIdle = 0,  // before Connect
    kWsConnected = 1,
    kWsConnecting = 2,
    kWsFailed = 3,  // Connect did not open the connection
    kWsClosed = 4,  // the connection has ended
};

// The context is the value the client was created with.
class IWebSocket {
public:
    virtual ~IWebSocket() = default;
    virtual void OnStatus(void* context, WebSocketStatus status) = 0;
    virtual void OnText(void* context, const char* data, size_t length) = 0;
    // The result is the listener's own; the client ignores it.
    virtual bool OnBinary(void* context, const char* data, size_t length) = 0;
    virtual void OnPong(void* context, const char* data, size_t length) = 0;
};

// Real-time limits of the network, process-wide settings (tests shorten them).
struct TimeLimits {
    // Upper bound of one Connect (name resolution, proxy tunnel, TLS and the upgrade), whatever
    // the caller asks for.
    std::chrono::milliseconds connect{100000};
    // How long a DisConnect waits for the queue to be written and the peer's close frame before
    // it drops the connection.
    std::chrono::milliseconds close{5000};
};
void SetTimeLimits(const TimeLimits& limits);
TimeLimits GetTimeLimits();

class WebSocketClient {
public:
    // Bounds of the send queue: a SendText beyond them fails instead of growing the queue.
    static constexpr size_t kMaxQueuedFrames = 1024;
    static constexpr size_t kMaxQueuedBytes = 16u << 20;
    // Larger incoming messages end the connection.
    static constexpr size_t kMaxMessageBytes = 16u << 20;

    // Process-wide set-up, once before the first client.
    static void InitializeClient();

    // The listener must outlive the client; it is never called from the destructor.
    WebSocketClient(IWebSocket* listener, void* context);
    // Must not run while another thread is inside Connect or Run of this client.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // An HTTP proxy for Connect (a CONNECT tunnel); an empty user sends no credentials.
    void SetProxy(const std::string& host, uint16_t port, const std::string& user,
                  const std::string& password);

    // Opens "ws://host[:port]/path" or "wss://..." with the extra handshake headers and blocks until
    // the connection is open (true) or has failed (false). `timeoutMs` bounds the whole connect
    // (0 or less: the connect limit; never more than it). wss checks the server's certificate
    // chain against the process's trusted CAs and its name against the URL's host. One connection
    // per client: a second Connect fails. A DisConnect, before or during Connect, makes it fail.
    bool Connect(const std::string& url, const std::map<std::string, std::string>& headers, int timeoutMs);

    // Queues one text message; true when it was queued on an open connection. Queued messages
    // are written in call order by the thread inside Run (messages queued between Connect and
    // Run go out once Run starts).
    bool SendText(const std::string& text);

    // The read loop: returns once the connection has ended (peer close, error, DisConnect).
    // Returns at once when the connection is not open.
    void Run();

    // Asks the connection to end, or a Connect in progress to fail. What was queued before is
    // still written, then the close handshake follows, both bounded by the close limit. Only
    // signals: idempotent, never waits, never calls the listener.
    void DisConnect();

    WebSocketStatus GetConnectStatus() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vws

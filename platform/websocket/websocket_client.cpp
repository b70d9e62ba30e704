/*
 * Opens a WebSocket connection over plain TCP or TLS, optionally through an HTTP proxy's CONNECT
 * tunnel, then exchanges messages with a listener until either end closes. Connect and Run block
 * their caller and drive one io context on its thread: Connect runs the opening coroutine against
 * a time limit, and Run, usable once after a successful Connect, runs the read loop and the
 * writes. SendText and DisConnect may come from other threads; they change state under a lock or
 * through atomics and post the real work to that context. A client makes one connection in its
 * life, since its phase never goes back to the start.
 */
#include "platform/websocket/websocket_client.h"

#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/win/trust.h"

namespace vws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Headers = std::map<std::string, std::string>;

using PlainWs = websocket::stream<tcp::socket>;
using TlsWs = websocket::stream<ssl::stream<tcp::socket>>;

// A proxy's answer to CONNECT is a status line and a few headers.
constexpr size_t kMaxProxyAnswer = 16 * 1024;

// Guards `gLimits`. Readers take a copy when they arm a timer, so a change does not affect a timer
// already running.
std::mutex gLimitsM;
TimeLimits gLimits;

// Makes co_await store a failure in `ec` instead of throwing. Only a reference is kept, so `ec`
// must outlive the awaited operation.
auto Into(error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

// Control characters and blanks have no place in a URL, and CR/LF in a header would start a new one.
bool HasControl(std::string_view text, bool blankAllowed) {
    return std::any_of(text.begin(), text.end(), [blankAllowed](char c) {
        // Plain char may be signed: the UTF-8 byte 0xC3 would be -61 and pass for a control
        // character without the cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || (!blankAllowed && u == ' ');
    });
}

// Names may hold no blanks, values may; a tab (0x09) is refused in both. An empty value is
// accepted, an empty name is not.
bool HeadersAreSafe(const Headers& headers) {
    for (const auto& [name, value] : headers) {
        if (name.empty() || HasControl(name, false) || HasControl(value, true)) return false;
    }
    return true;
}

// Filled by ParseUrl, and meaningful only when that returned true, because a refused URL can leave
// it half written.
struct Target {
    bool tls = false;
    std::string host;  // without brackets
    uint16_t port = 0;
    std::string path;  // path and query
};

bool ParsePort(std::string_view text, uint16_t& out) {
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow. "00080" gives 80;
    // "0" and "65536" are refused further down, with `out` untouched.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    out = static_cast<uint16_t>(value);
    return true;
}

bool ParseUrl(const std::string& url, Target& out) {
    if (HasControl(url, false)) return false;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) { return std::tolower(c); });
    if (scheme == "ws") {
        out.tls = false;
        // The scheme's port stands unless the URL names one, which ParsePort then writes over it
        // at the end.
        out.port = 80;
    } else if (scheme == "wss") {
        out.tls = true;
        out.port = 443;
    } else {
        return false;
    }
    const size_t start = schemeEnd + 3;
    const size_t end = url.find_first_of("/?#", start);
    const std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest = end == std::string::npos ? std::string() : url.substr(end);
    // A fragment is for the client alone and is not sent to the server.
    if (const size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    out.path = rest.empty() || rest[0] != '/' ? "/" + rest : rest;

    // User information in the URL is not supported (proxy credentials come through SetProxy).
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    std::string_view port;
    // An IPv6 address has colons of its own, so brackets must mark where it ends and the port
    // begins.
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        out.host = authority.substr(1, close - 1);
        const std::string_view after = std::string_view(authority).substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
            // Refused here because an empty `port` means "none given" below: "[::1]:" would
            // otherwise silently take the default.
            if (port.empty()) return false;
        }
    } else {
        // The first colon splits, so an IPv6 address without brackets fails: "::1" has an empty
        // host, and "fe80::1" leaves ":1", which is no port.
        const size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = std::string_view(authority).substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (out.host.empty()) return false;
    return port.empty() || ParsePort(port, out.port);
}

bool IsIpLiteral(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// host:port as the Host header and the CONNECT target write it.
std::string Authority(const Target& t, bool alwaysPort) {
    // ParseUrl strips the brackets and cuts other hosts at the first colon, so a colon left in the
    // host means it was bracketed.
    const bool v6 = t.host.find(':') != std::string::npos;
    std::string out = v6 ? "[" + t.host + "]" : t.host;
    const uint16_t defaultPort = t.tls ? 443 : 80;
    if (alwaysPort || t.port != defaultPort) out += ":" + std::to_string(t.port);
    return out;
}

std::string Base64(const std::string& bytes) {
    // Each started group of 3 bytes becomes 4 characters, plus one for the terminating NUL that
    // EVP_EncodeBlock writes. Four bytes need 4 * 2 + 1 = 9; the call returns 8, and the resize
    // drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

// "HTTP/1.x 2xx ..." opens the tunnel; anything else (407 for refused credentials) does not.
bool TunnelOpened(std::string_view answer) {
    // "HTTP/1.1 200" is exactly 12 characters, with the blank at index 8 and the code at 9 to 11,
    // so the length check must come before the indexing.
    if (answer.size() < 12 || answer.substr(0, 7) != "HTTP/1." || answer[8] != ' ') return false;
    return answer[9] == '2' && std::isdigit(static_cast<unsigned char>(answer[10])) &&
           std::isdigit(static_cast<unsigned char>(answer[11]));
}

}  // namespace

void SetTimeLimits(const TimeLimits& limits) {
    std::lock_guard<std::mutex> g(gLimitsM);
    gLimits = limits;
}

TimeLimits GetTimeLimits() {
    std::lock_guard<std::mutex> g(gLimitsM);
    return gLimits;
}

struct WebSocketClient::Impl {
    Impl(IWebSocket* l, void* c) : listener(l), context(c) {}

    // The connection's thread is whichever thread is inside Connect or Run: it runs `io`, and
    // only it touches the streams, the timer and `writing`.
    enum class Phase { Fresh, Connecting, Open, Closing, Ended };

    IWebSocket* const listener;
    void* const context;

    // First, so that it outlives every object and pending handler below.
    asio::io_context io;
    // Declared before `secure`, which is built from it, so that it is destroyed after it.
    std::optional<ssl::context> tls;
    tcp::resolver resolver{io};
    asio::steady_timer timer{io};
    // Connect creates one of `plain` and `secure` before it starts Open, and WithStream and
    // Upgrade count on that.
    std::unique_ptr<PlainWs> plain;
    std::unique_ptr<TlsWs> secure;
    beast::flat_buffer incoming;
    // The message now being written. The pending write refers to this buffer, so it must not
    // change until the write completes; this is one reason why writes go out singly.
    std::string writing;

    std::string proxyHost;
    uint16_t proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;

    // Connect moves Fresh to Connecting and then to Open or Ended; OnDisconnectAsked moves Open to
    // Closing; Run finishes with Ended, which is final.
    std::atomic<Phase> phase{Phase::Fresh};
    std::atomic<int> status{kWsIdle};
    // Set once and never cleared, so a DisConnect made before Connect makes that Connect fail.
    std::atomic<bool> disconnectAsked{false};

    // The send queue, shared between callers of SendText and the connection's thread, which never
    // holds the lock while it calls out.
    std::mutex sendM;
    std::deque<std::string> queue;
    // Sum of the sizes in `queue`, changed with it under the lock. The message in `writing` no
    // longer counts.
    size_t queuedBytes = 0;
    // True from the posting of WriteNext until it finds nothing to write or a write fails. It
    // keeps a second chain of writes from starting beside the first.
    bool writeScheduled = false;
    bool accepting = false;

    template <class F>
    void Notify(F call) {
        if (!listener) return;
        try {
            call();
        } catch (...) {
            // A listener's failure must not end the connection's thread.
        }
    }

    void SetStatus(WebSocketStatus s) {
        // Stored before the call, so a listener that asks for the status inside OnStatus gets the
        // new one.
        status = s;
        Notify([&] { listener->OnStatus(context, s); });
    }

    // The TCP socket lies one layer below a plain stream and two below a TLS one. One of the
    // streams must exist.
    tcp::socket& Socket() { return plain ? plain->next_layer() : secure->next_layer().next_layer(); }

    // Makes every pending and later operation of the connection fail.
    void CloseTransport() {
        // A name lookup is not tied to the socket, so it needs a cancel of its own.
        resolver.cancel();
        // Without a stream, as when the client is destroyed before any Connect, Socket() would
        // dereference null.
        if (!plain && !secure) return;
        error_code ignored;
        Socket().close(ignored);
    }

    void StopAccepting() {
        std::lock_guard<std::mutex> g(sendM);
        accepting = false;
        queue.clear();
        queuedBytes = 0;
    }

    // Builds the TLS context and the stream, and ties the certificate check to the URL's host.
    // False if any step fails, and then Connect does not touch the network.
    bool PrepareTls(const Target& target) {
        tls.emplace(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
        error_code ec;
        const std::string caFile = win::TrustedCaFile();
        if (caFile.empty()) {
            tls->set_default_verify_paths(ec);
        } else {
            tls->load_verify_file(caFile, ec);
        }
        if (ec) return false;
        // Comes before the stream is made, because an SSL object copies the verify mode from its
        // context on creation.
        tls->set_verify_mode(ssl::verify_peer);
        secure = std::make_unique<TlsWs>(io, *tls);
        SSL* native = secure->next_layer().native_handle();
        if (IsIpLiteral(target.host)) {
            // No SNI for an address; the certificate must name the address itself.
            return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), target.host.c_str()) == 1;
        }
        // "*.example.com" can still match a host, "w*.example.com" cannot.
        SSL_set_hostflags(native, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The first call tells the server which host is wanted; the second makes verification
        // compare the certificate's name. Without the second, a valid certificate for some other
        // host would pass.
        return SSL_set_tlsext_host_name(native, target.host.c_str()) == 1 &&
               SSL_set1_host(native, target.host.c_str()) == 1;
    }

    // Needs the socket connected to the proxy. After success the same socket carries bytes to and
    // from the target, so the TLS or WebSocket handshake goes on as if connected directly.
    asio::awaitable<bool> Tunnel(Target target) {
        std::string request =
            "CONNECT " + Authority(target, true) + " HTTP/1.1\r\nHost: " + Authority(target, true) + "\r\n";
        if (!proxyUser.empty()) {
            request += "Proxy-Authorization: Basic " + Base64(proxyUser + ":" + proxyPassword) + "\r\n";
        }
        request += "\r\n";
        error_code ec;
        co_await asio::async_write(Socket(), asio::buffer(request), Into(ec));
        if (ec) co_return false;
        std::string answer;
        // Returns the count up to and including the blank line, though `answer` may already hold
        // more; comparing the two sizes below detects that. An answer that reaches the maximum
        // without a blank line ends in an error.
        const size_t header = co_await asio::async_read_until(
            Socket(), asio::dynamic_buffer(answer, kMaxProxyAnswer), "\r\n\r\n", Into(ec));
        // The server speaks only after we do, so nothing may follow the proxy's answer.
        co_return !ec && header == answer.size() && TunnelOpened(answer);
    }

    // Serves both stream types; a TLS stream must have finished its TLS handshake. Parameters are
    // taken by value so that they live in the coroutine's frame across suspensions.
    template <class Ws>
    asio::awaitable<bool> Upgrade(Ws& ws, Target target, Headers headers) {
        // The connect limit and DisConnect bound the handshake; the heartbeat of the channel above
        // judges an idle connection.
        websocket::stream_base::timeout limits{};
        limits.handshake_timeout = websocket::stream_base::none();
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws.set_option(limits);
        ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
            // `set` replaces a field of the same name instead of adding a second one.
            for (const auto& [name, value] : headers) request.set(name, value);
        }));
        // A longer message makes the read fail, which ends the read loop and with it the
        // connection.
        ws.read_message_max(kMaxMessageBytes);
        error_code ec;
        websocket::response_type response;
        co_await ws.async_handshake(response, Authority(target, false), target.path, Into(ec));
        co_return !ec;
    }

    // Each step checks for a DisConnect before it starts: one that came while the previous step ran
    // found nothing to close.
    asio::awaitable<bool> Open(Target target, Headers headers) {
        // Through a proxy only the proxy's name is looked up here; the target's name travels in
        // the CONNECT request.
        const bool viaProxy = !proxyHost.empty();
        error_code ec;
        if (disconnectAsked) co_return false;
        const auto endpoints = co_await resolver.async_resolve(
            viaProxy ? proxyHost : target.host, std::to_string(viaProxy ? proxyPort : target.port), Into(ec));
        if (ec || disconnectAsked) co_return false;
        co_await asio::async_connect(Socket(), endpoints, Into(ec));
        if (ec || disconnectAsked) co_return false;
        // Sends small messages without waiting to merge them. A failure is not checked, as the
        // connection works without the option.
        Socket().set_option(tcp::no_delay(true), ec);
        if (viaProxy && !co_await Tunnel(target)) co_return false;
        if (disconnectAsked) co_return false;
        if (!secure) co_return co_await Upgrade(*plain, target, headers);
        // Runs inside the tunnel when there is one, so the certificate checked is the target's,
        // not the proxy's.
        co_await secure->next_layer().async_handshake(ssl::stream_base::client, Into(ec));
        if (ec || disconnectAsked) co_return false;
        co_return co_await Upgrade(*secure, target, headers);
    }

    template <class Ws>
    asio::awaitable<void> ReadLoop(Ws& ws) {
        // Beast calls this from within a read and answers pings and close frames itself; only
        // pongs are passed on.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) {
                Notify([&] { listener->OnPong(context, payload.data(), payload.size()); });
            }
        });
        for (;;) {
            error_code ec;
            // Beast appends to the buffer, so without this a message would arrive with the
            // previous one in front. It also ends the life of the bytes last given to the
            // listener, which must copy what it keeps.
            incoming.clear();
            co_await ws.async_read(incoming, Into(ec));
            if (ec) break;
            const auto bytes = incoming.cdata();
            const char* data = static_cast<const char*>(bytes.data());
            if (ws.got_text()) {
                Notify([&] { listener->OnText(context, data, bytes.size()); });
            } else {
                // The listener's return value is not used.
                Notify([&] { listener->OnBinary(context, data, bytes.size()); });
            }
        }
        StopAccepting();
        CloseTransport();
        // A close timer still pending would keep io.run, and so Run, from returning until it
        // expired.
        timer.cancel();
    }

    template <class F>
    void WithStream(F f) {
        if (plain) {
            f(*plain);
        } else {
            f(*secure);
        }
    }

    // Writes the queue out, one message at a time. After a DisConnect the queue (which takes
    // nothing new by then) is still written, and the close handshake follows it.
    void WriteNext() {
        // The choice is made under the lock and carried out after it is released, since SendClose
        // and the write must not run with it held.
        enum { kWrite, kClose, kIdle } next = kIdle;
        {
            std::lock_guard<std::mutex> g(sendM);
            const Phase p = phase;
            if (!queue.empty() && (p == Phase::Open || p == Phase::Closing)) {
                writing = std::move(queue.front());
                queue.pop_front();
                queuedBytes -= writing.size();
                next = kWrite;
            } else {
                // Cleared under the same lock that found nothing to write: a concurrent SendText
                // either queued its message before this look or sees false and posts a new
                // WriteNext.
                writeScheduled = false;
                if (p == Phase::Closing) next = kClose;
            }
        }
        if (next == kClose) return SendClose();
        if (next == kIdle) return;
        WithStream([this](auto& ws) {
            ws.text(true);
            ws.async_write(asio::buffer(writing), [this](error_code ec, size_t) {
                // Success goes on to the next message. A failure ends the chain, and the reset
                // flag lets a later DisConnect start the close itself.
                if (!ec) return WriteNext();
                std::lock_guard<std::mutex> g(sendM);
                writeScheduled = false;
            });
        });
    }

    bool WriterBusy() {
        std::lock_guard<std::mutex> g(sendM);
        return writeScheduled;
    }

    // Must not overlap a write: it is called either by OnDisconnectAsked with no writer scheduled
    // or by the writer once the queue is empty. Whatever the outcome, the transport is closed,
    // which also ends a pending read.
    void SendClose() {
        WithStream([this](auto& ws) {
            ws.async_close(websocket::close_code::normal, [this](error_code) {
                CloseTransport();
                timer.cancel();
            });
        });
    }

    void OnDisconnectAsked() {
        // While connecting there is no close handshake to make; closing the transport fails the
        // current step, and Open returns false.
        if (phase == Phase::Connecting) return CloseTransport();
        if (phase != Phase::Open) return;
        // Set before WriterBusy is asked, so that a writer still at work finds Closing when the
        // queue runs out and sends the close.
        phase = Phase::Closing;
        // Bounds the writing of what is queued and the close handshake together.
        timer.expires_after(GetTimeLimits().close);
        timer.async_wait([this](error_code ec) {
            // A cancelled wait arrives with an error; only a real expiry cuts the connection.
            if (!ec) CloseTransport();
        });
        if (!WriterBusy()) SendClose();  // else the writer closes once the queue is out
    }
};

void WebSocketClient::InitializeClient() {
    OPENSSL_init_ssl(0, nullptr);
}

WebSocketClient::WebSocketClient(IWebSocket* listener, void* context)
    : impl_(std::make_unique<Impl>(listener, context)) {}

// Neither Connect nor Run may still be executing on another thread, as this touches the streams
// they use.
WebSocketClient::~WebSocketClient() {
    // Pending handlers are destroyed with the io context, never run: no listener call from here.
    impl_->CloseTransport();
}

// Call before Connect, which reads these fields without a lock. An empty host means a direct
// connection.
void WebSocketClient::SetProxy(const std::string& host, uint16_t port, const std::string& user,
                               const std::string& password) {
    impl_->proxyHost = host;
    impl_->proxyPort = port;
    impl_->proxyUser = user;
    impl_->proxyPassword = password;
}

bool WebSocketClient::Connect(const std::string& url, const std::map<std::string, std::string>& headers,
                              int timeoutMs) {
    Impl& s = *impl_;
    Impl::Phase fresh = Impl::Phase::Fresh;
    // Lets one call through, even when two threads race. Later calls return false without a status
    // change.
    if (!s.phase.compare_exchange_strong(fresh, Impl::Phase::Connecting)) return false;

    Target target;
    bool usable = !s.disconnectAsked && ParseUrl(url, target) && HeadersAreSafe(headers) &&
                  (s.proxyHost.empty() || (!HasControl(s.proxyHost, false) && s.proxyPort != 0));
    if (usable && target.tls) {
        usable = s.PrepareTls(target);
    } else if (usable) {
        s.plain = std::make_unique<PlainWs>(s.io);
    }
    if (!usable) {
        s.phase = Impl::Phase::Ended;
        s.SetStatus(kWsFailed);
        return false;
    }
    s.SetStatus(kWsConnecting);

    const std::chrono::milliseconds most = GetTimeLimits().connect;
    // The caller can shorten the limit but not extend it: with a configured 30 s, 5000 gives 5 s,
    // while 60000, 0 or a negative value gives 30 s.
    const std::chrono::milliseconds limit =
        timeoutMs > 0 ? std::min(most, std::chrono::milliseconds(timeoutMs)) : most;
    bool opened = false;
    s.io.restart();
    // Capturing the local `opened` by reference works because this handler runs inside io.run
    // below. Cancelling the timer lets that run return as soon as the outcome is known.
    asio::co_spawn(s.io, s.Open(target, headers), [&s, &opened](std::exception_ptr failure, bool result) {
        opened = !failure && result;
        s.timer.cancel();
    });
    // Nothing executes before io.run, so a timer armed after co_spawn still covers every step,
    // from lookup to upgrade.
    s.timer.expires_after(limit);
    s.timer.async_wait([&s](error_code ec) {
        if (!ec) s.CloseTransport();
    });
    s.io.run();

    // A DisConnect that arrived at any point up to here fails the connect; a later one is handled
    // by Run.
    if (!opened || s.disconnectAsked) {
        s.CloseTransport();
        s.phase = Impl::Phase::Ended;
        s.SetStatus(kWsFailed);
        return false;
    }
    s.phase = Impl::Phase::Open;
    {
        std::lock_guard<std::mutex> g(s.sendM);
        // DisConnect sets its flag before it takes this lock. If it locks first, the flag is
        // already seen here; if second, it clears `accepting` afterwards. Either way sending ends
        // up refused.
        s.accepting = !s.disconnectAsked;
    }
    // The listener may already call SendText from this notification; such messages wait in the
    // queue until Run drives the context.
    s.SetStatus(kWsConnected);
    return true;
}

// True means queued, not sent: a message can still be dropped if the connection ends first.
bool WebSocketClient::SendText(const std::string& text) {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> g(s.sendM);
        if (!s.accepting) return false;
        if (s.queue.size() >= kMaxQueuedFrames || s.queuedBytes + text.size() > kMaxQueuedBytes) return false;
        s.queue.push_back(text);
        s.queuedBytes += text.size();
        // The scheduled writer takes messages until the queue is empty, so it will reach this one
        // too.
        if (s.writeScheduled) return true;
        s.writeScheduled = true;
    }
    asio::post(s.io, [&s] { s.WriteNext(); });
    return true;
}

void WebSocketClient::Run() {
    Impl& s = *impl_;
    // Without a successful Connect, or on a second call, returns at once and reports nothing.
    if (s.phase != Impl::Phase::Open) return;
    // The run inside Connect ended for lack of work and left the context stopped; without a
    // restart the next run would return immediately.
    s.io.restart();
    s.WithStream([&s](auto& ws) { asio::co_spawn(s.io, s.ReadLoop(ws), asio::detached); });
    // Returns when the read loop, any write and the close timer have all finished.
    s.io.run();
    s.phase = Impl::Phase::Ended;
    s.StopAccepting();
    s.SetStatus(kWsClosed);
}

// Returns without waiting for the close; the end shows as Run returning and the closed status.
// Only the first call has an effect.
void WebSocketClient::DisConnect() {
    Impl& s = *impl_;
    if (s.disconnectAsked.exchange(true)) return;
    {
        std::lock_guard<std::mutex> g(s.sendM);
        // Done before the handler is posted, so once closing begins the queue can only shrink and
        // the writer is sure to reach the close.
        s.accepting = false;
    }
    // Runs on the connection's thread: inside Connect it aborts, inside Run it closes; after
    // both it never runs.
    asio::post(s.io, [&s] { s.OnDisconnectAsked(); });
}

WebSocketStatus WebSocketClient::GetConnectStatus() const {
    return static_cast<WebSocketStatus>(impl_->status.load());
}

}  // namespace vws

/*
 * Wraps Boost.Beast's asynchronous websocket streams in blocking calls with a time limit. Connect
 * builds a plain or a TLS stream and stores it in the variant; the other operations reach it
 * through With and run on the caller's thread through Await. No thread runs in the background, so
 * pings and close frames from the server are noticed only while an operation such as Read is
 * running. Connect must come first, and after a time-out the socket is closed, so the client is of
 * no further use until it connects again.
 */
#include "testing/ws_test_client.h"

#include <utility>  // before Asio 1.74, which needs std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <variant>

namespace testing_support {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

using PlainWs = websocket::stream<tcp::socket>;
using TlsWs = websocket::stream<asio::ssl::stream<tcp::socket>>;

}  // namespace

// Member order matters: ws is destroyed before the TLS context and the io_context it was built on.
struct WsTestClient::Impl {
    asio::io_context io;
    std::optional<asio::ssl::context> tls;
    std::variant<std::monostate, std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;
    std::vector<std::string> controls;

    // The TCP socket lies one layer down in a plain stream and two in a TLS stream. Null before
    // Connect has stored a stream.
    tcp::socket* Socket() {
        if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&ws)) return &(*p)->next_layer();
        if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&ws)) return &(*t)->next_layer().next_layer();
        return nullptr;
    }

    // Runs one asynchronous operation to its end; past the limit the socket is closed, which ends it.
    template <class Start>
    error_code Await(Start start, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        error_code result = asio::error::timed_out;
        bool done = false;
        // An io_context that ran out of work stays stopped; without the restart the next run would
        // return at once and look like a time-out.
        io.restart();
        // The extra parameters swallow what some operations report besides the error, such as a
        // byte count.
        start([&](error_code ec, auto&&...) {
            result = ec;
            done = true;
        });
        io.run_for(limit);
        if (!done) {
            if (tcp::socket* s = Socket()) {
                error_code ignored;
                s->close(ignored);
            }
            io.restart();
            // The handler refers to result and done on this stack frame, so it must have run
            // before Await returns. Closing the socket makes the pending operation complete with
            // an error.
            io.run();
            // Replaces the error caused by our own close, so the caller sees a time-out.
            result = asio::error::timed_out;
        }
        return result;
    }

    template <class F>
    auto With(F f) {
        // f is called with either stream type and must return the same type for both. Before
        // Connect the variant holds neither, and std::get throws.
        if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&ws)) return f(**p);
        return f(*std::get<std::unique_ptr<TlsWs>>(ws));
    }

    template <class Ws>
    void Watch(Ws& s) {
        // Keeps a reference to the stream. That holds because the stream lives on the heap, and
        // moving its unique_ptr into the variant does not move the stream.
        s.control_callback([this, &s](websocket::frame_type kind, beast::string_view payload) {
            switch (kind) {
                case websocket::frame_type::ping:
                    controls.push_back("ping:" + std::string(payload));
                    break;
                case websocket::frame_type::pong:
                    controls.push_back("pong:" + std::string(payload));
                    break;
                case websocket::frame_type::close:
                    // For a close the payload is only the reason text, so the code is taken from
                    // the stream: code 4000 is noted as "close:4000".
                    controls.push_back("close:" + std::to_string(s.reason().code));
            }
        });
    }
};

WsTestClient::WsTestClient() : impl_(std::make_unique<Impl>()) {}
WsTestClient::~WsTestClient() = default;

// An empty caPem selects ws, anything else wss. host serves for the Host header and the
// certificate check, never for choosing the address. The limit applies to each stage separately,
// so a TLS connect with three stages may take up to three times as long. An empty result means
// success.
std::string WsTestClient::Connect(uint16_t port, const std::string& path, const std::string& caPem,
                                  const std::string& host, const HttpHeaders& extra,
                                  std::chrono::milliseconds limit) {
    Impl& m = *impl_;
    const tcp::endpoint to(asio::ip::make_address_v4("127.0.0.1"), port);
    auto decorate = [extra](websocket::request_type& req) {
        for (const auto& h : extra) req.set(h.name, h.value);
    };
    error_code ec;
    if (caPem.empty()) {
        auto ws = std::make_unique<PlainWs>(m.io);
        ws->set_option(websocket::stream_base::decorator(decorate));
        m.Watch(*ws);
        PlainWs& s = *ws;
        // Stored before the first Await, which finds the socket to close through the variant when
        // time runs out.
        m.ws = std::move(ws);
        ec = m.Await([&](auto done) { s.next_layer().async_connect(to, done); }, limit);
        if (!ec) {
            ec = m.Await([&](auto done) { s.async_handshake(host + ":" + std::to_string(port), path, done); },
                         limit);
        }
    } else {
        m.tls.emplace(asio::ssl::context::tls_client);
        m.tls->add_certificate_authority(asio::buffer(caPem));
        m.tls->set_verify_mode(asio::ssl::verify_peer);
        // Trusting the issuer is not enough: the certificate must also name this host or IP
        // address.
        m.tls->set_verify_callback(asio::ssl::host_name_verification(host));
        auto ws = std::make_unique<TlsWs>(m.io, *m.tls);
        ws->set_option(websocket::stream_base::decorator(decorate));
        m.Watch(*ws);
        TlsWs& s = *ws;
        m.ws = std::move(ws);
        // SNI only for names, as a client does.
        error_code notIp;
        asio::ip::make_address(host, notIp);
        if (notIp) SSL_set_tlsext_host_name(s.next_layer().native_handle(), host.c_str());
        ec = m.Await([&](auto done) { s.next_layer().next_layer().async_connect(to, done); }, limit);
        if (!ec) {
            ec = m.Await(
                [&](auto done) { s.next_layer().async_handshake(asio::ssl::stream_base::client, done); },
                limit);
        }
        if (!ec) {
            ec = m.Await([&](auto done) { s.async_handshake(host + ":" + std::to_string(port), path, done); },
                         limit);
        }
    }
    return ec ? ec.message() : std::string();
}

bool WsTestClient::Text(const std::string& text) {
    return !impl_->With([&](auto& s) {
        // The setting stays on the stream for later messages, so Text, Binary and Fragments choose
        // their kind anew.
        s.text(true);
        return impl_->Await([&](auto done) { s.async_write(asio::buffer(text), done); });
    });
}

bool WsTestClient::Binary(const std::string& bytes) {
    return !impl_->With([&](auto& s) {
        s.binary(true);
        return impl_->Await([&](auto done) { s.async_write(asio::buffer(bytes), done); });
    });
}

// Writes one frame per part, with fin only on the last: {"He", "llo"} goes out as Text without
// fin, then Continuation with fin. An empty list sends nothing and returns true.
bool WsTestClient::Fragments(const std::vector<std::string>& parts) {
    return impl_->With([&](auto& s) {
        s.text(true);
        for (size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            if (impl_->Await([&](auto done) { s.async_write_some(last, asio::buffer(parts[i]), done); })) {
                return false;
            }
        }
        return true;
    });
}

bool WsTestClient::Ping(const std::string& payload) {
    return !impl_->With([&](auto& s) {
        // Passed as a C string, so the payload ends at its first zero byte. The protocol allows a
        // ping at most 125 bytes.
        return impl_->Await([&](auto done) { s.async_ping(websocket::ping_data(payload.c_str()), done); });
    });
}

// True only when the server's side of the close handshake arrived within the limit. Otherwise
// Await has closed the socket.
bool WsTestClient::Close(uint16_t code, std::chrono::milliseconds limit) {
    return !impl_->With([&](auto& s) {
        return impl_->Await([&](auto done) { s.async_close(websocket::close_reason(code), done); }, limit);
    });
}

// Returns one whole message, fragments joined. A close frame, a lost connection and a time-out
// look the same here: no value. Pings that arrive meanwhile are answered by Beast and end up in
// Controls.
std::optional<WsTestClient::Message> WsTestClient::Read(std::chrono::milliseconds limit) {
    beast::flat_buffer buffer;
    Message message;
    const error_code ec = impl_->With([&](auto& s) {
        error_code result = impl_->Await([&](auto done) { s.async_read(buffer, done); }, limit);
        message.text = s.got_text();
        return result;
    });
    if (ec) return std::nullopt;
    message.data = beast::buffers_to_string(buffer.data());
    return message;
}

std::vector<std::string> WsTestClient::Controls() const {
    return impl_->controls;
}

}  // namespace testing_support

/*
 * Listens on the loopback address and runs its connections, plain or TLS, as coroutines on one
 * thread. AcceptLoop spawns a Session for each socket, which wraps it in a PlainLink or TlsLink
 * and passes it to the function given to Start. Links enter themselves in links_, so that Stop can
 * close them; their pending operations then fail and the coroutines return. Stop posts this work
 * to the loop's thread instead of touching links_ from the caller's.
 */
#include "testing/loopback.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace testing_support::net {
namespace {

constexpr auto kAwait = asio::use_awaitable;

// Makes an awaited operation report through `ec` instead of throwing, so a lost connection is an
// ordinary result.
auto Into(error_code& ec) {
    return asio::redirect_error(kAwait, ec);
}

}  // namespace

class PlainLink final : public Link {
public:
    PlainLink(Loopback& owner, tcp::socket socket, size_t ordinal)
        : Link(owner, ordinal), socket_(std::move(socket)) {}

    asio::awaitable<size_t> ReadSome(asio::mutable_buffer buffer, error_code& ec) override {
        co_return co_await socket_.async_read_some(buffer, Into(ec));
    }
    asio::awaitable<void> Write(asio::const_buffer buffer, error_code& ec) override {
        co_await asio::async_write(socket_, buffer, Into(ec));
    }
    asio::awaitable<void> Finish() override {
        // Ends the sending side first, then reads until the peer ends too. Closing with unread
        // input could reset the connection and cost the peer the end of the answer.
        ShutdownSend();
        co_await Drain();
        Close();
    }
    tcp::socket& Socket() override { return socket_; }

private:
    tcp::socket socket_;
};

class TlsLink final : public Link {
public:
    TlsLink(Loopback& owner, tcp::socket socket, asio::ssl::context& context, size_t ordinal)
        : Link(owner, ordinal), stream_(std::move(socket), context) {}

    // Must succeed before any read or write. False when, for instance, the client rejects the
    // certificate.
    asio::awaitable<bool> Handshake() {
        error_code ec;
        co_await stream_.async_handshake(asio::ssl::stream_base::server, Into(ec));
        co_return !ec;
    }
    asio::awaitable<size_t> ReadSome(asio::mutable_buffer buffer, error_code& ec) override {
        co_return co_await stream_.async_read_some(buffer, Into(ec));
    }
    asio::awaitable<void> Write(asio::const_buffer buffer, error_code& ec) override {
        co_await asio::async_write(stream_, buffer, Into(ec));
    }
    asio::awaitable<void> Finish() override {
        // Sends close_notify and waits for the peer's, or for its TCP end.
        error_code ec;
        co_await stream_.async_shutdown(Into(ec));
        Close();
    }
    tcp::socket& Socket() override { return stream_.next_layer(); }

private:
    asio::ssl::stream<tcp::socket> stream_;
};

Link::Link(Loopback& owner, size_t ordinal) : owner_(owner), ordinal_(ordinal), timer_(owner.Io()) {
    owner_.Register(this);
}

// Keeps links_ free of dangling pointers; the owner must outlive its links.
Link::~Link() {
    owner_.Unregister(this);
}

// Takes the bytes by value, so they live in the coroutine until the write ends.
asio::awaitable<bool> Link::Send(std::string bytes) {
    error_code ec;
    co_await Write(asio::buffer(bytes), ec);
    co_return !ec;
}

asio::awaitable<bool> Link::ReadAtLeast(std::string& buffer, size_t n) {
    char chunk[16 * 1024];
    while (buffer.size() < n) {
        error_code ec;
        const size_t got = co_await ReadSome(asio::buffer(chunk), ec);
        buffer.append(chunk, got);
        // Bytes that came along with the error still count: with 3 held and `n` at 5, a last read
        // of 2 gives true.
        if (ec) co_return buffer.size() >= n;
    }
    co_return true;
}

asio::awaitable<void> Link::Drain() {
    char chunk[4096];
    for (;;) {
        error_code ec;
        co_await ReadSome(asio::buffer(chunk), ec);
        if (ec) co_return;
    }
}

asio::awaitable<bool> Link::Wait(std::chrono::milliseconds delay) {
    // Close() cancels only a wait already begun, so one begun afterwards would run its full time.
    if (closed_) co_return false;
    timer_.expires_after(delay);
    error_code ec;
    co_await timer_.async_wait(Into(ec));
    // closed_ tells a wait cut short by Close() from one that ran out.
    co_return !closed_;
}

void Link::ShutdownSend() {
    error_code ec;
    Socket().shutdown(tcp::socket::shutdown_send, ec);
}

// Wakes whatever is suspended on this link. Errors are dropped, so a repeated call does no harm.
void Link::Close() {
    closed_ = true;
    timer_.cancel();
    error_code ec;
    Socket().shutdown(tcp::socket::shutdown_both, ec);
    Socket().close(ec);
}

Loopback::Loopback(const std::optional<TlsIdentity>& tls)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    // Binding to port 0 lets the system pick a free one, read back here. The socket already
    // listens, so clients can connect before Start().
    port_ = acceptor_.local_endpoint().port();
    if (tls) {
        tls_ = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
        // Leaves TLS 1.2 and newer.
        tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1);
        tls_->use_certificate_chain(asio::buffer(tls->certPem));
        tls_->use_private_key(asio::buffer(tls->keyPem), asio::ssl::context::pem);
    }
}

Loopback::~Loopback() {
    Stop();
}

void Loopback::Start(Serve serve) {
    serve_ = std::move(serve);
    asio::co_spawn(io_, AcceptLoop(), asio::detached);
    running_ = true;
    thread_ = std::thread([this] {
        // run() passes on an exception from a handler; calling it again goes on with the remaining
        // work. It returns normally once no work is left, and the pending accept prevents that
        // until Stop().
        for (;;) {
            try {
                io_.run();
                break;
            } catch (...) {
                // A coroutine's exception must not take the test process down; keep serving.
            }
        }
        std::lock_guard<std::mutex> g(doneM_);
        done_ = true;
        doneCv_.notify_all();
    });
}

void Loopback::Stop() {
    // True after an earlier Stop() or without a Start(), so the destructor can call this again.
    if (!thread_.joinable()) return;
    running_ = false;
    asio::post(io_, [this] {
        stopping_ = true;
        error_code ec;
        acceptor_.close(ec);
        // Close() only cancels; the coroutines resume and unregister later, not while this loop
        // walks links_.
        for (Link* link : links_) link->Close();
    });
    {
        std::unique_lock<std::mutex> lock(doneM_);
        // Gives the coroutines 10 s to end by themselves; after that io_.stop() abandons them so
        // that join() can return.
        if (!doneCv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) io_.stop();
    }
    thread_.join();
}

std::string Loopback::Url(const char* plainScheme, const char* tlsScheme, std::string_view host,
                          std::string_view path) const {
    std::string url = Tls() ? tlsScheme : plainScheme;
    url += "://";
    url += host;
    url += ":" + std::to_string(port_);
    // "x" becomes "/x", and an empty path "/".
    if (path.empty() || path.front() != '/') url += "/";
    url += path;
    return url;
}

asio::awaitable<std::shared_ptr<Link>> Loopback::Connect(tcp::endpoint to, error_code& ec) {
    auto link = std::make_shared<PlainLink>(*this, tcp::socket(io_), 0);
    co_await link->Socket().async_connect(to, Into(ec));
    // Close() may come after the connection is made but before this coroutine resumes. The link is
    // returned on failure too, so callers must check `ec`.
    if (!ec && link->Closed()) ec = asio::error::operation_aborted;
    co_return link;
}

void Loopback::Register(Link* link) {
    links_.insert(link);
    if (stopping_) link->Close();
}

void Loopback::Unregister(Link* link) {
    links_.erase(link);
}

asio::awaitable<void> Loopback::AcceptLoop() {
    for (;;) {
        tcp::socket socket(io_);
        error_code ec;
        co_await acceptor_.async_accept(socket, Into(ec));
        if (stopping_ || !acceptor_.is_open()) co_return;
        // One failed accept does not end the server.
        if (ec) continue;
        // Numbers start at 0; a failed accept uses none, while a failed handshake does.
        asio::co_spawn(io_, Session(std::move(socket), accepted_++), asio::detached);
    }
}

asio::awaitable<void> Loopback::Session(tcp::socket socket, size_t ordinal) {
    try {
        std::shared_ptr<Link> link;
        if (tls_) {
            auto secure = std::make_shared<TlsLink>(*this, std::move(socket), *tls_, ordinal);
            // Returning drops the link, which closes the socket; serve_ never sees this
            // connection.
            if (!co_await secure->Handshake()) co_return;
            link = secure;
        } else {
            link = std::make_shared<PlainLink>(*this, std::move(socket), ordinal);
        }
        co_await serve_(link);
    } catch (...) {
        // The connection ends; the server goes on.
    }
}

}  // namespace testing_support::net

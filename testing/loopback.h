// The machinery under the loopback servers (not for tests): one io_context thread per server,
// an acceptor on 127.0.0.1, plain or TLS links, and a stop that ends every coroutine by itself.
#pragma once

// Asio 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "testing/test_ca.h"

namespace testing_support::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

class Loopback;

// One connection's byte stream, plain or TLS, with a timer for scripted delays. Close() makes every
// pending and later operation fail, which is how a stopping server ends the coroutines that use it.
// Used on the server's thread only.
class Link {
public:
    virtual ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    virtual asio::awaitable<size_t> ReadSome(asio::mutable_buffer buffer, error_code& ec) = 0;
    virtual asio::awaitable<void> Write(asio::const_buffer buffer, error_code& ec) = 0;
    // Graceful end: our side says it is done (FIN or TLS close_notify), the peer's end is awaited,
    // then the link closes. Closing at once could reset a connection whose answer is still in flight.
    virtual asio::awaitable<void> Finish() = 0;
    virtual tcp::socket& Socket() = 0;

    asio::awaitable<bool> Send(std::string bytes);
    // Reads until `buffer` holds at least `n` bytes; false when the link ended first.
    asio::awaitable<bool> ReadAtLeast(std::string& buffer, size_t n);
    // Reads and drops bytes until the peer ends or the link is closed.
    asio::awaitable<void> Drain();
    // Waits on the real clock; false when the link was closed meanwhile.
    asio::awaitable<bool> Wait(std::chrono::milliseconds delay);
    // TCP half-close of our sending side.
    void ShutdownSend();
    void Close();
    bool Closed() const { return closed_; }
    // Number of the accepted connection, from 0 per server.
    size_t Ordinal() const { return ordinal_; }

protected:
    Link(Loopback& owner, size_t ordinal);

private:
    Loopback& owner_;
    size_t ordinal_;
    asio::steady_timer timer_;
    bool closed_ = false;
};

class Loopback {
public:
    using Serve = std::function<asio::awaitable<void>(std::shared_ptr<Link>)>;

    // Binds 127.0.0.1 on an ephemeral port now, so Port() is known before Start.
    explicit Loopback(const std::optional<TlsIdentity>& tls);
    ~Loopback();
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // Starts the thread; every accepted connection (after its TLS handshake) runs `serve`.
    void Start(Serve serve);
    // Closes the acceptor and every link so that each coroutine ends, then joins the thread. The wait
    // is bounded: should a coroutine not end, the loop is stopped outright.
    void Stop();

    uint16_t Port() const { return port_; }
    bool Tls() const { return tls_ != nullptr; }
    // scheme://host:port + path, with the TLS scheme when the server speaks TLS.
    std::string Url(const char* plainScheme, const char* tlsScheme, std::string_view host,
                    std::string_view path) const;
    asio::io_context& Io() { return io_; }

    // A plain outgoing connection (a proxy's upstream), closed by Stop like the accepted ones.
    asio::awaitable<std::shared_ptr<Link>> Connect(tcp::endpoint to, error_code& ec);

    // Runs `f` on the server's thread and returns its result; `fallback` when the thread does not
    // run it in time (it has stopped).
    template <class R, class F>
    R Call(F f, R fallback) {
        if (!running_) return fallback;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::future<R> result = task->get_future();
        asio::post(io_, [task] { (*task)(); });
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return fallback;
        return result.get();
    }

private:
    friend class Link;
    friend class PlainLink;
    friend class TlsLink;
    void Register(Link* link);
    void Unregister(Link* link);
    asio::awaitable<void> AcceptLoop();
    asio::awaitable<void> Session(tcp::socket socket, size_t ordinal);

    asio::io_context io_;
    tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    std::shared_ptr<asio::ssl::context> tls_;
    Serve serve_;
    // Server thread only.
    std::set<Link*> links_;
    bool stopping_ = false;
    size_t accepted_ = 0;

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex doneM_;
    std::condition_variable doneCv_;
    bool done_ = false;
};

}  // namespace testing_support::net

/*
 * Runs the scripted server as one coroutine per connection on the thread of a net::Loopback. Serve
 * reads a request, lets Choose pick the reply, records the request and only then waits, stalls,
 * closes or answers, so a request is on record before the client sees any of its reply. Scripting
 * calls come from other threads and share one mutex with Choose for the queue, the routes and the
 * fallback.
 */
#include "testing/http_server.h"

#include <deque>
#include <map>

#include "testing/http_wire.h"
#include "testing/loopback.h"
#include "testing/record_log.h"

namespace testing_support {

HttpReply HttpReply::Text(int status, std::string body, std::string contentType) {
    HttpReply r;
    r.status = status;
    // Goes in first, so headers added through With() follow it on the wire.
    r.headers.push_back({"Content-Type", std::move(contentType)});
    r.body = std::move(body);
    return r;
}

HttpReply HttpReply::Redirect(int status, std::string location) {
    HttpReply r;
    r.status = status;
    r.headers.push_back({"Location", std::move(location)});
    return r;
}

HttpReply HttpReply::Stall(std::string body, size_t sent) {
    HttpReply r;
    r.kind = Kind::Stall;
    r.body = std::move(body);
    // Measured on r.body because the parameter has been moved from. Asking for 10 bytes of "abc"
    // gives 3.
    r.stallAfter = std::min(sent, r.body.size());
    return r;
}

HttpReply HttpReply::CloseWithoutAnswer() {
    HttpReply r;
    r.kind = Kind::Close;
    return r;
}

// Appends without replacing, so a repeated name is sent twice. The result refers to this same
// object: a chain on a temporary must be copied within the same expression, as passing it to
// Route() does.
HttpReply& HttpReply::With(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

HttpReply& HttpReply::After(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
}

namespace {

// An empty `value` matches any value. Otherwise the whole value is compared, so "keep-alive,
// close" does not count as "close".
bool Has(const HttpHeaders& headers, std::string_view name, std::string_view value = {}) {
    for (const auto& h : headers) {
        if (EqualsNoCase(h.name, name) && (value.empty() || EqualsNoCase(h.value, value))) return true;
    }
    return false;
}

// Status line and headers; the body length is announced in full even when a stall sends less.
std::string Head(const HttpReply& reply, bool closing) {
    std::string head = net::StatusLine(reply.status);
    for (const auto& h : reply.headers) head += h.name + ": " + h.value + "\r\n";
    // A scripted length or transfer encoding is sent as given; with "Transfer-Encoding: chunked"
    // the body must already be in chunks.
    if (!Has(reply.headers, "Content-Length") && !Has(reply.headers, "Transfer-Encoding")) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    if (closing && !Has(reply.headers, "Connection", "close")) head += "Connection: close\r\n";
    return head + "\r\n";
}

}  // namespace

struct HttpServer::Impl {
    // First, so that it outlives the links other members hold; ~Impl stops its thread before any
    // member goes.
    net::Loopback loop;

    explicit Impl(const std::optional<TlsIdentity>& tls) : loop(tls) {
        // Started in the constructor's body, when the mutex, queue, routes and log exist; a
        // request may arrive at once.
        loop.Start([this](std::shared_ptr<net::Link> link) { return Serve(std::move(link)); });
    }
    ~Impl() { loop.Stop(); }

    // Returns by value under the lock, so later scripting cannot change a reply under way. A
    // queued reply is used up, while a route or the fallback is copied and stays.
    HttpReply Choose(const RecordedRequest& request) {
        std::lock_guard<std::mutex> g(m);
        if (!queue.empty()) {
            HttpReply r = std::move(queue.front());
            queue.pop_front();
            return r;
        }
        auto route = routes.find(request.Path());
        return route != routes.end() ? route->second : fallback;
    }

    net::asio::awaitable<void> Serve(std::shared_ptr<net::Link> link) {
        // Lives as long as the connection: bytes read past one request are the start of the next.
        std::string pending;
        for (;;) {
            std::optional<net::WireRequest> wire = co_await net::ReadRequest(*link, pending);
            if (!wire) co_return;
            HttpReply reply = Choose(wire->request);
            // Comes after Choose because the request is moved away, and before the delay so that
            // WaitForRequests() sees a request whose answer is still held back.
            log.Add(std::move(wire->request));
            if (reply.delay.count() > 0 && !co_await link->Wait(reply.delay)) co_return;
            if (reply.kind == HttpReply::Kind::Close) {
                link->Close();
                co_return;
            }
            const bool closing = !wire->keepAlive || Has(reply.headers, "Connection", "close");
            if (reply.kind == HttpReply::Kind::Stall) {
                if (co_await link->Send(Head(reply, closing) + reply.body.substr(0, reply.stallAfter))) {
                    // Keeps the link open and silent until the client gives up or the server
                    // stops. Returning at once would close the connection, and the client would
                    // see an end instead of a stall.
                    co_await link->Drain();
                }
                co_return;
            }
            if (!co_await link->Send(Head(reply, closing) + reply.body)) co_return;
            if (closing) {
                co_await link->Finish();
                co_return;
            }
        }
    }

    std::mutex m;
    std::deque<HttpReply> queue;
    std::map<std::string, HttpReply> routes;
    HttpReply fallback = HttpReply::Text(404, "no reply scripted");
    RecordLog<RecordedRequest> log;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>(std::nullopt)) {}
HttpServer::HttpServer(const TlsIdentity& tls) : impl_(std::make_unique<Impl>(tls)) {}
HttpServer::~HttpServer() = default;

uint16_t HttpServer::Port() const {
    return impl_->loop.Port();
}

std::string HttpServer::Url(std::string_view path) const {
    return UrlAt("127.0.0.1", path);
}

std::string HttpServer::UrlAt(std::string_view host, std::string_view path) const {
    return impl_->loop.Url("http", "https", host, path);
}

void HttpServer::Enqueue(HttpReply reply) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->queue.push_back(std::move(reply));
}

void HttpServer::Route(std::string path, HttpReply reply) {
    std::lock_guard<std::mutex> g(impl_->m);
    // A second reply for a path replaces the first. Lookup uses the path without its query, so a
    // key containing "?" is not found.
    impl_->routes[std::move(path)] = std::move(reply);
}

void HttpServer::SetDefault(HttpReply reply) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->fallback = std::move(reply);
}

std::vector<RecordedRequest> HttpServer::Requests() const {
    return impl_->log.All();
}

size_t HttpServer::RequestCount() const {
    return impl_->log.Count();
}

bool HttpServer::WaitForRequests(size_t n, std::chrono::milliseconds limit) const {
    return impl_->log.WaitUntil([&] { return impl_->log.Count() >= n; }, limit);
}

}  // namespace testing_support

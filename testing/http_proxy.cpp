/*
 * Accepts loopback connections, reads one request from each and either refuses it or connects to
 * the target port on the local machine. A forwarded request is rewritten and sent on, while a
 * CONNECT gets a 200 and becomes a raw tunnel; from then on two pumps copy bytes in both
 * directions until each side ends. The decision is logged before an answer goes out, so a client
 * that has its answer can rely on the record being there. Connections are served on the loop's
 * side and tests call in from their own threads, so the required credentials are guarded by a
 * mutex.
 */
#include "testing/http_proxy.h"

#include <openssl/evp.h>

#include "testing/http_wire.h"
#include "testing/loopback.h"
#include "testing/record_log.h"

namespace testing_support {
namespace {

struct Target {
    std::string host;
    uint16_t port = 0;
    std::string originForm;  // what the origin server gets as target (forwarding only)
};

// "host:port" of a CONNECT, or "http://host[:port][/path]" of a forwarded request.
std::optional<Target> ParseTarget(const RecordedRequest& r) {
    const bool tunnel = r.method == "CONNECT";
    std::string rest = r.target;
    if (!tunnel) {
        if (rest.rfind("http://", 0) != 0) return std::nullopt;
        rest.erase(0, 7);
    }
    Target t;
    const size_t slash = tunnel ? std::string::npos : rest.find('/');
    std::string authority = rest.substr(0, slash);
    t.originForm = slash == std::string::npos ? "/" : rest.substr(slash);
    const size_t colon = authority.rfind(':');
    t.host = authority.substr(0, colon);
    if (colon == std::string::npos) {
        // A CONNECT has to name its port, while a plain forwarded request falls back to 80.
        if (tunnel) return std::nullopt;
        t.port = 80;
    } else {
        try {
            const int port = std::stoi(authority.substr(colon + 1));
            if (port <= 0 || port > 65535) return std::nullopt;
            t.port = static_cast<uint16_t>(port);
        } catch (...) {
            return std::nullopt;
        }
    }
    if (t.host.empty()) return std::nullopt;
    return t;
}

bool IsLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || EqualsNoCase(host, "localhost");
}

std::optional<std::string> BasicCredentials(const RecordedRequest& r) {
    std::optional<std::string> value = r.Header("Proxy-Authorization");
    // The scheme name is compared without regard to case. The size check comes first, so a shorter
    // value is turned away before it is cut.
    if (!value || value->size() < 6 || !EqualsNoCase(value->substr(0, 6), "Basic ")) return std::nullopt;
    std::string encoded = value->substr(6);
    while (!encoded.empty() && encoded.back() == ' ') encoded.pop_back();
    // The decoder works on groups of four characters, so any other length is turned away before
    // the call.
    if (encoded.empty() || encoded.size() % 4 != 0) return std::nullopt;
    std::string decoded(encoded.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(encoded.data()),
                                  static_cast<int>(encoded.size()));
    if (n < 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = encoded.size(); i > 0 && encoded[i - 1] == '='; --i) ++padding;
    // The decoder counts padding as zero bytes. Eight characters ending in "==" give n = 6, of
    // which 4 are real; without the cut the comparison with the required credentials would fail.
    decoded.resize(static_cast<size_t>(n) - padding);
    return decoded;
}

// The request as the origin server gets it: origin-form target, no proxy or hop-by-hop headers, and
// one request per connection.
std::string Forwarded(const RecordedRequest& r, const Target& t) {
    std::string out = r.method + " " + t.originForm + " " + r.version + "\r\n";
    bool hadBody = !r.body.empty();
    for (const auto& h : r.headers) {
        if (EqualsNoCase(h.name, "Content-Length") || EqualsNoCase(h.name, "Transfer-Encoding")) {
            // Remembered even if the body is empty, so a POST with length 0 still reaches the
            // origin server with "Content-Length: 0". The original header is dropped because a new
            // one is written below.
            hadBody = true;
            continue;
        }
        if (EqualsNoCase(h.name, "Proxy-Authorization") || EqualsNoCase(h.name, "Proxy-Connection") ||
            EqualsNoCase(h.name, "Connection") || EqualsNoCase(h.name, "Keep-Alive")) {
            continue;
        }
        out += h.name + ": " + h.value + "\r\n";
    }
    // The body was decoded from any chunks, so it goes with its length.
    if (hadBody) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    // Asks the origin server to close after its answer; that end of stream is what finishes the
    // pump towards the client.
    out += "Connection: close\r\n\r\n";
    return out + r.body;
}

std::string Refusal(int status) {
    std::string head = net::StatusLine(status);
    // The challenge tells the client which scheme to use when it tries again.
    if (status == 407) head += "Proxy-Authenticate: Basic realm=\"loopback\"\r\n";
    return head + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// Copies one direction until its end, which is passed on as a half-close; an error ends both.
net::asio::awaitable<void> Pump(std::shared_ptr<net::Link> from, std::shared_ptr<net::Link> to) {
    char chunk[16 * 1024];
    for (;;) {
        net::error_code ec;
        const size_t n = co_await from->ReadSome(net::asio::buffer(chunk), ec);
        // Data is passed on before the error is looked at, since a read may report both at once.
        if (n > 0) {
            net::error_code wec;
            co_await to->Write(net::asio::buffer(chunk, n), wec);
            if (wec) break;
        }
        if (ec == net::asio::error::eof) {
            // Only the sending side is closed, so the opposite pump can still deliver an answer
            // that is under way.
            to->ShutdownSend();
            co_return;
        }
        if (ec) break;
    }
    from->Close();
    to->Close();
}

}  // namespace

struct HttpProxy::Impl {
    // First, so that it outlives the links other members hold; ~Impl stops its thread before any
    // member goes.
    net::Loopback loop;

    // The members declared below are already constructed when this body runs, so the handler may
    // use the mutex and the log from the first connection on.
    Impl() : loop(std::nullopt) {
        loop.Start([this](std::shared_ptr<net::Link> link) { return Serve(std::move(link)); });
    }
    ~Impl() { loop.Stop(); }

    net::asio::awaitable<void> Serve(std::shared_ptr<net::Link> client) {
        // Holds bytes that arrived beyond the request; for a tunnel they are sent upstream before
        // pumping starts.
        std::string pending;
        std::optional<net::WireRequest> wire = co_await net::ReadRequest(*client, pending);
        if (!wire) co_return;
        ProxyRecord record;
        record.request = std::move(wire->request);
        record.credentials = BasicCredentials(record.request);
        // Refers into `record`, so it must not be used after the record is moved into the log. The
        // status and the forwarded text are computed before that.
        const RecordedRequest& r = record.request;

        std::optional<std::string> expected;
        {
            std::lock_guard<std::mutex> g(m);
            expected = required;
        }
        const std::optional<Target> target = ParseTarget(r);
        std::shared_ptr<net::Link> upstream;
        // Credentials are checked first: a request without them gets 407 even if its target is
        // malformed or out of reach.
        if (expected && record.credentials != expected) {
            record.status = 407;
        } else if (!target) {
            record.status = 400;
        } else if (!IsLoopbackHost(target->host)) {
            record.status = 502;
        } else {
            net::error_code ec;
            // Connects to the loopback address for either accepted host name, so no name lookup
            // takes place.
            upstream = co_await loop.Connect({net::asio::ip::make_address_v4("127.0.0.1"), target->port}, ec);
            if (ec) record.status = 502;
        }
        // A status still at 0 means that the upstream connection stands. A CONNECT then becomes
        // 200, and any other method keeps 0 and is forwarded.
        if (record.status == 0 && r.method == "CONNECT") record.status = 200;
        const int status = record.status;
        const std::string forward = status == 0 ? Forwarded(r, *target) : std::string();
        const bool tunnel = status == 200;
        log.Add(std::move(record));

        if (status != 0 && !tunnel) {
            if (co_await client->Send(Refusal(status))) co_await client->Finish();
            co_return;
        }
        if (tunnel) {
            if (!co_await client->Send("HTTP/1.1 200 Connection established\r\n\r\n")) co_return;
            if (!pending.empty() && !co_await upstream->Send(pending)) co_return;
        } else if (!co_await upstream->Send(forward)) {
            co_return;
        }
        // Both directions have to run at the same time: this one is started on its own, and the
        // other runs inside this coroutine.
        net::asio::co_spawn(loop.Io(), Pump(upstream, client), net::asio::detached);
        co_await Pump(client, upstream);
    }

    // Guards `required`, which RequireBasic() may set while connections are being served.
    std::mutex m;
    std::optional<std::string> required;
    RecordLog<ProxyRecord> log;
};

HttpProxy::HttpProxy() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
HttpProxy::~HttpProxy() = default;

uint16_t HttpProxy::Port() const {
    return impl_->loop.Port();
}

void HttpProxy::RequireBasic(std::string user, std::string password) {
    std::lock_guard<std::mutex> g(impl_->m);
    // Kept in the form BasicCredentials() returns, so both can be compared as whole strings:
    // "user" and "secret" become "user:secret". A later call replaces the pair for requests that
    // are checked after it.
    impl_->required = user + ":" + password;
}

std::vector<ProxyRecord> HttpProxy::Requests() const {
    return impl_->log.All();
}

bool HttpProxy::WaitForRequests(size_t n, std::chrono::milliseconds limit) const {
    // Counts refused requests as well as forwarded ones, because Serve() logs both.
    return impl_->log.WaitUntil([&] { return impl_->log.Count() >= n; }, limit);
}

}  // namespace testing_support

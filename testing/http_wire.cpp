/*
 * Turns the bytes of a Link into recorded requests with Boost.Beast's parser, and builds status
 * lines. ReadRequest alternates between feeding `pending` to the parser and reading more from the
 * link until one request is complete.
 */
#include "testing/http_wire.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

namespace testing_support::net {
namespace http = boost::beast::http;

namespace {

constexpr size_t kHeaderLimit = 64 * 1024;
// A larger body, or a head over the limit above, makes the parser fail, and ReadRequest returns
// none.
constexpr size_t kBodyLimit = 64 * 1024 * 1024;

bool ExpectsContinue(const http::request<http::string_body>& message) {
    auto it = message.find(http::field::expect);
    return it != message.end() &&
           EqualsNoCase(std::string_view(it->value().data(), it->value().size()), "100-continue");
}

}  // namespace

asio::awaitable<std::optional<WireRequest>> ReadRequest(Link& link, std::string& pending) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    // Lets one put() go on from the head into the body.
    parser.eager(true);
    bool continueSent = false;
    for (;;) {
        size_t used = 0;
        if (!pending.empty()) {
            error_code ec;
            used = parser.put(asio::buffer(pending), ec);
            pending.erase(0, used);
            // need_more only says that the request is not complete yet.
            if (ec && ec != http::error::need_more) co_return std::nullopt;
            if (parser.is_done()) break;
        }
        // Sent once, after the head: the client may be holding its body back for it.
        if (parser.is_header_done() && !continueSent && ExpectsContinue(parser.get())) {
            continueSent = true;
            if (!co_await link.Send("HTTP/1.1 100 Continue\r\n\r\n")) co_return std::nullopt;
        }
        // The parser took some bytes and left others, so offer the rest before waiting on the
        // link. If it took none, it needs more input first.
        if (used > 0 && !pending.empty()) continue;
        if (!co_await link.ReadAtLeast(pending, pending.size() + 1)) co_return std::nullopt;
    }

    const auto& message = parser.get();
    WireRequest out;
    out.keepAlive = message.keep_alive();
    RecordedRequest& r = out.request;
    r.method = std::string(message.method_string());
    r.target = std::string(message.target());
    // The parser gives the version as one number: 11 becomes "HTTP/1.1".
    r.version =
        "HTTP/" + std::to_string(message.version() / 10) + "." + std::to_string(message.version() % 10);
    for (const auto& field : message) {
        r.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    r.body = message.body();
    r.connection = link.Ordinal();
    co_return out;
}

std::string StatusLine(int status) {
    std::string reason(http::obsolete_reason(static_cast<http::status>(status)));
    // A code without a known reason, such as 299, gives "HTTP/1.1 299 Status".
    if (reason.empty() || reason == "<unknown-status>") reason = "Status";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

}  // namespace testing_support::net

// Reading HTTP/1.1 requests off a link (the one place that parses HTTP for the loopback servers).
#pragma once

#include <optional>
#include <string>

#include "testing/loopback.h"
#include "testing/recorded_request.h"

namespace testing_support::net {

struct WireRequest {
    RecordedRequest request;
    bool keepAlive = false;
};

// Reads one whole request (head and body; chunked bodies decoded). `pending` holds the bytes read
// beyond the previous request and keeps those read beyond this one. A request that expects
// "100-continue" gets it before its body is read. None when the link ends first or the bytes are not
// HTTP.
asio::awaitable<std::optional<WireRequest>> ReadRequest(Link& link, std::string& pending);

// "HTTP/1.1 <status> <reason>\r\n".
std::string StatusLine(int status);

}  // namespace testing_support::net

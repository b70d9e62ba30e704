// One HTTP request as a loopback server received it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};
using HttpHeaders = std::vector<HttpHeader>;

struct RecordedRequest {
    std::string method;     // "GET"
    std::string target;     // as sent: "/p?a=1", "http://127.0.0.1:8080/p" or "127.0.0.1:443"
    std::string version;    // "HTTP/1.1"
    HttpHeaders headers;    // in arrival order, names in their original case
    std::string body;       // decoded from chunks when sent chunked
    size_t connection = 0;  // ordinal of the TCP connection it came on, from 0 per server

    std::string RequestLine() const { return method + " " + target + " " + version; }
    // The target up to "?", and what follows it.
    std::string Path() const;
    std::string Query() const;
    // The first header of that name (names compare ASCII case-insensitively); none when absent.
    std::optional<std::string> Header(std::string_view name) const;
    std::vector<std::string> HeaderNames() const;
};

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace testing_support

// A plain libcurl client for the loopback servers' own tests.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct FetchOptions {
    std::string method = "GET";  // "GET", "POST" (with `body`) or any custom method
    std::string body;
    std::vector<std::string> headers;  // "Name: value" lines, in order
    std::string caFile;                // empty: the system store
    std::string proxy;                 // "127.0.0.1:<port>"; empty: none, whatever the environment says
    std::string proxyUserPwd;          // "user:password", sent as Basic
    bool tunnel = false;               // CONNECT through the proxy even for http
    long timeoutMs = 10000;
    bool followRedirects = false;
};

struct FetchResult {
    int result = -1;  // CURLcode
    long status = 0;
    std::string body;
    std::string headers;  // every header line received
};

FetchResult Fetch(const std::string& url, const FetchOptions& options = {});

}  // namespace testing_support

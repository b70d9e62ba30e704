// An HTTP proxy on 127.0.0.1: absolute-URI forwarding ("GET http://127.0.0.1:<port>/p") and CONNECT
// tunnels (https and wss through the proxy), with optional Basic credentials. It only reaches
// 127.0.0.1 ("localhost" included); any other target is refused with 502.
//
//   testing_support::HttpProxy proxy;
//   proxy.RequireBasic("user", "secret");           // 407 when missing or wrong
//   ... code under test uses proxy "127.0.0.1", proxy.Port(), "user", "secret" ...
//   ASSERT_TRUE(proxy.WaitForRequests(1));
//   EXPECT_EQ(proxy.Requests()[0].request.RequestLine(), "CONNECT 127.0.0.1:4433 HTTP/1.1");
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/recorded_request.h"

namespace testing_support {

struct ProxyRecord {
    RecordedRequest request;  // as the client sent it to the proxy
    // "user:password" decoded from a Basic Proxy-Authorization header; none without one.
    std::optional<std::string> credentials;
    // What the proxy answered itself: 200 for an opened tunnel, 407 for refused credentials, 502 for
    // a target it will not or cannot reach, 400 for a malformed target; 0 when it forwarded the
    // request (the answer then is the origin server's).
    int status = 0;
};

class HttpProxy {
public:
    HttpProxy();
    ~HttpProxy();
    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    uint16_t Port() const;
    // Until called, any request passes without credentials.
    void RequireBasic(std::string user, std::string password);

    std::vector<ProxyRecord> Requests() const;
    bool WaitForRequests(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support

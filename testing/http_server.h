// A scripted HTTP/1.1 server on 127.0.0.1 (plain or TLS) that records every request whole.
//
//   testing_support::TestCa ca;
//   testing_support::HttpServer server(ca.ServerIdentity());   // or HttpServer server; for http
//   server.Route("/api/quote", HttpReply::Text(200, R"({"code":0})", "application/json"));
//   server.Enqueue(HttpReply::Stall("0123456789", 4));          // the next request, whatever its path
//   ... code under test requests server.Url("/api/quote?x=1") with ca.CaFile() as its CA file ...
//   ASSERT_TRUE(server.WaitForRequests(1));
//   EXPECT_EQ(server.Requests()[0].Header("token"), "abc");
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/recorded_request.h"
#include "testing/test_ca.h"

namespace testing_support {

// One scripted answer.
struct HttpReply {
    enum class Kind {
        Answer,  // status line, headers, body
        Stall,   // status line and headers announcing the whole body, `stallAfter` bytes of it, then nothing
        Close,   // close the connection without answering
    };

    Kind kind = Kind::Answer;
    int status = 200;
    // Sent in this order as given. "Content-Length" is added unless given; "Connection: close" is
    // added when the request asked for it, and the connection then ends after the answer.
    HttpHeaders headers;
    std::string body;
    size_t stallAfter = 0;
    // Waited on the real clock before answering (or stalling, or closing).
    std::chrono::milliseconds delay{0};

    static HttpReply Text(int status, std::string body, std::string contentType = "text/plain");
    // `status` with a Location header and an empty body.
    static HttpReply Redirect(int status, std::string location);
    // 200 announcing `body` in full; sends its first `sent` bytes and then stays silent.
    static HttpReply Stall(std::string body, size_t sent);
    static HttpReply CloseWithoutAnswer();

    HttpReply& With(std::string name, std::string value);
    HttpReply& After(std::chrono::milliseconds wait);
};

class HttpServer {
public:
    HttpServer();                                 // http
    explicit HttpServer(const TlsIdentity& tls);  // https
    ~HttpServer();                                // stops and joins its thread
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t Port() const;
    // "http(s)://127.0.0.1:<port>" + path.
    std::string Url(std::string_view path = "/") const;
    // The same with another host name for the loopback address, such as "localhost".
    std::string UrlAt(std::string_view host, std::string_view path = "/") const;

    // Answers, in this precedence: the queue (one entry per request, whatever its path), then the
    // route of the request's path (the target up to "?"), then the default (404 "no reply scripted").
    void Enqueue(HttpReply reply);
    void Route(std::string path, HttpReply reply);
    void SetDefault(HttpReply reply);

    std::vector<RecordedRequest> Requests() const;
    size_t RequestCount() const;
    // Waits (real time, bounded) until at least `n` requests have arrived.
    bool WaitForRequests(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support

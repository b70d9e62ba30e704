/*
 * Checks HttpServer through real curl transfers: what it records, which reply it picks and how
 * each kind of reply looks to a client. A test scripts the server, fetches, then compares the
 * FetchResult with the server's record. Since requests are recorded before they are answered, the
 * record is already complete when an answered Fetch returns. Replies that hold back are paired
 * with short client timeouts, which end the transfer.
 */
#include "testing/http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "testing/curl_fetch.h"
#include "testing/test_ca.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

TEST(HttpServerTest, RecordsEachRequestWhole) {
    HttpServer server;
    FetchOptions post;
    post.method = "POST";
    // The explicit length keeps the embedded NUL: 5 + 2 + 5 + 1 + 4 = 17 bytes. Without it the
    // string would stop after "line2", at 12.
    post.body = std::string("line1\r\nline2\0tail", 17);
    // The semicolon in "X-Empty;" is curl's way to send a header without a value; "X-Empty:" would
    // send none.
    post.headers = {"X-Trace-ID: 7", "token: abc", "Content-Type: application/json", "X-Empty;"};
    ASSERT_EQ(Fetch(server.Url("/api/x?b=2&a=1"), post).result, CURLE_OK);

    FetchOptions chunked;
    chunked.method = "POST";
    chunked.body = "sent in chunks";
    // Makes curl send the body in chunks instead of announcing its length; the record must hold it
    // decoded.
    chunked.headers = {"Transfer-Encoding: chunked"};
    ASSERT_EQ(Fetch(server.Url("/upload"), chunked).result, CURLE_OK);

    ASSERT_TRUE(server.WaitForRequests(2));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.RequestLine(), "POST /api/x?b=2&a=1 HTTP/1.1");
    EXPECT_EQ(r.Path(), "/api/x");
    EXPECT_EQ(r.Query(), "b=2&a=1");
    EXPECT_EQ(r.body, post.body);
    // The test's headers arrive in the order given, in their own case, among curl's own.
    std::vector<std::string> ours;
    // curl adds headers such as Host itself, so only the names set above are compared.
    for (const auto& name : r.HeaderNames()) {
        if (name == "X-Trace-ID" || name == "token" || name == "Content-Type" || name == "X-Empty") {
            ours.push_back(name);
        }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"X-Trace-ID", "token", "Content-Type", "X-Empty"}));
    EXPECT_EQ(r.Header("x-trace-id"), "7");
    EXPECT_EQ(r.Header("X-Empty"), "");             // sent, empty
    EXPECT_EQ(r.Header("X-Absent"), std::nullopt);  // not sent at all

    EXPECT_EQ(requests[1].body, "sent in chunks");
    EXPECT_EQ(requests[1].Header("Transfer-Encoding"), "chunked");
    // Each transfer came on a fresh connection.
    EXPECT_EQ(requests[0].connection, 0u);
    // Connections are numbered from 0 in the order they were accepted.
    EXPECT_EQ(requests[1].connection, 1u);
}

TEST(HttpServerTest, AnswersFromQueueThenRouteThenDefault) {
    HttpServer server;
    server.Route("/a", HttpReply::Text(200, "route").With("X-One", "1").With("x-two", "2"));
    server.Enqueue(HttpReply::Text(201, "q1"));
    server.Enqueue(HttpReply::Text(202, "q2"));

    struct Expect {
        const char* path;
        long status;
        const char* body;
    };
    // The order of the requests matters. The first two use up the queue, although "/a" has a route
    // and "/b" has none; the third then finds the route despite its query, and the fourth falls
    // through to the default.
    for (const Expect& e : {Expect{"/a", 201, "q1"}, Expect{"/b", 202, "q2"}, Expect{"/a?x=1", 200, "route"},
                            Expect{"/b", 404, "no reply scripted"}}) {
        const FetchResult got = Fetch(server.Url(e.path));
        ASSERT_EQ(got.result, CURLE_OK) << e.path;
        EXPECT_EQ(got.status, e.status) << e.path;
        EXPECT_EQ(got.body, e.body) << e.path;
        if (got.body == "route") {
            // Searched as one piece of text, which checks order and letter case together.
            EXPECT_NE(got.headers.find("X-One: 1\r\nx-two: 2\r\n"), std::string::npos) << got.headers;
        }
    }
    server.SetDefault(HttpReply::Text(500, "fallback"));
    EXPECT_EQ(Fetch(server.Url("/b")).body, "fallback");
}

TEST(HttpServerTest, RedirectIsAnAnswerTheClientMayFollow) {
    HttpServer server;
    // The port is known from construction on, so a reply can point back at its own server.
    server.Route("/old", HttpReply::Redirect(302, server.Url("/new")));
    server.Route("/new", HttpReply::Text(200, "moved here"));

    const FetchResult answered = Fetch(server.Url("/old"));
    EXPECT_EQ(answered.status, 302);
    EXPECT_NE(answered.headers.find("Location: " + server.Url("/new") + "\r\n"), std::string::npos);

    FetchOptions follow;
    follow.followRedirects = true;
    const FetchResult followed = Fetch(server.Url("/old"), follow);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "moved here");
    const auto requests = server.Requests();
    // One request from the first fetch and two from the second: "/old", "/old", "/new".
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Path(), "/new");
}

TEST(HttpServerTest, DelayHoldsTheAnswerBack) {
    HttpServer server;
    server.Route("/slow", HttpReply::Text(200, "late").After(5s));
    server.Route("/soon", HttpReply::Text(200, "in time").After(50ms));

    FetchOptions impatient;
    impatient.timeoutMs = 200;
    EXPECT_EQ(Fetch(server.Url("/slow"), impatient).result, CURLE_OPERATION_TIMEDOUT);
    // The 5 s wait of the first reply is still running here; connections are served side by side,
    // and destroying the server cuts that wait short.
    EXPECT_EQ(Fetch(server.Url("/soon")).body, "in time");
    // The request that timed out counts too, as it was recorded before its delay.
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(HttpServerTest, StallSendsHeadersAndPartOfTheBodyThenNothing) {
    HttpServer server;
    server.Enqueue(HttpReply::Stall("0123456789", 4));
    FetchOptions o;
    o.timeoutMs = 500;
    const FetchResult got = Fetch(server.Url("/file"), o);
    EXPECT_EQ(got.result, CURLE_OPERATION_TIMEDOUT);
    // Status, headers and partial body are kept even though the transfer failed.
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "0123");
    EXPECT_NE(got.headers.find("Content-Length: 10\r\n"), std::string::npos);
}

TEST(HttpServerTest, CloseWithoutAnswerGivesTheClientNothing) {
    HttpServer server;
    server.Enqueue(HttpReply::CloseWithoutAnswer());
    // curl's result for a connection that ended before a single byte of an answer.
    EXPECT_EQ(Fetch(server.Url("/x")).result, CURLE_GOT_NOTHING);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(HttpServerTest, TlsVerifiesOnlyAgainstTheTestCa) {
    TestCa ca;
    using Id = TestCa::Kind;
    struct Case {
        const char* name;
        Id id;
        const char* host;
        // When false, curl is left with its usual trust store, which does not hold the test CA.
        bool trustCa;
        int result;
    };
    const Case cases[] = {
        {"ip name", Id::Server, "127.0.0.1", true, CURLE_OK},
        {"dns name", Id::Server, "localhost", true, CURLE_OK},
        {"system store only", Id::Server, "127.0.0.1", false, CURLE_PEER_FAILED_VERIFICATION},
        {"self-signed", Id::Untrusted, "127.0.0.1", true, CURLE_PEER_FAILED_VERIFICATION},
        {"other host", Id::WrongHost, "127.0.0.1", true, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const Case& c : cases) {
        // A new server for each case, so that it presents that case's certificate and its count
        // starts at 0.
        HttpServer server(ca.Identity(c.id));
        server.SetDefault(HttpReply::Text(200, "secure"));
        FetchOptions o;
        if (c.trustCa) o.caFile = ca.CaFile();
        const std::string url = server.UrlAt(c.host, "/s");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        ASSERT_EQ(url.rfind("https://", 0), 0u);
        const FetchResult got = Fetch(url, o);
        EXPECT_EQ(got.result, c.result) << c.name;
        EXPECT_EQ(got.body, c.result == CURLE_OK ? "secure" : "") << c.name;
        // A client that rejects the certificate gives up during the handshake and sends no
        // request.
        EXPECT_EQ(server.RequestCount(), c.result == CURLE_OK ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace testing_support

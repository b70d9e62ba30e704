/*
 * Sends real curl transfers through an HttpProxy to loopback HttpServer origins and checks both
 * ends: what the client got and what the proxy and the origin recorded. Plain http goes out as a
 * forwarded request and https as a CONNECT tunnel. The status in the proxy's record tells the
 * outcomes apart: 0 for a forwarded request, 200 for an opened tunnel, 407 or 502 for a refusal.
 * Servers and proxy are locals of each test, so no record carries over.
 */
#include "testing/http_proxy.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "testing/curl_fetch.h"
#include "testing/http_server.h"
#include "testing/test_ca.h"

namespace testing_support {
namespace {

std::string Address(const HttpProxy& proxy) {
    return "127.0.0.1:" + std::to_string(proxy.Port());
}

TEST(HttpProxyTest, ForwardsAbsoluteUriAndRecordsTheCredentials) {
    HttpServer origin;
    origin.Route("/data", HttpReply::Text(200, "hello"));
    HttpProxy proxy;
    proxy.RequireBasic("user", "p@ss:word");

    FetchOptions o;
    o.proxy = Address(proxy);
    // The password holds a colon itself; the whole text must come back unchanged from the proxy's
    // record.
    o.proxyUserPwd = "user:p@ss:word";
    o.method = "POST";
    o.body = "payload";
    const FetchResult got = Fetch(origin.Url("/data?x=1"), o);
    EXPECT_EQ(got.result, CURLE_OK);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "hello");

    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].request.RequestLine(), "POST " + origin.Url("/data?x=1") + " HTTP/1.1");
    EXPECT_EQ(seen[0].credentials, "user:p@ss:word");
    // The proxy gave no status of its own here; the 200 the client saw came from the origin.
    EXPECT_EQ(seen[0].status, 0);
    // The origin gets an ordinary request, without the proxy's credentials.
    const auto atOrigin = origin.Requests();
    ASSERT_EQ(atOrigin.size(), 1u);
    EXPECT_EQ(atOrigin[0].RequestLine(), "POST /data?x=1 HTTP/1.1");
    EXPECT_EQ(atOrigin[0].Header("Host"), "127.0.0.1:" + std::to_string(origin.Port()));
    EXPECT_EQ(atOrigin[0].Header("Proxy-Authorization"), std::nullopt);
    EXPECT_EQ(atOrigin[0].body, "payload");
}

TEST(HttpProxyTest, TunnelsTlsThroughConnect) {
    TestCa ca;
    HttpServer origin(ca.ServerIdentity());
    origin.Route("/secure", HttpReply::Text(200, "through the tunnel"));
    HttpProxy proxy;

    FetchOptions o;
    o.proxy = Address(proxy);
    // The CA is for the origin's certificate: TLS runs between curl and the origin, and the proxy
    // only relays it.
    o.caFile = ca.CaFile();
    const FetchResult got = Fetch(origin.Url("/secure"), o);
    EXPECT_EQ(got.result, CURLE_OK);
    EXPECT_EQ(got.body, "through the tunnel");

    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].request.RequestLine(),
              "CONNECT 127.0.0.1:" + std::to_string(origin.Port()) + " HTTP/1.1");
    EXPECT_EQ(seen[0].credentials, std::nullopt);
    EXPECT_EQ(seen[0].status, 200);
    ASSERT_EQ(origin.RequestCount(), 1u);
    EXPECT_EQ(origin.Requests()[0].RequestLine(), "GET /secure HTTP/1.1");
}

TEST(HttpProxyTest, RefusesMissingOrWrongCredentialsWith407) {
    TestCa ca;
    HttpServer plainOrigin;
    HttpServer tlsOrigin(ca.ServerIdentity());
    HttpProxy proxy;
    proxy.RequireBasic("user", "secret");

    struct Case {
        const char* name;
        const char* userPwd;
        bool tls;
        // What the proxy must have noted: the decoded "user:password" even when refused, or
        // nullopt when the request brought none.
        std::optional<std::string> recorded;
    };
    const Case cases[] = {
        {"forward, none", "", false, std::nullopt},
        {"forward, wrong password", "user:wrong", false, "user:wrong"},
        {"tunnel, none", "", true, std::nullopt},
        {"tunnel, wrong user", "other:secret", true, "other:secret"},
    };
    for (const Case& c : cases) {
        // The cases share one proxy, so its record grows: the third case starts at 2 entries and
        // must end at 3.
        const size_t before = proxy.Requests().size();
        FetchOptions o;
        o.proxy = Address(proxy);
        o.proxyUserPwd = c.userPwd;
        o.caFile = ca.CaFile();
        const FetchResult got = Fetch((c.tls ? tlsOrigin : plainOrigin).Url("/x"), o);
        // A forwarded request gets the 407 as its answer, while for a tunnel it answers the
        // CONNECT and curl fails the transfer.
        if (c.tls) {
            EXPECT_NE(got.result, CURLE_OK) << c.name;  // the tunnel never opens
        } else {
            EXPECT_EQ(got.status, 407) << c.name;
            EXPECT_NE(got.headers.find("Proxy-Authenticate: Basic"), std::string::npos) << c.name;
        }
        const auto seen = proxy.Requests();
        ASSERT_EQ(seen.size(), before + 1) << c.name;
        EXPECT_EQ(seen.back().status, 407) << c.name;
        EXPECT_EQ(seen.back().credentials, c.recorded) << c.name;
    }
    EXPECT_EQ(plainOrigin.RequestCount(), 0u);
    EXPECT_EQ(tlsOrigin.RequestCount(), 0u);
}

TEST(HttpProxyTest, ReachesOnlyTheLoopbackAddress) {
    HttpProxy proxy;
    FetchOptions o;
    o.proxy = Address(proxy);
    o.timeoutMs = 5000;
    // This host lies in a range reserved for documentation, and ".invalid" below is reserved never
    // to resolve, so neither can reach a real server.
    EXPECT_EQ(Fetch("http://192.0.2.1/x", o).status, 502);
    EXPECT_NE(Fetch("https://example.invalid/x", o).result, CURLE_OK);

    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, 502);
    // curl leaves the name to the proxy and adds the default https port.
    EXPECT_EQ(seen[1].request.RequestLine(), "CONNECT example.invalid:443 HTTP/1.1");
    EXPECT_EQ(seen[1].status, 502);
}

}  // namespace
}  // namespace testing_support

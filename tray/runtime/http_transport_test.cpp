/*
 * Runs real libcurl transfers through WeHttpTask::Execute and WeHttpDownload against local test
 * servers and a test proxy, and checks both ends: the response the caller gets and the requests
 * the server recorded. Tests that go on the wire use a fixture that installs a test certificate
 * authority and shortened limits; the text tests need no server. A reply has to be routed, queued
 * or set as default before the transfer that uses it, because Execute blocks until the transfer
 * ends. Where recorded requests are indexed, the test generally waits for the expected number
 * first.
 */
#include "tray/runtime/http_transport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/http_proxy.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "testing/test_ca.h"
#include "tray/runtime/http_log.h"
#include "tray/runtime/http_testing.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::HttpProxy;
using testing_support::HttpReply;
using testing_support::HttpServer;
using testing_support::TempProgramFolder;
using testing_support::TestCa;

namespace {

// Null settings mean a direct transfer. A null response fails the test here and is replaced by an
// empty one, so callers can dereference the result without a check. That empty response has result
// 0, which equals CURLE_OK, so only the expectation inside this helper reports the failure.
std::shared_ptr<WeHttpResponse> Fetch(const std::string& url, int32_t method = WeHttpRequest::kGet,
                                      std::shared_ptr<WeHttpPublic> settings = nullptr,
                                      bool followRedirects = false) {
    auto request = WeHttpRequest::Create(url, method);
    request->followRedirects = followRedirects;
    auto response = WeHttpTask::Execute(request, std::move(settings));
    EXPECT_TRUE(response);
    return response ? response : std::make_shared<WeHttpResponse>();
}

// Member order matters: `trust` is built from `ca`, so `ca` has to be declared first, and it is
// then also destroyed after `trust`.
class HttpTransportTest : public ::testing::Test {
protected:
    TestCa ca;
    http_fixtures::ScopedTrust trust{ca};
    http_fixtures::ScopedLimits limits;
};

}  // namespace

TEST(HttpTransportTextTest, UrlSchemeParametersAndEncoding) {
    WeHttpRequest r;
    r.SetUrl("HTTPS://127.0.0.1/");  // the scheme test is case-sensitive
    EXPECT_FALSE(r.useTls);
    r.SetUrl("https://127.0.0.1/");
    EXPECT_TRUE(r.useTls);
    r.SetUrl("");
    EXPECT_EQ(r.url, "https://127.0.0.1/");
    r.SetUrl("ftp://x/");  // neither: the flag stays
    EXPECT_TRUE(r.useTls);

    struct Case {
        const char* url;
        bool encode;
        const char* expected;
    } cases[] = {
        {"http://h/p", true, "http://h/p?b=2&a=x+y%2F%E4"},
        {"http://h/p?", true, "http://h/p?b=2&a=x+y%2F%E4"},
        {"http://h/p?k=1&", false, "http://h/p?k=1&b=2&a=x y/\xE4"},
    };
    for (const Case& c : cases) {
        auto request = WeHttpRequest::Create(c.url, WeHttpRequest::kGet);
        request->AddParam("b", "2", c.encode);
        request->AddParam("a", "x y/\xE4", c.encode);
        // A null name drops the whole pair, so no stray "&" or "=" may show up at the end of the
        // expected URL.
        request->AddParam(nullptr, "dropped", c.encode);
        EXPECT_EQ(request->BuildUrl(), c.expected);
        EXPECT_EQ(request->url, c.expected);
    }
    EXPECT_EQ(UrlEncode("-_.~ az09"), "-_.~+az09");

    // The literal holds a NUL in its middle. SetBody gets only a pointer, so the text ends there
    // and "after" is lost.
    r.SetBody("before\0after");
    EXPECT_EQ(r.body, "before");
    r.SetBody(nullptr);
    EXPECT_EQ(r.body, "before");
}

// User name, password, query and fragment are cut, while the port and the letter case of the host
// stay. Text without a scheme is shown as http, and text that cannot be parsed gives a fixed
// phrase, so the raw input is not logged.
TEST(HttpTransportTextTest, LoggedUrlsCarryNoCredentialsOrQuery) {
    EXPECT_EQ(UrlForLog("https://user:pw@Api.Example.com:8443/a/b?token=t#frag"),
              "https://Api.Example.com:8443/a/b");
    EXPECT_EQ(UrlForLog("http://127.0.0.1/p?sign=1"), "http://127.0.0.1/p");
    EXPECT_EQ(UrlForLog("127.0.0.1/x?k=v"), "http://127.0.0.1/x");
    EXPECT_EQ(UrlForLog("http://[bad"), "(unreadable URL)");
}

// Uses no fixture, because the limits are process-wide and the fixture shortens them.
TEST(HttpTransportTextTest, LimitsDefaultToTenSeconds) {
    EXPECT_EQ(GetHttpLimits().timeoutSeconds, 10);
    EXPECT_EQ(GetHttpLimits().stallSeconds, 10);
}

TEST_F(HttpTransportTest, GetAndPostCarryTheirHeadersAndBodies) {
    HttpServer server;
    server.Route("/get", HttpReply::Text(200, "got").With("X-Answer", "1"));
    server.Route("/post", HttpReply::Text(404, "missing page"));

    auto get = WeHttpRequest::Create(server.Url("/get"), WeHttpRequest::kGet);
    get->AddParam("q", "a b", true);
    get->AppendHeader("First", "1");
    // Without its CR and LF this value is the single line "Second: twoInjected: yes". Had they
    // stayed, the server would have seen a third header named Injected.
    get->AppendHeader("Second", "two\r\nInjected: yes");
    const auto got = WeHttpTask::Execute(get, nullptr);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->result, CURLE_OK);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "got");
    EXPECT_NE(got->responseHeaders.find("X-Answer: 1\r\n"), std::string::npos);
    EXPECT_EQ(got->url, server.Url("/get?q=a+b"));

    // Error pages are answers like any other; a POST without a Content-Type of its own sends none.
    auto post = WeHttpRequest::Create(server.Url("/post"), WeHttpRequest::kPost);
    // Above 1024 bytes, a size from which libcurl can add "Expect: 100-continue" to a POST by
    // itself. The check on that header below shows that none is sent.
    post->body = std::string(1500, 'x');
    const auto posted = WeHttpTask::Execute(post, nullptr);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->result, CURLE_OK);
    EXPECT_EQ(posted->status, 404);
    EXPECT_EQ(posted->body, "missing page");

    ASSERT_TRUE(server.WaitForRequests(2));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].RequestLine(), "GET /get?q=a+b HTTP/1.1");
    // Collects just the three names of interest in the order received, so one comparison proves
    // both that the headers keep their order and that Injected is absent.
    std::vector<std::string> names;
    for (const auto& h : requests[0].headers) {
        if (h.name == "First" || h.name == "Second" || h.name == "Injected") names.push_back(h.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(requests[0].Header("Second"), "twoInjected: yes");
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), "gzip");
    EXPECT_EQ(requests[1].body, std::string(1500, 'x'));
    EXPECT_EQ(requests[1].Header("Content-Type"), std::nullopt);
    EXPECT_EQ(requests[1].Header("Expect"), std::nullopt);
    // Two transfers to the same server arrive on different connections, so no connection is kept
    // for reuse.
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

// The server certificate has to hold for both the address and the name localhost. The two failing
// rows separate the checks: one certificate has an issuer that is not trusted, the other does not
// match the host. A failed handshake must also leave the body empty.
TEST_F(HttpTransportTest, TlsChecksCertificateAndHostName) {
    struct Case {
        TestCa::Kind identity;
        const char* host;
        bool passes;
    } cases[] = {
        {TestCa::Kind::Server, "127.0.0.1", true},
        {TestCa::Kind::Server, "localhost", true},
        {TestCa::Kind::Untrusted, "127.0.0.1", false},
        {TestCa::Kind::WrongHost, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        HttpServer server(ca.Identity(c.identity));
        server.SetDefault(HttpReply::Text(200, "secure"));
        const auto response = Fetch(server.UrlAt(c.host, "/"));
        EXPECT_EQ(response->result == CURLE_OK, c.passes) << static_cast<int>(c.identity) << " " << c.host;
        EXPECT_EQ(response->body, c.passes ? "secure" : "");
    }

    // A capitalised scheme is TLS all the same, and checked all the same.
    HttpServer wrong(ca.WrongHostIdentity());
    std::string url = wrong.Url("/");
    // Swaps the first five characters, "https", for capitals. SetUrl's scheme test is
    // case-sensitive and libcurl's is not, so certificate checks that hinged on useTls could be
    // skipped for such a URL.
    url.replace(0, 5, "HTTPS");
    EXPECT_NE(Fetch(url)->result, CURLE_OK);
}

TEST_F(HttpTransportTest, OnlyHttpAndHttpsAreSpoken) {
    // The exact code matters: a missing or unreadable file would give a different libcurl error,
    // so this one shows that the scheme itself was refused.
    EXPECT_EQ(Fetch("file:///etc/hostname")->result, CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(HttpTransportTest, RedirectsStayOnTheirHostAndNeverLeaveTls) {
    HttpServer plain;
    HttpServer secure(ca.ServerIdentity());
    HttpServer other;
    plain.Route("/final", HttpReply::Text(200, "plain final"));
    secure.Route("/final", HttpReply::Text(200, "secure final"));
    other.SetDefault(HttpReply::Text(200, "other host"));

    // Hosts are compared as text and ports are left out: plain to secure is followed although the
    // two servers listen on different ports, while localhost counts as another host than
    // 127.0.0.1.
    struct Case {
        HttpServer* from;
        std::string location;
        bool follow;
        const char* body;  // of the result; "" when the redirect answer is the result
    } cases[] = {
        {&plain, "/final", true, "plain final"},
        {&plain, secure.Url("/final"), true, "secure final"},  // same host, to TLS
        {&plain, "/final", false, ""},                         // not asked to follow
        {&plain, other.UrlAt("localhost", "/x"), true, ""},    // another host
        {&secure, plain.Url("/final"), true, ""},              // https to http
    };
    for (const Case& c : cases) {
        // The queued redirect answers /start, and a followed hop then gets the routed /final. Each
        // case queues one reply and uses it up, so nothing is left over for the next.
        c.from->Enqueue(HttpReply::Redirect(302, c.location));
        auto request = WeHttpRequest::Create(c.from->Url("/start"), WeHttpRequest::kGet);
        request->followRedirects = c.follow;
        request->AppendHeader("token", "secret-token");
        const auto response = WeHttpTask::Execute(request, nullptr);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->result, CURLE_OK) << c.location;
        EXPECT_EQ(response->body, c.body) << c.location;
        // A redirect that is not followed is no error: the result stays CURLE_OK and the caller
        // gets the 302 itself. An empty expected body therefore stands for status 302, any other
        // for 200.
        EXPECT_EQ(response->status, std::string(c.body).empty() ? 302 : 200) << c.location;
    }
    EXPECT_EQ(other.RequestCount(), 0u);
    // The secure server sees two requests: /final, followed from the second case, and /start of
    // the fifth. Index 0 is thus the followed hop.
    ASSERT_TRUE(secure.WaitForRequests(2));
    // The followed hop carried the request's headers to the same host.
    EXPECT_EQ(secure.Requests()[0].Header("token"), "secret-token");
}

TEST_F(HttpTransportTest, RedirectedPostGoesOnAsGetOnlyWhereTheStatusSaysSo) {
    HttpServer server;
    server.Route("/final", HttpReply::Text(200, "done"));
    for (int status : {303, 307}) {
        server.Enqueue(HttpReply::Redirect(status, "/final"));
        auto request = WeHttpRequest::Create(server.Url("/form"), WeHttpRequest::kPost);
        request->body = "a=1";
        request->followRedirects = true;
        ASSERT_EQ(WeHttpTask::Execute(request, nullptr)->body, "done");
    }
    // Each round makes two requests, so the four are POST /form, GET /final, POST /form and POST
    // /final. Status 303 turns the method into GET and drops the body; 307 repeats both, which
    // puts the hops to check at 1 and 3.
    ASSERT_TRUE(server.WaitForRequests(4));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[1].RequestLine(), "GET /final HTTP/1.1");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[3].RequestLine(), "POST /final HTTP/1.1");
    EXPECT_EQ(requests[3].body, "a=1");
}

TEST_F(HttpTransportTest, TimeLimitAndStallEndTheTransfer) {
    HttpServer server;
    // The first answer comes after 2.5 s, later than the one second allowed below. Both kinds of
    // ending give the same libcurl code, so a caller cannot tell them apart by the result.
    server.Enqueue(HttpReply::Text(200, "late").After(2500ms));
    server.Enqueue(HttpReply::Stall("0123456789", 1));

    auto settings = std::make_shared<WeHttpPublic>();
    settings->timeoutSeconds = 1;
    EXPECT_EQ(Fetch(server.Url("/slow"), WeHttpRequest::kGet, settings)->result, CURLE_OPERATION_TIMEDOUT);
    // No whole-transfer limit here: the stall limit (1 s in this fixture) ends it.
    EXPECT_EQ(Fetch(server.Url("/stall"))->result, CURLE_OPERATION_TIMEDOUT);
}

TEST_F(HttpTransportTest, ProxyOnlyWhenTheSettingsNameOne) {
    HttpServer server;
    HttpServer secure(ca.ServerIdentity());
    server.SetDefault(HttpReply::Text(200, "origin"));
    secure.SetDefault(HttpReply::Text(200, "secure origin"));
    HttpProxy proxy;
    proxy.RequireBasic("pu", "p:w");

    auto settings = std::make_shared<WeHttpPublic>();
    settings->useProxy = true;
    settings->proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    // The user name ends at the first colon, so this is user "pu" with password "p:w". A split at
    // the last colon would fail the proxy's login.
    settings->proxyUserPwd = "pu:p:w";
    EXPECT_EQ(Fetch(server.Url("/via?x=1"), WeHttpRequest::kGet, settings)->body, "origin");
    EXPECT_EQ(Fetch(secure.Url("/tunnel"), WeHttpRequest::kGet, settings)->body, "secure origin");
    ASSERT_TRUE(proxy.WaitForRequests(2));
    const auto records = proxy.Requests();
    // For http the proxy gets the full URL in the request line and forwards the request. For https
    // it gets only CONNECT with host and port, and the TLS session with the origin runs inside
    // that tunnel.
    EXPECT_EQ(records[0].request.RequestLine(), "GET " + server.Url("/via?x=1") + " HTTP/1.1");
    EXPECT_EQ(records[0].credentials, "pu:p:w");
    EXPECT_EQ(records[1].request.RequestLine(),
              "CONNECT 127.0.0.1:" + std::to_string(secure.Port()) + " HTTP/1.1");
    EXPECT_EQ(records[1].credentials, "pu:p:w");

    // The environment's proxy variables do not reroute a transfer without proxy settings.
    const std::string viaProxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
    // libcurl reads these variables by default. Both forms of "no proxy" are tried, null settings
    // and settings with useProxy false, and the proxy's record must still hold just the two
    // earlier requests.
    setenv("http_proxy", viaProxy.c_str(), 1);
    setenv("ALL_PROXY", viaProxy.c_str(), 1);
    EXPECT_EQ(Fetch(server.Url("/direct"))->body, "origin");
    EXPECT_EQ(Fetch(server.Url("/direct"), WeHttpRequest::kGet, std::make_shared<WeHttpPublic>())->body,
              "origin");
    unsetenv("http_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(server.Requests().back().RequestLine(), "GET /direct HTTP/1.1");
}

TEST_F(HttpTransportTest, DownloadReplacesTheTargetOnlyAfterAComplete200) {
    TempProgramFolder prog;
    const fs::path folder = prog.bin() / "Data" / "Download";
    fs::create_directories(folder);
    const std::wstring target = prog.binW() + L"\\Data\\Download\\picture.png";
    prog.Write("Data/Download/picture.png", "old picture");

    HttpServer server;
    // The order of the cases matters: the one that succeeds comes last, so the file still holds
    // "old picture" through the four failures before it.
    struct Case {
        HttpReply reply;
        bool replaced;
    } cases[] = {
        {HttpReply::Text(404, "not found"), false},  {HttpReply::Stall("new picture bytes", 1), false},
        {HttpReply::CloseWithoutAnswer(), false},    {HttpReply::Redirect(302, "/elsewhere"), false},
        {HttpReply::Text(200, "new picture"), true},
    };
    for (const Case& c : cases) {
        server.Enqueue(c.reply);
        const bool ok = WeHttpDownload(server.Url("/picture.png"), target);
        EXPECT_EQ(ok, c.replaced) << c.reply.status;
        EXPECT_EQ(TempProgramFolder::Read(folder / "picture.png"),
                  c.replaced ? "new picture" : "old picture");
        // Nothing but the target is left in the folder.
        size_t files = 0;
        // The temporary file is made beside the target, so one left behind would show up here as a
        // second entry.
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename(), "picture.png");
            ++files;
        }
        EXPECT_EQ(files, 1u);
    }

    // A folder that does not exist is not created; nothing is written.
    server.Enqueue(HttpReply::Text(200, "data"));
    // The temporary file cannot be opened in a missing folder, so the call fails before any
    // transfer. An empty target path fails as well.
    EXPECT_FALSE(WeHttpDownload(server.Url("/x"), prog.binW() + L"\\missing\\x.bin"));
    EXPECT_FALSE(fs::exists(prog.bin() / "missing"));
    EXPECT_FALSE(WeHttpDownload(server.Url("/x"), L""));
}

TEST_F(HttpTransportTest, DownloadGoesThroughTheProxyOfItsSettings) {
    TempProgramFolder prog;
    HttpServer server;
    server.SetDefault(HttpReply::Text(200, "via proxy"));
    HttpProxy proxy;
    auto settings = std::make_shared<WeHttpPublic>();
    settings->useProxy = true;
    settings->proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    ASSERT_TRUE(WeHttpDownload(server.Url("/f"), prog.binW() + L"\\f.bin", settings));
    EXPECT_EQ(TempProgramFolder::Read(prog.bin() / "f.bin"), "via proxy");
    // The body would be the same on a direct transfer; the proxy's own record proves the route.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

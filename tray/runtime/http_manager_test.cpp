/*
 * Runs QZHttpManager against local HTTP and proxy servers, with a data hub loaded from files
 * written for the test. A test loads the hub, builds a description with Info, passes it to Get,
 * Post or Download, and then compares what the server recorded with what the callback stored in
 * answers. Both are read as soon as the call returns, so the tests rely on the transfer and its
 * callback being finished by then. Clock, keys, trust setting and time limits are scoped members
 * of the fixture, which gives each test a fresh set.
 */
#include "tray/runtime/http_manager.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/logger/light_logger.h"
#include "platform/win/clock.h"
#include "testing/http_proxy.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_testing.h"
#include "tray/runtime/log_wrapper.h"
#include "tray/runtime/request_info.h"

namespace fs = std::filesystem;
using http_fixtures::OpenSslMd5;
using http_fixtures::ProxyFile;
using testing_support::HttpProxy;
using testing_support::HttpReply;
using testing_support::HttpServer;
using testing_support::RecordedRequest;
using testing_support::TempProgramFolder;
using testing_support::TestCa;
using Names = std::vector<std::string>;

namespace {

// One callback as the test saw it. A null body pointer is noted apart from an empty body, since
// both would leave the text empty.
struct Answer {
    bool null = false;
    std::string body;
    // Starts at a value other than CURLE_OK (0), so an answer that was never filled in cannot pass
    // as a completed transfer.
    int32_t result = -1;
    int32_t status = 0;
};

class HttpManagerTest : public ::testing::Test {
protected:
    // Can be called again within a test: the files are overwritten and the same hub object is
    // reloaded, so http, which holds a pointer to it, works with the new values.
    void LoadHub(const std::string& sections = "", const ProxyFile& proxy = ProxyFile()) {
        http_fixtures::WriteHttpHub(prog, keys, sections, proxy);
        hub.Load();
    }

    // A description whose callback notes each answer.
    std::shared_ptr<ParamReqInfo> Info(const std::string& url, int32_t signKind = 0) {
        auto info = std::make_shared<ParamReqInfo>();
        info->url = url;
        info->signKind = signKind;
        info->callback = [this](std::shared_ptr<ParamReqInfo> answered, const char* body, unsigned size) {
            Answer a;
            a.null = body == nullptr;
            // Copied by its size, because the pointer is only used during the callback while the
            // answer is compared later.
            if (body) a.body.assign(body, size);
            a.result = answered->transferResult;
            a.status = answered->httpStatus;
            answers.push_back(a);
        };
        return info;
    }

    // Waits only until the server has at least one request, then takes the newest. After several
    // calls this is the right one only because each call returns after its request was answered. A
    // timeout is reported by EXPECT and gives an empty record, since ASSERT cannot be used in a
    // function that returns a value.
    RecordedRequest Last(const HttpServer& on) const {
        EXPECT_TRUE(on.WaitForRequests(1));
        const auto all = on.Requests();
        return all.empty() ? RecordedRequest() : all.back();
    }

    // The client headers every GET and POST ends with, as far as the hub has values for them.
    Names CommonNames() const {
        Names names;
        const std::pair<const char*, std::string> common[] = {
            {"clientType", hub.GetClientType()}, {"appVersion", hub.GetAppVersion()},
            {"softName", hub.GetSoftName()},     {"deviceid", hub.GetDeviceId()},
            {"agent", hub.GetOsName()},          {"device", hub.GetComputerName()}};
        // A header whose value is empty is not sent, so its name is left out here too; the
        // expected list then fits machines that have no value for one of them.
        for (const auto& [name, value] : common) {
            if (!value.empty()) names.push_back(name);
        }
        return names;
    }

    // The same clock value goes into the header, the signature and this text, so they are equal
    // only while the clock stands still between the request and the check.
    std::string Timestamp() const { return std::to_string(win::Time() * 1000); }

    // The order of the members matters: trust needs ca, and http keeps the address of hub, so each
    // is declared after what it uses and destroyed before it.
    testing_support::ManualClock clock;
    TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    TestCa ca;
    http_fixtures::ScopedTrust trust{ca};
    http_fixtures::ScopedLimits limits;
    QZDataCenter hub;
    QZHttpManager http{&hub, L""};
    HttpServer server;
    std::vector<Answer> answers;
};

// The names of the headers this system sets, in the order sent.
Names OurHeaders(const RecordedRequest& r) {
    // Headers that libcurl adds by itself, such as Host, are filtered out. A header that is not
    // listed here goes unnoticed by the order checks and needs a check of its own, as
    // X-Empty-Extra has.
    static const std::set<std::string> ours = {
        "Content-Type", "appcode",   "token",    "serverId",    "username", "channel",
        "timestamp",    "signature", "charset",  "Content-Md5", "X-Extra",  "clientType",
        "appVersion",   "softName",  "deviceid", "agent",       "device"};
    Names names;
    for (const auto& h : r.headers) {
        // Repeated headers stay in the list, so one that is sent twice makes the comparison fail.
        if (ours.count(h.name)) names.push_back(h.name);
    }
    return names;
}

Names Concat(std::initializer_list<Names> parts) {
    Names out;
    for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// These lists are compared element by element, so their order is the order expected on the wire.
// The second adds username and channel between serverId and timestamp.
const Names kSignSet = {"appcode", "token", "serverId", "timestamp", "signature"};
const Names kUserSignSet = {"appcode", "token", "serverId", "username", "channel", "timestamp", "signature"};

}  // namespace

// Each kind is sent as a GET with the same parameters, so the cases differ just in sign headers,
// secret and query order. Kind 99 stands for an unknown kind, which is sent unsigned like kind 0.
TEST_F(HttpManagerTest, EachSignKindSendsItsHeaderSetInOrder) {
    LoadHub();
    server.SetDefault(HttpReply::Text(200, "{}"));
    struct Case {
        int kind;
        Names signHeaders;
        const char* secret;  // of the signature; null without one
        bool sortedQuery;
    } cases[] = {
        {0, {}, nullptr, false},
        {1, kSignSet, http_fixtures::kSignSecret, true},
        {2, kSignSet, http_fixtures::kSignV1Secret, true},
        {3, {}, nullptr, false},  // signs only a POST's body
        {4, kUserSignSet, http_fixtures::kSignSecret, true},
        {5, {}, nullptr, false},
        {6, {"charset", "Content-Md5"}, nullptr, false},
        {99, {}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto info = Info(server.Url("/api"), c.kind);
        // A pair holds the value first and the name second. They are given as b, then a, so that a
        // sorted query differs from an unsorted one.
        info->params = {{"2", "b"}, {"1", "a"}};
        // The second header has an empty value and must not be sent at all.
        info->headers = {{"extra-value", "X-Extra"}, {"", "X-Empty-Extra"}};
        info->requestKey = "rk-1";
        ASSERT_TRUE(http.Get(info));
        const RecordedRequest r = Last(server);
        EXPECT_EQ(OurHeaders(r), Concat({{"Content-Type"}, c.signHeaders, {"X-Extra"}, CommonNames()}));
        EXPECT_EQ(r.Header("X-Empty-Extra"), std::nullopt);
        EXPECT_EQ(r.Query(), c.sortedQuery ? "a=1&b=2" : "b=2&a=1");
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
        if (c.secret) {
            EXPECT_EQ(r.Header("appcode"), "com.tkwo.corvax");
            EXPECT_EQ(r.Header("token"), "tok-abc");
            EXPECT_EQ(r.Header("serverId"), "srv-7");
            EXPECT_EQ(r.Header("timestamp"), Timestamp());
            // The parameters sorted by name are a=1 and b=2, so the text between the secret and
            // the timestamp is "12": values only, without names or separators.
            EXPECT_EQ(r.Header("signature"), OpenSslMd5(c.secret + std::string("12") + Timestamp()));
        }
        if (c.kind == 4) {
            EXPECT_EQ(r.Header("username"), "u100");
            EXPECT_EQ(r.Header("channel"), "pc");
        }
        if (c.kind == 6) {
            EXPECT_EQ(r.Header("charset"), "UTF-8");
            // Kind 6 passes the requestKey on unchanged; no digest is computed for this header.
            EXPECT_EQ(r.Header("Content-Md5"), "rk-1");
        }
    }
    EXPECT_EQ(Last(server).Header("clientType"), "pc-tray");
    EXPECT_EQ(Last(server).Header("appVersion"), "5.2.1");

    // A POST of kind 3 signs its final body; a POST sends no extra headers.
    auto post = Info(server.Url("/api"), 3);
    post->params = {{"2", "b"}, {"1", "a"}};
    post->headers = {{"extra-value", "X-Extra"}};
    ASSERT_TRUE(http.Post(post));
    RecordedRequest r = Last(server);
    EXPECT_EQ(r.body, "{\"a\":\"1\",\"b\":\"2\"}\n");
    EXPECT_EQ(OurHeaders(r), Concat({{"Content-Type"}, kSignSet, CommonNames()}));
    // The line break at the end of the JSON is part of the signed text. Signing the body without
    // it would give another digest.
    EXPECT_EQ(r.Header("signature"), OpenSslMd5(http_fixtures::kSignV1Secret + r.body + Timestamp()));

    // An empty token leaves its header out rather than sending it empty.
    hub.SetUserIdentity("u100", L"nick", "");
    ASSERT_TRUE(http.Get(Info(server.Url("/api"), 4)));
    r = Last(server);
    EXPECT_EQ(r.Header("token"), std::nullopt);
    EXPECT_EQ(r.Header("username"), "u100");
    // Without parameters nothing stands between the secret and the timestamp. The empty token does
    // not stop the request from being signed.
    EXPECT_EQ(r.Header("signature"), OpenSslMd5(http_fixtures::kSignSecret + Timestamp()));
}

TEST_F(HttpManagerTest, ContentKindsBuildTheBodyAndItsContentType) {
    LoadHub();
    server.SetDefault(HttpReply::Text(200, "{}"));
    // The values test the edges of each encoding: characters that need escaping, a plain number,
    // text that only starts like a number, and text that is itself JSON.
    const QZParamList params = {{"a b&c", "name 1"}, {"5", "n"}, {"123abc", "m"}, {"{\"x\":1}", "o"}};
    struct Case {
        int kind;
        const char* preset;
        const char* body;
        const char* contentType;  // null: none sent
    } cases[] = {
        {0, "", "{\"m\":\"123abc\",\"n\":\"5\",\"name 1\":\"a b&c\",\"o\":\"{\\\"x\\\":1}\"}\n",
         "application/json"},
        {1, "", "{\"m\":\"123abc\",\"n\":5,\"name 1\":\"a b&c\",\"o\":{\"x\":1}}", nullptr},
        {2, "", "name+1=a+b%26c&n=5&m=123abc&o=%7B%22x%22%3A1%7D", "application/x-www-form-urlencoded"},
        {7, "", "", nullptr},
        {0, "raw=1", "raw=1", "application/json"},  // a body given is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto info = Info(server.Url("/post"));
        info->contentKind = c.kind;
        info->params = params;
        info->body = c.preset;
        ASSERT_TRUE(http.Post(info));
        const RecordedRequest r = Last(server);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, c.body);
        // The body that was built is also stored in the description, where the caller can read it
        // after the call.
        EXPECT_EQ(info->body, c.body);
        EXPECT_EQ(r.Header("Content-Type"),
                  c.contentType ? std::optional<std::string>(c.contentType) : std::nullopt);
    }

    // A GET has a Content-Type by kind as well; its parameters go in the query.
    for (const auto& [kind, type] :
         {std::pair{2, "application/x-www-form-urlencoded"}, {1, "application/json"}}) {
        // Kind 1 differs by method: the GET is sent as application/json, while the POST above has
        // no Content-Type.
        auto info = Info(server.Url("/get"));
        info->contentKind = kind;
        info->params = {{"a b", "q"}};
        ASSERT_TRUE(http.Get(info));
        EXPECT_EQ(Last(server).Header("Content-Type"), type);
        EXPECT_EQ(Last(server).Query(), "q=a+b");
    }
}

TEST_F(HttpManagerTest, ProxyComesFromTheHubsRecordOnly) {
    HttpProxy proxy;
    // The password contains a colon to show that user and password are split at the first one
    // only: "pu:pw:secret" is user "pu" with password "pw:secret".
    proxy.RequireBasic("pu", "pw:secret");
    LoadHub("", ProxyFile{1, "127.0.0.1", proxy.Port(), "pu", "pw:secret"});
    server.SetDefault(HttpReply::Text(200, "answer"));
    ASSERT_TRUE(http.Get(Info(server.Url("/via?x=1"))));
    ASSERT_TRUE(proxy.WaitForRequests(1));
    // A client that talks to an HTTP proxy puts the whole URL in the request line; the direct
    // request at the end of this test has just the path.
    EXPECT_EQ(proxy.Requests()[0].request.RequestLine(), "GET " + server.Url("/via?x=1") + " HTTP/1.1");
    EXPECT_EQ(proxy.Requests()[0].credentials, "pu:pw:secret");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].body, "answer");

    // The record's types map to libcurl's; none (or an unknown type) goes direct.
    struct Case {
        int type;
        bool useProxy;
        int32_t curlType;
    } cases[] = {{1, true, CURLPROXY_HTTP},
                 {2, true, CURLPROXY_SOCKS5},
                 {3, true, CURLPROXY_SOCKS4},
                 {0, false, 0},
                 {4, false, 0}};
    // The last case, type 4, leaves the hub without a usable proxy. The direct request after the
    // loop depends on that, so a new case that uses a proxy must not come last.
    for (const Case& c : cases) {
        LoadHub("", ProxyFile{c.type, "127.0.0.1", 3128, "", ""});
        const auto settings = http.MakeHttpPublic();
        EXPECT_EQ(settings->useProxy, c.useProxy) << c.type;
        EXPECT_EQ(settings->proxyType, c.curlType) << c.type;
        EXPECT_EQ(settings->proxy, c.useProxy ? "127.0.0.1:3128" : "") << c.type;
        EXPECT_EQ(settings->proxyUserPwd, "") << c.type;
        EXPECT_EQ(settings->timeoutSeconds, GetHttpLimits().timeoutSeconds);
    }
    ASSERT_TRUE(http.Get(Info(server.Url("/direct"))));
    EXPECT_EQ(Last(server).RequestLine(), "GET /direct HTTP/1.1");
    // Still the one request from the start of the test, so the direct one did not pass through the
    // proxy.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(HttpManagerTest, EveryTransferCallsBackOnceWithItsResult) {
    HttpServer other;
    LoadHub("<api><echo>" + server.Url("/echo") + "</echo></api>");
    server.Route("/echo", HttpReply::Text(200, "echoed"));
    server.Route("/missing", HttpReply::Text(404, "not here"));
    server.Route("/closed", HttpReply::CloseWithoutAnswer());
    // The target is named by another host, localhost, so the transport refuses to follow and the
    // 302 itself becomes the result.
    server.Route("/moved", HttpReply::Redirect(302, other.UrlAt("localhost", "/x")));

    // With an empty URL the address is looked up in the hub's configuration by section and key.
    // The second description names a key that is not there.
    auto fromConfig = Info("");
    fromConfig->section = "api";
    fromConfig->key = "echo";
    auto notConfigured = Info("");
    notConfigured->section = "api";
    notConfigured->key = "absent";
    struct Case {
        std::shared_ptr<ParamReqInfo> info;
        const char* body;
        bool completed;
        int32_t status;
    } cases[] = {
        {fromConfig, "echoed", true, 200},
        {Info(server.Url("/missing")), "not here", true, 404},
        {Info(server.Url("/closed")), "", false, 0},
        {notConfigured, "", false, 0},
        {Info(server.Url("/moved"), 4), "", true, 302},  // not followed to another host
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a size of 1 proves exactly one callback for this
        // transfer.
        answers.clear();
        // Get returns true even when the transfer fails or no URL is configured; the failure shows
        // in the result passed to the callback, whose body is then empty but not null.
        ASSERT_TRUE(http.Get(c.info));
        ASSERT_EQ(answers.size(), 1u) << c.body;
        EXPECT_FALSE(answers[0].null);
        EXPECT_EQ(answers[0].body, c.body);
        EXPECT_EQ(answers[0].result == CURLE_OK, c.completed) << c.body;
        EXPECT_EQ(answers[0].status, c.status);
    }
    // The address found in the configuration is written back into the description.
    EXPECT_EQ(fromConfig->url, server.Url("/echo"));
    EXPECT_EQ(other.RequestCount(), 0u);

    answers.clear();
    // Without a description there is no callback to call, so the return value is the only sign of
    // failure.
    EXPECT_FALSE(http.Get(nullptr));
    EXPECT_FALSE(http.Post(nullptr));
    EXPECT_TRUE(answers.empty());
}

TEST_F(HttpManagerTest, DownloadReplacesItsTargetThroughTheProxy) {
    HttpProxy proxy;
    LoadHub("", ProxyFile{1, "127.0.0.1", proxy.Port(), "", ""});
    prog.Write("Data/File/head.png", "old");
    const fs::path folder = prog.bin() / "Data" / "File";
    auto info = Info(server.Url("/head.png"));
    // For a download the body field holds the path of the target file, as UTF-8.
    info->body = WideToUtf8String(prog.binW() + L"\\Data\\File\\head.png");

    // The successful reply comes last, because each failed one must find the old content still in
    // place.
    for (const auto& [reply, replaced] : {std::pair{HttpReply::Text(404, "none"), false},
                                          {HttpReply::Stall("new head", 1), false},
                                          {HttpReply::Text(200, "new head"), true}}) {
        server.Enqueue(reply);
        EXPECT_EQ(http.Download(info), replaced) << reply.status;
        EXPECT_EQ(TempProgramFolder::Read(folder / "head.png"), replaced ? "new head" : "old");
        // A single entry in the folder means that no partial file is left behind, whether the
        // download failed or succeeded.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(proxy.Requests().size(), 3u);
    EXPECT_TRUE(answers.empty());  // a download reports only through its result

    // An empty target path is refused, as is a missing description.
    info->body.clear();
    EXPECT_FALSE(http.Download(info));
    EXPECT_FALSE(http.Download(nullptr));
}

TEST_F(HttpManagerTest, NoSecretReachesTheLog) {
    // Logger and wrapper keep state for the whole process, so both are reset before this test's
    // folder is used for the log.
    logmgr::LightLogger::Shutdown();
    LogWrapper::ResetForTesting();  // no switches file: logging is on
    HttpProxy proxy;
    LoadHub("", ProxyFile{1, "127.0.0.1", proxy.Port(), "pu", "proxy-pass-P"});
    // The stalled reply makes the transfer fail, which is needed because the transport writes its
    // log line for failed transfers.
    server.SetDefault(HttpReply::Stall("part", 1));

    auto info = Info(server.UrlAt("localhost", "/api/user?key=query-key-K"), 4);
    info->params = {{"param-value-V", "p"}};
    ASSERT_TRUE(http.Get(info));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].result, CURLE_OK);
    // The file is read right after this, so buffered lines must be written out first.
    logmgr::LightLogger::Flush();

    const std::string log = TempProgramFolder::Read(prog.bin() / "Logs" / "VeskTray.log");
    // The line names the URL up to the path and without its query. Finding it also gives the
    // searches below their meaning, as an empty log would contain no secret either.
    EXPECT_NE(log.find("GET http://localhost:" + std::to_string(server.Port()) + "/api/user failed"),
              std::string::npos)
        << log;
    // Just the value in params is signed; the key that is already part of the URL's query does not
    // enter the signature.
    const std::string signature =
        OpenSslMd5(http_fixtures::kSignSecret + std::string("param-value-V") + Timestamp());
    for (const std::string& secret :
         {std::string("tok-abc"), std::string(http_fixtures::kSignSecret), signature,
          std::string("query-key-K"), std::string("param-value-V"), std::string("proxy-pass-P")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // Closes the log while the test's folder still exists and leaves no logging state to the next
    // test.
    logmgr::LightLogger::Shutdown();
    LogWrapper::ResetForTesting();
}

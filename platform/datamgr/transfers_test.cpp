/*
 * Drives CDataMgr's GET and POST calls against a test HTTP server, checking both what the server
 * was sent and what reached the description's callback. A Recorder makes the description, and its
 * callback stores the result under a mutex; the test thread usually waits for that result before
 * it looks at the server's request log. The fixture gives each test its own manager and server.
 * The cases run from parameter encoding through failures, time limits, TLS and log redaction to
 * the synchronous call and shutdown.
 */
#include "platform/datamgr/transfers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/datamgr/data_mgr.h"
#include "platform/win/trust.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"

namespace {

using testing_support::HttpReply;
using testing_support::HttpServer;

// What one description's callback received.
struct Outcome {
    bool called = false;
    // Kept apart from the text, because an empty answer and a failed transfer both leave `body`
    // empty.
    bool hasBody = false;
    std::string body;
    size_t calls = 0;
};

// The callback captures `this`, so a Recorder must outlive any callback its description can still
// run. Tests therefore wait for the answer, or shut the manager down, before the Recorder goes out
// of scope.
class Recorder {
public:
    std::shared_ptr<ParamReqInfo> Make(const std::string& url) {
        auto r = std::make_shared<ParamReqInfo>();
        r->url = url;
        r->callback = [this](std::shared_ptr<ReqInfo>, const char* body, unsigned length) {
            std::lock_guard<std::mutex> lock(m_);
            outcome_.called = true;
            ++outcome_.calls;
            outcome_.hasBody = body != nullptr;
            if (body) outcome_.body.assign(body, length);
            cv_.notify_all();
        };
        return r;
    }
    // Returns a copy after the first callback or after ten seconds. On a time-out `called` is
    // still false, so the test's expectations fail instead of the run hanging.
    Outcome Wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return outcome_.called; });
        return outcome_;
    }
    // Takes the state as it is, for tests where the callback must already have run or must not
    // have run at all.
    Outcome Now() {
        std::lock_guard<std::mutex> lock(m_);
        return outcome_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    Outcome outcome_;
};

struct TransferTest : ::testing::Test {
    CDataMgr* mgr = new CDataMgr;
    HttpServer server;
    // The destructor's body runs before the members are destroyed, so the manager is shut down
    // while the server still exists.
    ~TransferTest() override {
        mgr->Shutdown();
        mgr->Release();
    }
};

TEST_F(TransferTest, GetSendsEncodedParametersAndDeliversTheBody) {
    server.Route("/romu/entry", HttpReply::Text(200, R"({"code":0})", "application/json"));
    Recorder rec;
    auto r = rec.Make(server.Url("/romu/entry"));
    r->AddParam("dataKey", "a b&c=d");
    r->AddParam("name", "中");
    r->AddInt64Param("tradingDay", -3);
    mgr->CreateGetInterface(r);
    const Outcome o = rec.Wait();
    EXPECT_TRUE(o.hasBody);
    EXPECT_EQ(o.body, R"({"code":0})");
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto req = server.Requests()[0];
    EXPECT_EQ(req.method, "GET");
    // Parameters keep the order in which they were added. The space becomes %20 and not "+", the
    // "&" and "=" inside the value are escaped so they can't split it, and the Chinese character
    // goes out as its three UTF-8 bytes E4 B8 AD.
    EXPECT_EQ(req.target, "/romu/entry?dataKey=a%20b%26c%3Dd&name=%E4%B8%AD&tradingDay=-3");
    EXPECT_TRUE(req.body.empty());
}

TEST_F(TransferTest, PostSendsTheBodyOrTheParametersAsAForm) {
    server.SetDefault(HttpReply::Text(200, "ok"));
    Recorder json, form, info;
    auto withBody = json.Make(server.Url("/romu/scanned"));
    withBody->body = R"({"dataKey":"x","tradingDay":0})";
    withBody->signKind = 3;
    mgr->CreatePostInterface(withBody);
    // Asynchronous transfers can overlap, so each answer is awaited before the next request is
    // made; that fixes the order in which reqs[0] to reqs[2] are matched below.
    json.Wait();
    auto withParams = form.Make(server.Url("/form?fixed=1"));
    withParams->AddParam("a", "1 2");
    withParams->AddParam("b", "&");
    mgr->CreatePostInterface(withParams);
    form.Wait();
    auto centre = info.Make(server.Url("/info"));
    centre->body = R"({"page":1})";
    centre->signKind = 6;
    mgr->CreatePostInfoCenter(centre);
    info.Wait();

    ASSERT_EQ(server.RequestCount(), 3u);
    const auto reqs = server.Requests();
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, R"({"dataKey":"x","tradingDay":0})");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
    // A query already in the URL stays there; the added parameters go into the body and are not
    // appended after "fixed=1".
    EXPECT_EQ(reqs[1].target, "/form?fixed=1");
    EXPECT_EQ(reqs[1].body, "a=1%202&b=%26");
    EXPECT_EQ(reqs[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[2].body, R"({"page":1})");
}

TEST_F(TransferTest, FailuresCallBackWithoutABody) {
    DataMgrTransferSettings settings;
    // Both limits lie far below the five seconds that "/slow" waits, so that case ends by a limit
    // and not by the late answer, and well within the ten seconds Wait allows.
    settings.timeoutMs = 400;
    settings.stallMs = 300;
    mgr->SetTransferSettings(settings);
    server.Route("/missing", HttpReply::Text(404, "no such page"));
    server.Route("/slow", HttpReply::Text(200, "late").After(std::chrono::seconds(5)));
    server.Route("/close", HttpReply::CloseWithoutAnswer());
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {{"an error status", server.Url("/missing")},
                          {"past the time limit", server.Url("/slow")},
                          {"closed without an answer", server.Url("/close")},
                          {"an empty URL", ""},
                          {"a protocol other than HTTP", "file:///etc/hostname"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Recorder for each case, so that `calls` counts from zero.
        Recorder rec;
        mgr->CreateGetInterface(rec.Make(c.url));
        const Outcome o = rec.Wait();
        EXPECT_TRUE(o.called);
        EXPECT_FALSE(o.hasBody);
        EXPECT_EQ(o.calls, 1u);
    }
}

TEST_F(TransferTest, AStalledAnswerEndsAtTheStallLimit) {
    DataMgrTransferSettings settings;
    settings.stallMs = 300;
    mgr->SetTransferSettings(settings);
    server.Route("/stall", HttpReply::Stall(std::string(1000, 'x'), 10));
    Recorder rec;
    mgr->CreateGetInterface(rec.Make(server.Url("/stall")));
    const Outcome o = rec.Wait();
    EXPECT_TRUE(o.called);
    // A stalled answer counts as a failed transfer, so the callback gets a null body and not the
    // part that had arrived.
    EXPECT_FALSE(o.hasBody);
}

TEST_F(TransferTest, HttpsVerifiesAgainstTheTrustedCa) {
    testing_support::TestCa ca;
    HttpServer tls(ca.ServerIdentity());
    HttpServer untrusted(testing_support::TestCa::UntrustedIdentity());
    tls.SetDefault(HttpReply::Text(200, "secure"));
    untrusted.SetDefault(HttpReply::Text(200, "should not be read"));
    // The CA setting would outlast this test, so the old value is kept and put back once both
    // answers are in; doing it earlier might affect a transfer that has yet to read it.
    const std::string before = win::TrustedCaFile();
    win::SetTrustedCaFile(ca.CaFile());
    Recorder good, bad;
    mgr->CreateGetInterface(good.Make(tls.Url("/")));
    mgr->CreateGetInterface(bad.Make(untrusted.Url("/")));
    const Outcome g = good.Wait();
    const Outcome b = bad.Wait();
    win::SetTrustedCaFile(before);
    EXPECT_EQ(g.body, "secure");
    EXPECT_FALSE(b.hasBody);
    // No request was logged, so the transfer ended before any path or header was handed to the
    // server with the untrusted certificate.
    EXPECT_EQ(untrusted.RequestCount(), 0u);
}

TEST_F(TransferTest, LogLinesShowNoQueryOrCredentials) {
    testing_support::DebugCapture debug;
    server.SetDefault(HttpReply::Text(500, "down"));
    Recorder rec;
    auto r = rec.Make("http://user:secret-pass@" + server.Url("/api?token=secret-token").substr(7));
    r->AddParam("token", "secret-param");
    mgr->CreateGetInterface(r);
    rec.Wait();
    // The log line is waited for separately, so the test doesn't depend on it being written before
    // the callback runs.
    ASSERT_TRUE(testing_support::WaitFor([&] { return !debug.All().empty(); }));
    const std::wstring all = debug.All();
    EXPECT_NE(all.find(L"/api"), std::wstring::npos);
    EXPECT_NE(all.find(L"500"), std::wstring::npos);
    // The password, the query's token and the added parameter all contain "secret", so one search
    // covers the three values; "token" and "user" cover the names.
    for (const wchar_t* secret : {L"secret", L"token", L"user"})
        EXPECT_EQ(all.find(secret), std::wstring::npos) << secret;
    EXPECT_EQ(datamgr_detail::RedactUrl("https://u:p@h:1/a/b?q=1#f"), "https://h:1/a/b");
}

TEST_F(TransferTest, SyncGetHasCalledBackWhenItReturns) {
    server.SetDefault(HttpReply::Text(200, "now"));
    Recorder rec;
    mgr->CreateGetInterfaceSync(rec.Make(server.Url("/sync")));
    // Now and not Wait: waiting would also accept a callback that came after the call had
    // returned.
    const Outcome o = rec.Now();
    EXPECT_TRUE(o.called);
    EXPECT_EQ(o.body, "now");
}

TEST_F(TransferTest, ShutdownDropsTransfersInFlightWithoutCallingBack) {
    server.SetDefault(HttpReply::Text(200, "late").After(std::chrono::seconds(5)));
    Recorder rec;
    // The inner block ends the test's own reference, so from then on expired() shows whether the
    // manager's side has let go of the description.
    std::weak_ptr<ParamReqInfo> watch;
    {
        auto r = rec.Make(server.Url("/pending"));
        watch = r;
        mgr->CreateGetInterface(r);
    }
    // Makes sure the request has reached the server, so Shutdown meets a transfer that is waiting
    // for its answer and not one still to be sent.
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(mgr->PendingTransfers(), 1u);
    mgr->Shutdown();
    EXPECT_FALSE(rec.Now().called);
    EXPECT_TRUE(watch.expired());  // the description is dropped with the transfer
    EXPECT_EQ(mgr->PendingTransfers(), 0u);
    Recorder after;
    mgr->CreateGetInterface(after.Make(server.Url("/after")));  // nothing is sent any more
    EXPECT_FALSE(after.Now().called);
    EXPECT_EQ(mgr->PendingTransfers(), 0u);
}

}  // namespace

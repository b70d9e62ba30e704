/*
 * Drives the request framework from both ends without a network: a test builds a DataComRequest
 * from a host record, calls its callback directly with a body, and then looks at the message that
 * reaches the TestHost window. The fixture starts the process-wide business manager before each
 * test, and tests that need the state after the end stop it themselves. Several tests also count
 * the host's object handles, so that an answer which reaches no window, or which travels as a bare
 * code, leaves none behind. The synchronous handlers take a different path: they fill a post
 * structure in place and return a bool instead of posting.
 */
#include "datacom/core/request_framework.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "datacom/core/host_testing.h"

namespace {

using datacom_testing::TestHost;

struct ProbeRequest {
    int32_t page = 1;
    std::string text = "default";
};

struct ProbeResponse {
    std::shared_ptr<ProbeRequest> request;
    int value = 0;
    std::string name;
};

// Reads "value" and "name" of an object root; a non-object root throws half way, as a parse
// member that looks members up on an array does.
void ParseProbe(std::shared_ptr<ProbeRequest>& request, ProbeResponse& response, const Json::Value& root) {
    // The request is stored before the throw, so a response that carries a request proves that
    // parsing was entered, and a value of -1 proves that fields written before the exception are
    // kept.
    response.request = request;
    response.value = root.isObject() ? root["value"].asInt() : -1;
    if (!root.isObject()) throw std::runtime_error("not an object");
    response.name = root["name"].asString();
}

using ProbeComRequest = DataComRequest<ProbeRequest, ProbeResponse>;

// The manager is a singleton shared by the whole test process, so SetUp has to start it again
// after a test that ended with UnInitialize.
struct FrameworkTest : ::testing::Test {
    TestHost host;
    void SetUp() override { QZSingleton<QZBusinessManager>::GetInstance()->Initialize(); }

    // The host record is a local whose address goes to the constructor, so the request must have
    // taken all it needs from it before Make returns.
    std::shared_ptr<ProbeComRequest> Make(ProbeRequest* params = nullptr, int kind = 0) {
        QzRequest r = host.Request(50062, params);
        return std::make_shared<ProbeComRequest>(ParseProbe, &r, kind);
    }
    // The length comes from the string and not from a search for a NUL, so the body with an
    // embedded NUL is handed over with all of its 13 bytes.
    void Answer(const std::shared_ptr<ProbeComRequest>& req, const std::string& body) {
        req->callback(req, body.c_str(), static_cast<unsigned>(body.size()));
    }
};

TEST_F(FrameworkTest, RequestCopiesTheHostRecordAndItsRouting) {
    ProbeRequest params;
    params.page = 3;
    params.text = "asked";
    auto req = Make(&params);
    // Changing the source after Make shows that the record is a copy: the text must still be
    // "asked".
    params.text = "changed later";
    EXPECT_EQ(req->RequestRecord()->page, 3);
    EXPECT_EQ(req->RequestRecord()->text, "asked");
    EXPECT_EQ(req->window, host.window());
    EXPECT_EQ(req->requestId, 50062u);
    EXPECT_EQ(req->messageId, 0x8400u);
    EXPECT_EQ(std::vector<uint32_t>({req->hostData0, req->hostData1, req->hostData2, req->hostData3}),
              std::vector<uint32_t>({11, 12, 13, 14}));
    EXPECT_EQ(req->signKind, ReqContent_Params);
    EXPECT_EQ(req->contentKind, 0);

    // Null parameters still give a record, with the member defaults of ProbeRequest.
    auto defaults = Make(nullptr);
    EXPECT_EQ(defaults->RequestRecord()->page, 1);
    EXPECT_EQ(defaults->RequestRecord()->text, "default");
    EXPECT_FALSE(Make(nullptr, 7)->callback);
    // A null host record gives neither a callback nor a request record, unlike null parameters
    // inside a valid one.
    ProbeComRequest bare(ParseProbe, nullptr, 0);
    EXPECT_FALSE(bare.callback);
    EXPECT_EQ(bare.RequestRecord(), nullptr);
}

TEST_F(FrameworkTest, Int64ParamsAreDecimalText) {
    auto req = Make();
    req->AddInt64Param("a", -42);
    req->AddInt64Param("b", 0);
    req->AddParam("c", "v");
    using Pair = std::pair<std::string, std::string>;
    // Each pair holds the value first and the name second, so the number -42 added as "a" is
    // stored as {"-42", "a"}.
    EXPECT_EQ(req->params, (std::vector<Pair>{{"-42", "a"}, {"0", "b"}, {"v", "c"}}));
}

TEST_F(FrameworkTest, EveryAnswerReachesTheWindow) {
    // Here parsed means that ParseProbe was entered, not that it finished: the array case has it
    // true although the parser throws.
    struct Case {
        const char* name;
        std::string body;
        bool parsed;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {"object", R"({"value":5,"name":"five"})", true, 5, "five"},
        {"empty body", "", false, 0, ""},
        {"not JSON", "<html>", false, 0, ""},
        {"array where an object is expected", "[1,2]", true, -1, ""},
        {"text after a NUL is not read", std::string("{\"value\":1}\0{", 13), true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up in one host over all cases, so each round waits for one more than it
        // found and reads the answer at that index.
        const size_t before = host.received().size();
        auto req = Make();
        Answer(req, c.body);
        ASSERT_TRUE(host.WaitForMessages(before + 1));
        const win::MSG& msg = host.received().back();
        EXPECT_EQ(msg.message, 0x8400u);
        EXPECT_EQ(msg.wParam, 50062u);
        auto* resp = host.Packaged<ProbeResponse>(before);
        ASSERT_NE(resp, nullptr);
        // Only ParseProbe sets the request, so a null one means that the body was turned away
        // before the parser, as for "" and "<html>".
        EXPECT_EQ(resp->request != nullptr, c.parsed);
        EXPECT_EQ(resp->value, c.value);
        EXPECT_EQ(resp->name, c.text);
    }
    // A null body is no answer text at all; a null description is nobody to answer.
    const size_t before = host.received().size();
    auto req = Make();
    req->callback(req, nullptr, 0);
    req->callback(nullptr, "{}", 2);
    ASSERT_TRUE(host.WaitForMessages(before + 1));
    // The wait asks for one message, so this extra pump gives an unwanted second one the chance to
    // show up before the count is compared.
    host.Pump();
    EXPECT_EQ(host.received().size(), before + 1);
}

TEST_F(FrameworkTest, RawBodiesAreCachedEvenWhenTheyDoNotParse) {
    auto internal = Make();
    // The cache has to be chosen before the answer arrives, since the callback is what stores the
    // body; each mode is read back with its own getter.
    internal->SetCache(CacheMode_InternalData, L"Probe.data");
    Answer(internal, "not json");
    auto user = Make();
    user->SetCache(CacheMode_UserData, L"Probe.user");
    Answer(user, R"({"value":2})");
    std::string cached;
    CDataComFun::GetInternalData(L"Probe.data", cached);
    EXPECT_EQ(cached, "not json");
    CDataComFun::GetUserData(L"Probe.user", cached);
    EXPECT_EQ(cached, R"({"value":2})");
    // Caching comes on top of delivery: both answers, the unparsable one included, still reach the
    // window.
    EXPECT_TRUE(host.WaitForMessages(2));
}

TEST_F(FrameworkTest, NoHandleOutlivesAFailedDelivery) {
    bool destroyed = false;
    struct Watched : CUnknown {
        bool* flag;
        explicit Watched(bool* f) : flag(f) {}
        ~Watched() override { *flag = true; }
    };
    auto* result = new Watched(&destroyed);
    // This reference keeps the object alive through the failed delivery, so the Release below must
    // be the last one; if the delivery had kept a reference, destroyed would stay false.
    result->AddRef();
    auto req = Make();
    // The request already holds the window handle, so the window disappears between asking and
    // answering.
    win::DestroyWindow(host.window());
    EXPECT_FALSE(NotifyPackagedResult(req, result));
    EXPECT_EQ(host.env()->ObjectHandleCount(), 0u);
    result->Release();
    EXPECT_TRUE(destroyed);

    Answer(req, R"({"value":1})");  // the framework's own path to a gone window
    EXPECT_EQ(host.env()->ObjectHandleCount(), 0u);
}

TEST_F(FrameworkTest, AnswersAfterTheEndAreDropped) {
    auto req = Make();
    QZSingleton<QZBusinessManager>::GetInstance()->UnInitialize();
    Answer(req, R"({"value":1})");
    // No message is expected, so there is no count to wait for; pumping lets a wrongly posted one
    // arrive before the check.
    host.Pump();
    EXPECT_TRUE(host.received().empty());
    EXPECT_EQ(host.env()->ObjectHandleCount(), 0u);
}

TEST_F(FrameworkTest, PlainAnswersPostTheResultCode) {
    QzRequest r = host.Request(50020);
    // With kind 1 the code itself is posted as lParam, so 7 arrives as the number 7 and no
    // packaged object or handle is involved.
    auto code = std::make_shared<DataComRequest<QZDataComRequest, QZDataComResponse>>(
        [](std::shared_ptr<QZDataComRequest>&, QZDataComResponse& resp, const Json::Value& root) {
            resp.code = root["code"].asInt();
        },
        &r, 1);
    code->callback(code, R"({"code":7})", 10);
    // A body that does not parse still posts a message, with code 0, so the window is not left
    // waiting.
    code->callback(code, "broken", 6);
    auto other = Make(nullptr, 2);
    Answer(other, R"({"value":9})");
    ASSERT_TRUE(host.WaitForMessages(3));
    EXPECT_EQ(host.received()[0].lParam, 7);
    EXPECT_EQ(host.received()[1].lParam, 0);
    EXPECT_EQ(host.received()[2].lParam, 0);  // not a code response
    EXPECT_EQ(host.env()->ObjectHandleCount(), 0u);
}

TEST_F(FrameworkTest, SynchronousHandlersRefuseWhatIsNotTheirs) {
    using Post = QZPostStruct<ProbeRequest, ProbeResponse>;
    using Foreign = QZPostStruct<QZDataComRequest, ProbeResponse>;
    // The handler accepts a general message and must find out for itself whether it is the post
    // structure of its own two types.
    SyncNotification handler =
        MakeSyncHandler<ProbeRequest, ProbeResponse>([](ProbeRequest& req, ProbeResponse& resp) {
            resp.value = req.page * 10;
            return req.page > 0;
        });
    EXPECT_FALSE(handler(nullptr));

    // Only the request type differs from the handler's own, and that is enough for a refusal, made
    // before any response is created.
    auto foreign = std::make_shared<Foreign>();
    QZDataComRequest foreignRequest;
    foreign->request = &foreignRequest;
    EXPECT_FALSE(handler(foreign));
    EXPECT_EQ(foreign->response, nullptr);

    auto noRequest = std::make_shared<Post>();
    auto earlier = std::make_shared<ProbeResponse>();
    // A refusal for a missing request must leave a response from an earlier call in place.
    noRequest->response = earlier;
    EXPECT_FALSE(handler(noRequest));
    EXPECT_EQ(noRequest->response, earlier);

    ProbeRequest asked;
    asked.page = 4;
    auto post = std::make_shared<Post>();
    post->request = &asked;
    post->response = earlier;
    EXPECT_TRUE(handler(post));
    EXPECT_TRUE(post->result);
    // A successful call puts in a new response instead of refilling the old one, so holders of the
    // earlier pointer see no change; page 4 gives 40.
    ASSERT_NE(post->response, earlier);
    EXPECT_EQ(post->response->value, 40);

    SyncNotification throwing = MakeSyncHandler<ProbeRequest, ProbeResponse>(
        [](ProbeRequest&, ProbeResponse&) -> bool { throw std::runtime_error("fill failed"); });
    // The post still has result true from the call above, so this also shows that an exception is
    // turned into false and overwrites the old result.
    EXPECT_FALSE(throwing(post));
    EXPECT_FALSE(post->result);
}

}  // namespace

namespace {

TEST_F(FrameworkTest, SynchronousNamesAnswerThroughTheDataManager) {
    using Post = QZPostStruct<ProbeRequest, ProbeResponse>;
    QZBusinessManager* registry = QZSingleton<QZBusinessManager>::GetInstance();
    registry->RegisterSyncRequest("QZProbeRequest", MakeSyncHandler<ProbeRequest, ProbeResponse>(
                                                        [](ProbeRequest& req, ProbeResponse& resp) {
                                                            // Copying the text into the name lets the test
                                                            // follow one value from the caller's request to the
                                                            // response.
                                                            resp.name = req.text;
                                                            return true;
                                                        }));
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZProbeRequest", std::make_shared<Post>()));  // not yet
    registry->Initialize();
    ProbeRequest asked;
    asked.text = "cached";
    auto post = std::make_shared<Post>();
    // The post holds a plain pointer to the local request, which therefore has to outlive the
    // call.
    post->request = &asked;
    EXPECT_TRUE(host.mgr()->AskSyncNotification("QZProbeRequest", post));
    ASSERT_TRUE(post->response);
    EXPECT_EQ(post->response->name, "cached");
    // The generic refusals, asked the way a window asks.
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZProbeRequest", nullptr));
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZProbeRequest", std::make_shared<QZAsyncMessage>()));
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZProbeRequest", std::make_shared<Post>()));
    registry->UnInitialize();
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZProbeRequest", post));
}

}  // namespace

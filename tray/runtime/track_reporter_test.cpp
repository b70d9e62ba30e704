/*
 * Sends events through the real hub, HTTP dispatcher and reporter to a test server, then undoes
 * the encoding of the received body and compares the JSON member by member. The fixture writes its
 * files before it initializes the manager, and shuts the manager down while server and folder
 * still exist. Further tests cover which outcomes count as delivered and, with a reporter used
 * without the manager, what an event holds when no user data is stored.
 */
#include "tray/runtime/track_reporter.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <atomic>
#include <filesystem>

#include "platform/win/clock.h"
#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/http_testing.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/system_facts.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;
using testing_support::HttpServer;
using testing_support::TempProgramFolder;
using testing_support::WaitFor;

namespace {

// Expects a valid hex digit. Digits sort before letters in ASCII, and setting bit 0x20 lowers the
// case, so 'B' and 'b' both give 11.
int Hex(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The event text inside a body "data=<form-encoded Base64>".
std::string DecodeBody(const std::string& body) {
    EXPECT_EQ(body.rfind("data=", 0), 0u) << body;
    std::string base64;
    for (size_t i = 5; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size()) {
            // "%2B" gives 2 * 16 + 11 = 43, which is "+".
            base64.push_back(static_cast<char>(Hex(body[i + 1]) * 16 + Hex(body[i + 2])));
            i += 2;
        } else {
            // A bare "+" means a space in form encoding, so one that was left unescaped does not
            // pass for Base64's own.
            base64.push_back(body[i] == '+' ? ' ' : body[i]);
        }
    }
    // Four Base64 characters decode to three bytes, so a buffer of the encoded size is large
    // enough.
    std::string text(base64.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(base64.data()),
                                  static_cast<int>(base64.size()));
    EXPECT_GT(n, 0);
    // EVP_DecodeBlock counts padding as decoded zero bytes: for "QQ==" it returns 3 although the
    // text has one byte, so the two "=" are taken off the length.
    size_t padding = 0;
    while (padding < base64.size() && base64[base64.size() - 1 - padding] == '=') ++padding;
    text.resize(n > 0 ? static_cast<size_t>(n) - padding : 0);
    return text;
}

Json::Value Parse(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(Json::Reader().parse(text, root)) << text;
    return root;
}

// The manager with the real hub, HTTP dispatcher and reporter; the rest recorded.
class ReporterFactory : public manager_test::RecordingFactory {
public:
    using RecordingFactory::RecordingFactory;
    // This override and the next two put the real classes in place of what the recording factory
    // would supply.
    std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
    std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub, const std::wstring& folder) override {
        return std::make_unique<QZHttpManager>(hub, folder);
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* hub) override {
        return std::make_unique<QZTrackReporter>(hub);
    }
};

class TrackReporterTest : public ::testing::Test {
protected:
    TrackReporterTest() {
        // Both files must exist before the reporter is created: it reads the install channel only
        // once, in its constructor.
        http_fixtures::WriteHttpHub(prog, keys, StatSection());
        prog.Write("Data/Common/channel_reffer.ini", "[system]\nchannel_reffer=ch-1\n");
        manager.SetFactory(std::make_unique<ReporterFactory>(std::make_shared<manager_test::EventLog>()));
        manager.Initialize();
    }
    // Runs before any member is destroyed, so the manager shuts down while the server, keys and
    // folder are still there.
    ~TrackReporterTest() override { manager.UnInitialize(); }

    std::string StatSection() const {
        return "<stat><url>" + server.Url("/stat") + "</url><projectid>p-9</projectid></stat>";
    }

    // Tracks one event and waits for its completion: 1 delivered, 0 not.
    int TrackAndWait(const std::string& event, const std::map<std::string, std::string>& properties = {}) {
        // -1 stands for no answer yet. The callback shares ownership, so a completion that arrives
        // after the wait gave up still writes to a live object.
        auto outcome = std::make_shared<std::atomic<int>>(-1);
        manager.TrackEvent(event, properties, [outcome](bool delivered) { *outcome = delivered ? 1 : 0; });
        EXPECT_TRUE(WaitFor([&] { return *outcome != -1; }));
        return *outcome;
    }

    testing_support::ManualClock clock;
    TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    http_fixtures::ScopedLimits limits;
    HttpServer server;

private:
    // Resets the singleton before and after each test so that no state carries over. Members are
    // destroyed in reverse order, so the second reset comes before the server and the folder go.
    struct FreshManager {
        FreshManager() { QZBusinessManager::ResetForTesting(); }
        ~FreshManager() { QZBusinessManager::ResetForTesting(); }
    } fresh_;

protected:
    // Declared after `fresh_` because members initialize in declaration order: the reference is
    // taken only after the reset.
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
};

}  // namespace

TEST_F(TrackReporterTest, EventTravelsEncodedWithTheCommonProperties) {
    server.Route("/stat", HttpReply::Text(200, "{\"code\":0}"));
    // The three properties cover the merge: "uid" collides with a built-in name, the empty name
    // must vanish and "place" is new.
    ASSERT_EQ(TrackAndWait("ball_show", {{"uid", "caller-uid"}, {"", "ignored"}, {"place", "ball"}}), 1);

    ASSERT_TRUE(server.WaitForRequests(1));
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "POST /stat HTTP/1.1");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    for (const char* unsigned_ : {"appcode", "token", "timestamp", "signature"}) {
        EXPECT_EQ(request.Header(unsigned_), std::nullopt) << unsigned_;
    }
    // Base64's "+", "/" and "=" travel percent-encoded.
    EXPECT_EQ(request.body.find_first_of("+/=", 5), std::string::npos) << request.body;

    const std::string text = DecodeBody(request.body);
    // Compact, members in ascending order, one closing line feed.
    EXPECT_EQ(
        text.rfind(R"({"distinct_id":"distinct-1","event":"ball_show","project":"proj-1","properties":{)", 0),
        0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    const Json::Value event = Parse(text);
    EXPECT_EQ(event["type"], "track");
    EXPECT_EQ(event["time_free"], true);
    // The manual clock makes an exact comparison possible.
    EXPECT_EQ(event["time"].asInt64(), win::Time());

    const QZDataCenter& hub = *manager.GetDataCenter();
    // These values depend on the machine, so the expected ones come from the same functions the
    // reporter uses.
    std::string osName, osVersion;
    GetOsVersionText(osName, osVersion);
    int width = 0, height = 0;
    GetScreenSize(width, height);
    const Json::Value& p = event["properties"];
    const std::pair<const char*, Json::Value> expected[] = {
        {"harddisksn", hub.GetDeviceId()},
        {"$is_login_id", true},
        {"$app_version", "5.2.1"},
        {"appverfull", "5.2.1"},
        {"$wifi", false},
        {"$screen_width", width},
        {"$screen_height", height},
        {"org", "org-\xe4\xb8\xad"},
        {"$os", "Windows"},
        {"app", "org-\xe4\xb8\xad"},
        {"projectid", "p-9"},
        {"sid", "sid-1"},
        {"reffer", "ref-1"},
        {"bid", "bid-1"},
        {"ip", GetIpText()},
        {"$os_version", osVersion},
        {"$lib", osName},
        {"$model", osVersion},
        {"$lib_version", osVersion},
        {"$device_id", GetMacText()},
        {"channel_reffer", "ch-1"},
        {"uid", "caller-uid"},  // a caller's property replaces the built-in one
        {"user_type", "2"},
        {"place", "ball"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(p[name], value) << name;
    // The loop above finds missing or wrong members; only the size shows an extra one.
    EXPECT_EQ(p.size(), std::size(expected));  // nothing else, the unnamed property included
}

TEST_F(TrackReporterTest, CompletionIsTrueOnlyForA200) {
    // Replies are used up in order, one per event, since TrackAndWait returns only after
    // completion. The 500 carries the same body as a good answer and the 200 an empty one, so the
    // status decides and not the body.
    server.Enqueue(HttpReply::Text(500, "{\"code\":0}"));
    server.Enqueue(HttpReply::CloseWithoutAnswer());
    server.Enqueue(HttpReply::Text(200, ""));
    EXPECT_EQ(TrackAndWait("a"), 0);
    EXPECT_EQ(TrackAndWait("b"), 0);
    EXPECT_EQ(TrackAndWait("c"), 1);

    // Nothing to send: false at once, on the caller's thread.
    bool called = false;
    bool delivered = true;
    // Capturing locals by reference works because these calls fail before anything is queued, so
    // `note` runs before TrackEvent returns.
    const auto note = [&](bool d) {
        called = true;
        delivered = d;
    };
    EXPECT_FALSE(manager.TrackEvent("", {}, note));
    EXPECT_TRUE(called && !delivered);

    // Writes the section without a URL and reloads the live hub; the reporter asks for the URL on
    // each event, so it needs no restart.
    http_fixtures::WriteHttpHub(prog, keys, "<stat><projectid>p-9</projectid></stat>");
    manager.GetDataCenter()->Load();
    called = false;
    delivered = true;
    EXPECT_FALSE(manager.TrackEvent("d", {}, note));
    EXPECT_TRUE(called && !delivered);
    // An empty completion must be tolerated on the failure path too.
    EXPECT_FALSE(manager.TrackEvent("d", {}, nullptr));
    // Only the first three events reached the server.
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(TrackReporterBodyTest, AnonymousUserGetsAFreshIdPerEventAndNoChannel) {
    TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    http_fixtures::WriteHttpHub(prog, keys, "");
    fs::remove(prog.bin() / "Data" / "Common" / "UserInfo.data");  // no distinct id, no token
    QZDataCenter hub;
    hub.Load();
    // Nothing wrote a channel file into this folder, so the reporter starts with an empty channel.
    QZTrackReporter reporter(&hub);

    std::string first, second;
    ASSERT_TRUE(reporter.BuildEventBody("e", {}, first));
    ASSERT_TRUE(reporter.BuildEventBody("e", {}, second));
    const Json::Value a = Parse(DecodeBody(first));
    const Json::Value b = Parse(DecodeBody(second));
    // 32 characters is a GUID's hex digits without separators.
    EXPECT_EQ(a["distinct_id"].asString().size(), 32u);
    EXPECT_NE(a["distinct_id"], b["distinct_id"]);
    EXPECT_EQ(a["properties"]["user_type"], "1");
    // The user name does not come from the removed file, so an event can name a user and still
    // have type "1", which depends on the token alone.
    EXPECT_EQ(a["properties"]["uid"], "u100");
    EXPECT_FALSE(a["properties"].isMember("channel_reffer"));

    std::string body;
    // Construction works without a hub, since the device facts do not need one; only building a
    // body is refused.
    QZTrackReporter withoutHub(nullptr);
    EXPECT_FALSE(withoutHub.BuildEventBody("e", {}, body));
}

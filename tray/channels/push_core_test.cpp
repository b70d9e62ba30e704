/*
 * Drives a real channel against loopback HTTP and websocket servers and checks the frames the
 * server receives. With a token, a fresh connection starts with three frames: two registers and
 * the offline topic, so the expected counts below build on 3. Connections are numbered from 0 in
 * the order they are made, and a reconnect appears as the next number. Time moves by the manual
 * clock, so a reconnect happens when the test passes the wait. Silence is mostly proved by a later
 * frame or message, since order is kept within a connection.
 */
#include "tray/channels/push_core.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tray/channels/push_testing.h"
#include "tray/runtime/json_getters.h"

using namespace std::chrono_literals;

namespace {

using namespace push_testing;

// Follows one session from the address request to a reconnect, comparing the frames and the
// request body literally because the spacing matters.
TEST_F(PushCoreTest, SignedAddressRequestThenRegisterAndTopicFramesInOrder) {
    Connected();
    const Strings frames = ws.Connection(0).Texts();
    EXPECT_EQ(frames, (Strings{Register(77, 1), Register(77, 3), Topic(77, kOffline, true)}));
    // Byte for byte, with the two register types spaced differently.
    EXPECT_EQ(frames[0], R"({"userId": 77, "username":"张三", "appCode": "com.tkwo.corvax", "type": 1})");
    EXPECT_EQ(frames[1], R"({"userId": 77, "username": "张三", "appCode": "com.tkwo.corvax", "type": 3})");
    EXPECT_EQ(
        frames[2],
        R"({"userId": 77, "username": "张三", "topic": "user:off:line:topic", "appCode": "com.tkwo.corvax", "type": 5})");
    EXPECT_EQ(ws.Connection(0).handshake.Path(), "/push");
    EXPECT_EQ(connected.load(), 1);

    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.Path(), "/push/url");
    EXPECT_EQ(post.body, R"({"username":"张三","appCode":"com.tkwo.corvax","channel":"pc"})");
    EXPECT_EQ(post.Header("Content-Type"), "application/json");
    EXPECT_EQ(post.Header("appcode"), "com.tkwo.corvax");
    EXPECT_EQ(post.Header("token"), "tok-abc");
    EXPECT_EQ(post.Header("serverId"), "srv-7");
    const auto timestamp = post.Header("timestamp");
    ASSERT_TRUE(timestamp);
    // Recomputed from the body and timestamp that arrived, so the signature has to cover what was
    // really sent.
    EXPECT_EQ(post.Header("signature"),
              http_fixtures::OpenSslMd5(std::string(http_fixtures::kSignV1Secret) + post.body + *timestamp));

    // The topics live across reconnects and are subscribed again in ascending order.
    core->Subscribe(Subscription("b", 1, 1, 1));
    core->Subscribe(Subscription("a", 1, 1, 2));
    // Three opening frames plus "b" and "a": both topics are in the table before the connection is
    // dropped.
    ASSERT_TRUE(ws.WaitForTexts(0, 5));
    ASSERT_TRUE(ws.Drop(0));
    PassTheReconnectWait();
    ASSERT_TRUE(ws.WaitForTexts(1, 5));
    // "b" was subscribed first, yet "a" leads here: the replay walks the sorted table, and
    // "user:off:line:topic" sorts after both.
    EXPECT_EQ(ws.Connection(1).Texts(), (Strings{Register(77, 1), Register(77, 3), Topic(77, "a", true),
                                                 Topic(77, "b", true), Topic(77, kOffline, true)}));
    EXPECT_EQ(http.RequestCount(), 2u);  // asked again before the new connect
    EXPECT_EQ(connected.load(), 1);      // announced once per start
}

// Thirteen calls, of which three may produce a frame: the first arrival on "t", the last departure
// from it and the new topic at the end.
TEST_F(PushCoreTest, FirstSubscriberSubscribesAndTheLastToGoUnsubscribes) {
    PushCore& push = Connected();
    push.Subscribe(Subscription("t", 1, 1, 1));  // type 5
    push.Subscribe(Subscription("t", 1, 1, 2));  // a second subscriber: nothing
    // Mode 2 adds just as mode 1 does, because Subscribe singles out mode 3.
    push.Subscribe(Subscription("t", 2, 1, 1));  // the same subscriber again replaces its entry
    push.Subscribe(Subscription("t", 3, 1, 9));  // no such subscriber
    push.Subscribe(Subscription("u", 3, 1, 1));  // no such topic
    push.Subscribe(Subscription("t", 3, 1, 1));  // one left
    push.Subscribe(Subscription("t", 3, 1, 2));  // the last: type 6
    // The topic left the table with the previous call, so this removal finds nothing and no second
    // type 6 goes out.
    push.Subscribe(Subscription("t", 3, 1, 2));
    auto withoutRequest = Subscription(kOffline, 3, 0, 0);
    withoutRequest->request = nullptr;
    push.Subscribe(withoutRequest);                    // the built-in topic cannot be removed
    push.Subscribe(Subscription(kOffline, 3, 0, 0));   // not even by a subscriber of zeros
    push.Subscribe(Subscription("q\"\\\n", 1, 2, 1));  // escaped into the frame
    push.Subscribe(nullptr);
    // Three opening frames plus three. The escaped topic is subscribed last, so a stray frame from
    // the quiet calls would arrive ahead of it and spoil the comparison.
    ASSERT_TRUE(ws.WaitForTexts(0, 6));
    const Strings frames = ws.Connection(0).Texts();
    EXPECT_EQ(Strings(frames.begin() + 3, frames.end()),
              (Strings{Topic(77, "t", true), Topic(77, "t", false), Topic(77, "q\"\\\n", true)}));
    EXPECT_EQ(
        frames.back(),
        R"({"userId": 77, "username": "张三", "topic": "q\"\\\n", "appCode": "com.tkwo.corvax", "type": 5})");
}

// The thrower sits between the recorders and the leaver, so the leaver hearing m1 shows that an
// exception costs its own subscriber the message and nobody else.
TEST_F(PushCoreTest, MessagesReachEverySubscriberOfTheirTopicOutsideTheLock) {
    PushCore& push = Connected();
    Heard heard;
    push.Subscribe(Subscription("t", 1, 1, 1, &heard, "first"));
    push.Subscribe(Subscription("t", 1, 1, 2, &heard, "second"));
    auto thrower = Subscription("t", 1, 1, 3);
    thrower->jsonCallback = [](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>) {
        throw std::runtime_error("subscriber failure");
    };
    push.Subscribe(thrower);
    // A subscriber that leaves from inside its own callback.
    auto leaver = Subscription("t", 1, 1, 4);
    // Removes its own entry while OnText is still walking its copy of the list; m2 must then pass
    // it by.
    leaver->jsonCallback = [&](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>) {
        push.Subscribe(Subscription("t", 3, 1, 4));
        // An empty object has no message text, hence the bare "leaver:" in the expected list.
        heard.Callback("leaver")(nullptr, std::make_shared<Json::Value>(Json::objectValue));
    };
    push.Subscribe(leaver);

    // The four texts in the middle have no topic, are not an object, are not JSON or name a topic
    // without subscribers. They reach nobody, and m2 arriving shows that the connection survived
    // them.
    for (const std::string& text :
         {Message("t", "m1"), std::string(R"({"message":"no topic"})"), std::string("[1]"),
          std::string("not json"), Message("other", "x"), Message("t", "m2")}) {
        ASSERT_TRUE(ws.SendText(0, text));
    }
    // m1 is recorded by first, second and leaver, m2 by first and second: 3 + 2 = 5.
    ASSERT_TRUE(heard.WaitFor(5));
    EXPECT_EQ(heard.Seen(), (Strings{"first:m1", "second:m1", "leaver:", "first:m2", "second:m2"}));
}

TEST_F(PushCoreTest, ExpiredCurrentTokenStopsTheChannelUntilTheNextStart) {
    // A token made of digits, so that the number 12345 and the string "12345" can be told apart in
    // the lists below.
    PushCore& push = Connected(Files("12345"));
    Heard heard;
    push.Subscribe(Subscription("t", 1, 1, 1, &heard, "s"));
    const std::string offline = std::string(R"({"topic":")") + kOffline + R"(","expireTokenList":)";
    // None of these expires the token: a number, another string, a bare string instead of a list,
    // an empty list, and an object whose value differs.
    for (const char* list : {"[12345]", R"(["other"])", R"("12345")", "[]", R"({"a":"other"})"}) {
        ASSERT_TRUE(ws.SendText(0, offline + list + "}"));
    }
    // Messages are handled in order, so hearing this one proves that the five lists before it were
    // processed without closing the channel.
    ASSERT_TRUE(ws.SendText(0, Message("t", "still here")));
    ASSERT_TRUE(heard.WaitFor(1));
    EXPECT_TRUE(ws.Connection(0).open);

    // An object serves as a list too. The match is its second value, so the search must go on past
    // the first.
    ASSERT_TRUE(ws.SendText(0, offline + R"({"x":"other","y":"12345"})" + "}"));
    ASSERT_TRUE(ws.WaitForClosed(0));
    // The connect thread has ended: no wait to pass, no new address request, no reconnect.
    ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() == 0; }));
    // Enough time for several reconnects, had the thread still been waiting for one.
    clock.Advance(3 * PushCore::kReconnectDelayMs);
    EXPECT_EQ(ws.ConnectionCount(), 1u);
    EXPECT_EQ(http.RequestCount(), 1u);

    push.Start();
    ASSERT_TRUE(ws.WaitForTexts(1, 3));
    EXPECT_EQ(connected.load(), 2);
}

// Feeds the channel one refused answer after another, then a good one, then another refused one.
TEST_F(PushCoreTest, OnlyAValidAddressAnswerIsTakenAndTheLastGoodOneServesAgain) {
    const std::string url = ws.Url("/push");
    // Ten refused answers, each wrong in one respect: sign, type, scheme, a fraction, or the shape
    // of the document. 18446744073709551616.0 is 2^64, one more than the largest unsigned 64-bit
    // value.
    const std::string bad[] = {
        R"({"data":{"wss":")" + url + R"(","userId":-1}})",
        R"({"data":{"wss":5,"userId":1}})",
        R"({"data":{"wss":"http://127.0.0.1:1/push","userId":1}})",
        R"({"data":{"wss":"ws:","userId":1}})",
        R"({"data":{"wss":")" + url + R"(","userId":"1"}})",
        R"({"data":{"wss":")" + url + R"(","userId":1.5}})",
        R"({"data":{"wss":")" + url + R"(","userId":18446744073709551616.0}})",
        R"({"data":")" + url + "\"}",
        "[1]",
        "not json",
    };
    for (const std::string& answer : bad) http.Enqueue(HttpReply::Text(200, answer, "application/json"));
    http.Enqueue(HttpReply::CloseWithoutAnswer());
    http.Enqueue(HttpReply::Text(200, Address("77.0"), "application/json"));
    PushCore& push = Configure();
    push.Start();
    // The ten answers plus the connection closed without one: 11 rounds that must not dial, with
    // the good address coming in the twelfth.
    const size_t failures = std::size(bad) + 1;
    for (size_t asked = 1; asked <= failures; ++asked) {
        ASSERT_TRUE(http.WaitForRequests(asked));
        EXPECT_EQ(ws.ConnectionCount(), 0u) << asked;
        PassTheReconnectWait();
    }
    ASSERT_TRUE(http.WaitForRequests(failures + 1));
    ASSERT_TRUE(ws.WaitForTexts(0, 3));
    // The answer said 77.0, which is taken as the integer 77.
    EXPECT_EQ(ws.Connection(0).Texts()[0], Register(77, 1));

    // A later failed answer: the address and user id of the good one are used again.
    http.Enqueue(HttpReply::Text(200, R"({"data":{"wss":"ws://127.0.0.1:1/","userId":-5}})"));
    // The answer now queued names another address and the id -5. A second connection to this
    // server, registered with 77, therefore proves that the earlier pair was kept whole.
    ASSERT_TRUE(ws.Drop(0));
    PassTheReconnectWait();
    ASSERT_TRUE(ws.WaitForTexts(1, 3));
    EXPECT_EQ(ws.Connection(1).Texts()[0], Register(77, 1));
}

// Three ticks, an answer, then five more: eight in total without a disconnect, which is possible
// only if the answer reset the count.
TEST_F(PushCoreTest, HeartbeatsCountUntilAnAnswerAndTheSixthSilentTickDisconnects) {
    PushCore& push = Connected();
    Heard heard;
    push.Subscribe(Subscription("t", 1, 1, 1, &heard, "s"));
    ASSERT_TRUE(ws.WaitForTexts(0, 4));
    for (int i = 0; i < 3; ++i) push.Heartbeat();
    ASSERT_TRUE(ws.SendText(0, Message("t", "answer")));  // any frame starts the count again
    // OnText clears the count before it calls subscribers, so once the message is heard the next
    // ticks count from zero.
    ASSERT_TRUE(heard.WaitFor(1));
    for (int i = 0; i < PushCore::kMaxMissedHeartbeats; ++i) push.Heartbeat();
    // Four frames after connecting, then 3 + 5 heartbeats: 12 in all, and five unanswered ones
    // still leave the connection open.
    ASSERT_TRUE(ws.WaitForTexts(0, 4 + 3 + 5));
    EXPECT_TRUE(ws.Connection(0).open);
    const Strings frames = ws.Connection(0).Texts();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), PushCore::kHeartbeatFrame), 8);

    push.Heartbeat();  // the sixth in a row
    ASSERT_TRUE(ws.WaitForClosed(0));
    // While the connection is down a tick neither sends nor counts.
    ASSERT_TRUE(WaitFor([] { return win::clock::PendingDeadlines() >= 1; }));
    // More ticks than the limit, so that any counting while disconnected would show.
    for (int i = 0; i < 10; ++i) push.Heartbeat();
    EXPECT_EQ(ws.Connection(0).Texts().size(), frames.size());
    clock.Advance(PushCore::kReconnectDelayMs);
    // Two registers, the offline topic and "t", which outlived the disconnect in the table.
    ASSERT_TRUE(ws.WaitForTexts(1, 4));
}

// The read loop's thread, which writes the send queue, is held inside a delivery while the queue
// fills up; the next heartbeat cannot be queued and the connection goes at once.
TEST_F(PushCoreTest, HeartbeatThatCannotBeSentDropsTheConnectionAtOnce) {
    PushCore& push = Connected();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto blocker = Subscription("block", 1, 1, 1);
    blocker->jsonCallback = [&](std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value>) {
        entered.set_value();
        released.wait();
    };
    push.Subscribe(blocker);
    ASSERT_TRUE(ws.WaitForTexts(0, 4));
    ASSERT_TRUE(ws.SendText(0, Message("block", "hold")));
    // From here the read loop's thread is stuck in the callback, so nothing takes frames off the
    // queue until release is set.
    entered.get_future().wait();
    // Each new topic queues exactly one subscribe frame, so this loop fills the queue to its limit
    // and leaves no room for the heartbeat.
    for (size_t i = 0; i < vws::WebSocketClient::kMaxQueuedFrames; ++i) {
        push.Subscribe(Subscription("q" + std::to_string(i), 1, 1, 1));
    }
    push.Heartbeat();
    release.set_value();
    ASSERT_TRUE(ws.WaitForClosed(0));
    const Strings frames = ws.Connection(0).Texts();
    // Four frames had gone out before the thread was held; the queued subscribe frames follow
    // them, and the refused heartbeat is not among them.
    EXPECT_EQ(frames.size(), 4 + vws::WebSocketClient::kMaxQueuedFrames);  // what was queued still went out
    EXPECT_EQ(std::count(frames.begin(), frames.end(), PushCore::kHeartbeatFrame), 0);
    PassTheReconnectWait();
    ASSERT_TRUE(ws.WaitForConnections(2));
}

TEST_F(PushCoreTest, StartDropsTheSubscriptionsOfBusinessObjects) {
    PushCore& push = Connected();
    Heard heard;
    push.Subscribe(Subscription("t", 1, 1, 1, &heard, "s"));
    ASSERT_TRUE(ws.WaitForTexts(0, 4));
    // Start on a running channel stops it first, so connection 0 closes without a call to Stop
    // here.
    push.Start();
    ASSERT_TRUE(ws.WaitForClosed(0));
    ASSERT_TRUE(ws.WaitForTexts(1, 3));
    EXPECT_EQ(ws.Connection(1).Texts(),
              (Strings{Register(77, 1), Register(77, 3), Topic(77, kOffline, true)}));
    // Sent ahead of the "z" message on the same connection: once "z" is heard, this one has
    // already been handled and found no subscriber.
    ASSERT_TRUE(ws.SendText(1, Message("t", "lost")));
    push.Subscribe(Subscription("z", 1, 1, 1, &heard, "z"));
    ASSERT_TRUE(ws.SendText(1, Message("z", "heard")));
    ASSERT_TRUE(heard.WaitFor(1));
    EXPECT_EQ(heard.Seen(), (Strings{"z:heard"}));
}

TEST_F(PushCoreTest, WithoutATokenOnlyTheRegisterFramesAreSent) {
    // Without a token Start leaves out the offline topic, so just two frames follow the connect.
    // The third frame being "z" confirms that nothing came between.
    PushCore& push = Connected(Files(""), 2);
    push.Subscribe(Subscription("z", 1, 1, 1));
    ASSERT_TRUE(ws.WaitForTexts(0, 3));
    EXPECT_EQ(ws.Connection(0).Texts(), (Strings{Register(77, 1), Register(77, 3), Topic(77, "z", true)}));
}

// The server accepts the connection but holds back the handshake, so Stop arrives while the
// channel is still opening it and has no established client to close.
TEST_F(PushCoreTest, StopWhileTheConnectWaitsForTheHandshakeEndsTheThread) {
    ws.SetStallHandshake(true);
    http.Route("/push/url", HttpReply::Text(200, Address(), "application/json"));
    PushCore& push = Configure();
    push.Start();
    ASSERT_TRUE(ws.WaitForConnections(1));
    auto stopped = std::async(std::launch::async, [&] { push.Stop(); });
    // The manual clock stands still until Stop has returned, so its return can't be owed to a
    // deadline on that clock.
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    stopped.get();
    clock.Advance(3 * PushCore::kReconnectDelayMs);
    EXPECT_EQ(ws.ConnectionCount(), 1u);
    EXPECT_EQ(http.RequestCount(), 1u);
    // The connection never reached the connected status, so nothing was announced.
    EXPECT_EQ(connected.load(), 0);
}

TEST(PushCoreTexts, UserNamesAreEscapedOnlyWhereJsonNeedsIt) {
    // The quote, the backslash and the control characters are escaped, while the non-ASCII
    // character goes through as it is.
    EXPECT_EQ(PushCore::PushUrlBody("a\"b\\c\x01\t李"),
              R"({"username":"a\"b\\c\u0001\t李","appCode":"com.tkwo.corvax","channel":"pc"})");
    // A slash needs no escape, and a negative id is written as it stands.
    EXPECT_EQ(PushCore::RegisterFrame(-3, "x/y", 1),
              R"({"userId": -3, "username":"x/y", "appCode": "com.tkwo.corvax", "type": 1})");
    // The second name contains quotes and what looks like further members. Parsing must give it
    // back as a single string, with type still the 6 of an unsubscribe frame.
    for (const std::string& name : {std::string("张三"), std::string("a\"}, \"type\": 9, \"x\": \"")}) {
        Json::Value parsed;
        ASSERT_TRUE(JsonParseText(PushCore::TopicFrame(1, name, name, false), parsed));
        EXPECT_EQ(JsonGetString(parsed["username"]), name);
        EXPECT_EQ(JsonGetString(parsed["topic"]), name);
        EXPECT_EQ(JsonGetInt(parsed["type"], 0), 6);
    }
}

}  // namespace

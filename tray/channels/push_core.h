// The push channel: the tray program's websocket connection to the push server, where the user
// subscribes to topics and hears the messages published on them.
//
// Before every connect attempt the channel asks the push-address service (a signed POST) for the
// websocket URL and the user id to use; after connecting it registers the user and subscribes
// every topic it holds. Each incoming message names its topic and goes to every subscription of
// that topic, outside the channel's lock. The built-in topic "user:off:line:topic" stops the
// channel for good (until the next Start) when the server lists the current token as expired.
//
// Texts put into frames and into the push-address body (the user name, topics) are JSON-escaped.
//
// Lock order: the channel's lock may be held while the hub's is taken; subscription callbacks run
// without it and may subscribe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "tray/channels/websocket_channel.h"
#include "tray/runtime/channel_cores.h"

class ParamReqInfo;
class QZDataCenter;
class PushCoreTestPeer;

class PushCore : public IPushCore, public WebSocketChannel {
public:
    static constexpr const char* kOfflineTopic = "user:off:line:topic";
    static constexpr const char* kAppCode = "com.tkwo.corvax";
    static constexpr const char* kHeartbeatFrame = R"({"type":2})";

    // The hub is not owned and outlives the channel.
    explicit PushCore(QZDataCenter* hub);
    // Stops a connect thread that is still running.
    ~PushCore() override;

    // Stops a running channel, drops every subscription (keeping only the offline topic, when the
    // hub has a token) and starts the connect thread.
    void Start() override;
    // Ends the connection (also one still being opened) and joins the connect thread; a
    // push-address request in flight is waited for.
    void Stop() override;
    // Drops a connection that left five heartbeats unanswered, or whose heartbeat cannot be sent.
    void Heartbeat() override;
    AutoHandle& StopEvent() override { return stopEvent; }
    // Mode 3 removes the subscriber's entry (workspace and subscriber key of its request), any
    // other mode adds it or replaces the subscriber's earlier one. The first subscriber of a topic
    // subscribes it on the server, the last one to go unsubscribes it.
    void Subscribe(std::shared_ptr<ParamReqInfo> info) override;

    // How the push-address request is carried out, synchronously on the connect thread; by
    // default the business manager's HttpPost.
    void SetHttpPost(std::function<bool(std::shared_ptr<ParamReqInfo>)> post) { httpPost = std::move(post); }

    // The texts the channel sends.
    static std::string RegisterFrame(int64_t userId, const std::string& userName, int type);
    static std::string TopicFrame(int64_t userId, const std::string& userName, const std::string& topic,
                                  bool subscribe);
    static std::string PushUrlBody(const std::string& userName);
    // The push-address answer: both outputs change only when "data" holds a ws:// or wss:// URL
    // in "wss" and a non-negative integer in "userId".
    static void OnPushUrlAnswer(const char* body, unsigned length, std::string& url, int64_t& userId);

    // The websocket client's listener (binary frames and pongs as every channel).
    void OnStatus(void* context, vws::WebSocketStatus status) override;
    void OnText(void* context, const char* data, size_t length) override;

private:
    friend class PushCoreTestPeer;

    void ConnectLoop();
    // Asks the service; a failed answer leaves the last good values in place.
    bool RequestPushUrl(std::string& url, int64_t& userId);
    bool SendRegister(int64_t userId, const std::shared_ptr<vws::WebSocketClient>& on);
    bool SendTopic(int64_t userId, const std::string& topic, bool subscribe,
                   const std::shared_ptr<vws::WebSocketClient>& on);
    void OnOffline(std::shared_ptr<ParamReqInfo> subscription, std::shared_ptr<Json::Value> document);
    std::string UserName() const;

    int64_t pushUserId = 0;  // of the connection in use; under the lock
    // Topic -> its subscriptions, byte-wise ascending; under the lock.
    std::map<std::string, std::vector<std::shared_ptr<ParamReqInfo>>> topics;
    std::function<bool(std::shared_ptr<ParamReqInfo>)> httpPost;
};

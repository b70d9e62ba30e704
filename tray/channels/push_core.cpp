/*
 * Runs a reconnecting websocket session on a connect thread and hands incoming messages to the
 * subscribers of their topic. Start fills the topic table and launches ConnectLoop, which fetches
 * an address, dials, registers, replays the table and stays in Run until the connection ends.
 * Subscribe and Heartbeat may come from other threads meanwhile; they share topics, client and
 * pushUserId with the loop under one recursive lock. stopFlag decides whether a closed connection
 * leads to a reconnect or to the end of the thread, so OnOffline sets it before disconnecting.
 */
#include "tray/channels/push_core.h"

#include <algorithm>
#include <cctype>

#include "common/text.h"
#include "platform/win/kernel.h"
#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

bool IsWebSocketUrl(const std::string& url) {
    auto startsWith = [&](const char* scheme) {
        const std::string prefix(scheme);
        return url.size() > prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return startsWith("ws://") || startsWith("wss://");
}

// Two entries without a request never match, not even each other. The built-in offline entry has
// none, which keeps it from being replaced or removed through Subscribe.
bool SameSubscriber(const ParamReqInfo& a, const ParamReqInfo& b) {
    return a.request && b.request && a.request->workspaceId == b.request->workspaceId &&
           a.request->subscriberKey == b.request->subscriberKey;
}

}  // namespace

// Both hooks reach for the business manager when they are called, not here, so a caller can
// replace them first and leave that singleton untouched.
PushCore::PushCore(QZDataCenter* hub)
    : WebSocketChannel(hub, [] { QZBusinessManager::GetInstance().PostPushConnected(); }),
      httpPost([](std::shared_ptr<ParamReqInfo> info) {
          return QZBusinessManager::GetInstance().HttpPost(std::move(info), true);
      }) {}

// This has to happen in the body: ConnectLoop uses topics and httpPost, which are destroyed before
// the base class's destructor runs.
PushCore::~PushCore() {
    if (IsRunning()) Stop();
}

std::string PushCore::RegisterFrame(int64_t userId, const std::string& userName, int type) {
    // The two register types are spaced differently; the server gets them as they always were.
    const char* nameMember = type == 1 ? R"(, "username":")" : R"(, "username": ")";
    return R"({"userId": )" + std::to_string(userId) + nameMember + JsonEscape(userName) +
           R"(", "appCode": ")" + kAppCode + R"(", "type": )" + std::to_string(type) + "}";
}

std::string PushCore::TopicFrame(int64_t userId, const std::string& userName, const std::string& topic,
                                 bool subscribe) {
    return R"({"userId": )" + std::to_string(userId) + R"(, "username": ")" + JsonEscape(userName) +
           R"(", "topic": ")" + JsonEscape(topic) + R"(", "appCode": ")" + kAppCode + R"(", "type": )" +
           (subscribe ? "5" : "6") + "}";
}

std::string PushCore::PushUrlBody(const std::string& userName) {
    return R"({"username":")" + JsonEscape(userName) + R"(","appCode":")" + kAppCode + R"(","channel":"pc"})";
}

// The outputs are written after the last check, so a refused answer can't pair a new URL with an
// old user id. An id of 77.0 counts as the integer 77, while -1, 1.5 and "1" are refused.
void PushCore::OnPushUrlAnswer(const char* body, unsigned length, std::string& url, int64_t& userId) {
    if (body == nullptr) return;
    Json::Value root;
    if (!JsonParseText(std::string(body, length), root) || !root.isObject()) return;
    const Json::Value& data = JsonMember(root, "data");
    if (!data.isObject()) return;
    const Json::Value& wss = JsonMember(data, "wss");
    const Json::Value& id = JsonMember(data, "userId");
    // Only a websocket address: the channel opens nothing else the service might name.
    if (!wss.isString() || !IsWebSocketUrl(wss.asString()) || !id.isUInt64()) return;
    userId = static_cast<int64_t>(id.asUInt64());
    url = wss.asString();
}

std::string PushCore::UserName() const {
    return hub ? hub->GetUserName() : std::string();
}

void PushCore::Start() {
    // Called before the lock is taken: the connect thread being joined may itself need the lock to
    // finish.
    Stop();
    missedHeartbeats = 0;
    const std::string token = hub ? hub->GetToken() : std::string();
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        topics.clear();
        if (!token.empty()) {
            // This entry carries no request, so no subscriber can match it. It is delivered
            // through OnText like any other subscription.
            auto offline = std::make_shared<ParamReqInfo>();
            offline->body = kOfflineTopic;
            offline->jsonCallback = [this](std::shared_ptr<ParamReqInfo> subscription,
                                           std::shared_ptr<Json::Value> document) {
                OnOffline(std::move(subscription), std::move(document));
            };
            topics[kOfflineTopic] = {offline};
        }
    }
    StartConnectThread([this] { ConnectLoop(); });
}

void PushCore::Stop() {
    StopChannel();
}

// Body of the connect thread. Each round asks for an address, holds one connection until it ends,
// then waits before the next round; url stays empty until the first good answer, and such rounds
// go straight to the wait.
void PushCore::ConnectLoop() {
    // The last good answer serves again when a later one fails.
    std::string url;
    int64_t userId = 0;
    for (;;) {
        RequestPushUrl(url, userId);
        if (!url.empty()) {
            // The address request may have blocked for a while, so a stop made meanwhile is
            // noticed before dialling.
            if (stopFlag) return;
            std::shared_ptr<vws::WebSocketClient> attempt = OpenConnection(url);
            if (attempt) {
                // Sent before client is published, so a concurrent Subscribe can't put a topic
                // frame ahead of the register frames.
                SendRegister(userId, attempt);
                {
                    // Publishing the client and replaying the table form one step under the lock.
                    // A concurrent Subscribe either enters the table earlier and is replayed here,
                    // or comes later and sends through the new client; a topic is neither missed
                    // nor sent twice.
                    std::lock_guard<std::recursive_mutex> g(lock);
                    client = attempt;
                    pushUserId = userId;
                    for (const auto& [topic, subscriptions] : topics) SendTopic(userId, topic, true, attempt);
                }
                // A Stop from here on finds the client and ends Run; one that came before found no
                // client to close, and the connection is closed here.
                if (stopFlag) attempt->DisConnect();
                attempt->Run();
            }
        }
        if (stopFlag) return;
        if (!WaitToReconnect()) return;
    }
}

// The outcome shows in url and userId, which the callback fills in by way of OnPushUrlAnswer.
bool PushCore::RequestPushUrl(std::string& url, int64_t& userId) {
    auto info = std::make_shared<ParamReqInfo>();
    info->section = "pushcore";
    info->key = "requrl";
    info->contentKind = 0;
    info->signKind = 3;
    info->body = PushUrlBody(UserName());
    // Runs before the synchronous POST returns.
    info->callback = [&url, &userId](std::shared_ptr<ParamReqInfo>, const char* body, unsigned length) {
        OnPushUrlAnswer(body, length, url, userId);
    };
    if (httpPost) httpPost(info);
    // The callback refers to the caller's local variables, so it is cleared in case info is still
    // held elsewhere.
    info->callback = nullptr;
    return true;
}

bool PushCore::SendRegister(int64_t userId, const std::shared_ptr<vws::WebSocketClient>& on) {
    if (!on) return false;
    // Read once, so both register frames carry the same name.
    const std::string userName = UserName();
    on->SendText(RegisterFrame(userId, userName, 1));
    on->SendText(RegisterFrame(userId, userName, 3));
    return true;
}

bool PushCore::SendTopic(int64_t userId, const std::string& topic, bool subscribe,
                         const std::shared_ptr<vws::WebSocketClient>& on) {
    if (!on) return false;  // still in the table: subscribed after the next connect
    on->SendText(TopicFrame(userId, UserName(), topic, subscribe));
    return true;
}

// Frames are sent with the lock held, so their order on the connection follows the order of
// changes to the table.
void PushCore::Subscribe(std::shared_ptr<ParamReqInfo> info) {
    if (!info) return;
    // A copy, still usable for the unsubscribe frame after the map entry is erased.
    const std::string topic = info->body;
    const auto sameSubscriber = [&](const std::shared_ptr<ParamReqInfo>& entry) {
        return SameSubscriber(*entry, *info);
    };
    std::lock_guard<std::recursive_mutex> g(lock);
    const auto it = topics.find(topic);
    if (info->mode == 3) {
        if (it == topics.end()) return;
        auto& subscriptions = it->second;
        const auto entry = std::find_if(subscriptions.begin(), subscriptions.end(), sameSubscriber);
        if (entry == subscriptions.end()) return;
        subscriptions.erase(entry);
        if (subscriptions.empty()) {
            topics.erase(it);
            SendTopic(pushUserId, topic, false, client);
        }
        return;
    }
    if (it == topics.end()) {
        topics[topic] = {info};
        SendTopic(pushUserId, topic, true, client);
        return;
    }
    auto& subscriptions = it->second;
    // Replacing in place keeps the subscriber's turn in the delivery order; neither branch sends a
    // frame, since the server already has the topic.
    const auto entry = std::find_if(subscriptions.begin(), subscriptions.end(), sameSubscriber);
    if (entry != subscriptions.end()) {
        *entry = info;
    } else {
        subscriptions.push_back(info);
    }
}

void PushCore::Heartbeat() {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (!client || DropSilentConnection()) return;
    // Counted only while the client reports itself connected.
    if (client->GetConnectStatus() != vws::kWsConnected) return;
    // Counted before the send, so that an answer arriving at once clears this tick too.
    ++missedHeartbeats;
    if (!client->SendText(kHeartbeatFrame)) {
        missedHeartbeats = 0;
        client->DisConnect();
    }
}

void PushCore::OnStatus(void*, vws::WebSocketStatus status) {
    if (status != vws::kWsConnected) return;
    missedHeartbeats = 0;
    AnnounceConnection();
}

void PushCore::OnText(void*, const char* data, size_t length) {
    if (data == nullptr || length == 0) return;
    // Reset before parsing: even text that is not valid JSON shows that the server is alive.
    missedHeartbeats = 0;
    auto document = std::make_shared<Json::Value>();
    if (!JsonParseText(std::string(data, length), *document) || !document->isObject()) return;
    const std::string topic = JsonGetString(JsonMember(*document, "topic"));
    // The copy lets callbacks change the table while the loop below runs. It also keeps a removed
    // entry alive, and an entry removed by an earlier callback still receives this message.
    std::vector<std::shared_ptr<ParamReqInfo>> subscriptions;
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        const auto it = topics.find(topic);
        if (it != topics.end()) subscriptions = it->second;
    }
    for (const auto& subscription : subscriptions) {
        if (!subscription->jsonCallback) continue;
        try {
            subscription->jsonCallback(subscription, document);
        } catch (...) {
            // This subscriber loses the message; the others and the connection carry on.
        }
    }
}

// Called from a delivery inside Run, on the connect thread itself, so it can't use Stop, which
// would join its own thread. It raises the flag and the event and disconnects; ConnectLoop then
// returns once Run does.
void PushCore::OnOffline(std::shared_ptr<ParamReqInfo>, std::shared_ptr<Json::Value> document) {
    if (!document) return;
    const Json::Value& expired = JsonMember(*document, "expireTokenList");
    if (!expired.isArray() && !expired.isObject()) return;
    for (const Json::Value& token : expired) {
        // Compared as JSON values, type included: for the token "12345" the number 12345 is no
        // match. For an object the member values are compared, not the names.
        if (token != Json::Value(hub ? hub->GetToken() : std::string())) continue;
        stopFlag = true;
        if (stopEvent) win::SetEvent(stopEvent.Get());
        std::lock_guard<std::recursive_mutex> g(lock);
        if (client) client->DisConnect();
        return;
    }
}

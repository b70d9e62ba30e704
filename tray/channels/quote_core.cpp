/*
 * Keeps unanswered quote requests in a map and replays them on a websocket that a background
 * thread reopens after each loss. SendRequest files a request and sends it if there is a client,
 * ConnectLoop sends the auth text and then the map on each new connection, and OnText finds the
 * request by its number and runs its callback. Callers, the heartbeat and the connect thread share
 * the map and the client under one recursive lock. Requests may be filed before Start; they go out
 * with the first connection.
 */
#include "tray/channels/quote_core.h"

#include <json/json.h>

#include "tray/runtime/business_manager.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/json_getters.h"
#include "tray/runtime/request_info.h"

namespace {

constexpr const char* kSection = "quotecore";

}  // namespace

QuoteCore::QuoteCore(QZDataCenter* hub)
    : WebSocketChannel(hub, [] { QZBusinessManager::GetInstance().PostQuoteConnected(); }) {}

QuoteCore::~QuoteCore() {
    // Has to happen here: destroying a std::thread that is still joinable terminates the program.
    if (IsRunning()) Stop();
}

std::string QuoteCore::FormatQuoteFrame(const ParamReqInfo& info) {
    const int infoValue = info.mode == 3 ? kInfoCancel : 0;
    // Key and body go in unquoted, so both must already be valid JSON: number 1001 with key 1001
    // gives "No":1001,"MsgType":1001.
    std::string frame = R"({"Header":{"FrameId":0,"GroupId":0,"ModelId":0,"Length":0,"RawLength":0,"No":)" +
                        std::to_string(info.requestNo) + R"(,"MsgType":)" + info.key + R"(,"Info":)" +
                        std::to_string(infoValue) + "}";
    if (!info.body.empty()) frame += R"(,"Body":)" + info.body;
    return frame + "}";
}

bool QuoteCore::SendQuoteFrame(const std::shared_ptr<vws::WebSocketClient>& on,
                               const std::shared_ptr<ParamReqInfo>& info) {
    if (!on || !info) return false;
    on->SendText(FormatQuoteFrame(*info));  // a failed send is made good by the next reconnect
    return true;
}

void QuoteCore::Start() {
    const std::string heartbeat = hub ? hub->GetConfig(kSection, "heartbeat") : std::string();
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        heartbeatText = heartbeat;
    }
    // Joins the old thread first, since assigning over a joinable std::thread terminates the
    // program.
    Stop();
    StartConnectThread([this] { ConnectLoop(); });
}

void QuoteCore::Stop() {
    StopChannel();
}

void QuoteCore::ConnectLoop() {
    for (;;) {
        const std::string url = hub ? hub->GetConfig(kSection, "wss") : std::string();
        if (url.empty()) return;
        std::shared_ptr<vws::WebSocketClient> attempt = OpenConnection(url);
        if (attempt) {
            // Heartbeats counted on the connection before must not drop this one.
            missedHeartbeats = 0;
            // Sent before the client is published, so no request or heartbeat from another thread
            // can get ahead of the auth text.
            attempt->SendText(hub->GetConfig(kSection, "auth"));
            {
                std::lock_guard<std::recursive_mutex> g(lock);
                client = attempt;
                // Publishing and replaying under one lock means a concurrent SendRequest is either
                // in this replay or sends on the new client itself, not both.
                for (const auto& [no, info] : pendingRequests) SendQuoteFrame(client, info);
            }
            // A Stop from here on finds the client and ends Run; one that came before found no
            // client to close, and the connection is closed here.
            if (stopFlag) attempt->DisConnect();
            attempt->Run();
        }
        if (stopFlag) return;
        attempt.reset();
        if (!WaitToReconnect()) return;
    }
}

void QuoteCore::SendRequest(std::shared_ptr<ParamReqInfo> info) {
    if (!info) return;
    std::lock_guard<std::recursive_mutex> g(lock);
    if (info->mode == 1 || info->mode == 3) {
        for (auto it = pendingRequests.begin(); it != pendingRequests.end(); ++it) {
            if (it->second->requestKey != info->requestKey) continue;
            std::shared_ptr<ParamReqInfo> earlier = it->second;
            pendingRequests.erase(it);
            // The cancel is the earlier request's own frame with Info 32. If 10 is pending and 11
            // subscribes with the same key, the server gets 10 with 32, then 11 with 0.
            earlier->mode = 3;
            SendQuoteFrame(client, earlier);
            break;
        }
    }
    if (info->mode == 3) return;
    pendingRequests[static_cast<uint64_t>(info->requestNo)] = info;
    SendQuoteFrame(client, info);
}

// Sends no cancels; later answers to these numbers find no entry and are dropped.
void QuoteCore::ClearPendingRequests() {
    std::lock_guard<std::recursive_mutex> g(lock);
    pendingRequests.clear();
}

void QuoteCore::Heartbeat() {
    if (stopFlag) return;
    std::lock_guard<std::recursive_mutex> g(lock);
    if (!client || DropSilentConnection()) return;
    // The count rises from 0 to 5 over five sent heartbeats; the sixth call drops the connection
    // instead.
    ++missedHeartbeats;
    client->SendText(heartbeatText);
}

void QuoteCore::OnStatus(void*, vws::WebSocketStatus status) {
    if (status == vws::kWsConnected) AnnounceConnection();
}

void QuoteCore::OnText(void*, const char* data, size_t length) {
    missedHeartbeats = 0;
    if (!data || length == 0) return;
    auto frame = std::make_shared<Json::Value>();
    if (!JsonParseText(std::string(data, length), *frame) || !frame->isObject()) return;
    // A missing, negative or non-numeric No reads as 0 and so reaches a pending request numbered
    // 0.
    const uint64_t no = JsonGetUInt64(JsonMember(JsonMember(*frame, "Header"), "No"));

    std::lock_guard<std::recursive_mutex> g(lock);
    const auto it = pendingRequests.find(no);
    if (it == pendingRequests.end()) return;
    // This copy keeps the request alive if its callback cancels or clears it, which also
    // invalidates the iterator.
    const std::shared_ptr<ParamReqInfo> info = it->second;
    if (info->jsonCallback) {
        try {
            info->jsonCallback(info, frame);
        } catch (...) {
            // The frame is lost; the connection and the other requests carry on.
        }
    }
    if (info->mode == 1) return;
    // The callback may have replaced the entry; only this request is answered.
    const auto answered = pendingRequests.find(no);
    if (answered != pendingRequests.end() && answered->second == info) pendingRequests.erase(answered);
}

// The quote channel: the tray program's one websocket connection to the quote server.
//
// Business objects describe each quote request (its own 64-bit number, MsgType, mode, body) and
// the channel sends it as one JSON text frame and keeps it pending; every incoming frame whose
// Header.No names a pending request goes to that request's JSON callback. Subscriptions (mode 1)
// stay pending and hear every push; one-shot requests are dropped after their answer; pending
// requests are sent again after every reconnect. The connect thread reconnects 5000 ms (on the
// platform clock) after a connection ended, and the heartbeat drops a connection that left five
// heartbeats in a row unanswered.
//
// Lock order: the channel's lock is held while a JSON callback runs, and callbacks may take a
// business object's lock or the hub's; nothing here takes the channel's lock under those.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tray/channels/websocket_channel.h"
#include "tray/runtime/channel_cores.h"

class QZDataCenter;
class ParamReqInfo;
class QuoteCoreTestPeer;

class QuoteCore : public IQuoteCore, public WebSocketChannel {
public:
    static constexpr int kInfoCancel = 32;

    // The hub is not owned and outlives the channel.
    explicit QuoteCore(QZDataCenter* hub);
    // Stops a connect thread that is still running.
    ~QuoteCore() override;

    // Reads the heartbeat text and (re)starts the connect thread.
    void Start() override;
    // Ends the connection (also one still being opened) and joins the connect thread.
    void Stop() override;
    void Heartbeat() override;
    AutoHandle& StopEvent() override { return stopEvent; }
    // Files and sends one request; mode 1 or 3 first cancels the pending request of the same key,
    // and mode 3 does nothing else. Without a connection the request waits for the next one.
    void SendRequest(std::shared_ptr<ParamReqInfo> info) override;
    void ClearPendingRequests() override;

    // The request's frame: Header with No, MsgType (the key, verbatim), Info (32 for a cancel) and
    // the body verbatim when there is one.
    static std::string FormatQuoteFrame(const ParamReqInfo& info);

    // The websocket client's listener (binary frames and pongs as every channel).
    void OnStatus(void* context, vws::WebSocketStatus status) override;
    void OnText(void* context, const char* data, size_t length) override;

private:
    friend class QuoteCoreTestPeer;

    void ConnectLoop();
    // Sends the request's frame on the client; false without a client or a request.
    static bool SendQuoteFrame(const std::shared_ptr<vws::WebSocketClient>& on,
                               const std::shared_ptr<ParamReqInfo>& info);

    // Under the lock; a JSON callback runs under it and may send a request.
    std::map<uint64_t, std::shared_ptr<ParamReqInfo>> pendingRequests;
    std::string heartbeatText;  // under the lock
};

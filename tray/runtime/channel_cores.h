// What the business manager calls on the quote and push websocket channels.
#pragma once

#include <memory>

#include "tray/runtime/auto_handle.h"

class ParamReqInfo;

class IChannelCore {
public:
    virtual ~IChannelCore() = default;

    // (Re)starts the connect thread.
    virtual void Start() = 0;
    // Ends the connection and joins the connect thread; never called on that thread.
    virtual void Stop() = 0;
    // One 30-second tick.
    virtual void Heartbeat() = 0;
    // Manual-reset event that wakes the reconnect wait. The manager creates the push channel's
    // before its first start and closes both channels' events at shutdown, after Stop.
    virtual AutoHandle& StopEvent() = 0;
};

class IPushCore : public IChannelCore {
public:
    // Adds or (mode 3) removes one topic subscription.
    virtual void Subscribe(std::shared_ptr<ParamReqInfo> info) = 0;
};

class IQuoteCore : public IChannelCore {
public:
    // Files and sends one request, or (mode 3) cancels the subscription of the same key.
    virtual void SendRequest(std::shared_ptr<ParamReqInfo> info) = 0;
    // Empties the pending requests under the channel's lock (shutdown, after Stop).
    virtual void ClearPendingRequests() = 0;
};

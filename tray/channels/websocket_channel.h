// What the quote and push channels share: the connect thread with its stop flag and 5000 ms
// reconnect wait on the platform clock, the client of the last connection and the one being
// connected (so that a stop also ends a connect in progress), the missed-heartbeat count and the
// announcement of the first connection after each start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/websocket/websocket_client.h"
#include "tray/runtime/auto_handle.h"

class QZDataCenter;

class WebSocketChannel : public vws::IWebSocket {
public:
    static constexpr int kMaxMissedHeartbeats = 5;
    static constexpr uint32_t kReconnectDelayMs = 5000;
    // What the channels hand the websocket client as its connect limit (milliseconds; the
    // client's own setting caps it).
    static constexpr int kConnectTimeout = 100000;

    // The first established connection of each start of the connect thread is announced through
    // this (by default the business manager's task for the channel).
    void SetConnectedHandler(std::function<void()> handler) { connectedHandler = std::move(handler); }

    bool OnBinary(void* context, const char* data, size_t length) override;
    void OnPong(void* context, const char* data, size_t length) override;

protected:
    // The hub is not owned and outlives the channel.
    WebSocketChannel(QZDataCenter* hub, std::function<void()> connectedHandler);
    // A derived channel stops its connect thread in its own destructor, while its members live.
    ~WebSocketChannel() override = default;

    bool IsRunning() const { return connectThread.joinable(); }
    // Sets the stop flag and the stop event, ends the connection (also one still being opened)
    // and joins the connect thread. Never called on that thread.
    void StopChannel();
    // Clears the stop flag, the event (made when missing) and the heartbeat count, arms the
    // announcement of the first connection, and runs `loop` on a new connect thread.
    void StartConnectThread(std::function<void()> loop);
    // A new client connected to `url` (through the hub's HTTP proxy when it names one); null when
    // the connect failed or the channel is being stopped.
    std::shared_ptr<vws::WebSocketClient> OpenConnection(const std::string& url);
    // The wait before the next attempt; false when the channel was stopped meanwhile.
    bool WaitToReconnect();
    // Under the lock, with a client: a connection that left kMaxMissedHeartbeats heartbeats
    // unanswered is dropped (the connect loop reconnects after its wait); true then.
    bool DropSilentConnection();
    // For status 1: the first connection after a start is announced.
    void AnnounceConnection();

    QZDataCenter* hub;
    // Recursive: callbacks run under it may call back into the channel.
    std::recursive_mutex lock;
    std::thread connectThread;
    // The client of the last successful connect (it stays after that connection ended).
    std::shared_ptr<vws::WebSocketClient> client;
    // The client being connected, so that a stop can make its Connect fail.
    std::shared_ptr<vws::WebSocketClient> connecting;
    AutoHandle stopEvent;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> firstConnect{true};
    std::atomic<int> missedHeartbeats{0};
    std::function<void()> connectedHandler;
};

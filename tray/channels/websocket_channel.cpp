/*
 * Runs the life of a reconnecting websocket for a derived channel, which supplies the loop.
 * StartConnectThread resets the shared state and launches that loop, which calls OpenConnection
 * and, after a loss, WaitToReconnect. StopChannel can interrupt either from another thread through
 * the stop flag, the stop event and the two client pointers guarded by the lock.
 */
#include "tray/channels/websocket_channel.h"

#include "platform/win/kernel.h"
#include "tray/runtime/data_center.h"

namespace {

// The websocket client takes a 16-bit port; 0 (which it refuses) stands for one out of range,
// so that a bad proxy setting fails the connect instead of bypassing the proxy.
uint16_t ProxyPort(int32_t port) {
    // A bare cast would wrap, turning 65616 into port 80.
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

WebSocketChannel::WebSocketChannel(QZDataCenter* hub, std::function<void()> connectedHandler)
    : hub(hub), connectedHandler(std::move(connectedHandler)) {}

void WebSocketChannel::StopChannel() {
    // Set before the lock is taken: OpenConnection publishes its client and then tests the flag,
    // so either the stop finds that client or the attempt sees the flag.
    stopFlag = true;
    if (stopEvent) win::SetEvent(stopEvent.Get());
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (client) client->DisConnect();
        // A Connect in progress fails at once; one about to start sees the stop flag first.
        if (connecting) connecting->DisConnect();
    }
    // Joined outside the lock, because the connect thread may need it to finish.
    if (IsRunning() && connectThread.get_id() != std::this_thread::get_id()) connectThread.join();
}

void WebSocketChannel::StartConnectThread(std::function<void()> loop) {
    // Manual reset, so a stop signalled before the wait begins still ends it.
    if (!stopEvent) stopEvent.Reset(win::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    missedHeartbeats = 0;
    firstConnect = true;
    stopFlag = false;
    win::ResetEvent(stopEvent.Get());
    // Started last, as the loop reads the state reset above.
    connectThread = std::thread(std::move(loop));
}

std::shared_ptr<vws::WebSocketClient> WebSocketChannel::OpenConnection(const std::string& url) {
    auto attempt = std::make_shared<vws::WebSocketClient>(this, nullptr);
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        connecting = attempt;
    }
    bool connected = false;
    if (!stopFlag) {
        std::shared_ptr<const QZProxyData> proxy = hub ? hub->GetProxyData() : nullptr;
        if (proxy && proxy->proxyType == 1) {
            attempt->SetProxy(proxy->host, ProxyPort(proxy->port), proxy->userName, proxy->password);
        }
        connected = attempt->Connect(url, {}, kConnectTimeout);
    }
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        connecting.reset();
    }
    return connected && !stopFlag ? attempt : nullptr;
}

bool WebSocketChannel::WaitToReconnect() {
    // A timeout is the normal outcome here; a set event means stop.
    return win::WaitForSingleObject(stopEvent.Get(), kReconnectDelayMs) == win::WAIT_TIMEOUT && !stopFlag;
}

bool WebSocketChannel::DropSilentConnection() {
    if (missedHeartbeats < kMaxMissedHeartbeats) return false;
    // The dropped client stays in place, so without this reset the next heartbeat would disconnect
    // it again.
    missedHeartbeats = 0;
    client->DisConnect();
    return true;
}

void WebSocketChannel::AnnounceConnection() {
    // The exchange lets one connection per start through; reconnects find false.
    if (firstConnect.exchange(false) && connectedHandler) connectedHandler();
}

bool WebSocketChannel::OnBinary(void*, const char*, size_t) {
    return false;
}

void WebSocketChannel::OnPong(void*, const char*, size_t) {
    missedHeartbeats = 0;
}

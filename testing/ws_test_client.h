// A websocket client on Beast for the websocket server's own tests. Every operation runs on the
// calling thread and gives up after a bounded real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/recorded_request.h"

namespace testing_support {

class WsTestClient {
public:
    struct Message {
        bool text = true;
        std::string data;
    };

    WsTestClient();
    ~WsTestClient();

    // Connects to 127.0.0.1:port and upgrades. With a CA (PEM) it speaks TLS and checks the
    // server's certificate against it for `host`. Empty on success, else the error.
    std::string Connect(uint16_t port, const std::string& path, const std::string& caPem = {},
                        const std::string& host = "127.0.0.1", const HttpHeaders& extra = {},
                        std::chrono::milliseconds limit = std::chrono::seconds(5));

    bool Text(const std::string& text);
    bool Binary(const std::string& bytes);
    // One text message in several frames.
    bool Fragments(const std::vector<std::string>& parts);
    bool Ping(const std::string& payload);
    // Sends a close frame and waits for the server's.
    bool Close(uint16_t code = 1000, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The next message; control frames met on the way are noted in Controls(). None on error, close
    // or when nothing comes within the limit.
    std::optional<Message> Read(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // "ping:<payload>", "pong:<payload>", "close:<code>" in arrival order.
    std::vector<std::string> Controls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support

// Test support for the websocket client: a listener that records what it hears, the client's
// read loop on a thread of its own, and a scoped trust setting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/websocket/websocket_client.h"
#include "platform/win/trust.h"

namespace vws_testing {

// Events as "status:<n>", "text:<data>", "binary:<data>", "pong:<data>".
class RecordingListener : public vws::IWebSocket {
public:
    void OnStatus(void*, vws::WebSocketStatus status) override { Add("status:" + std::to_string(status)); }
    void OnText(void*, const char* data, size_t length) override {
        const std::string text(data, length);
        Add("text:" + text);
        if (onText) onText(text);
    }
    bool OnBinary(void*, const char* data, size_t length) override {
        Add("binary:" + std::string(data, length));
        return false;
    }
    void OnPong(void*, const char* data, size_t length) override { Add("pong:" + std::string(data, length)); }

    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    // Events other than status changes.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (auto& e : Events()) {
            if (e.rfind("status:", 0) != 0) out.push_back(e);
        }
        return out;
    }
    bool WaitForMessages(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, limit, [&] {
            size_t count = 0;
            for (auto& e : events_) count += e.rfind("status:", 0) != 0;
            return count >= n;
        });
    }

    // Runs on the Run thread inside OnText.
    std::function<void(const std::string&)> onText;

private:
    void Add(std::string event) {
        std::lock_guard<std::mutex> g(m_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    mutable std::mutex m_;
    mutable std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The client's Run on a thread; joined at the end of the scope.
class RunThread {
public:
    explicit RunThread(vws::WebSocketClient& client)
        : thread_([this, &client] {
              client.Run();
              std::lock_guard<std::mutex> g(m_);
              done_ = true;
              cv_.notify_all();
          }) {}
    ~RunThread() { thread_.join(); }

    // Real-time bounded wait for Run to return.
    bool WaitDone(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, limit, [&] { return done_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

class ScopedTrust {
public:
    explicit ScopedTrust(const std::string& caFile) : before_(win::TrustedCaFile()) {
        win::SetTrustedCaFile(caFile);
    }
    ~ScopedTrust() { win::SetTrustedCaFile(before_); }

private:
    std::string before_;
};

class ScopedTimeLimits {
public:
    explicit ScopedTimeLimits(const vws::TimeLimits& limits) : before_(vws::GetTimeLimits()) {
        vws::SetTimeLimits(limits);
    }
    ~ScopedTimeLimits() { vws::SetTimeLimits(before_); }

private:
    vws::TimeLimits before_;
};

}  // namespace vws_testing

// Test support of the channel: a private runtime folder per test process (the named objects of
// parallel test runs stay apart), the station program as the peer, message pumping.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/messages.h"
#include "tray/ipc/station_ipc_channel.h"

namespace ipc_testing {

inline void UsePrivateRuntimeFolder() {
    static const bool once = [] {
        char pattern[] = "/tmp/vesk-ipc-test-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir) setenv("XDG_RUNTIME_DIR", dir, 1);
        return dir != nullptr;
    }();
    (void)once;
}

#ifndef VESK_STATION_EXE
#define VESK_STATION_EXE ""
#endif
inline bool HaveStation() {
    return VESK_STATION_EXE[0] != '\0';
}

inline void Pump() {
    win::MSG msg;
    while (win::PeekMessageW(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
}

// Pumps until `done` holds (10 s at most).
template <class F>
bool PumpUntil(F done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The station program running one channel script; the calling thread keeps pumping.
class Peer {
public:
    Peer(const std::string& programFolder, const std::string& script) {
        const std::string command = std::string("'") + VESK_STATION_EXE + "' --program-folder '" +
                                    programFolder + "' ipc '" + script + "' 2>&1";
        thread_ = std::thread([this, command] {
            FILE* pipe = popen(command.c_str(), "r");
            if (pipe) {
                char buffer[4096];
                while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output_.append(buffer, n);
                status_ = pclose(pipe);
            }
            done_ = true;
        });
    }
    ~Peer() { Finish(); }
    // Pumps until the program ended; its output.
    const std::string& Finish() {
        PumpUntil([this] { return done_.load(); }, 30000);
        if (thread_.joinable()) thread_.join();
        return output_;
    }
    bool Done() const { return done_; }
    int Status() const { return status_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::string output_;
    int status_ = -1;
};

// What the owner of a channel heard, on its own thread.
struct Heard {
    struct Data {
        uint32_t id;
        std::vector<uint8_t> bytes;
        bool null;
    };
    std::vector<Data> data;
    std::vector<int> states;

    static void OnData(void* context, uint32_t id, const void* bytes, uint32_t length) {
        auto* self = static_cast<Heard*>(context);
        const auto* p = static_cast<const uint8_t*>(bytes);
        self->data.push_back(
            {id, p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>(), p == nullptr});
    }
    static void OnState(void* context, int state) { static_cast<Heard*>(context)->states.push_back(state); }
    size_t Count(int state) const {
        size_t n = 0;
        for (int s : states) n += s == state;
        return n;
    }
};

}  // namespace ipc_testing

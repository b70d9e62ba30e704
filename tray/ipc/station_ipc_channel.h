// The channel between the tray program and the main client on one logon session.
//
// A named 68-byte shared state lists each side's receive window and process id; messages travel
// as WM_COPYDATA frames of 1040 bytes between the receive windows, larger payloads as spill
// files whose path is sent. A watcher thread notices the peer appearing, the state changing and
// the peer ending, and posts each notice to the own receive window, so both callbacks run on the
// thread that started the channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "tray/runtime/auto_handle.h"

constexpr uint32_t kStationIpcMagic = 0x515A4950;
constexpr uint32_t kStationIpcVersion = 1;
constexpr uint32_t kStationIpcDataSize = 1024;

enum StationIpcId : uint32_t {
    IpcActivate = 1,
    IpcTrayExit = 2,
    IpcStateChanged = 4,
    IpcJump = 5,
    IpcClientOpenState = 6,
    IpcAutoStart = 7,
    IpcLoginChanged = 8,
    IpcEvent = 9,
};

enum StationIpcKind : uint32_t { IpcInlineData = 1, IpcSpillFile = 2 };

// State notices (wParam of the inner message).
enum StationIpcStateKind : int { IpcStateSharedChanged = 1, IpcStatePeerEnded = 2, IpcStatePeerFound = 3 };

struct StationIpcState {
    uint32_t magic;
    uint32_t version;
    uint32_t changeCounter;
    uint32_t size;
    uint32_t trayWindow;
    uint32_t clientWindow;
    uint32_t trayProcessId;
    uint32_t clientProcessId;
    uint8_t reserved[36];
};
static_assert(sizeof(StationIpcState) == 68);

struct StationIpcFrame {
    uint32_t magic;
    uint32_t messageId;
    uint32_t kind;
    uint32_t length;
    uint8_t data[kStationIpcDataSize];
};
static_assert(sizeof(StationIpcFrame) == 1040);

// Payload of IpcJump: key and URL as zero-terminated UTF-8 in fixed fields.
constexpr size_t kIpcJumpKeyBytes = 64;
constexpr size_t kIpcJumpUrlBytes = 960;
// False (nothing built) when the key or the URL does not fit its field with its terminating zero:
// a cut key or URL would open another page than the one asked for.
bool BuildIpcJumpPayload(const std::string& keyUtf8, const std::string& urlUtf8,
                         uint8_t out[kStationIpcDataSize]);

// The tray program's single-instance lock (the channel's instance mutex), taken by the process
// before anything else runs and kept until it ends. False when another process holds it; true
// at once when this process holds it already. A tray-side Start uses the lock the process
// holds, and makes its own only when the process holds none.
bool AcquireTrayInstanceLock();
bool HoldsTrayInstanceLock();
void ReleaseTrayInstanceLock();

using StationIpcDataCallback = void (*)(void* context, uint32_t messageId, const void* data, uint32_t length);
using StationIpcStateCallback = void (*)(void* context, int stateKind);

class StationIpcChannel {
public:
    StationIpcChannel() = default;
    ~StationIpcChannel();
    StationIpcChannel(const StationIpcChannel&) = delete;
    StationIpcChannel& operator=(const StationIpcChannel&) = delete;

    bool Start(StationIpcDataCallback dataCallback, StationIpcStateCallback stateCallback, void* context);
    void Stop();
    bool Send(uint32_t messageId, const void* data, uint32_t length, uint32_t timeoutMs);
    bool SendFrame(uint32_t messageId, uint32_t kind, const void* data, uint32_t length, uint32_t timeoutMs);
    bool IsPeerAlive();
    bool Snapshot(StationIpcState* out);

    // Largest spill file the receiver reads.
    static constexpr uint32_t kMaxSpillBytes = 16u << 20;

    win::HWND ReceiveWindow() const { return recvWnd_; }
    const std::wstring& SpillFolder() const { return spillFolder_; }

private:
    bool PublishSelf();
    bool ClearSpillFolder();
    bool CreateReceiveWindow();
    static win::LRESULT WndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnCopyData(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    bool StartWatcher();
    static unsigned WatcherThread(void* param);
    bool FindPeer();
    void PostState(int stateKind);

    bool Lock();
    void Unlock();
    StationIpcState* State() const { return static_cast<StationIpcState*>(view_); }
    void ReceiveSpill(uint32_t messageId, const uint8_t* data, uint32_t length);

    int role_ = 0;
    StationIpcDataCallback dataCallback_ = nullptr;
    StationIpcStateCallback stateCallback_ = nullptr;
    void* context_ = nullptr;
    AutoHandle instanceMutex_;
    AutoHandle mapping_;
    AutoHandle lockMutex_;
    AutoHandle changedEvent_;
    AutoHandle stopEvent_;
    AutoHandle peerProcess_;
    AutoHandle watcherThread_;
    void* view_ = nullptr;
    win::HWND recvWnd_;
    win::UINT innerMessage_ = 0;
    uint32_t peerProcessId_ = 0;
    std::wstring spillFolder_;
};

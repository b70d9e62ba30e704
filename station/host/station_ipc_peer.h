// The main client's side of the tray program's channel: it joins (or creates) the shared state,
// publishes its receive window and process id, takes the tray's frames and sends its own.
// Only the shared formats bind the two sides; the layouts are spelled out here again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

struct StationIpcReceived {
    uint32_t messageId = 0;
    uint32_t kind = 0;
    uint32_t length = 0;        // the frame's length field
    std::vector<uint8_t> data;  // kind 1: the whole 1024-byte field; kind 2: the spill file's contents
    std::string spillName;      // file name of a spill file, for kind 2
    bool spillDeleted = false;
};

class StationIpcPeer {
public:
    StationIpcPeer() = default;
    ~StationIpcPeer();
    StationIpcPeer(const StationIpcPeer&) = delete;
    StationIpcPeer& operator=(const StationIpcPeer&) = delete;

    bool Open();
    void Close();  // clears the own slots, as a clean exit does
    // One frame to the tray's receive window.
    bool SendFrame(uint32_t messageId, uint32_t kind, const std::vector<uint8_t>& payload,
                   uint32_t timeoutMs);
    // A payload too big for a frame, through a spill file in the folder Data\traymsg.
    bool SendSpill(uint32_t messageId, const std::vector<uint8_t>& payload, uint32_t timeoutMs);
    // Any WM_COPYDATA block with any sender window, to see what the tray refuses.
    bool SendRaw(const std::vector<uint8_t>& block, win::HWND sender, uint32_t timeoutMs, bool* taken);
    // Pumps the own message queue until `count` frames arrived or `limitMs` (real time) passed.
    bool WaitReceived(size_t count, int limitMs);

    const std::vector<StationIpcReceived>& Received() const { return received_; }
    // Called with each frame as it is taken (sent messages are handled inside the wait for a
    // message, which does not return for them).
    std::function<void(const StationIpcReceived&)> onReceived;
    win::HWND ReceiveWindow() const { return recvWnd_; }

private:
    static win::LRESULT WndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnMessage(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    bool Lock();
    void Unlock();
    uint32_t TrayWindow();

    win::HANDLE lock_ = nullptr;
    win::HANDLE mapping_ = nullptr;
    win::HANDLE changed_ = nullptr;
    uint8_t* view_ = nullptr;
    win::HWND recvWnd_;
    std::vector<StationIpcReceived> received_;
    unsigned long spillCounter_ = 0;
};

// The main client's side of the channel for as long as the program runs (the station started
// without arguments, as the tray program starts the main client): prints "open window=.. pid=.."
// and then each frame as it arrives: "activate", "jump key=<key> url=<url>", "tray exit" or
// "recv id=..".
int RunStationIpcClient();

// Runs a script of steps separated by ';' against the tray program and prints what happens
// (the station's "ipc" command). Returns the exit status.
int RunStationIpcScript(const std::string& script);

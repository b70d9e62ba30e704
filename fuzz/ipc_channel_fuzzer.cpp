// The channel's WM_COPYDATA blocks and spill files, as they reach the tray program's receive
// window from the main client's window. An input is the 1040-byte block (cut or zero-filled)
// and then the spill file's bytes; the block of a spill names a path relative to the program
// folder, which the sender's side writes as the full path.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "tray/ipc/ipc_testing.h"
#include "tray/ipc/station_ipc_channel.h"

namespace {

size_t g_heard = 0;

void OnData(void*, uint32_t, const void* data, uint32_t length) {
    // Everything handed on must be readable to its stated length.
    const auto* bytes = static_cast<const volatile uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) (void)bytes[i];
    ++g_heard;
}
void OnState(void*, int) {}

struct Channel {
    Channel() {
        ipc_testing::UsePrivateRuntimeFolder();
        fuzz_support::Folder();
        if (!channel.Start(&OnData, &OnState, nullptr)) __builtin_trap();
        mapping = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 68,
                                          L"Local\\VeskStation.Ipc.State.v1");
        auto* state =
            static_cast<StationIpcState*>(win::MapViewOfFile(mapping, win::FILE_MAP_ALL_ACCESS, 0, 0, 68));
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = L"FuzzClientWnd";
        win::RegisterClassExW(&wc);
        client = win::CreateWindowExW(0, L"FuzzClientWnd", L"", 0, 0, 0, 0, 0, win::HWND(), nullptr, nullptr,
                                      nullptr);
        state->clientWindow = client.value;
        win::UnmapViewOfFile(state);
    }
    StationIpcChannel channel;
    win::HANDLE mapping = nullptr;
    win::HWND client;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Channel* c = new Channel();  // for the whole run
    static const std::string root = fuzz_support::Folder().bin().string() + "/";
    StationIpcFrame frame{};
    std::memcpy(&frame, data, std::min(size, sizeof frame));
    if (size > sizeof frame) {
        fuzz_support::Folder().Write("Data/traymsg/ipc_7_1.tmp",
                                     std::string(reinterpret_cast<const char*>(data) + sizeof frame,
                                                 size - sizeof frame));
    }
    if (frame.kind == IpcSpillFile) {
        const std::string relative(reinterpret_cast<const char*>(frame.data), strnlen(reinterpret_cast<const char*>(frame.data), sizeof frame.data));
        const std::string full = (root + relative).substr(0, sizeof frame.data);
        std::memset(frame.data, 0, sizeof frame.data);
        std::memcpy(frame.data, full.data(), full.size());
        frame.length = static_cast<uint32_t>(std::min<size_t>(sizeof frame.data, root.size() + frame.length));
    }
    win::COPYDATASTRUCT cds;
    cds.cbData = sizeof frame;
    cds.lpData = &frame;
    win::SendMessageW(c->channel.ReceiveWindow(), win::WM_COPYDATA, c->client.value,
                      reinterpret_cast<win::LPARAM>(&cds));
    // The state notices the watcher posts meanwhile.
    ipc_testing::Pump();
    return 0;
}

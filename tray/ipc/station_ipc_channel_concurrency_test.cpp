/*
 * Runs a channel against a thread that plays the client by writing the shared state directly. That
 * thread repeats lock, write, unlock and signal, while the main thread starts and stops a channel
 * up to five times and pumps messages for its notices. Both meet in the named objects, so the
 * private runtime folder is set before either creates one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/system.h"
#include "testing/temp_program_folder.h"
#include "tray/ipc/ipc_testing.h"
#include "tray/ipc/station_ipc_channel.h"

namespace {

using ipc_testing::Heard;
using ipc_testing::PumpUntil;

// Another party keeps publishing itself under the shared lock while the tray's user-interface
// thread reads the state and its watcher finds the peer, posts notices and is stopped.
TEST(StationIpcChannelConcurrency, PublishingPeerRacesWatcherAndOwnerThroughStartAndStop) {
    ipc_testing::UsePrivateRuntimeFolder();
    testing_support::TempProgramFolder folder;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread publisher([&] {
        win::HANDLE lock = win::CreateMutexW(nullptr, FALSE, L"Local\\VeskStation.Ipc.Lock.v1");
        win::HANDLE mapping = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE,
                                                      0, 68, L"Local\\VeskStation.Ipc.State.v1");
        auto* state =
            static_cast<StationIpcState*>(win::MapViewOfFile(mapping, win::FILE_MAP_ALL_ACCESS, 0, 0, 68));
        win::HANDLE changed = win::CreateEventW(nullptr, FALSE, FALSE, L"Local\\VeskStation.Ipc.Changed.v1");
        while (!stop) {
            if (win::WaitForSingleObject(lock, 5000) == win::WAIT_OBJECT_0) {
                // Magic and version are not written here, so the first Start finds zeros and
                // resets the state; a later round lists the process id again.
                ++state->changeCounter;
                state->clientProcessId = win::GetCurrentProcessId();  // alive for the whole test
                // With an id but no window the peer counts as found and alive, yet cannot be sent
                // to.
                state->clientWindow = 0;
                win::ReleaseMutex(lock);
            }
            win::SetEvent(changed);
            ++rounds;
            std::this_thread::yield();
        }
        win::UnmapViewOfFile(state);
        for (win::HANDLE h : {changed, mapping, lock}) win::CloseHandle(h);
    });

    for (int cycle = 0; cycle < 5; ++cycle) {
        // Declared before the channel and so destroyed after it, since the callbacks use its
        // address.
        Heard heard;
        StationIpcChannel channel;
        ASSERT_TRUE(channel.Start(&Heard::OnData, &Heard::OnState, &heard));
        // The publisher must finish at least 21 more rounds while this channel runs.
        const int start = rounds;
        const bool heardEnough = PumpUntil([&] {
            return heard.Count(IpcStatePeerFound) >= 1 && heard.Count(IpcStateSharedChanged) >= 3 &&
                   rounds > start + 20;
        });
        EXPECT_TRUE(heardEnough) << heard.states.size() << " notices (first "
                                 << (heard.states.empty() ? 0 : heard.states[0]) << "), " << rounds - start
                                 << " rounds";
        // Leaves just the loop, so the publisher is still stopped and joined below.
        if (!heardEnough) break;
        EXPECT_EQ(heard.Count(IpcStatePeerFound), 1u);  // found once, then known
        StationIpcState s;
        EXPECT_TRUE(channel.Snapshot(&s));
        EXPECT_TRUE(channel.IsPeerAlive());
        EXPECT_FALSE(channel.Send(IpcActivate, nullptr, 0, 100));  // no client window listed
        channel.Stop();
    }
    stop = true;
    publisher.join();
}

}  // namespace

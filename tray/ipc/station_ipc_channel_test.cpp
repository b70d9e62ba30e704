/*
 * Exercises the tray's end of the channel from three sides: a client process driven by a short
 * script, blocks sent by hand from a fake window, and a second view of the shared state. The
 * fixture's tests start a channel with the callbacks of Heard, which records the messages and
 * state notices, and compare that record with the client's printed output and the state's slots. A
 * test waits in PumpUntil for a notice before it relies on it. The last test needs no channel and
 * checks only how the jump payload is laid out.
 */
#include "tray/ipc/station_ipc_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <signal.h>

#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "testing/temp_program_folder.h"
#include "tray/ipc/ipc_testing.h"

namespace fs = std::filesystem;
using ipc_testing::Heard;
using ipc_testing::Peer;
using ipc_testing::PumpUntil;

namespace {

// Two lowercase digits for each byte, with no separators, which is the form the client prints
// after "data="; the bytes 78 79 give "7879", and no bytes give an empty string.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Two digits and the terminator.
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// A second view of the shared state, as another party sees it.
class StateView {
public:
    StateView() {
        // A named mapping that exists already is opened, not replaced, so this works before or
        // after the channel has made its own. The name and the 68 bytes must match the channel's,
        // or the view would show some other memory.
        mapping_ = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 68,
                                           L"Local\\VeskStation.Ipc.State.v1");
        view_ =
            static_cast<StationIpcState*>(win::MapViewOfFile(mapping_, win::FILE_MAP_ALL_ACCESS, 0, 0, 68));
    }
    ~StateView() {
        win::UnmapViewOfFile(view_);
        win::CloseHandle(mapping_);
    }
    // Live memory: a read through it sees what the channel or a client wrote last, and a write is
    // seen by them. Copy() freezes the values for later comparison.
    StationIpcState* operator->() { return view_; }
    StationIpcState Copy() const { return *view_; }

private:
    win::HANDLE mapping_ = nullptr;
    StationIpcState* view_ = nullptr;
};

// The channel is given a pointer to heard_, so channel_ is declared last: members are destroyed in
// reverse order, and the record and the folder outlive it.
class StationIpcChannelTest : public ::testing::Test {
protected:
    StationIpcChannelTest() { ipc_testing::UsePrivateRuntimeFolder(); }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test tries to launch a program
        // that is not there.
        if (!ipc_testing::HaveStation()) GTEST_SKIP() << "the station program is not built";
    }
    std::string Folder() const { return folder_.bin().string(); }
    testing_support::TempProgramFolder folder_;
    Heard heard_;
    StationIpcChannel channel_;
};

TEST_F(StationIpcChannelTest, EveryMessageCrossesBetweenTheTwoProgramsWithItsLayout) {
    // A file with a spill file's name in the spill folder before the start: Start has to remove
    // it, while the folder itself stays in use.
    const fs::path leftover = folder_.Write("Data/traymsg/ipc_1_1.tmp", "from an earlier run");
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    EXPECT_FALSE(fs::exists(leftover));
    // "wait 6" holds the client back until the six sends below have arrived, so a send added or
    // removed there changes this number too. "send 8" and "send 4" carry no payload, and "spill 9
    // 3000" passes 3000 bytes through a file.
    Peer peer(Folder(),
              "wait 6;send 6 01000000;send 7 00000000;send 8 ;send 9 0500000007000000;send 4 ;spill 9 3000;"
              "send 77 ab");
    // The sends below need a client to go to, so its arrival is awaited first.
    ASSERT_TRUE(PumpUntil([&] { return heard_.Count(IpcStatePeerFound) == 1; }));
    EXPECT_TRUE(channel_.IsPeerAlive());

    uint8_t jump[kStationIpcDataSize];
    ASSERT_TRUE(BuildIpcJumpPayload("page.home", "https://example.test/a?b=1", jump));
    // The two sides of the inline limit: 1024 bytes still travel inside the block, 1025 need a
    // spill file.
    std::vector<uint8_t> exact(1024), over(1025);
    // A period of 251 does not divide 256 or 1024, so a chunk that is shifted or repeated by such
    // a step shows up as different bytes.
    for (size_t i = 0; i < over.size(); ++i) over[i] = static_cast<uint8_t>(i % 251);
    exact.assign(over.begin(), over.begin() + 1024);
    EXPECT_TRUE(channel_.SendFrame(IpcActivate, IpcInlineData, nullptr, 0, 3000));
    EXPECT_TRUE(channel_.Send(IpcTrayExit, nullptr, 0, 3000));
    EXPECT_TRUE(channel_.Send(IpcJump, jump, sizeof jump, 1000));
    EXPECT_TRUE(channel_.Send(42, exact.data(), 1024, 3000));
    EXPECT_TRUE(channel_.Send(43, over.data(), 1025, 3000));
    EXPECT_TRUE(channel_.Send(44, "xy", 2, 3000));
    const std::string out = peer.Finish();
    // The client's output is attached to the failures, because it tells which step of the script
    // went wrong.
    ASSERT_EQ(peer.Status(), 0) << out;

    // The client's side: ids, kinds, lengths, zero fill and the jump's two fields.
    EXPECT_NE(out.find("recv id=1 kind=1 len=0 zerofill=1 data=\n"), std::string::npos) << out;
    EXPECT_NE(out.find("recv id=2 kind=1 len=0 zerofill=1 data=\n"), std::string::npos);
    std::vector<uint8_t> jumpBytes(jump, jump + sizeof jump);
    EXPECT_NE(out.find("recv id=5 kind=1 len=1024 zerofill=1 data=" + Hex(jumpBytes) + "\n"),
              std::string::npos);
    // The URL starts at offset 64, behind the key's field; 27 is its 26 characters and the
    // terminator.
    EXPECT_EQ(std::memcmp(jump + 64, "https://example.test/a?b=1", 27), 0);
    EXPECT_NE(out.find("recv id=42 kind=1 len=1024 zerofill=1 data=" + Hex(exact) + "\n"), std::string::npos);
    EXPECT_NE(out.find("recv id=44 kind=1 len=2 zerofill=1 data=7879\n"), std::string::npos);
    unsigned long sum = 0;
    // Each byte is weighted by its position, so swapped bytes change the sum, which a plain total
    // would miss. The client has to compute it the same way.
    for (size_t i = 0; i < over.size(); ++i) sum += (i + 1) * over[i];
    // Kind 2 marks a spill, and len is the payload's 1025 bytes, not the length of the path. The
    // file name carries the sender's process id and then a counter.
    const std::string spill =
        "recv id=43 kind=2 len=1025 name=ipc_" + std::to_string(win::GetCurrentProcessId()) + "_";
    const size_t at = out.find(spill);
    ASSERT_NE(at, std::string::npos) << out;
    // The counter's value is not fixed, so its digits are stepped over: at least one must be
    // there, and the rest of the line is compared exactly.
    const size_t counterEnd = out.find_first_not_of("0123456789", at + spill.size());
    EXPECT_GT(counterEnd, at + spill.size());
    EXPECT_EQ(out.substr(counterEnd, out.find('\n', at) - counterEnd),
              ".tmp deleted=1 sum=" + std::to_string(sum));

    // The tray's side: every client-to-tray message, the spill file read and deleted.
    ASSERT_EQ(heard_.data.size(), 7u) << out;
    const struct {
        uint32_t id;
        std::string hex;
    } expected[] = {{6, "01000000"}, {7, "00000000"}, {8, ""},   {9, "0500000007000000"},
                    {4, ""},         {9, ""},         {77, "ab"}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(heard_.data[i].id, expected[i].id) << i;
        // Entry 5 is the spilled message; its 3000 bytes are compared as a whole further down, so
        // its empty hex is only a filler.
        if (i != 5) {
            EXPECT_EQ(Hex(heard_.data[i].bytes), expected[i].hex) << i;
        }
    }
    EXPECT_TRUE(heard_.data[2].null);  // no payload: null data
    // The pattern the client writes for a spill, the same i % 251 as above.
    std::vector<uint8_t> big(3000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
    EXPECT_EQ(heard_.data[5].bytes, big);
    EXPECT_TRUE(fs::is_empty(folder_.bin() / "Data" / "traymsg"));

    // The client ended: one notice, its slots cleared, sends fail.
    ASSERT_TRUE(PumpUntil([&] { return heard_.Count(IpcStatePeerEnded) == 1; }));
    StationIpcState s;
    ASSERT_TRUE(channel_.Snapshot(&s));
    // Only the client's slots are emptied; the tray's own two stay published, as the channel is
    // still running.
    EXPECT_EQ(s.clientWindow, 0u);
    EXPECT_EQ(s.clientProcessId, 0u);
    EXPECT_EQ(s.trayWindow, channel_.ReceiveWindow().value);
    EXPECT_EQ(s.trayProcessId, win::GetCurrentProcessId());
    EXPECT_FALSE(channel_.IsPeerAlive());
    EXPECT_FALSE(channel_.Send(IpcActivate, nullptr, 0, 300));
    EXPECT_FALSE(channel_.Send(43, over.data(), 1025, 300));  // its spill file goes again
    EXPECT_TRUE(fs::is_empty(folder_.bin() / "Data" / "traymsg"));
}

// Sends nine raw blocks whose fields are the block's size, magic, payload length, kind and sender.
// A whole block is 1040 bytes, a 16-byte header and 1024 of data, so 1039 and 1041 fail. The
// others fail on a missing data part, no block at all, a magic one too high, a length of 1025 over
// the 1024 limit, the unknown kind 3 and an absent sender.
TEST_F(StationIpcChannelTest, MalformedAndForeignBlocksAreRefused) {
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    // Each "raw" sends a block with id 9; only the last, well-formed one is taken.
    Peer peer(Folder(),
              "raw 1039 515A4950 4 1 self;raw 1041 515A4950 4 1 self;raw 16 515A4950 0 1 self;"
              "raw 0 515A4950 0 1 self;raw 1040 515A4951 4 1 self;raw 1040 515A4950 1025 1 self;"
              "raw 1040 515A4950 4 3 self;raw 1040 515A4950 4 1 none;raw 1040 515A4950 4 1 self");
    const std::string out = peer.Finish();
    ASSERT_EQ(peer.Status(), 0) << out;
    std::vector<std::string> taken;
    // The marker " ok taken=" is 10 characters long, so the flag is the character at + 10.
    for (size_t at = out.find(" ok taken="); at != std::string::npos; at = out.find(" ok taken=", at + 1))
        taken.push_back(out.substr(at + 10, 1));
    EXPECT_EQ(taken, (std::vector<std::string>{"0", "0", "0", "0", "0", "0", "0", "0", "1"})) << out;
    // The client's flags alone could mislead, so the tray's record must also show just one
    // message.
    ASSERT_EQ(heard_.data.size(), 1u);
    EXPECT_EQ(Hex(heard_.data[0].bytes), "01020304");
}

// A spill path names a file that the receiver deletes: only the channel's own spill files count.
TEST_F(StationIpcChannelTest, SpillPathsOutsideTheSpillFormAreNeitherReadNorDeleted) {
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    StateView state;
    win::WNDCLASSEXW wc;
    // The fake client only has to exist as a window; it handles nothing itself.
    wc.lpfnWndProc = &win::DefWindowProcW;
    wc.lpszClassName = L"FakeClientWnd";
    win::RegisterClassExW(&wc);
    const win::HWND fake =
        win::CreateWindowExW(0, L"FakeClientWnd", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Registers the fake window as the client by hand, as a block is refused when its sender is
    // not accepted. The paths are then the only thing that decides the cases below.
    state->clientWindow = fake.value;

    // One file outside the spill folder, one with a spill name in the wrong folder, and one that
    // has both the folder and the name right.
    const fs::path victim = folder_.Write("keep.txt", "precious");
    const fs::path lookalike = folder_.Write("Data/other/ipc_1_1.tmp", "x");
    const fs::path good = folder_.Write("Data/traymsg/ipc_9_9.tmp", "spilled");
    // The third path begins in the spill folder but climbs out of it to keep.txt, so comparing the
    // start of the path is not enough. The accepted path comes last, which makes it the last
    // record when its content is checked.
    const struct {
        std::string path;
        bool taken;
    } cases[] = {
        {victim.string(), false},
        {lookalike.string(), false},
        {(folder_.bin() / "Data/traymsg/../../keep.txt").string(), false},
        {(folder_.bin() / "Data/traymsg/ipc_9_9.tmp").string(), true},
    };
    for (const auto& c : cases) {
        StationIpcFrame frame{};
        frame.magic = kStationIpcMagic;
        frame.messageId = 9;
        frame.kind = IpcSpillFile;
        // A spill block's length counts the path's terminator, which is copied along with it.
        frame.length = static_cast<uint32_t>(c.path.size() + 1);
        std::memcpy(frame.data, c.path.c_str(), c.path.size() + 1);
        win::COPYDATASTRUCT cds;
        cds.cbData = sizeof frame;
        cds.lpData = &frame;
        const size_t before = heard_.data.size();
        // SendMessageW returns only after the window procedure has handled the block, so the
        // record can be counted right away, without pumping.
        win::SendMessageW(channel_.ReceiveWindow(), win::WM_COPYDATA, fake.value,
                          reinterpret_cast<win::LPARAM>(&cds));
        EXPECT_EQ(heard_.data.size() - before, c.taken ? 1u : 0u) << c.path;
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(lookalike));
    EXPECT_FALSE(fs::exists(good));
    ASSERT_FALSE(heard_.data.empty());
    EXPECT_EQ(std::string(heard_.data.back().bytes.begin(), heard_.data.back().bytes.end()), "spilled");
    win::DestroyWindow(fake);
}

TEST_F(StationIpcChannelTest, SecondChannelFailsAndLeavesTheFirstUntouched) {
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    StationIpcState before;
    ASSERT_TRUE(channel_.Snapshot(&before));
    StationIpcChannel second;
    EXPECT_FALSE(second.Start(&Heard::OnData, &Heard::OnState, &heard_));
    EXPECT_FALSE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));  // already started
    StationIpcState after;
    ASSERT_TRUE(channel_.Snapshot(&after));
    // Compares all the bytes, so even a bumped change counter from the refused starts would show.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Once the first stops, the instance is free again and its slots are gone.
    channel_.Stop();
    // A second Stop must do nothing.
    channel_.Stop();
    StateView view;
    EXPECT_EQ(view->trayWindow, 0u);
    EXPECT_EQ(view->trayProcessId, 0u);
    EXPECT_TRUE(second.Start(&Heard::OnData, &Heard::OnState, &heard_));
}

TEST_F(StationIpcChannelTest, AStartUsesTheInstanceLockTheProcessHolds) {
    ASSERT_TRUE(AcquireTrayInstanceLock());
    // Taking the lock again succeeds but is not counted: the single release further down gives it
    // up.
    EXPECT_TRUE(AcquireTrayInstanceLock());  // held already
    EXPECT_TRUE(HoldsTrayInstanceLock());
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    channel_.Stop();
    // The lock outlives the channel: a second start still finds it held by the process.
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    channel_.Stop();
    ReleaseTrayInstanceLock();
    EXPECT_FALSE(HoldsTrayInstanceLock());
    // Without the process's lock a start takes the instance mutex itself, which then refuses the lock.
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    EXPECT_FALSE(AcquireTrayInstanceLock());
    channel_.Stop();
    // Stop has released the mutex that the start took, so the lock is free again.
    EXPECT_TRUE(AcquireTrayInstanceLock());
    // The lock belongs to the process, not to the fixture, so it is given back for later tests in
    // the same run.
    ReleaseTrayInstanceLock();
}

TEST_F(StationIpcChannelTest, AStateOfAnotherFormIsResetAndReservedBytesAreZero) {
    StateView view;
    // The magic is right and only the version differs, so the version alone must cause the reset.
    // The view stays open, which keeps these planted values alive until Start looks at them.
    view->magic = kStationIpcMagic;
    view->version = 2;
    view->changeCounter = 50;
    view->clientProcessId = 1234;
    std::memset(view->reserved, 0xEE, sizeof view->reserved);
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    const StationIpcState s = view.Copy();
    EXPECT_EQ(s.magic, kStationIpcMagic);
    EXPECT_EQ(s.version, 1u);
    EXPECT_EQ(s.size, 68u);
    EXPECT_EQ(s.changeCounter, 2u);  // fresh state 1, then the tray's publish
    EXPECT_EQ(s.clientProcessId, 0u);
    for (uint8_t b : s.reserved) EXPECT_EQ(b, 0);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&s);
    // Read as bytes in little-endian order, the magic 0x515A4950 is 50 49 5A 51, the letters P, I,
    // Z, Q.
    EXPECT_EQ(std::string(raw, raw + 4), "PIZQ");
}

TEST_F(StationIpcChannelTest, AClientThatStartedFirstIsJoinedAndItsComingAndGoingIsHeard) {
    StateView view;
    Peer first(Folder(), "stay 20000");
    // The client fills its slots with no tray running; the copy taken next is the base for the
    // counter check.
    ASSERT_TRUE(PumpUntil([&] { return view->clientProcessId != 0; }));
    const StationIpcState joined = view.Copy();
    ASSERT_TRUE(channel_.Start(&Heard::OnData, &Heard::OnState, &heard_));
    const StationIpcState s = view.Copy();
    EXPECT_EQ(s.clientWindow, joined.clientWindow);
    EXPECT_EQ(s.clientProcessId, joined.clientProcessId);
    EXPECT_EQ(s.changeCounter, joined.changeCounter + 2);  // joined, then published
    ASSERT_TRUE(PumpUntil([&] { return heard_.Count(IpcStatePeerFound) >= 1; }));
    EXPECT_EQ(heard_.states.front(), IpcStatePeerFound);

    // The client dies without clearing its slots: the tray hears it once and clears them.
    kill(static_cast<pid_t>(joined.clientProcessId), SIGKILL);
    first.Finish();
    ASSERT_TRUE(PumpUntil([&] { return heard_.Count(IpcStatePeerEnded) == 1; }));
    EXPECT_EQ(view->clientProcessId, 0u);
    EXPECT_EQ(view->clientWindow, 0u);

    // It starts again and publishes itself: found, then changed.
    heard_.states.clear();
    Peer again(Folder(), "stay 300");
    ASSERT_TRUE(PumpUntil([&] { return heard_.Count(IpcStateSharedChanged) >= 1; }));
    EXPECT_EQ(heard_.states.front(), IpcStatePeerFound);
    EXPECT_EQ(heard_.states[1], IpcStateSharedChanged);
    again.Finish();
    ASSERT_TRUE(PumpUntil([&] { return heard_.Count(IpcStatePeerEnded) == 1; }));
}

TEST(IpcJumpPayload, KeyAndUrlMustFitTheirFields) {
    uint8_t out[kStationIpcDataSize];
    const struct {
        // The key's field is 64 bytes and the URL's the remaining 960, each with room for a
        // terminator: 63 and 959 characters just fit, 64 and 960 do not.
        size_t key, url;
        bool fits;
    } cases[] = {{63, 959, true}, {64, 10, false}, {10, 960, false}, {0, 0, true}};
    for (const auto& c : cases) {
        // Fills the buffer with a non-zero byte, so the zeros checked below must come from the
        // builder.
        std::memset(out, 0x55, sizeof out);
        const bool ok = BuildIpcJumpPayload(std::string(c.key, 'k'), std::string(c.url, 'u'), out);
        EXPECT_EQ(ok, c.fits) << c.key << "/" << c.url;
        // After a refusal the buffer's content is left unchecked.
        if (!ok) continue;
        EXPECT_EQ(out[c.key], 0);
        EXPECT_EQ(out[64 + c.url], 0);
        for (size_t i = 64 + c.url; i < sizeof out; ++i) ASSERT_EQ(out[i], 0);
        for (size_t i = c.key; i < 64; ++i) ASSERT_EQ(out[i], 0);
    }
}

}  // namespace

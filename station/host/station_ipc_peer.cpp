/*
 * Plays the client's side of a link between two processes that find each other through a small
 * shared state and talk by WM_COPYDATA. Open writes this side's window and process id into the
 * state under a named mutex, and the tray's window is read from it for sending and for checking
 * senders. Frames have one fixed size; a larger payload travels as a file whose path is in the
 * frame. Arrivals are handled only while this thread pumps messages or waits in a send. Two
 * drivers sit on top: one runs a script of steps, the other prints what arrives.
 */
#include "station/host/station_ipc_peer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "platform/win/files.h"
#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

namespace {

// Stands at offset 0 of both the shared state and each frame; Open resets a state without it and
// OnMessage turns away such a frame.
constexpr uint32_t kMagic = 0x515A4950;
// A header of four 32-bit words (magic, id, kind, length) and the data field: 16 + 1024 = 1040.
constexpr uint32_t kFrameBytes = 1040;
constexpr uint32_t kDataBytes = 1024;
constexpr uint32_t kStateBytes = 68;
// Offsets in the shared state.
constexpr size_t kCounter = 8, kTrayWindow = 16, kClientWindow = 20, kClientPid = 28;

// memcpy allows any alignment. Values are in the machine's own byte order, which both processes
// share.
uint32_t Get32(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
void Put32(uint8_t* p, size_t offset, uint32_t v) {
    std::memcpy(p + offset, &v, 4);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Needs two digits per byte: "0aff" gives 10 and 255, an odd length fails, and empty text gives an
// empty payload.
bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
    if (text.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// The length word is written as given and not taken from the payload, so the raw step can build
// frames whose header doesn't match. Unused data bytes stay zero, which receivers may check.
std::vector<uint8_t> Frame(uint32_t magic, uint32_t id, uint32_t kind, uint32_t length,
                           const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(kFrameBytes, 0);
    Put32(f.data(), 0, magic);
    Put32(f.data(), 4, id);
    Put32(f.data(), 8, kind);
    Put32(f.data(), 12, length);
    if (!payload.empty())
        std::memcpy(f.data() + 16, payload.data(), std::min<size_t>(payload.size(), kDataBytes));
    return f;
}

}  // namespace

StationIpcPeer::~StationIpcPeer() {
    Close();
}

// Waits at most 5 seconds. When it returns false, callers leave the shared state alone and don't
// call Unlock.
bool StationIpcPeer::Lock() {
    return lock_ && win::WaitForSingleObject(lock_, 5000) == win::WAIT_OBJECT_0;
}
void StationIpcPeer::Unlock() {
    win::ReleaseMutex(lock_);
}

// 0 stands for no tray window and also for a state that could not be read, so callers must treat 0
// as nobody there.
uint32_t StationIpcPeer::TrayWindow() {
    if (!view_ || !Lock()) return 0;
    const uint32_t w = Get32(view_, kTrayWindow);
    Unlock();
    return w;
}

// The named objects are created or, if the other side came first, opened. On failure the handles
// made so far stay in the members for Close to release.
bool StationIpcPeer::Open() {
    lock_ = win::CreateMutexW(nullptr, FALSE, L"Local\\VeskStation.Ipc.Lock.v1");
    mapping_ = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                       kStateBytes, L"Local\\VeskStation.Ipc.State.v1");
    if (!lock_ || !mapping_) return false;
    view_ = static_cast<uint8_t*>(win::MapViewOfFile(mapping_, win::FILE_MAP_ALL_ACCESS, 0, 0, kStateBytes));
    // An auto-reset event, at first not signalled: each SetEvent wakes one waiter.
    changed_ = win::CreateEventW(nullptr, FALSE, FALSE, L"Local\\VeskStation.Ipc.Changed.v1");
    if (!view_ || !changed_) return false;
    win::WNDCLASSEXW wc;
    wc.lpfnWndProc = &StationIpcPeer::WndProc;
    wc.lpszClassName = L"VeskStationIpcRecvWnd";
    win::RegisterClassExW(&wc);
    // The last argument hands this object to WndProc, which stores it at WM_NCCREATE.
    recvWnd_ = win::CreateWindowExW(0, L"VeskStationIpcRecvWnd", L"", win::WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, this);
    if (!recvWnd_ || !Lock()) return false;
    // A new mapping is all zero, so whichever side finds no magic sets up the state; a state
    // already in use keeps the other side's slots.
    if (Get32(view_, 0) != kMagic || Get32(view_, 4) != 1) {
        std::memset(view_, 0, kStateBytes);
        Put32(view_, 0, kMagic);
        Put32(view_, 4, 1);
        Put32(view_, 12, kStateBytes);
    }
    // Goes up by one with each Open, under the lock, so the change can be seen by comparing
    // counts.
    Put32(view_, kCounter, Get32(view_, kCounter) + 1);
    Put32(view_, kClientWindow, recvWnd_.value);
    Put32(view_, kClientPid, win::GetCurrentProcessId());
    Unlock();
    // Signalled after Unlock, so the woken process doesn't have to wait for the lock.
    win::SetEvent(changed_);
    return true;
}

// Can be called again, as the destructor does after an explicit Close, because each member is
// cleared once released. The slots are emptied first, while the view and the lock still exist.
void StationIpcPeer::Close() {
    if (view_ && Lock()) {
        Put32(view_, kClientWindow, 0);
        Put32(view_, kClientPid, 0);
        Unlock();
    }
    if (view_) win::UnmapViewOfFile(view_);
    view_ = nullptr;
    if (recvWnd_) win::DestroyWindow(recvWnd_);
    recvWnd_ = win::HWND();
    for (win::HANDLE* h : {&changed_, &mapping_, &lock_}) {
        if (*h) win::CloseHandle(*h);
        *h = nullptr;
    }
}

win::LRESULT StationIpcPeer::WndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                     win::LPARAM lParam) {
    // Comes before the messages this window handles, so the pointer is in place for the first
    // frame.
    if (message == win::WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
        win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<StationIpcPeer*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
    if (!self || message != win::WM_COPYDATA) return win::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(hwnd, message, wParam, lParam);
}

// FALSE tells the sender that the frame was not taken; SendRaw on the other side would see it as
// answer 0. The data belongs to the sender and is valid only during this call, so whatever is kept
// is copied.
win::LRESULT StationIpcPeer::OnMessage(win::HWND, win::UINT, win::WPARAM wParam, win::LPARAM lParam) {
    const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData != kFrameBytes || !cds->lpData) return FALSE;
    const auto* f = static_cast<const uint8_t*>(cds->lpData);
    const uint32_t length = Get32(f, 12), kind = Get32(f, 8);
    // A frame must come from the window registered as the tray. The test for 0 is needed as well:
    // without a tray TrayWindow gives 0, which would match a frame sent with no sender.
    if (Get32(f, 0) != kMagic || length > kDataBytes || kind > 2 || wParam != TrayWindow() || wParam == 0)
        return FALSE;
    StationIpcReceived r;
    r.messageId = Get32(f, 4);
    r.kind = kind;
    if (kind == 2 && length > 0) {
        // The path ends at its zero or at length, whichever comes first, so a missing terminator
        // doesn't run on into the rest of the field.
        const std::string path(reinterpret_cast<const char*>(f + 16),
                               strnlen(reinterpret_cast<const char*>(f + 16), length));
        const std::wstring wide = Utf8ToWide(path);
        const size_t slash = wide.find_last_of(L"\\/");
        r.spillName = WideToUtf8(slash == std::wstring::npos ? wide : wide.substr(slash + 1));
        win::HANDLE file = win::CreateFileW(wide.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                            win::OPEN_EXISTING, 0, nullptr);
        if (file != win::INVALID_HANDLE_VALUE) {
            const win::DWORD size = win::GetFileSize(file, nullptr);
            // Files above 16 MiB (16 << 20 bytes) are not read. The frame still counts as
            // received, with empty data, as it does when the file can't be opened or the read
            // comes up short.
            if (size != win::INVALID_FILE_SIZE && size <= (16u << 20)) {
                r.data.resize(size);
                win::DWORD read = 0;
                if (size && (!win::ReadFile(file, r.data.data(), size, &read, nullptr) || read != size))
                    r.data.clear();
            }
            win::CloseHandle(file);
        }
        // Taking a spill frame means taking over its file, so it is deleted even when its content
        // was not read. The handle is closed before this, as it was opened without delete sharing.
        r.spillDeleted = win::DeleteFileW(wide.c_str()) != FALSE;
    } else {
        r.data.assign(f + 16, f + 16 + kDataBytes);  // whole field: the bytes after length must be zero
    }
    r.length = length;
    // Stored before the callback runs, so the callback sees the frame in Received() too. Its
    // reference lasts only until the next frame is added.
    received_.push_back(std::move(r));
    if (onReceived) onReceived(received_.back());
    return TRUE;
}

// Sends a block as it is, with no check of size or header. The result says whether the window
// answered in time, and taken whether it accepted the block; a refused block gives true with taken
// false. With no tray, taken is left as it was, so callers set it to false first.
bool StationIpcPeer::SendRaw(const std::vector<uint8_t>& block, win::HWND sender, uint32_t timeoutMs,
                             bool* taken) {
    const win::HWND tray(TrayWindow());
    if (!tray) return false;
    win::COPYDATASTRUCT cds;
    cds.cbData = static_cast<win::DWORD>(block.size());
    cds.lpData = const_cast<uint8_t*>(block.data());
    win::DWORD_PTR answer = 0;
    // SMTO_NORMAL lets this thread handle messages sent to it while it waits, so OnMessage can run
    // inside this call.
    const bool ok =
        win::SendMessageTimeoutW(tray, win::WM_COPYDATA, sender.value, reinterpret_cast<win::LPARAM>(&cds),
                                 win::SMTO_NORMAL, timeoutMs, &answer) != 0;
    if (taken) *taken = answer != 0;
    return ok;
}

bool StationIpcPeer::SendFrame(uint32_t messageId, uint32_t kind, const std::vector<uint8_t>& payload,
                               uint32_t timeoutMs) {
    // 1024 bytes still go inline; 1025 need SendSpill.
    if (payload.size() > kDataBytes) return false;
    bool taken = false;
    return SendRaw(Frame(kMagic, messageId, kind, static_cast<uint32_t>(payload.size()), payload), recvWnd_,
                   timeoutMs, &taken) &&
           taken;
}

// Writes the payload to a file and sends only the zero-terminated path, as kind 2. Once the frame
// is taken the file belongs to the receiver; until then it belongs to this side.
bool StationIpcPeer::SendSpill(uint32_t messageId, const std::vector<uint8_t>& payload, uint32_t timeoutMs) {
    const std::wstring folder = win::ProgramFolder() + L"\\Data\\traymsg";
    win::CreateDirectoryW((win::ProgramFolder() + L"\\Data").c_str(), nullptr);
    win::CreateDirectoryW(folder.c_str(), nullptr);
    // The process id and a counter keep names apart: the third spill of process 420 is
    // ipc_420_3.tmp.
    const std::wstring path = folder + L"\\ipc_" + std::to_wstring(win::GetCurrentProcessId()) + L"_" +
                              std::to_wstring(++spillCounter_) + L".tmp";
    win::HANDLE file =
        win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) return false;
    win::DWORD written = 0;
    const bool ok =
        win::WriteFile(file, payload.data(), static_cast<win::DWORD>(payload.size()), &written, nullptr) &&
        written == payload.size();
    // Must come before the frame is sent: the file was opened with no sharing, so the receiver
    // could not open it while this handle lives.
    win::CloseHandle(file);
    const std::string utf8 = WideToUtf8(path);
    std::vector<uint8_t> pathBytes(utf8.begin(), utf8.end());
    pathBytes.push_back(0);
    // Covers a failed write, a path too long for a frame, no tray, a timeout and a refusal; nobody
    // else would delete the file then.
    if (!ok || !SendFrame(messageId, 2, pathBytes, timeoutMs)) {
        win::DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

// Counts every frame since the start, not since the call. Frames are sent rather than posted, and
// PeekMessageW is what lets them reach the window procedure, so this loop must keep pumping.
bool StationIpcPeer::WaitReceived(size_t count, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (received_.size() < count) {
        win::MSG msg;
        while (win::PeekMessageW(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&msg);
        // Checked again before the clock, so a frame that came in on the last pass still counts.
        if (received_.size() >= count) break;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// Opens the client's side and prints its receive window and process id (or the failure).
bool OpenAndAnnounce(StationIpcPeer& peer) {
    const bool opened = peer.Open();
    if (opened)
        std::printf("open window=%u pid=%u\n", peer.ReceiveWindow().value, win::GetCurrentProcessId());
    else
        std::printf("open failed\n");
    // Flushed at once, so a process reading this output through a pipe sees the window and id
    // before anything else happens.
    std::fflush(stdout);
    return opened;
}

}  // namespace

// Steps:
//   wait N                      until N frames arrived in all (10 s at most)
//   send ID HEX                 one inline frame
//   spill ID SIZE               a spill file of SIZE bytes (byte i is i % 251)
//   raw CB MAGIC LEN KIND WHO   a hand-made block of CB bytes; WHO is "self" or "none" as sender
//   stay MS                     pumps for MS milliseconds
//   crash                       ends at once, leaving its slots in the shared state
// Every arrival is printed as "recv id=.. kind=.. len=.. data=<hex>" (spill: name= deleted=).
int RunStationIpcScript(const std::string& script) {
    StationIpcPeer peer;
    if (!OpenAndAnnounce(peer)) return 1;
    // Index of the first arrival not printed yet; printNew runs after each step and prints every
    // frame once, in order.
    size_t printed = 0;
    auto printNew = [&] {
        for (; printed < peer.Received().size(); ++printed) {
            const StationIpcReceived& r = peer.Received()[printed];
            if (r.kind == 2) {
                std::printf("recv id=%u kind=2 len=%zu name=%s deleted=%d sum=%lu\n", r.messageId,
                            r.data.size(), r.spillName.c_str(), r.spillDeleted ? 1 : 0, [&] {
                                unsigned long s = 0;
                                // Each byte is weighted by its position, so swapped bytes show up:
                                // 1,2 gives 1 + 4 = 5, while 2,1 gives 2 + 2 = 4.
                                for (size_t i = 0; i < r.data.size(); ++i) s += (i + 1) * r.data[i];
                                return s;
                            }());
            } else {
                // The used bytes, then whether every byte after them is zero.
                const bool zeroFill =
                    std::all_of(r.data.begin() + r.length, r.data.end(), [](uint8_t b) { return b == 0; });
                std::printf("recv id=%u kind=%u len=%u zerofill=%d data=%s\n", r.messageId, r.kind, r.length,
                            zeroFill ? 1 : 0,
                            Hex(std::vector<uint8_t>(r.data.begin(), r.data.begin() + r.length)).c_str());
            }
        }
        std::fflush(stdout);
    };
    std::stringstream steps(script);
    std::string step;
    int status = 0;
    // Steps are separated by semicolons. Spaces around them don't matter and an empty step is
    // skipped.
    while (std::getline(steps, step, ';')) {
        std::istringstream in(step);
        std::string op;
        in >> op;
        if (op == "wait") {
            size_t n = 0;
            in >> n;
            if (!peer.WaitReceived(n, 10000)) {
                std::printf("wait timeout\n");
                // The script goes on after a timeout or a bad step, and the last of these sets the
                // exit status. A failed send, spill or raw is only printed.
                status = 1;
            }
        } else if (op == "send") {
            uint32_t id = 0;
            std::string hex;
            in >> id >> hex;
            std::vector<uint8_t> payload;
            const bool ok = FromHex(hex, &payload) && peer.SendFrame(id, 1, payload, 3000);
            std::printf("send id=%u %s\n", id, ok ? "ok" : "failed");
        } else if (op == "spill") {
            uint32_t id = 0, size = 0;
            in >> id >> size;
            std::vector<uint8_t> payload(size);
            // The pattern restarts every 251 bytes (byte 250 is 250, byte 251 is 0), so it doesn't
            // line up with blocks of a power of two and a shifted block changes the sum.
            for (uint32_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i % 251);
            std::printf("spill id=%u %s\n", id, peer.SendSpill(id, payload, 3000) ? "ok" : "failed");
        } else if (op == "raw") {
            uint32_t cb = 0, magic = 0, length = 0, kind = 0;
            std::string who;
            in >> cb >> std::hex >> magic >> std::dec >> length >> kind >> who;
            // Starts as a full frame with id 9 and is then cut or extended with zeros to CB bytes:
            // 1000 loses the last 40, and any size but 1040 is refused by OnMessage's rule.
            std::vector<uint8_t> block = Frame(magic, 9, kind, length, {1, 2, 3, 4});
            block.resize(cb);
            bool taken = false;
            const bool ok =
                peer.SendRaw(block, who == "self" ? peer.ReceiveWindow() : win::HWND(), 3000, &taken);
            std::printf("raw cb=%u %s taken=%d\n", cb, ok ? "ok" : "failed", taken ? 1 : 0);
        } else if (op == "stay") {
            int ms = 0;
            in >> ms;
            // No count can reach SIZE_MAX, so only the time limit ends this wait.
            peer.WaitReceived(SIZE_MAX, ms);
        } else if (op == "crash") {
            // _exit runs no destructors and flushes no output, so the arrivals are printed and
            // flushed first, and Close never empties the slots.
            printNew();
            _exit(3);
        } else if (!op.empty()) {
            std::printf("bad step %s\n", op.c_str());
            status = 2;
        }
        printNew();
    }
    peer.Close();
    return status;
}

int RunStationIpcClient() {
    StationIpcPeer peer;
    if (!OpenAndAnnounce(peer)) return 1;
    // Runs inside OnMessage while the tray waits for its answer, so it only prints. Id 5 of
    // another kind falls through to the general line.
    peer.onReceived = [](const StationIpcReceived& r) {
        if (r.messageId == 1) {
            std::printf("activate\n");
        } else if (r.messageId == 2) {
            std::printf("tray exit\n");
        } else if (r.messageId == 5 && r.kind == 1) {
            // Key in bytes 0-63, URL from byte 64, each zero-terminated within its field.
            const char* bytes = reinterpret_cast<const char*>(r.data.data());
            const std::string key(bytes, strnlen(bytes, 64));
            const std::string url(bytes + 64, strnlen(bytes + 64, kDataBytes - 64));
            std::printf("jump key=%s url=%s\n", key.c_str(), url.c_str());
        } else {
            std::printf("recv id=%u kind=%u len=%u\n", r.messageId, r.kind, r.length);
        }
        std::fflush(stdout);
    };
    win::MSG msg;
    while (win::GetMessageW(&msg, win::HWND(), 0, 0) > 0) win::DispatchMessageW(&msg);
    peer.Close();
    return 0;
}

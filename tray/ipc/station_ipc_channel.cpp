/*
 * Connects the tray program to its peer through named kernel objects and a message window. Start
 * creates the objects, lists its window and process id in the shared state and then runs a watcher
 * thread. Send puts a payload into one frame, or into a file whose path is framed; the receiving
 * window procedure checks the frame against the shared state before the data callback runs. The
 * shared state is read and written under Lock, and the peer handle belongs to the watcher while
 * that runs. Stop ends the watcher before it frees the rest, and a failed Start goes through it
 * too.
 */
#include "tray/ipc/station_ipc_channel.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>

#include "common/text.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

namespace {

constexpr wchar_t kInstanceMutexName[] = L"Local\\VeskTray.Instance.v1";
// Both sides reach these objects by the exact string, so a name changed on one side alone leaves
// them with separate objects. The Local prefix keeps them within one logon session.
constexpr wchar_t kLockMutexName[] = L"Local\\VeskStation.Ipc.Lock.v1";
constexpr wchar_t kStateName[] = L"Local\\VeskStation.Ipc.State.v1";
constexpr wchar_t kChangedEventName[] = L"Local\\VeskStation.Ipc.Changed.v1";
constexpr wchar_t kInnerMessageName[] = L"VeskStation.Ipc.Inner.v1";
constexpr wchar_t kRecvClassName[] = L"VeskStationIpcRecvWnd";
constexpr win::DWORD kLockWaitMs = 5000;
// While no peer is known the watcher looks for one this often, in case no change signal reaches
// it.
constexpr win::DWORD kWatcherIdleMs = 2000;
constexpr win::DWORD kStopWaitMs = 3000;
constexpr size_t kMaxPathChars = 260;

std::atomic<unsigned long> g_spillCounter{0};
// Kept to the end of the process (its end releases the lock), never closed by a static destructor.
win::HANDLE g_instanceLock = nullptr;
std::atomic<win::ATOM> g_recvClass{0};

// A spill path named by the peer is opened and deleted here, so only a spill file of the
// channel's own form is accepted: "...\Data\traymsg\ipc_<digits>_<digits>.tmp", no "..".
bool IsSpillFilePath(const std::wstring& path) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    for (const auto& p : parts)
        if (p == L"..") return false;
    // The count is tested first because the other operands index back from the end.
    if (parts.size() < 3 || parts[parts.size() - 3] != L"Data" || parts[parts.size() - 2] != L"traymsg")
        return false;
    const std::wstring& name = parts.back();
    // The shortest form is 11 characters, as in ipc_1_2.tmp: 4 for the prefix, 3 for the middle, 4
    // for the ending.
    if (name.size() < 11 || name.compare(0, 4, L"ipc_") != 0 ||
        name.compare(name.size() - 4, 4, L".tmp") != 0)
        return false;
    // For ipc_4120_7.tmp (14 characters) this takes 6 from position 4: 4120_7, with the underscore
    // at 4. An underscore at either end would leave a number empty, and a second one fails the
    // digit test below.
    const std::wstring middle = name.substr(4, name.size() - 8);
    const size_t underscore = middle.find(L'_');
    if (underscore == std::wstring::npos || underscore == 0 || underscore + 1 == middle.size()) return false;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != underscore && !(middle[i] >= L'0' && middle[i] <= L'9')) return false;
    return true;
}

}  // namespace

bool AcquireTrayInstanceLock() {
    if (g_instanceLock) return true;
    win::HANDLE mutex = win::CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    if (!mutex) return false;
    // CreateMutexW returns a handle for an existing name too, so the last error tells the cases
    // apart and must be read before another call changes it. The surplus handle is closed, as it
    // would keep the name alive after the holder ends.
    if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) {
        win::CloseHandle(mutex);
        return false;
    }
    g_instanceLock = mutex;
    return true;
}

bool HoldsTrayInstanceLock() {
    return g_instanceLock != nullptr;
}

void ReleaseTrayInstanceLock() {
    if (g_instanceLock) win::CloseHandle(g_instanceLock);
    g_instanceLock = nullptr;
}

bool BuildIpcJumpPayload(const std::string& keyUtf8, const std::string& urlUtf8,
                         uint8_t out[kStationIpcDataSize]) {
    // One byte stays free in each field: at most 63 bytes of key and 959 of URL. The zero fill
    // then supplies both terminators.
    if (keyUtf8.size() >= kIpcJumpKeyBytes || urlUtf8.size() >= kIpcJumpUrlBytes) return false;
    std::memset(out, 0, kStationIpcDataSize);
    std::memcpy(out, keyUtf8.data(), keyUtf8.size());
    std::memcpy(out + kIpcJumpKeyBytes, urlUtf8.data(), urlUtf8.size());
    return true;
}

StationIpcChannel::~StationIpcChannel() {
    Stop();
}

// A wait that reports the mutex abandoned (its holder died) hands it over: it is released at
// once and counts as not taken, so the channel never keeps it.
bool StationIpcChannel::Lock() {
    // A true result must be paired with one Unlock. False can come after a wait of 5 seconds, and
    // the caller must then leave the shared state alone.
    if (!lockMutex_) return false;
    const win::DWORD r = win::WaitForSingleObject(lockMutex_.Get(), kLockWaitMs);
    if (r == win::WAIT_OBJECT_0) return true;
    if (r == win::WAIT_ABANDONED) win::ReleaseMutex(lockMutex_.Get());
    return false;
}

void StationIpcChannel::Unlock() {
    win::ReleaseMutex(lockMutex_.Get());
}

// Returns false on a running channel and leaves it as it is. A failure at a later step goes
// through Stop, which releases what exists so far. The calling thread must pump messages, since it
// owns the receive window.
bool StationIpcChannel::Start(StationIpcDataCallback dataCallback, StationIpcStateCallback stateCallback,
                              void* context) {
    if (role_ != 0) return false;
    dataCallback_ = dataCallback;
    stateCallback_ = stateCallback;
    context_ = context;

    auto fail = [this] {
        Stop();
        return false;
    };
    if (!HoldsTrayInstanceLock()) {
        instanceMutex_.Reset(win::CreateMutexW(nullptr, TRUE, kInstanceMutexName));
        if (!instanceMutex_ || win::GetLastError() == win::ERROR_ALREADY_EXISTS) {
            // Not ours to close while another channel holds the name: dropping our handle is enough.
            return fail();
        }
    }
    lockMutex_.Reset(win::CreateMutexW(nullptr, FALSE, kLockMutexName));
    if (!lockMutex_) return fail();
    mapping_.Reset(win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                           sizeof(StationIpcState), kStateName));
    if (!mapping_) return fail();
    view_ = win::MapViewOfFile(mapping_.Get(), win::FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StationIpcState));
    if (!view_) return fail();
    // Auto-reset: several sets before the watcher's next wait merge into one, so one notice can
    // stand for more than one change.
    changedEvent_.Reset(win::CreateEventW(nullptr, FALSE, FALSE, kChangedEventName));
    if (!changedEvent_) return fail();
    innerMessage_ = win::RegisterWindowMessageW(kInnerMessageName);
    if (innerMessage_ == 0) return fail();
    if (!CreateReceiveWindow()) return fail();

    if (!Lock()) return fail();
    StationIpcState* s = State();
    // A valid header means the state was in use before this Start: the client's entries are kept
    // and the tray's old ones cleared. New mapping memory is zero, fails the magic test and is
    // initialised whole.
    if (s->magic == kStationIpcMagic && s->version == kStationIpcVersion) {
        s->trayWindow = 0;
        s->trayProcessId = 0;
        ++s->changeCounter;
        Unlock();
        win::SetEvent(changedEvent_.Get());
    } else {
        std::memset(s, 0, sizeof *s);
        s->magic = kStationIpcMagic;
        s->version = kStationIpcVersion;
        s->changeCounter = 1;
        s->size = sizeof(StationIpcState);
        Unlock();
    }

    role_ = 1;
    PublishSelf();
    // This does not fail Start: with an empty folder name Send still carries payloads up to 1024
    // bytes and refuses larger ones.
    if (!ClearSpillFolder()) spillFolder_.clear();
    // Done before the watcher exists, so two threads do not write peerProcess_ at once. The notice
    // is posted and reaches the callback when the caller pumps.
    if (FindPeer()) PostState(IpcStatePeerFound);
    if (!StartWatcher()) return fail();
    return true;
}

// The counter and the entries change under one lock, so a Snapshot sees them together. The event
// is set after Unlock, so a woken thread does not run into a mutex still held here.
bool StationIpcChannel::PublishSelf() {
    if (!view_ || !recvWnd_) return false;
    if (!Lock()) return false;
    StationIpcState* s = State();
    ++s->changeCounter;
    if (role_ == 1) {
        s->trayWindow = recvWnd_.value;
        s->trayProcessId = win::GetCurrentProcessId();
    } else {
        s->clientWindow = recvWnd_.value;
        s->clientProcessId = win::GetCurrentProcessId();
    }
    Unlock();
    win::SetEvent(changedEvent_.Get());
    return true;
}

// Removes files left from earlier runs and recreates the folder. Single steps may fail, for
// example because a folder exists already; the attribute check at the end decides whether
// spillFolder_ is set.
bool StationIpcChannel::ClearSpillFolder() {
    spillFolder_.clear();
    const std::wstring folder = win::ProgramFolder() + L"\\Data\\traymsg";
    if (folder.size() > kMaxPathChars) return false;
    win::WIN32_FIND_DATAW found;
    win::HANDLE find = win::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != win::INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
            win::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (win::FindNextFileW(find, &found));
        win::FindClose(find);
    }
    win::RemoveDirectoryW(folder.c_str());
    // CreateDirectoryW makes one level at a time, so the parents come first. For
    // C:\App\Data\traymsg the separator after the colon is skipped, C:\App and C:\App\Data are
    // made here, and the full path after the loop.
    for (size_t i = 1; i < folder.size(); ++i) {
        if ((folder[i] == L'\\' || folder[i] == L'/') && folder[i - 1] != L':' && folder[i - 1] != L'\\' &&
            folder[i - 1] != L'/')
            win::CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
    win::CreateDirectoryW(folder.c_str(), nullptr);
    const win::DWORD attributes = win::GetFileAttributesW(folder.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES || !(attributes & win::FILE_ATTRIBUTE_DIRECTORY))
        return false;
    spillFolder_ = folder;
    return true;
}

bool StationIpcChannel::CreateReceiveWindow() {
    if (g_recvClass.load() == 0) {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = &StationIpcChannel::WndProc;
        wc.hInstance = nullptr;
        wc.lpszClassName = kRecvClassName;
        win::ATOM atom = win::RegisterClassExW(&wc);
        // The class belongs to the process, so later channels reuse it. If the name was registered
        // already the atom is 0, and 1 is stored to mark the class as present.
        if (atom == 0 && win::GetLastError() != win::ERROR_CLASS_ALREADY_EXISTS) return false;
        g_recvClass.store(atom ? atom : 1);
    }
    recvWnd_ = win::CreateWindowExW(win::WS_EX_TOOLWINDOW, kRecvClassName, L"", win::WS_POPUP, 0, 0, 0, 0,
                                    nullptr, nullptr, nullptr, this);
    return static_cast<bool>(recvWnd_);
}

win::LRESULT StationIpcChannel::WndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                        win::LPARAM lParam) {
    // The object pointer passed by CreateReceiveWindow is stored here; messages that come before
    // it find none and get the default handling. WM_NCCREATE goes on to the default too, whose
    // result lets the creation continue.
    if (message == win::WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
        win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<StationIpcChannel*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
    if (!self || message == win::WM_NCCREATE) return win::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnCopyData(hwnd, message, wParam, lParam);
}

win::LRESULT StationIpcChannel::OnCopyData(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                           win::LPARAM lParam) {
    if (innerMessage_ != 0 && message == innerMessage_) {
        if (stateCallback_) stateCallback_(context_, static_cast<int>(wParam));
        return 0;
    }
    if (message != win::WM_COPYDATA) return win::DefWindowProcW(hwnd, message, wParam, lParam);

    const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData != sizeof(StationIpcFrame) || !cds->lpData) return FALSE;
    // Copied first, so the checks and the later use see the same bytes. The length is held to 1024
    // before it serves as a count into frame.data.
    StationIpcFrame frame;
    std::memcpy(&frame, cds->lpData, sizeof frame);
    if (frame.magic != kStationIpcMagic || frame.length > kStationIpcDataSize || frame.kind > IpcSpillFile)
        return FALSE;
    // A frame counts when its sending window is the one listed for the other side. The lookup
    // takes the shared lock, so a sender must not hold it meanwhile.
    StationIpcState state;
    if (!Snapshot(&state)) return FALSE;
    const uint32_t peerWindow = role_ == 1 ? state.clientWindow : state.trayWindow;
    if (peerWindow == 0 || wParam != peerWindow) return FALSE;

    if (!dataCallback_) return TRUE;
    // The pointer leads into the local frame, so the callback must copy what it keeps. An empty
    // payload arrives as null with length 0.
    if (frame.kind != IpcSpillFile || frame.length == 0) {
        dataCallback_(context_, frame.messageId, frame.length ? frame.data : nullptr, frame.length);
        return TRUE;
    }
    ReceiveSpill(frame.messageId, frame.data, frame.length);
    return TRUE;
}

// Needs dataCallback_ set, which OnCopyData checks. Once the path is accepted the file is deleted
// here, even if it cannot be opened, exceeds 16 MiB or is read short; in those cases the callback
// is not called.
void StationIpcChannel::ReceiveSpill(uint32_t messageId, const uint8_t* data, uint32_t length) {
    const std::string utf8(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), length));
    const std::wstring path = Utf8ToWide(utf8);
    if (path.empty() || path.size() > kMaxPathChars || !IsSpillFilePath(path)) {
        win::OutputDebugStringW(L"[VeskTray] ipc spill path refused\n");
        return;
    }
    win::HANDLE file = win::CreateFileW(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                        win::OPEN_EXISTING, 0, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        win::DeleteFileW(path.c_str());
        return;
    }
    const win::DWORD size = win::GetFileSize(file, nullptr);
    std::vector<uint8_t> buffer;
    bool complete = size != win::INVALID_FILE_SIZE && size <= kMaxSpillBytes;
    if (complete) {
        buffer.resize(size);
        win::DWORD read = 0;
        complete = size == 0 || (win::ReadFile(file, buffer.data(), size, &read, nullptr) && read == size);
    }
    win::CloseHandle(file);
    win::DeleteFileW(path.c_str());
    if (complete) dataCallback_(context_, messageId, buffer.empty() ? nullptr : buffer.data(), size);
}

// Up to 1024 bytes travel inside the frame, 1025 or more through a file. If sending fails the file
// is deleted here; after delivery that is the receiver's task.
bool StationIpcChannel::Send(uint32_t messageId, const void* data, uint32_t length, uint32_t timeoutMs) {
    if (role_ == 0 || !view_ || !recvWnd_ || (length != 0 && !data)) return false;
    if (length <= kStationIpcDataSize) return SendFrame(messageId, IpcInlineData, data, length, timeoutMs);
    if (spillFolder_.empty()) return false;
    // The process id and a counter shared by the process's channels keep names apart: process 4120
    // starts with ipc_4120_1.tmp, a form IsSpillFilePath accepts.
    const unsigned long n = ++g_spillCounter;
    const std::wstring path = spillFolder_ + L"\\ipc_" + std::to_wstring(win::GetCurrentProcessId()) + L"_" +
                              std::to_wstring(static_cast<long>(n)) + L".tmp";
    if (path.size() > kMaxPathChars) return false;
    win::HANDLE file =
        win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) return false;
    win::DWORD written = 0;
    const bool ok = win::WriteFile(file, data, length, &written, nullptr) && written == length;
    // The file is open without sharing, so it must be closed before the path goes out: the peer
    // opens it while SendFrame still waits.
    win::CloseHandle(file);
    if (!ok) {
        win::DeleteFileW(path.c_str());
        return false;
    }
    const std::string utf8 = WideToUtf8(path);
    if (utf8.size() + 1 > kStationIpcDataSize ||
        !SendFrame(messageId, IpcSpillFile, utf8.c_str(), static_cast<uint32_t>(utf8.size() + 1),
                   timeoutMs)) {
        win::DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

bool StationIpcChannel::SendFrame(uint32_t messageId, uint32_t kind, const void* data, uint32_t length,
                                  uint32_t timeoutMs) {
    if (!view_ || length > kStationIpcDataSize || (length && !data)) return false;
    if (!Lock()) return false;
    const win::HWND peer(role_ == 1 ? State()->clientWindow : State()->trayWindow);
    // Released before the send, because the peer's OnCopyData takes the same lock through Snapshot
    // and would time out and refuse the frame.
    Unlock();
    if (!peer || !win::IsWindow(peer)) return false;

    StationIpcFrame frame{};
    frame.magic = kStationIpcMagic;
    frame.messageId = messageId;
    frame.kind = kind;
    frame.length = length;
    if (length) std::memcpy(frame.data, data, length);
    // The full 1040 bytes are sent however short the payload, as the receiver accepts no other
    // size. The own window goes as wParam for the peer to compare.
    win::COPYDATASTRUCT cds;
    cds.dwData = 0;
    cds.cbData = sizeof frame;
    cds.lpData = &frame;
    win::DWORD_PTR answer = 0;
    return win::SendMessageTimeoutW(peer, win::WM_COPYDATA, recvWnd_.value,
                                    reinterpret_cast<win::LPARAM>(&cds), win::SMTO_NORMAL, timeoutMs,
                                    &answer) != 0;
}

bool StationIpcChannel::Snapshot(StationIpcState* out) {
    if (!out || !view_ || !Lock()) return false;
    std::memcpy(out, view_, sizeof *out);
    Unlock();
    return true;
}

// True just for a new find, so a known peer is not announced again. A zero wait that times out
// means the process still runs; an ended one is signalled, so an id left behind by it is passed
// over.
bool StationIpcChannel::FindPeer() {
    if (peerProcess_ || !view_) return false;
    StationIpcState s;
    if (!Snapshot(&s)) return false;
    const uint32_t pid = role_ == 1 ? s.clientProcessId : s.trayProcessId;
    if (pid == 0) return false;
    AutoHandle process(win::OpenProcess(win::SYNCHRONIZE, FALSE, pid));
    if (!process || win::WaitForSingleObject(process.Get(), 0) != win::WAIT_TIMEOUT) return false;
    peerProcess_ = std::move(process);
    peerProcessId_ = pid;
    return true;
}

// Opens a handle of its own, because the watcher may replace peerProcess_ while the owner's thread
// is here.
bool StationIpcChannel::IsPeerAlive() {
    StationIpcState s;
    if (!Snapshot(&s)) return false;
    const uint32_t pid = role_ == 1 ? s.clientProcessId : s.trayProcessId;
    if (pid == 0) return false;
    AutoHandle process(win::OpenProcess(win::SYNCHRONIZE, FALSE, pid));
    return process && win::WaitForSingleObject(process.Get(), 0) == win::WAIT_TIMEOUT;
}

bool StationIpcChannel::StartWatcher() {
    // Manual-reset, so a stop request stays signalled until the watcher returns to its wait.
    stopEvent_.Reset(win::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent_) return false;
    const uintptr_t thread =
        win::_beginthreadex(nullptr, 0, &StationIpcChannel::WatcherThread, this, 0, nullptr);
    if (thread == 0) return false;
    watcherThread_.Reset(reinterpret_cast<win::HANDLE>(thread));
    return true;
}

unsigned StationIpcChannel::WatcherThread(void* param) {
    auto* self = static_cast<StationIpcChannel*>(param);
    for (;;) {
        // Rebuilt on each pass because the peer handle comes and goes. With several handles
        // signalled the lowest index is reported, so a stop goes before changes and the peer's
        // end.
        win::HANDLE handles[3] = {self->stopEvent_.Get(), self->changedEvent_.Get(),
                                  self->peerProcess_.Get()};
        const bool peerKnown = static_cast<bool>(self->peerProcess_);
        const win::DWORD r = win::WaitForMultipleObjects(peerKnown ? 3 : 2, handles, FALSE,
                                                         peerKnown ? win::INFINITE : kWatcherIdleMs);
        if (r == win::WAIT_TIMEOUT) {
            if (self->FindPeer()) self->PostState(IpcStatePeerFound);
        } else if (r == win::WAIT_OBJECT_0) {
            return 0;
        } else if (r == win::WAIT_OBJECT_0 + 1) {
            if (self->FindPeer()) self->PostState(IpcStatePeerFound);
            self->PostState(IpcStateSharedChanged);
        } else if (r == win::WAIT_OBJECT_0 + 2) {
            // Kept for the comparison below: a new peer may have listed itself already, and its
            // entries must stay. If the lock is not taken the old entries remain, but FindPeer
            // passes over an ended process.
            const uint32_t pid = self->peerProcessId_;
            self->peerProcessId_ = 0;
            self->peerProcess_.Reset();
            if (self->Lock()) {
                StationIpcState* s = self->State();
                if (self->role_ == 1 && s->clientProcessId == pid) {
                    s->clientProcessId = 0;
                    s->clientWindow = 0;
                } else if (self->role_ == 2 && s->trayProcessId == pid) {
                    s->trayProcessId = 0;
                    s->trayWindow = 0;
                }
                self->Unlock();
            }
            self->PostState(IpcStatePeerEnded);
        } else {
            return 1;  // a handle went bad: nothing left to watch
        }
    }
}

// Posting returns at once. A sent message would wait for the owner's thread, which may itself be
// waiting in Stop for the watcher, and neither would go on.
void StationIpcChannel::PostState(int stateKind) {
    if (recvWnd_ && innerMessage_ != 0)
        win::PostMessageW(recvWnd_, innerMessage_, static_cast<win::WPARAM>(stateKind), 0);
}

// Copes with parts that were never created, and a repeated call returns at once. It must run on
// the thread that called Start, since a window can be destroyed just by its creating thread.
void StationIpcChannel::Stop() {
    if (role_ == 0 && !instanceMutex_ && !lockMutex_ && !mapping_ && !view_ && !recvWnd_ && !changedEvent_ &&
        !stopEvent_ && !watcherThread_ && !peerProcess_)
        return;
    if (stopEvent_) win::SetEvent(stopEvent_.Get());
    if (watcherThread_) {
        // The watcher uses this object: it must be gone before anything below is freed.
        if (win::WaitForSingleObject(watcherThread_.Get(), kStopWaitMs) != win::WAIT_OBJECT_0)
            win::WaitForSingleObject(watcherThread_.Get(), win::INFINITE);
        watcherThread_.Reset();
    }
    if (view_) {
        // Without the lock the entries stay as they are and the teardown goes on. After an early
        // failure role_ is still 0 and neither side's entries are touched. lockMutex_ must outlast
        // the Unlock below, so it is reset later.
        const bool locked = Lock();
        if (locked) {
            StationIpcState* s = State();
            if (role_ == 1) {
                s->trayWindow = 0;
                s->trayProcessId = 0;
            } else if (role_ == 2) {
                s->clientWindow = 0;
                s->clientProcessId = 0;
            }
        }
        win::UnmapViewOfFile(view_);
        view_ = nullptr;
        if (locked) Unlock();
    }
    if (recvWnd_) win::DestroyWindow(recvWnd_);
    recvWnd_ = win::HWND();
    peerProcess_.Reset();
    peerProcessId_ = 0;
    changedEvent_.Reset();
    stopEvent_.Reset();
    lockMutex_.Reset();
    mapping_.Reset();
    instanceMutex_.Reset();
    role_ = 0;
    dataCallback_ = nullptr;
    stateCallback_ = nullptr;
    context_ = nullptr;
    innerMessage_ = 0;
    spillFolder_.clear();
}

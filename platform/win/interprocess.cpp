/*
 * Implements named mutexes, events and file mappings, plus window messages to other processes, on
 * lock files, shared memory and Unix sockets. A creating call starts this process's message
 * endpoint and goes through OpenNamed, which reuses the object this process already has under the
 * name or builds one: OpenPresence finds out whether it exists elsewhere, then the backing file is
 * opened. The caller gets a NamedHandle from the kernel's handle table, and later calls use
 * FindNamed to get back to the shared object. SendMessageTimeoutW and RemoteIsWindow are the
 * sending side of the socket protocol, Serve the receiving side.
 */
#include "platform/win/interprocess.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/kernel.h"
#include "platform/win/kernel_object.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "platform/win/window_table.h"

namespace win {
namespace detail {
namespace {

using Clock = std::chrono::steady_clock;

// The path is worked out once per process, so XDG_RUNTIME_DIR has to be set before the first call.
// The mkdir result is ignored because the folder may exist already; RuntimeFolderTrusted looks at
// what is really there.
std::string RuntimeFolder() {
    static const std::string folder = [] {
        std::string base;
        if (const char* s = std::getenv("XDG_RUNTIME_DIR"); s && *s) {
            base = std::string(s) + "/vesk-win";
        } else {
            base = "/tmp/vesk-" + std::to_string(getuid());
        }
        mkdir(base.c_str(), 0700);
        return base;
    }();
    return folder;
}

// The folder must be ours and private, or another user could plant objects in it.
bool RuntimeFolderTrusted() {
    struct stat st {};
    // The mask 077 covers the group and other permission bits: mode 0700 gives 0 and passes, mode
    // 0750 leaves 050 and is refused.
    return stat(RuntimeFolder().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// "Local\Name" and "Name" are the same object in the one session; separators become '_'.
std::string ObjectPath(const std::wstring& name, const char* suffix) {
    std::wstring n = name;
    if (n.rfind(L"Local\\", 0) == 0) n = n.substr(6);
    std::string out;
    for (char c : WideToUtf8Strict(n)) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return RuntimeFolder() + "/" + out + suffix;
}

// A process holds a shared lock on "<name>.ref" while it has the object open; creation checks
// for other holders under "<name>.guard", so two creators cannot both think they are first.
struct Presence {
    // Closing this descriptor gives up the shared lock. A Presence must not be copied, as both
    // copies would close the same descriptor.
    int refFd = -1;
    bool existed = false;
    ~Presence() {
        if (refFd >= 0) close(refFd);
    }
};

bool OpenPresence(const std::wstring& name, Presence* p) {
    if (!RuntimeFolderTrusted()) return false;
    int guard = open(ObjectPath(name, ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard < 0) return false;
    // Waits until no other creator is between the two flock calls below. Changing a lock from
    // exclusive to shared is not guaranteed to be atomic, so without the guard another process
    // could slip in between.
    flock(guard, LOCK_EX);
    p->refFd = open(ObjectPath(name, ".ref").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool ok = p->refFd >= 0;
    if (ok) {
        // The exclusive try succeeds only when nobody holds the shared lock, which means the
        // object is new. In both cases the next call leaves the lock shared for the life of the
        // Presence.
        p->existed = flock(p->refFd, LOCK_EX | LOCK_NB) != 0;
        ok = flock(p->refFd, LOCK_SH) == 0;
    }
    close(guard);
    return ok;
}

// One object per name and process: each handle of this process to the name is its own
// kernel handle (closing one leaves the others) and forwards to the shared object.
struct NamedHandle : KernelObject {
    explicit NamedHandle(std::shared_ptr<KernelObject> t) : target(std::move(t)) {}
    bool Signaled() override { return target->Signaled(); }
    void Acquire() override { target->Acquire(); }
    std::shared_ptr<KernelObject> target;
};

template <class T>
std::shared_ptr<T> FindNamed(HANDLE h) {
    // The result is null for an unnamed object and also for a named one of another kind, so
    // callers have just one case to check.
    auto handle = FindKernelObjectAs<NamedHandle>(h);
    return handle ? std::dynamic_pointer_cast<T>(handle->target) : nullptr;
}

template <class T>
struct Registry {
    std::mutex m;
    // Weak pointers let the last handle end an object's life. An expired entry stays in the map
    // until the next creation of that name replaces it.
    std::map<std::wstring, std::weak_ptr<T>> byName;
};

template <class T>
HANDLE OpenNamed(Registry<T>& reg, const std::wstring& name,
                 const std::function<std::shared_ptr<T>()>& make) {
    // Held across make, so two threads creating the same name cannot both build an object.
    std::lock_guard<std::mutex> g(reg.m);
    if (auto existing = reg.byName[name].lock()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return InsertKernelObject(std::make_shared<NamedHandle>(existing));
    }
    std::shared_ptr<T> obj = make();
    if (!obj) return nullptr;
    reg.byName[name] = obj;
    const DWORD error = obj->presence.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    HANDLE h = InsertKernelObject(std::make_shared<NamedHandle>(obj));
    // Set after the insertion so that nothing in between overwrites it; CreateMutexW reads it back
    // to learn whether the mutex is new.
    SetLastError(error);
    return h;
}

// ---- mutex ----

struct NamedMutex : KernelObject {
    // As a member it is destroyed after the destructor body, so the name is given up only once
    // lockFd is closed.
    Presence presence;
    int lockFd = -1;
    std::mutex m;
    std::condition_variable cv;
    DWORD owner = 0;  // thread id
    unsigned count = 0;
    uint64_t nextTicket = 0;
    uint64_t serving = 0;
    std::set<uint64_t> abandoned;
    ~NamedMutex() override {
        if (lockFd >= 0) close(lockFd);  // drops the lock if still held
    }
};

Registry<NamedMutex>& Mutexes() {
    static auto* r = new Registry<NamedMutex>;
    return *r;
}

// Threads of this process take the mutex in arrival order (tickets), as a waiter that keeps
// losing to a busy holder would otherwise starve; a waiter that gives up leaves its ticket.
void AdvanceLocked(NamedMutex& mx) {
    // With serving at 4 and tickets 5 and 6 abandoned, this moves to 5, the loop erases 5 and 6 on
    // its way, and serving ends at 7.
    ++mx.serving;
    while (mx.abandoned.erase(mx.serving)) ++mx.serving;
    mx.cv.notify_all();
}

// Takes the mutex for the calling thread; real-time deadline.
bool TakeMutex(NamedMutex& mx, Clock::time_point deadline) {
    const DWORD me = CurrentThreadId();
    std::unique_lock<std::mutex> lock(mx.m);
    // The owner takes no new ticket, as it would then wait for itself. Each repeated take needs
    // its own ReleaseMutex.
    if (mx.owner == me) {
        ++mx.count;
        return true;
    }
    const uint64_t ticket = mx.nextTicket++;
    if (!mx.cv.wait_until(lock, deadline, [&] { return mx.owner == 0 && mx.serving == ticket; })) {
        if (mx.serving == ticket && mx.owner == 0) {
            AdvanceLocked(mx);
        } else {
            // Without this entry the queue would stop at a ticket nobody is waiting on.
            mx.abandoned.insert(ticket);
        }
        return false;
    }
    mx.owner = me;  // claims the in-process side while polling the file lock
    lock.unlock();
    for (;;) {
        // Polled because a blocking flock has no time-out. The try comes before the deadline
        // check, so a zero time-out still gets one attempt.
        if (flock(mx.lockFd, LOCK_EX | LOCK_NB) == 0) break;
        if (Clock::now() >= deadline) {
            lock.lock();
            mx.owner = 0;
            AdvanceLocked(mx);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    lock.lock();
    mx.count = 1;
    return true;
}

std::shared_ptr<NamedMutex> MutexOf(HANDLE h) {
    return FindNamed<NamedMutex>(h);
}

// ---- event ----

// Word layout: bit 0 the state, the rest a sequence that every change bumps (futex wake-ups).
struct NamedEvent : KernelObject {
    Presence presence;
    bool manual = false;
    std::atomic<uint32_t>* word = nullptr;
    void* page = nullptr;
    std::thread watcher;
    std::atomic<bool> stopping{false};

    bool Signaled() override { return (word->load() & 1u) != 0; }
    void Acquire() override {
        if (manual) return;
        // Clears bit 0 and moves the sequence on in one step: 5 (sequence 2, set) becomes 6
        // (sequence 3, clear). A failed exchange reloads v, and the loop ends if the event is no
        // longer set.
        uint32_t v = word->load();
        while ((v & 1u) && !word->compare_exchange_weak(v, (v + 2) & ~1u)) {
        }
    }
    ~NamedEvent() override {
        stopping = true;
        if (word) {
            word->fetch_add(2);
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
        }
        if (watcher.joinable()) {
            if (watcher.get_id() == std::this_thread::get_id()) {
                watcher.detach();
            } else {
                // The watcher reads the mapped word, so it has to finish before the munmap below.
                watcher.join();
            }
        }
        if (page) munmap(page, sizeof(uint32_t));
    }
};

Registry<NamedEvent>& Events() {
    static auto* r = new Registry<NamedEvent>;
    return *r;
}

void Change(std::atomic<uint32_t>* word, bool state) {
    uint32_t v = word->load();
    // Setting an event that is already set still changes the word, for example from 7 to 9, so a
    // watcher about to sleep on 7 notices. Clearing 7 gives 8.
    while (!word->compare_exchange_weak(v, ((v + 2) & ~1u) | (state ? 1u : 0u))) {
    }
    // This is not the process-private form of the call, because the sleepers may be in other
    // processes that map the same file.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// ---- mapping ----

struct NamedMapping : KernelObject {
    Presence presence;
    int fd = -1;
    size_t size = 0;
    ~NamedMapping() override {
        if (fd >= 0) close(fd);
    }
};

Registry<NamedMapping>& Mappings() {
    static auto* r = new Registry<NamedMapping>;
    return *r;
}

struct Views {
    std::mutex m;
    // UnmapViewOfFile is given only an address, while munmap also needs the length recorded here.
    std::map<const void*, size_t> sizes;
};
Views& V() {
    static auto* v = new Views;
    return *v;
}

int OpenShared(const std::wstring& name, const char* suffix, size_t size, bool fresh) {
    int fd = open(ObjectPath(name, suffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    // A fresh object is cut to 0 and then extended, which makes its content zero. If an old file
    // already has the wanted 68 bytes, st still says 68 after the cut and the size test does
    // nothing, so the later ftruncate brings it back to 68.
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (fresh && ftruncate(fd, 0) != 0) ||
        (static_cast<size_t>(st.st_size) != size && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        return -1;
    }
    if (fresh && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// ---- messages across processes ----

constexpr uint32_t kOpIsWindow = 1;
constexpr uint32_t kOpCopyData = 2;
constexpr uint32_t kMaxCopyData = 1u << 20;

#pragma pack(push, 1)
// Both ends must agree on this layout. Packed it takes 4 * 4 + 8 + 4 = 28 bytes, where 8-byte
// alignment would pad it to 32. For kOpCopyData, cbData bytes of payload follow directly.
struct WireRequest {
    uint32_t op;
    uint32_t hwnd;
    uint32_t message;
    uint32_t wParam;
    uint64_t dwData;
    uint32_t cbData;
};
struct WireReply {
    uint32_t ok;
    int64_t result;
};
#pragma pack(pop)

std::string SocketPath(DWORD pid) {
    return RuntimeFolder() + "/msg-" + std::to_string(pid) + ".sock";
}

bool ReadAll(int fd, void* buffer, size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size) {
        ssize_t n = recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* buffer, size_t size) {
    auto* p = static_cast<const char*>(buffer);
    while (size) {
        // MSG_NOSIGNAL makes a closed peer an error return; SIGPIPE would end the process by
        // default.
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void Serve(int client) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
    // Clients are served one at a time, so a silent one would hold up the rest. Each recv gives up
    // after two seconds.
    timeval tv{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    WireRequest req{};
    if (!ReadAll(client, &req, sizeof req)) return;
    const HWND target(req.hwnd);
    WireReply reply{0, 0};
    if (!IsLocalHandle(target)) {
        // not ours: refused
    } else if (req.op == kOpIsWindow) {
        reply.ok = FindWindowRecord(target) ? 1 : 0;
    } else if (req.op == kOpCopyData && req.message == WM_COPYDATA && req.cbData <= kMaxCopyData) {
        std::vector<char> data(req.cbData);
        if (!ReadAll(client, data.data(), data.size())) return;
        if (FindWindowRecord(target)) {
            COPYDATASTRUCT cds;
            cds.dwData = static_cast<ULONG_PTR>(req.dwData);
            cds.cbData = req.cbData;
            cds.lpData = data.empty() ? nullptr : data.data();
            // This runs on the listener thread, and lpData points into the local buffer, so the
            // window procedure must copy whatever it wants to keep.
            reply.result = SendMessageW(target, WM_COPYDATA, req.wParam, reinterpret_cast<LPARAM>(&cds));
            reply.ok = 1;
        }
    }
    WriteAll(client, &reply, sizeof reply);
}

bool RemoteIsWindow(HWND hwnd);

// The process's message socket: one listener thread, serving one request at a time.
void EnsureEndpoint() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetRemoteIsWindowHook(&RemoteIsWindow);
        if (!RuntimeFolderTrusted()) return;
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = SocketPath(CurrentProcessId());
        if (path.size() >= sizeof addr.sun_path) {
            close(fd);
            return;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // A socket file left behind by an earlier process with the same id would make bind fail.
        unlink(path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
            close(fd);
            return;
        }
        // The exit handler must be a plain function and cannot capture path. The static is built
        // before the handler is registered, so it is destroyed only after the handler has run.
        static std::string s_path = path;
        std::atexit([] { unlink(s_path.c_str()); });
        std::thread([fd] {
            for (;;) {
                int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    return;
                }
                Serve(client);
                close(client);
            }
        }).detach();
    });
}

DWORD OwnerProcess(HWND hwnd) {
    // The process id sits above the low 10 bits: 4424709 is 4321 * 1024 + 5, so that window
    // belongs to process 4321.
    return hwnd.value >> 10;
}

int Connect(HWND hwnd, int timeoutMs) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = SocketPath(OwnerProcess(hwnd));
    if (path.size() >= sizeof addr.sun_path) {
        close(fd);
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // On Linux the send time-out also limits connect, which can block while the listener's backlog
    // is full. 1500 ms becomes 1 s and 500000 us.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits for the reply while answering messages sent to this thread, until the real-time deadline.
bool AwaitReply(int fd, Clock::time_point deadline, WireReply* reply) {
    for (;;) {
        // The receiver may send a message back to this thread while handling ours; without this
        // call each side would wait for the other.
        ProcessSentMessages();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // Sleeps at most 5 ms at a time so that sent messages are answered between polls. An empty
        // or interrupted round starts over.
        int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 5)));
        if (r < 0 && errno != EINTR) return false;
        if (r > 0) return ReadAll(fd, reply, sizeof *reply);
    }
}

// Each kind of failure counts as "no such window". Connecting and waiting for the reply are
// limited to one second each.
bool RemoteIsWindow(HWND hwnd) {
    int fd = Connect(hwnd, 1000);
    if (fd < 0) return false;
    WireRequest req{kOpIsWindow, hwnd.value, 0, 0, 0, 0};
    WireReply reply{};
    bool ok = WriteAll(fd, &req, sizeof req) &&
              AwaitReply(fd, Clock::now() + std::chrono::seconds(1), &reply) && reply.ok;
    close(fd);
    return ok;
}

}  // namespace

HANDLE CreateNamedEvent(BOOL manualReset, BOOL initialState, LPCWSTR name) {
    EnsureEndpoint();
    return OpenNamed<NamedEvent>(Events(), name, [&]() -> std::shared_ptr<NamedEvent> {
        auto e = std::make_shared<NamedEvent>();
        if (!OpenPresence(name, &e->presence)) return nullptr;
        int fd = OpenShared(name, ".event", sizeof(uint32_t), !e->presence.existed);
        if (fd < 0) return nullptr;
        e->page = mmap(nullptr, sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (e->page == MAP_FAILED) {
            // The destructor unmaps a page that is not null, and MAP_FAILED is not null.
            e->page = nullptr;
            return nullptr;
        }
        e->word = static_cast<std::atomic<uint32_t>*>(e->page);
        e->manual = manualReset != FALSE;
        // Only a new event takes initialState: OpenShared has zeroed the word, so it goes from 0
        // to 3. An existing event keeps its current state.
        if (!e->presence.existed && initialState) Change(e->word, true);
        // A shared pointer here would let the watcher keep its own event alive, and the destructor
        // that stops it would not run.
        NamedEvent* raw = e.get();
        // Wakes this process's waiters whenever any process changes the word.
        e->watcher = std::thread([raw] {
            while (!raw->stopping) {
                // FUTEX_WAIT sleeps only if the word still equals v, so a change between the load
                // and the call makes it return at once.
                uint32_t v = raw->word->load();
                syscall(SYS_futex, reinterpret_cast<uint32_t*>(raw->word), FUTEX_WAIT, v, nullptr, nullptr,
                        0);
                WakeWaiters();
            }
        });
        return e;
    });
}

bool SetNamedEvent(HANDLE event, bool state) {
    auto e = FindNamed<NamedEvent>(event);
    // False tells SetEvent and ResetEvent that this is no named event, and they report the invalid
    // handle.
    if (!e) return false;
    Change(e->word, state);
    WakeWaiters();
    return true;
}

bool IsNamedMutex(HANDLE handle) {
    return MutexOf(handle) != nullptr;
}

DWORD WaitNamedMutex(HANDLE handle, DWORD milliseconds) {
    auto mx = MutexOf(handle);
    if (!mx) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // INFINITE is a marker, not a length; added as milliseconds it would end the wait after about
    // 49.7 days.
    const auto deadline = milliseconds == INFINITE ? Clock::time_point::max()
                                                   : Clock::now() + std::chrono::milliseconds(milliseconds);
    return TakeMutex(*mx, deadline) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace detail

using namespace detail;

HANDLE CreateMutexW(void*, BOOL initialOwner, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureEndpoint();
    HANDLE h = OpenNamed<NamedMutex>(Mutexes(), name, [&]() -> std::shared_ptr<NamedMutex> {
        auto mx = std::make_shared<NamedMutex>();
        if (!OpenPresence(name, &mx->presence)) return nullptr;
        mx->lockFd = open(ObjectPath(name, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mx->lockFd < 0) return nullptr;
        return mx;
    });
    if (!h) return nullptr;
    // Taking the mutex may change the last error, so the value is saved and put back. An existing
    // mutex is not taken, whatever initialOwner says.
    const DWORD error = GetLastError();
    if (initialOwner && error != ERROR_ALREADY_EXISTS) TakeMutex(*MutexOf(h), Clock::time_point::max());
    SetLastError(error);
    return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto mx = MutexOf(mutex);
    if (!mx) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(mx->m);
    if (mx->owner != CurrentThreadId() || mx->count == 0) return FALSE;
    if (--mx->count == 0) {
        // Done under m, before the next thread can claim its turn. The threads of this process
        // share lockFd, so an unlock after that claim would take the file lock away from the new
        // owner.
        flock(mx->lockFd, LOCK_UN);
        mx->owner = 0;
        AdvanceLocked(*mx);
    }
    return TRUE;
}

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow, LPCWSTR name) {
    if (file != INVALID_HANDLE_VALUE || protect != PAGE_READWRITE || sizeHigh != 0 || sizeLow == 0 ||
        sizeLow > (1u << 20) || !name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureEndpoint();
    return OpenNamed<NamedMapping>(Mappings(), name, [&]() -> std::shared_ptr<NamedMapping> {
        auto mp = std::make_shared<NamedMapping>();
        if (!OpenPresence(name, &mp->presence)) return nullptr;
        mp->fd = OpenShared(name, ".map", sizeLow, !mp->presence.existed);
        if (mp->fd < 0) return nullptr;
        mp->size = sizeLow;
        return mp;
    });
}

void* MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
    auto mp = FindNamed<NamedMapping>(mapping);
    if (!mp || offsetHigh || offsetLow || bytes > mp->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A size of 0 asks for the whole mapping.
    const size_t size = bytes ? bytes : mp->size;
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mp->fd, 0);
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(V().m);
    V().sizes[view] = size;
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    size_t size = 0;
    {
        std::lock_guard<std::mutex> g(V().m);
        auto it = V().sizes.find(view);
        if (it == V().sizes.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        size = it->second;
        // Forgotten before the munmap: once unmapped, the address could go to a concurrent
        // MapViewOfFile, whose new entry must not be erased.
        V().sizes.erase(it);
    }
    munmap(const_cast<void*>(view), size);
    return TRUE;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            DWORD_PTR* result) {
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (IsLocalHandle(hwnd)) {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LRESULT r = SendMessageW(hwnd, message, wParam, lParam);
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The order matters: lParam is read as a structure only once the message is known to be
    // WM_COPYDATA. wParam has 32 bits on the wire, so a larger value is refused, not cut.
    if (message != WM_COPYDATA || !cds || cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData) ||
        wParam > UINT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Taken before connecting, so that time counts too. The cap of 60000 ms passed to Connect also
    // keeps the cast to int in range.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    int fd = Connect(hwnd, static_cast<int>(std::min<UINT>(timeout, 60000)));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WireRequest req{
        kOpCopyData, hwnd.value, message, static_cast<uint32_t>(wParam), static_cast<uint64_t>(cds->dwData),
        cds->cbData};
    WireReply reply{};
    // With cbData 0 the second write sends nothing and does not touch lpData, which may then be
    // null.
    bool ok = WriteAll(fd, &req, sizeof req) && WriteAll(fd, cds->lpData, cds->cbData) &&
              AwaitReply(fd, deadline, &reply) && reply.ok;
    close(fd);
    if (!ok) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(reply.result);
    return 1;
}

}  // namespace win

#include "platform/win/messages.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <unordered_map>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win/clock.h"
#include "platform/win/input.h"
#include "platform/win/presenter.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace win {
namespace detail {
namespace {

struct SentItem {
    MSG msg;
    std::function<void()> call;  // a queued call instead of a message
    LRESULT result = 0;
    bool done = false;
};

struct TimerRec {
    HWND hwnd;
    UINT_PTR id = 0;
    UINT elapse = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

class ThreadQueue : public clock::Stepper {
public:
    explicit ThreadQueue(DWORD tid) : tid_(tid) {}

    DWORD tid_;
    std::mutex m;
    std::condition_variable cv;        // new input for the owning thread
    std::condition_variable idleCv;    // the owning thread went back to waiting
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::vector<TimerRec> timers;
    bool quit = false;
    int quitCode = 0;
    bool idle = false;
    bool dead = false;
    uint64_t paintSerial = 0;  // bumped when a window of the thread becomes invalid
    uint64_t paintSeen = 0;    // serial at the thread's last look for paints that found none

    uint64_t NextDue() override {
        std::lock_guard<std::mutex> g(m);
        return NextDueLocked();
    }

    uint64_t NextDueLocked() const {
        uint64_t next = UINT64_MAX;
        for (auto& t : timers) next = std::min(next, t.due);
        return next;
    }

    bool WaitSettled(uint64_t ticks, std::chrono::steady_clock::time_point deadline) override {
        if (tid_ == CurrentThreadId()) return false;  // the advancing thread is not pumping
        std::unique_lock<std::mutex> lock(m);
        return idleCv.wait_until(lock, deadline, [&] { return dead || (SettledLocked() && NextDueLocked() > ticks); });
    }

    bool SettledLocked() const { return idle && posted.empty() && sent.empty() && paintSerial == paintSeen; }
};

struct Globals {
    std::mutex table;  // windows, classes, queues
    std::unordered_map<uint32_t, std::shared_ptr<WindowRecord>> windows;
    std::vector<HWND> order;  // creation order
    std::map<std::wstring, std::shared_ptr<WindowClass>> classes;  // folded names
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    uint32_t nextIndex = 1;
    std::atomic<UINT_PTR> nextThreadTimer{0x8000};
    RemotePostHook remotePost = nullptr;
    RemoteSendHook remoteSend = nullptr;
    RemoteIsWindowHook remoteIsWindow = nullptr;
    int nextListener = 1;
    std::map<int, std::function<void(HWND)>> destroyListeners;
    std::unordered_map<uint32_t, WindowPixels> pixels;
    DesktopState desktop;
};

Globals& G() {
    static Globals* g = new Globals;  // outlives every thread's exit cleanup
    return *g;
}

std::wstring Fold(const std::wstring& s) {
    std::wstring r(s);
    for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

// Handles carry the process id in their upper 22 bits and a per-process index in the
// lower 10 bits, so another process of the same user can tell whose window it is.
constexpr uint32_t kIndexBits = 10;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

uint32_t HandleBase(DWORD pid) { return (static_cast<uint32_t>(pid) & 0x3FFFFFu) << kIndexBits; }
uint32_t HandleBase() { return HandleBase(CurrentProcessId()); }

HWND AllocateHandleLocked(DWORD pid) {
    auto& g = G();
    for (uint32_t tries = 0; tries < kIndexMask; ++tries) {
        uint32_t idx = g.nextIndex;
        g.nextIndex = g.nextIndex % kIndexMask + 1;
        uint32_t value = HandleBase(pid) | idx;
        if (value >= HWND_NOTOPMOST.value) continue;  // the special insert-after values
        if (!g.windows.count(value)) return HWND(value);
    }
    return HWND();
}

struct QueueOwner {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueOwner();
};

thread_local QueueOwner t_queue;

std::shared_ptr<ThreadQueue> FindQueue(DWORD tid) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().queues.find(tid);
    return it == G().queues.end() ? nullptr : it->second;
}

ThreadQueue& CurrentQueue() {
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>(CurrentThreadId());
        {
            std::lock_guard<std::mutex> g(G().table);
            G().queues[q->tid_] = q;
        }
        clock::AddStepper(q);
        t_queue.queue = q;
    }
    return *t_queue.queue;
}

void DestroyWindowsOfThread(DWORD tid);

QueueOwner::~QueueOwner() {
    if (!queue) return;
    DestroyWindowsOfThread(queue->tid_);
    {
        std::lock_guard<std::mutex> g(G().table);
        G().queues.erase(queue->tid_);
    }
    clock::RemoveStepper(queue.get());
    std::deque<std::shared_ptr<SentItem>> pending;
    {
        std::lock_guard<std::mutex> g(queue->m);
        queue->dead = true;
        pending.swap(queue->sent);
        for (auto& s : pending) s->done = true;
    }
    queue->cv.notify_all();
    queue->idleCv.notify_all();
}

bool Matches(const MSG& msg, HWND filter, UINT lo, UINT hi) {
    if (filter && msg.hwnd != filter) return false;
    if (lo == 0 && hi == 0) return true;
    return msg.message >= lo && msg.message <= hi;
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> g(G().table);
        auto it = G().windows.find(hwnd.value);
        if (it == G().windows.end() || it->second->foreign) return 0;
        proc = it->second->proc;
    }
    return proc ? proc(hwnd, message, w, l) : DefWindowProcW(hwnd, message, w, l);
}

// Runs messages that other threads sent to this thread's windows. Called with the lock held;
// releases it around each procedure call.
void ProcessSentLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock) {
    while (!q.sent.empty()) {
        auto item = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        LRESULT r = 0;
        if (item->call) {
            item->call();
        } else {
            r = CallProc(item->msg.hwnd, item->msg.message, item->msg.wParam, item->msg.lParam);
        }
        lock.lock();
        item->result = r;
        item->done = true;
        q.cv.notify_all();  // the sender may wait on our queue's condition
    }
}

void FillCommon(MSG* msg) {
    msg->time = GetTickCount();
}

enum class Fetch { Message, Quit, None };

// WM_PAINT is not queued: it is made when nothing else waits, for a visible window of the thread
// with an invalid part, and again until the window is validated. Queue lock held.
bool FindPaintLocked(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi) {
    const uint64_t serial = q.paintSerial;
    MSG probe;
    probe.message = WM_PAINT;
    std::lock_guard<std::mutex> g(G().table);
    for (HWND h : G().order) {
        auto it = G().windows.find(h.value);
        if (it == G().windows.end()) continue;
        const WindowRecord& r = *it->second;
        if (r.threadId != q.tid_ || !r.needsPaint || !(r.style & WS_VISIBLE) || r.destroying) continue;
        probe.hwnd = h;
        if (!Matches(probe, filter, lo, hi)) continue;
        *out = MSG{};
        out->hwnd = h;
        out->message = WM_PAINT;
        FillCommon(out);
        return true;
    }
    q.paintSeen = serial;
    return false;
}

// One attempt to take a message; `remove` false leaves it in place.
Fetch TryFetchLocked(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (Matches(*it, filter, lo, hi)) {
            *out = *it;
            if (remove) q.posted.erase(it);
            return Fetch::Message;
        }
    }
    if (q.quit) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quitCode);
        FillCommon(out);
        if (remove) q.quit = false;
        return Fetch::Quit;
    }
    if (FindPaintLocked(q, out, filter, lo, hi)) return Fetch::Message;
    const uint64_t now = clock::NowTicks();
    TimerRec* best = nullptr;
    for (auto& t : q.timers) {
        if (t.due > now) continue;
        MSG probe;
        probe.hwnd = t.hwnd;
        probe.message = WM_TIMER;
        if (!Matches(probe, filter, lo, hi)) continue;
        if (!best || t.due < best->due) best = &t;
    }
    if (best) {
        *out = MSG{};
        out->hwnd = best->hwnd;
        out->message = WM_TIMER;
        out->wParam = best->id;
        out->lParam = reinterpret_cast<LPARAM>(best->proc);
        FillCommon(out);
        if (remove) best->due = now + best->elapse;
        return Fetch::Message;
    }
    return Fetch::None;
}

}  // namespace

std::mutex& TableMutex() { return G().table; }

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().windows.find(hwnd.value);
    return it == G().windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> FindWindowRecordLocked(HWND hwnd) {
    auto it = G().windows.find(hwnd.value);
    return it == G().windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WindowRecord>> AllWindows() {
    std::lock_guard<std::mutex> g(G().table);
    return AllWindowsLocked();
}

std::vector<std::shared_ptr<WindowRecord>> AllWindowsLocked() {
    std::vector<std::shared_ptr<WindowRecord>> out;
    for (HWND h : G().order) {
        auto it = G().windows.find(h.value);
        if (it != G().windows.end()) out.push_back(it->second);
    }
    return out;
}

DWORD CurrentThreadId() {
    thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

DWORD CurrentProcessId() { return static_cast<DWORD>(getpid()); }

int AddWindowDestroyedListener(std::function<void(HWND)> listener) {
    std::lock_guard<std::mutex> g(G().table);
    int id = G().nextListener++;
    G().destroyListeners.emplace(id, std::move(listener));
    return id;
}

void RemoveWindowDestroyedListener(int id) {
    std::lock_guard<std::mutex> g(G().table);
    G().destroyListeners.erase(id);
}

void SetWindowPixels(HWND hwnd, WindowPixels pixels) {
    {
        std::lock_guard<std::mutex> g(G().table);
        if (!G().windows.count(hwnd.value)) return;
        G().pixels[hwnd.value] = std::move(pixels);
    }
    presenter::Current().windowPainted(hwnd);
}

bool GetWindowPixels(HWND hwnd, WindowPixels* out) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().pixels.find(hwnd.value);
    if (it == G().pixels.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool TakeUpdateRect(HWND hwnd, RECT* out) {
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().windows.find(hwnd.value);
    if (it == G().windows.end() || !it->second->needsPaint) return false;
    if (out) *out = it->second->updateRect;
    it->second->needsPaint = false;
    it->second->updateRect = RECT{};
    return true;
}

void SetRemoteHooks(RemotePostHook post, RemoteSendHook send) {
    std::lock_guard<std::mutex> g(G().table);
    G().remotePost = post;
    G().remoteSend = send;
}

void SetRemoteIsWindowHook(RemoteIsWindowHook hook) {
    std::lock_guard<std::mutex> g(G().table);
    G().remoteIsWindow = hook;
}

void ProcessSentMessages() {
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    ProcessSentLocked(q, lock);
}

bool IsLocalHandle(HWND hwnd) { return (hwnd.value & ~kIndexMask) == HandleBase(); }

DesktopState& Desktop() { return G().desktop; }

std::shared_ptr<WindowRecord> AddForeignWindowLocked(DWORD processId, DWORD threadId) {
    auto rec = std::make_shared<WindowRecord>();
    rec->hwnd = AllocateHandleLocked(processId);
    if (!rec->hwnd) return nullptr;
    rec->foreign = true;
    rec->processId = processId;
    rec->threadId = threadId;
    G().windows[rec->hwnd.value] = rec;
    G().order.push_back(rec->hwnd);
    return rec;
}

bool RemoveForeignWindowLocked(HWND hwnd) {
    auto it = G().windows.find(hwnd.value);
    if (it == G().windows.end() || !it->second->foreign) return false;
    G().windows.erase(it);
    auto& o = G().order;
    o.erase(std::remove(o.begin(), o.end(), hwnd), o.end());
    auto& d = G().desktop;
    d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), hwnd), d.zorder.end());
    for (HWND* h : {&d.foreground, &d.focus, &d.capture}) {
        if (*h == hwnd) *h = HWND();
    }
    return true;
}

bool QueueCall(DWORD tid, std::function<void()> call) {
    auto q = FindQueue(tid);
    if (!q) return false;
    auto item = std::make_shared<SentItem>();
    item->call = std::move(call);
    {
        std::lock_guard<std::mutex> g(q->m);
        if (q->dead) return false;
        q->sent.push_back(std::move(item));
    }
    q->cv.notify_all();
    return true;
}

void NotifyWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec || rec->foreign) return;
    if (rec->threadId == CurrentThreadId()) {
        CallProc(hwnd, message, wParam, lParam);
        return;
    }
    QueueCall(rec->threadId, [=] { CallProc(hwnd, message, wParam, lParam); });
}

BOOL PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> g(G().table);
        auto it = G().windows.find(hwnd.value);
        auto qi = it == G().windows.end() || it->second->destroying || it->second->foreign
                      ? G().queues.end()
                      : G().queues.find(it->second->threadId);
        if (qi == G().queues.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = qi->second;
    }
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.pt = pt;
    FillCommon(&msg);
    {
        std::lock_guard<std::mutex> g(q->m);
        if (q->dead) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q->posted.push_back(msg);
    }
    q->cv.notify_all();
    return TRUE;
}

bool WaitThreadSettled(DWORD tid) {
    if (tid == CurrentThreadId()) return true;
    auto q = FindQueue(tid);
    if (!q) return true;
    std::unique_lock<std::mutex> lock(q->m);
    return q->idleCv.wait_for(lock, std::chrono::seconds(5), [&] { return q->dead || q->SettledLocked(); });
}

void SignalPaint(DWORD tid) {
    auto q = FindQueue(tid);
    if (!q) return;
    {
        std::lock_guard<std::mutex> g(q->m);
        ++q->paintSerial;
    }
    q->cv.notify_all();
}

void EnsureQueue() { CurrentQueue(); }

bool TransparentPixelLocked(HWND hwnd, POINT client) {
    auto it = G().pixels.find(hwnd.value);
    if (it == G().pixels.end()) return false;
    const WindowPixels& p = it->second;
    if (client.x < 0 || client.y < 0 || client.x >= p.width || client.y >= p.height) return false;
    size_t i = static_cast<size_t>(client.y) * static_cast<size_t>(p.width) + static_cast<size_t>(client.x);
    return i < p.argb.size() && (p.argb[i] >> 24) == 0;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProc(hwnd, message, wParam, lParam);
}

namespace {

void DestroyWindowsOfThread(DWORD tid) {
    std::vector<HWND> mine;
    {
        std::lock_guard<std::mutex> g(G().table);
        for (HWND h : G().order) {
            auto it = G().windows.find(h.value);
            if (it != G().windows.end() && it->second->threadId == tid) mine.push_back(h);
        }
    }
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) DestroyWindow(*it);
}

}  // namespace
}  // namespace detail

using namespace detail;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->wc = *wc;
    cls->wc.lpszClassName = cls->name.c_str();
    cls->wc.lpszMenuName = nullptr;
    std::lock_guard<std::mutex> g(G().table);
    auto key = Fold(cls->name);
    if (G().classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    G().classes[key] = cls;
    return static_cast<ATOM>(0xC000 + G().classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) return FALSE;
    std::lock_guard<std::mutex> g(G().table);
    return G().classes.erase(Fold(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
    if (!className || !out) return FALSE;
    std::lock_guard<std::mutex> g(G().table);
    auto it = G().classes.find(Fold(className));
    if (it == G().classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *out = it->second->wc;
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!className) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return HWND();
    }
    CurrentQueue();
    auto rec = std::make_shared<WindowRecord>();
    {
        std::lock_guard<std::mutex> g(G().table);
        auto it = G().classes.find(Fold(className));
        if (it == G().classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return HWND();
        }
        rec->hwnd = AllocateHandleLocked(CurrentProcessId());
        if (!rec->hwnd) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return HWND();
        }
        rec->cls = it->second;
        rec->proc = it->second->wc.lpfnWndProc;
        rec->threadId = CurrentThreadId();
        rec->processId = CurrentProcessId();
        rec->title = windowName ? windowName : L"";
        rec->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as ShowWindow does
        rec->exStyle = exStyle;
        rec->instance = instance;
        rec->rect = RECT{x, y, x + width, y + height};
        rec->normalRect = rec->rect;
        rec->id = reinterpret_cast<LONG_PTR>(menu);
        if (style & WS_CHILD) {
            rec->parent = parent;
        } else {
            rec->owner = parent;  // a top-level window's "parent" argument is its owner
            auto owner = G().windows.find(parent.value);
            if (owner != G().windows.end() && (owner->second->exStyle & WS_EX_TOPMOST)) rec->exStyle |= WS_EX_TOPMOST;
        }
        G().windows[rec->hwnd.value] = rec;
        G().order.push_back(rec->hwnd);
        if (!(style & WS_CHILD)) {
            G().desktop.zorder.insert(G().desktop.zorder.begin(), rec->hwnd);
            RestackLocked();
        }
    }
    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = rec->title.c_str();
    cs.lpszClass = rec->cls->name.c_str();
    cs.dwExStyle = exStyle;
    HWND h = rec->hwnd;
    if (!CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return HWND();
    }
    if (!IsWindow(h)) return HWND();
    if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return HWND();
    }
    if ((style & WS_VISIBLE) && IsWindow(h)) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : HWND();
}

BOOL DestroyWindow(HWND hwnd) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rec->threadId != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(G().table);
        if (rec->destroying) return TRUE;
        rec->destroying = true;
    }
    {
        std::lock_guard<std::mutex> g(G().table);
        rec->style &= ~WS_VISIBLE;
    }
    CallProc(hwnd, WM_DESTROY, 0, 0);
    // Owned windows go with their owner.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> g(G().table);
        for (HWND h : G().order) {
            auto it = G().windows.find(h.value);
            if (it != G().windows.end() && (it->second->owner == hwnd || it->second->parent == hwnd))
                owned.push_back(h);
        }
    }
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) DestroyWindow(*it);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    std::vector<std::function<void(HWND)>> listeners;
    {
        std::lock_guard<std::mutex> g(G().table);
        for (auto& [id, l] : G().destroyListeners) listeners.push_back(l);
    }
    for (auto& l : listeners) l(hwnd);
    {
        std::lock_guard<std::mutex> g(G().table);
        G().windows.erase(hwnd.value);
        G().pixels.erase(hwnd.value);
        auto& o = G().order;
        o.erase(std::remove(o.begin(), o.end(), hwnd), o.end());
        auto& d = G().desktop;
        d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), hwnd), d.zorder.end());
        for (HWND* h : {&d.foreground, &d.focus, &d.capture}) {
            if (*h == hwnd) *h = HWND();
        }
    }
    presenter::Current().windowDestroyed(hwnd);
    if (t_queue.queue) {
        std::lock_guard<std::mutex> g(t_queue.queue->m);
        auto& t = t_queue.queue->timers;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const TimerRec& r) { return r.hwnd == hwnd; }), t.end());
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (!IsLocalHandle(hwnd)) {
        RemoteIsWindowHook hook;
        {
            std::lock_guard<std::mutex> g(G().table);
            hook = G().remoteIsWindow;
        }
        if (hook && hook(hwnd)) return TRUE;
        // Windows of "other processes" that tests add to the desktop model stay windows.
    }
    return FindWindowRecord(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        if (processId) *processId = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = rec->processId;
    return rec->threadId;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> g(G().table);
    switch (index) {
        case GWLP_USERDATA: return rec->userData;
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(rec->proc);
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(rec->style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(rec->exStyle));
        case GWLP_ID: return rec->id;
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(rec->instance);
        case GWLP_HWNDPARENT: return static_cast<LONG_PTR>(rec->owner.value);
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> g(G().table);
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_USERDATA: old = rec->userData; rec->userData = value; break;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(rec->proc);
            rec->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_STYLE: old = static_cast<LONG>(rec->style); rec->style = static_cast<DWORD>(value); break;
        case GWL_EXSTYLE: old = static_cast<LONG>(rec->exStyle); rec->exStyle = static_cast<DWORD>(value); break;
        case GWLP_ID: old = rec->id; rec->id = value; break;
        case GWLP_HWNDPARENT:
            old = static_cast<LONG_PTR>(rec->owner.value);
            rec->owner = HWND(static_cast<uint32_t>(value));
            break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return old;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_QUERYENDSESSION: return TRUE;
        case WM_PAINT: TakeUpdateRect(hwnd, nullptr); return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!wp) return 0;
            RECT rc;
            GetClientRect(hwnd, &rc);
            if (!(wp->flags & SWP_NOMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(wp->x), static_cast<WORD>(wp->y)));
            if (!(wp->flags & SWP_NOSIZE)) {
                WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
                SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
            }
            return 0;
        }
        case WM_NCHITTEST: {
            RECT r;
            POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (!GetWindowRect(hwnd, &r)) return HTNOWHERE;
            return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom ? HTCLIENT : HTNOWHERE;
        }
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            return 0;
        case WM_SYSCOMMAND: return DefaultSysCommand(hwnd, wParam, lParam);
        default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!IsLocalHandle(hwnd)) {
        RemotePostHook hook;
        {
            std::lock_guard<std::mutex> g(G().table);
            hook = G().remotePost;
        }
        if (hook) return hook(hwnd, message, wParam, lParam);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostInput(hwnd, message, wParam, lParam, POINT{});
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto q = FindQueue(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    MSG msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    FillCommon(&msg);
    {
        std::lock_guard<std::mutex> g(q->m);
        if (q->dead) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        q->posted.push_back(msg);
    }
    q->cv.notify_all();
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsLocalHandle(hwnd)) {
        RemoteSendHook hook;
        {
            std::lock_guard<std::mutex> g(G().table);
            hook = G().remoteSend;
        }
        LRESULT r = 0;
        if (hook && hook(hwnd, message, wParam, lParam, &r)) return r;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto rec = FindWindowRecord(hwnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (rec->threadId == CurrentThreadId()) return CallProc(hwnd, message, wParam, lParam);

    auto target = FindQueue(rec->threadId);
    if (!target) return 0;
    auto item = std::make_shared<SentItem>();
    item->msg.hwnd = hwnd;
    item->msg.message = message;
    item->msg.wParam = wParam;
    item->msg.lParam = lParam;
    {
        std::lock_guard<std::mutex> g(target->m);
        if (target->dead) return 0;
        target->sent.push_back(item);
    }
    target->cv.notify_all();
    // While waiting, keep answering messages sent to this thread, so two threads sending to
    // each other do not deadlock.
    ThreadQueue& mine = CurrentQueue();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(target->m);
            if (item->done) return item->result;
            if (target->dead) return 0;
        }
        {
            std::unique_lock<std::mutex> lock(mine.m);
            ProcessSentLocked(mine, lock);
        }
        std::unique_lock<std::mutex> lock(target->m);
        target->cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return item->done || target->dead; });
    }
}

void PostQuitMessage(int exitCode) {
    ThreadQueue& q = CurrentQueue();
    {
        std::lock_guard<std::mutex> g(q.m);
        q.quit = true;
        q.quitCode = exitCode;
    }
    q.cv.notify_all();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    for (;;) {
        ProcessSentLocked(q, lock);
        Fetch f = TryFetchLocked(q, msg, hwnd, filterMin, filterMax, true);
        if (f == Fetch::Quit || (f == Fetch::Message && msg->message == WM_QUIT)) return FALSE;
        if (f == Fetch::Message) return TRUE;
        q.idle = true;
        q.idleCv.notify_all();
        uint64_t due = q.NextDueLocked();
        std::size_t postedBefore = q.posted.size();
        clock::WaitUntil(lock, q.cv, due, [&] {
            return !q.sent.empty() || q.quit || q.posted.size() != postedBefore || q.paintSerial != q.paintSeen;
        });
        q.idle = false;
    }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    ProcessSentLocked(q, lock);
    Fetch f = TryFetchLocked(q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    return f == Fetch::None ? FALSE : TRUE;
}

BOOL WaitMessage() {
    ThreadQueue& q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q.m);
    ProcessSentLocked(q, lock);
    if (!q.posted.empty() || q.quit) return TRUE;
    q.idle = true;
    q.idleCv.notify_all();
    std::size_t postedBefore = q.posted.size();
    clock::WaitUntil(lock, q.cv, q.NextDueLocked(), [&] {
        return !q.sent.empty() || q.quit || q.posted.size() != postedBefore || q.paintSerial != q.paintSeen;
    });
    q.idle = false;
    return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto rec = FindWindowRecord(msg->hwnd);
    if (!rec || rec->foreign || rec->threadId != CurrentThreadId()) return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (hwnd) {
        auto rec = FindWindowRecord(hwnd);
        if (!rec) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (rec->threadId != CurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
    }
    ThreadQueue& q = CurrentQueue();
    UINT_PTR result = 0;
    {
        std::lock_guard<std::mutex> g(q.m);
        TimerRec* existing = nullptr;
        for (auto& t : q.timers) {
            if (t.hwnd == hwnd && t.id == id && (hwnd || id != 0)) existing = &t;
        }
        if (!existing) {
            q.timers.push_back(TimerRec{});
            existing = &q.timers.back();
            existing->hwnd = hwnd;
            existing->id = hwnd ? id : G().nextThreadTimer.fetch_add(1);
        }
        existing->elapse = elapse;
        existing->proc = proc;
        existing->due = clock::NowTicks() + elapse;
        result = hwnd ? (existing->id ? existing->id : 1) : existing->id;
    }
    q.cv.notify_all();
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (!t_queue.queue) return FALSE;
    ThreadQueue& q = *t_queue.queue;
    std::lock_guard<std::mutex> g(q.m);
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) return FALSE;
    q.timers.erase(it);
    return TRUE;
}

}  // namespace win

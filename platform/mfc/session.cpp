#include "platform/mfc/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/win/window.h"

namespace mfc::detail {

namespace {

// Made once and never closed: a handler still running on another thread must not write into
// a descriptor that was closed and reused meanwhile.
int g_pipe[2] = {-1, -1};

constexpr char kTerm = 't';
constexpr char kStop = 's';

// The only thing that runs in signal context.
void OnTerminate(int) {
    const int saved = errno;
    const ssize_t written = write(g_pipe[1], &kTerm, 1);
    (void)written;  // a full pipe already holds a pending notice
    errno = saved;
}

struct Watch {
    std::mutex m;
    int users = 0;
    struct sigaction previous {};
    std::thread watcher;
};

Watch& W() {
    static Watch* w = new Watch;  // signals may come until the process ends
    return *w;
}

bool EnsurePipe() {
    if (g_pipe[0] >= 0) return true;
    if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
    // The handler must never block on a full pipe.
    fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    return true;
}

void WatchLoop(win::DWORD thread) {
    for (;;) {
        char byte = 0;
        const ssize_t n = read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == kStop) return;
        win::PostThreadMessageW(thread, SessionEndMessage(), 0, 0);
    }
}

}  // namespace

win::UINT SessionEndMessage() {
    static const win::UINT id = win::RegisterWindowMessageW(L"VeskMfcSessionEnd");
    return id;
}

void AcquireSessionWatch(win::DWORD thread) {
    Watch& w = W();
    std::lock_guard<std::mutex> lock(w.m);
    if (w.users++ > 0 || !EnsurePipe()) return;
    SessionEndMessage();
    w.watcher = std::thread(WatchLoop, thread);
    struct sigaction action {};
    action.sa_handler = &OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &w.previous);
}

void ReleaseSessionWatch() {
    Watch& w = W();
    std::lock_guard<std::mutex> lock(w.m);
    if (w.users == 0 || --w.users > 0) return;
    sigaction(SIGTERM, &w.previous, nullptr);
    if (!w.watcher.joinable()) return;
    // The stop must reach the watcher even behind pending notices.
    for (;;) {
        if (write(g_pipe[1], &kStop, 1) == 1) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            w.watcher.detach();  // cannot be told; it ends with the process
            return;
        }
        pollfd room{g_pipe[1], POLLOUT, 0};
        poll(&room, 1, -1);
    }
    w.watcher.join();
}

}  // namespace mfc::detail

#include "platform/mfc/session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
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
    int signals = -1;  // SIGTERM held pending for the watcher
    pthread_t blocker{};
    sigset_t blockerMask{};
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

sigset_t TermSet() {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    return term;
}

// A signal reaches the watcher either through the handler's byte (a thread that takes SIGTERM
// runs the handler) or, when every thread holds it back, as pending on the signal descriptor.
// Holding it back matters where a handler may be deferred until the call it interrupted returns
// (as under a sanitizer): a thread asleep in a wait would never run it.
void WatchLoop(win::DWORD thread, int signals) {
    for (;;) {
        pollfd fds[2] = {{g_pipe[0], POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = poll(fds, signals >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if (signals >= 0 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                win::PostThreadMessageW(thread, SessionEndMessage(), 0, 0);
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char byte = 0;
            const ssize_t n = read(g_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == kStop) return;
            win::PostThreadMessageW(thread, SessionEndMessage(), 0, 0);
        }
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
    // This thread, and the threads it starts from now on, hold SIGTERM back for the descriptor.
    const sigset_t term = TermSet();
    w.signals = signalfd(-1, &term, SFD_CLOEXEC | SFD_NONBLOCK);
    if (w.signals >= 0) {
        w.blocker = pthread_self();
        pthread_sigmask(SIG_BLOCK, &term, &w.blockerMask);
    }
    w.watcher = std::thread(WatchLoop, thread, w.signals);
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
    if (w.signals >= 0 && pthread_equal(w.blocker, pthread_self()) && !sigismember(&w.blockerMask, SIGTERM)) {
        const sigset_t term = TermSet();
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    }
    if (w.watcher.joinable()) {
        // The stop must reach the watcher even behind pending notices.
        bool told = false;
        for (;;) {
            if (write(g_pipe[1], &kStop, 1) == 1) {
                told = true;
                break;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) break;
            pollfd room{g_pipe[1], POLLOUT, 0};
            poll(&room, 1, -1);
        }
        if (told) {
            w.watcher.join();
        } else {
            w.watcher.detach();  // cannot be told; it ends with the process
            w.signals = -1;      // still its descriptor
            return;
        }
    }
    if (w.signals >= 0) close(w.signals);
    w.signals = -1;
}

}  // namespace mfc::detail

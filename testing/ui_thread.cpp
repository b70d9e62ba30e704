/*
 * Runs a message loop on its own thread and executes callables there by sending a private message
 * to a hidden runner window. The constructor waits until that window exists, so work can be sent
 * as soon as it returns. Destruction posts the quit message that ends the loop, then joins.
 */
#include "testing/ui_thread.h"

#include <future>

#include "platform/win/desktop.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

namespace testing_support {
namespace {

constexpr win::UINT kRun = win::WM_USER + 0x7F0;

win::LRESULT RunnerProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    if (m == kRun) {
        (*reinterpret_cast<const std::function<void()>*>(l))();
        return 0;
    }
    return win::DefWindowProcW(h, m, w, l);
}

}  // namespace

UiThread::UiThread() {
    static const bool registered = [] {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = RunnerProc;
        wc.lpszClassName = L"VeskTestUiRunner";
        return win::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    std::promise<std::pair<win::HWND, win::DWORD>> ready;
    thread_ = std::thread([&ready] {
        // A child-style window stays out of the desktop's z-order.
        win::HWND h = win::CreateWindowExW(0, L"VeskTestUiRunner", L"", win::WS_CHILD, 0, 0, 0, 0,
                                           win::HWND(), nullptr, nullptr, nullptr);
        // The window is created on this thread because messages sent to it are handled by the
        // thread that created it.
        ready.set_value({h, win::GetCurrentThreadId()});
        win::MSG msg;
        while (win::GetMessageW(&msg, win::HWND(), 0, 0) > 0) win::DispatchMessageW(&msg);
    });
    auto [h, tid] = ready.get_future().get();
    runner_ = h;
    tid_ = tid;
}

UiThread::~UiThread() {
    // WM_QUIT makes GetMessageW return 0, which ends the loop; joining without it would wait
    // forever.
    win::PostThreadMessageW(tid_, win::WM_QUIT, 0, 0);
    thread_.join();
}

void UiThread::Settle() { win::desktop::WaitIdle(tid_); }

void UiThread::Run(const std::function<void()>& f) {
    win::SendMessageW(runner_, kRun, 0, reinterpret_cast<win::LPARAM>(&f));
}

}  // namespace testing_support

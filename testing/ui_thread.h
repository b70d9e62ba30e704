// A thread with a real message loop for windows under test.
#pragma once

#include <functional>
#include <thread>

#include "platform/win/types.h"

namespace testing_support {

class UiThread {
public:
    UiThread();   // starts the thread; it pumps messages until destruction
    ~UiThread();  // posts WM_QUIT, joins (the thread's windows go with it)
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Runs `f` on the thread (also while it is inside a nested loop) and waits for it.
    void Run(const std::function<void()>& f);
    template <class F>
    auto Call(F f) -> decltype(f()) {
        decltype(f()) result{};
        Run([&] { result = f(); });
        return result;
    }
    // Waits until the thread has handled everything queued for it and is idle again.
    void Settle();
    win::DWORD id() const { return tid_; }

private:
    std::thread thread_;
    win::HWND runner_;
    win::DWORD tid_ = 0;
};

}  // namespace testing_support

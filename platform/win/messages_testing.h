// Test support of the message tests (header only): a window class whose procedure records
// what reaches it, and a message loop.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/messages.h"

namespace messages_testing {

using namespace win;

// A window procedure may append on one thread while a test reads on another, so both sides take
// the lock and Get hands out a copy.
struct Log {
    std::mutex m;
    std::vector<std::pair<UINT, WPARAM>> seen;
    void Add(UINT msg, WPARAM w) {
        std::lock_guard<std::mutex> g(m);
        seen.emplace_back(msg, w);
    }
    std::vector<std::pair<UINT, WPARAM>> Get() {
        std::lock_guard<std::mutex> g(m);
        return seen;
    }
};

inline Log* g_log = nullptr;

inline LRESULT RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 1 || msg == WM_TIMER || msg == WM_CREATE || msg == WM_DESTROY) g_log->Add(msg, w);
    if (msg == WM_USER + 2) return static_cast<LRESULT>(w * 2);
    // The quit code 7 is what Pump returns; the message itself still goes on to DefWindowProcW.
    if (msg == WM_USER + 3) PostQuitMessage(7);
    return DefWindowProcW(h, msg, w, l);
}

inline void RegisterOnce() {
    // A static initialiser runs once per process, so later tests reuse the class instead of
    // registering the name twice.
    static bool done = [] {
        WNDCLASSEXW wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = L"TestRecorder";
        return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(done);
}

// GetMessageW returns 0 for WM_QUIT, whose wParam holds the exit code.
inline int Pump() {
    MSG msg;
    BOOL r;
    while ((r = GetMessageW(&msg, HWND(), 0, 0)) > 0) DispatchMessageW(&msg);
    return static_cast<int>(msg.wParam);
}

}  // namespace messages_testing

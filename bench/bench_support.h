// Pieces the benchmarks share: a receiving window, and the counters of a path measured against
// its baseline in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "platform/win/messages.h"

// Items per second of the baseline and of the measured path, and the cost ratio (measured time
// over baseline time): "<baseline>_<unit>_per_s", "<measured>_<unit>_per_s", "<measured>_cost_ratio".
inline void SetRatioCounters(benchmark::State& state, double items, const std::string& unit,
                             const std::string& baseline, double baselineSeconds, const std::string& measured,
                             double measuredSeconds) {
    state.counters[baseline + "_" + unit + "_per_s"] = items / baselineSeconds;
    state.counters[measured + "_" + unit + "_per_s"] = items / measuredSeconds;
    state.counters[measured + "_cost_ratio"] = measuredSeconds / baselineSeconds;
    state.SetItemsProcessed(static_cast<int64_t>(items));
}

// A window with the given procedure on a thread of its own that pumps its messages.
class BenchWindow {
public:
    BenchWindow(const wchar_t* className, win::WNDPROC proc) {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        win::RegisterClassExW(&wc);  // once per class name; a second registration fails harmlessly
        std::promise<win::HWND> made;
        thread_ = std::thread([&made, className] {
            made.set_value(win::CreateWindowExW(0, className, L"", 0, 0, 0, 1, 1, win::HWND(), nullptr,
                                                nullptr, nullptr));
            win::MSG msg;
            while (win::GetMessageW(&msg, win::HWND(), 0, 0) > 0) win::DispatchMessageW(&msg);
        });
        window_ = made.get_future().get();
    }
    ~BenchWindow() {
        win::PostThreadMessageW(win::GetWindowThreadProcessId(window_, nullptr), win::WM_QUIT, 0, 0);
        thread_.join();
        win::DestroyWindow(window_);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    win::HWND Handle() const { return window_; }

private:
    std::thread thread_;
    win::HWND window_;
};

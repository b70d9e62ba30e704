// Throughput of the task pool against a bare blocking queue with six consumers (measured in the
// same run), and the latency from a post on a pool worker to its dispatch on a UI thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "bench/bench_support.h"
#include "platform/win/messages.h"
#include "tray/runtime/thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTasksPerRound = 20000;

class CountingTask : public WeTask {
public:
    explicit CountingTask(std::atomic<int>& done) : done_(done) {}
    void Run() override { done_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>& done_;
};

// The baseline: six consumers taking the same tasks from the queue type the pool uses.
class BareQueue {
public:
    BareQueue() {
        for (int i = 0; i < WeThreadPool::kWorkerCount; ++i) {
            consumers_.emplace_back([this] {
                while (running_.load()) {
                    std::shared_ptr<WeTask> task;
                    if (queue_.wait_dequeue_timed(task, std::chrono::milliseconds(100)) && task) task->Run();
                }
            });
        }
    }
    ~BareQueue() {
        running_ = false;
        for (size_t i = 0; i < consumers_.size(); ++i) queue_.enqueue(nullptr);
        for (auto& t : consumers_) t.join();
    }
    void Add(std::shared_ptr<WeTask> task) { queue_.enqueue(std::move(task)); }

private:
    moodycamel::BlockingConcurrentQueue<std::shared_ptr<WeTask>> queue_;
    std::atomic<bool> running_{true};
    std::vector<std::thread> consumers_;
};

// Seconds to push one round of fresh tasks through `add` until all ran.
template <class Add>
double Round(Add add) {
    std::atomic<int> done{0};
    std::vector<std::shared_ptr<WeTask>> tasks;
    tasks.reserve(kTasksPerRound);
    for (int i = 0; i < kTasksPerRound; ++i) tasks.push_back(std::make_shared<CountingTask>(done));
    const auto start = Clock::now();
    for (auto& task : tasks) add(std::move(task));
    while (done.load(std::memory_order_relaxed) != kTasksPerRound) std::this_thread::yield();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PoolAgainstBareQueue(benchmark::State& state) {
    BareQueue bare;
    WeThreadPool pool;
    pool.Start();
    double bareSeconds = 0;
    double poolSeconds = 0;
    for (auto _ : state) {
        const double b = Round([&](std::shared_ptr<WeTask> t) { bare.Add(std::move(t)); });
        const double p = Round([&](std::shared_ptr<WeTask> t) { pool.AddTask(std::move(t)); });
        bareSeconds += b;
        poolSeconds += p;
        state.SetIterationTime(p);
    }
    const double tasks = static_cast<double>(state.iterations()) * kTasksPerRound;
    SetRatioCounters(state, tasks, "tasks", "bare", bareSeconds, "pool", poolSeconds);  // target: under 1.5
    pool.Stop();
}
BENCHMARK(BM_PoolAgainstBareQueue)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The UI thread notes how long each message took from its post to its dispatch.
constexpr win::UINT kStampedMessage = win::WM_USER + 77;
std::vector<double>* g_latenciesUs = nullptr;
std::atomic<int>* g_dispatched = nullptr;

win::LRESULT StampProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kStampedMessage) {
        const auto posted = Clock::time_point(Clock::duration(lParam));
        g_latenciesUs->push_back(std::chrono::duration<double, std::micro>(Clock::now() - posted).count());
        g_dispatched->fetch_add(1, std::memory_order_release);
        return 0;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

class PostTask : public WeTask {
public:
    explicit PostTask(win::HWND target) : target_(target) {}
    void Run() override {
        win::PostMessageW(target_, kStampedMessage, 0,
                          static_cast<win::LPARAM>(Clock::now().time_since_epoch().count()));
    }

private:
    win::HWND target_;
};

double Percentile(std::vector<double> sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[index];
}

void BM_PostFromWorkerToUiDispatch(benchmark::State& state) {
    std::vector<double> latencies;
    std::atomic<int> dispatched{0};
    g_latenciesUs = &latencies;
    g_dispatched = &dispatched;
    BenchWindow receiver(L"BenchStampReceiver", StampProc);
    const win::HWND window = receiver.Handle();
    WeThreadPool pool;
    pool.Start();

    // One message in flight at a time, so each sample is one post and one wake-up.
    int sent = 0;
    for (auto _ : state) {
        pool.AddTask(std::make_shared<PostTask>(window));
        ++sent;
        while (dispatched.load(std::memory_order_acquire) != sent) std::this_thread::yield();
    }
    pool.Stop();

    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = Percentile(latencies, 0.50);
    state.counters["p90_us"] = Percentile(latencies, 0.90);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["max_us"] = latencies.empty() ? 0 : latencies.back();
}
BENCHMARK(BM_PostFromWorkerToUiDispatch)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();

/*
 * Drives the worker pool with real threads and checks how many workers run at once, what a
 * throwing task leaves behind, and what becomes of tasks queued before Start, during Stop and
 * after it. A Gate keeps tasks inside their workers until enough have met, which makes the number
 * of live workers something a test can wait for. Counting subclasses of pool and worker hook the
 * virtual functions to follow each worker from creation to destruction. Weak pointers and a count
 * of live objects show whether the pool let go of its tasks.
 */
#include "tray/runtime/thread_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/temp_program_folder.h"

using testing_support::WaitFor;

namespace {

// Holds the tasks that arrive until `count` of them are inside at once, which takes `count`
// workers. The hold is bounded so a missing worker fails the test instead of hanging it.
class Gate {
public:
    explicit Gate(int count) : count_(count) {}
    void Arrive() {
        std::unique_lock<std::mutex> lock(m_);
        ++arrived_;
        threads_.insert(std::this_thread::get_id());
        cv_.notify_all();
        // The wait gives up the mutex, so later arrivals can enter and raise the count. On a
        // timeout the task simply returns, and the test learns of it through AllArrived.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count_; });
    }
    bool AllArrived() {
        return WaitFor([&] {
            std::lock_guard<std::mutex> g(m_);
            return arrived_ >= count_;
        });
    }
    // The set folds repeated arrivals of one thread into one entry, so six arrivals with six
    // entries mean six different workers.
    size_t Threads() {
        std::lock_guard<std::mutex> g(m_);
        return threads_.size();
    }

private:
    const int count_;
    std::mutex m_;
    std::condition_variable cv_;
    int arrived_ = 0;
    std::set<std::thread::id> threads_;
};

class FunctionTask : public WeTask {
public:
    explicit FunctionTask(std::function<void()> f) : f_(std::move(f)) {}
    void Run() override { f_(); }

private:
    std::function<void()> f_;
};

std::shared_ptr<WeTask> Task(std::function<void()> f) { return std::make_shared<FunctionTask>(std::move(f)); }

// Atomic because the workers' start and exit hooks count on their own threads.
struct Counters {
    std::atomic<int> created{0}, destroyed{0}, started{0}, exited{0};
};

class CountingWorker : public WeThreadV1 {
public:
    CountingWorker(WeThreadPool* pool, Counters& c) : WeThreadV1(pool), c_(c) {}
    void OnThreadStart() override { ++c_.started; }
    void OnThreadExit() override { ++c_.exited; }

private:
    Counters& c_;
};

class CountingPool : public WeThreadPool {
public:
    Counters counters;
    // The join must also come before `counters` is destroyed, since exiting workers still count
    // into it. The base destructor's own Stop then finds `stopped` set and returns at once.
    ~CountingPool() override { Stop(); }  // while DestroyWorker is still this class's

protected:
    WeThreadV1* CreateWorker() override {
        ++counters.created;
        return new CountingWorker(this, counters);
    }
    void DestroyWorker(WeThreadV1* worker) override {
        ++counters.destroyed;
        delete worker;
    }
};

// Tells its thrower which step fails.
class ThrowingTask : public WeTask {
public:
    ThrowingTask(Gate& gate, bool inRun) : gate_(gate), inRun_(inRun) {}
    void Run() override {
        // Waiting here first pins each of the six tasks to a different worker, so every worker
        // gets one exception.
        gate_.Arrive();
        if (inRun_) throw std::runtime_error("run");
    }
    // Reached only when Run returned normally. The thrown int is no std::exception, so only a
    // catch-all handler takes it.
    void OnFinished() override { throw 42; }

private:
    Gate& gate_;
    bool inRun_;
};

}  // namespace

TEST(ThreadPool, SixWorkersRunAtOnceAndStopEndsThemAll) {
    CountingPool pool;
    pool.Start();
    EXPECT_EQ(pool.counters.created, 6);
    EXPECT_EQ(pool.WorkerCount(), 6u);

    Gate gate(6);
    // Each task blocks until all six are in, so with five workers the sixth task would stay queued
    // and the gate would run into its time limit.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pool.AddTask(Task([&] { gate.Arrive(); })));
    ASSERT_TRUE(gate.AllArrived());
    EXPECT_EQ(gate.Threads(), 6u);

    // Idle workers sleep without a bound; each ends on whichever wake-up it takes.
    pool.Stop();
    // Stop has joined the threads, so these counts are final.
    EXPECT_EQ(pool.counters.started, 6);
    EXPECT_EQ(pool.counters.exited, 6);
    EXPECT_EQ(pool.counters.destroyed, 6);
    EXPECT_EQ(pool.WorkerCount(), 0u);
}

TEST(ThreadPool, ThrowingTasksLeaveEveryWorkerRunning) {
    WeThreadPool pool;
    pool.Start();
    Gate throwers(6);  // one throw on each worker
    // Tasks 0, 2 and 4 throw from Run, tasks 1, 3 and 5 from OnFinished.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pool.AddTask(std::make_shared<ThrowingTask>(throwers, i % 2 == 0)));
    ASSERT_TRUE(throwers.AllArrived());

    // Filling a second gate takes all six workers again; one that had ended would leave it at
    // five.
    Gate after(6);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pool.AddTask(Task([&] { after.Arrive(); })));
    EXPECT_TRUE(after.AllArrived());
}

TEST(ThreadPool, TaskQueuedBeforeStartRunsOnceWorkersExist) {
    WeThreadPool pool;
    std::atomic<bool> ran{false};
    EXPECT_TRUE(pool.AddTask(nullptr));  // a wake-up only
    EXPECT_TRUE(pool.AddTask(Task([&] { ran = true; })));
    // No thread exists before Start, so this check cannot race with a worker.
    EXPECT_FALSE(ran.load());
    pool.Start();
    EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
}

TEST(ThreadPool, StoppedPoolReleasesWhatWasQueuedAndRefusesMore) {
    WeThreadPool pool;  // never started: what it queued can only be released
    std::atomic<int> runs{0};
    auto queued = Task([&] { ++runs; });
    std::weak_ptr<WeTask> watchQueued = queued;
    // Moving the pointer in leaves the pool as sole owner, so the weak pointer expires exactly
    // when the pool lets go.
    ASSERT_TRUE(pool.AddTask(std::move(queued)));
    pool.Stop();
    EXPECT_TRUE(watchQueued.expired());

    auto late = Task([&] { ++runs; });
    std::weak_ptr<WeTask> watchLate = late;
    // AddTask takes its argument by value, so a refused task dies with the parameter.
    EXPECT_FALSE(pool.AddTask(std::move(late)));
    EXPECT_TRUE(watchLate.expired());
    pool.Stop();  // a second stop does nothing
    EXPECT_EQ(runs, 0);
}

TEST(ThreadPool, TasksAddedWhileStoppingRunBeforeStopReturnsOrNeverAndAreAllReleased) {
    // `alive` counts existing objects and `late` counts runs that began after Stop had returned.
    struct Tracked : WeTask {
        Tracked(std::atomic<int>& alive, std::atomic<bool>& stopped, std::atomic<int>& late)
            : alive(alive), stopped(stopped), late(late) {
            ++alive;
        }
        ~Tracked() override { --alive; }
        void Run() override {
            if (stopped) ++late;
        }
        std::atomic<int>& alive;
        std::atomic<bool>& stopped;
        std::atomic<int>& late;
    };
    std::atomic<int> alive{0}, late{0};
    std::atomic<bool> stopped{false}, go{false};
    WeThreadPool pool;
    pool.Start();
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) pool.AddTask(std::make_shared<Tracked>(alive, stopped, late));
        });
    }
    // Opening the start gate right before Stop lets the producers' 8000 calls overlap its stages:
    // some tasks run, some are drained and some are refused.
    go = true;
    pool.Stop();
    stopped = true;
    // Producers may still be creating tasks that get refused, so `alive` settles only after they
    // are joined.
    for (auto& t : producers) t.join();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(alive, 0);
}

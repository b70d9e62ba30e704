// The fixed pool of six workers that runs all background work of the tray program.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

// Anything that runs on a pool worker. Created with std::make_shared.
class WeTask {
public:
    virtual ~WeTask() = default;
    virtual void Run() = 0;
    virtual void OnFinished() {}
};

class WeThreadPool;

class WeThreadV1 {
public:
    explicit WeThreadV1(WeThreadPool* pool) : pool(pool) {}
    // The thread must have been joined by Stop.
    virtual ~WeThreadV1() = default;

    WeThreadV1(const WeThreadV1&) = delete;
    WeThreadV1& operator=(const WeThreadV1&) = delete;

    // Run, then OnFinished; an exception from either is dropped so the worker carries on.
    virtual void RunTask(std::shared_ptr<WeTask> task);
    virtual void OnThreadStart() {}
    virtual void OnThreadExit() {}

    // Clears the running flag, wakes a waiting worker and joins this one's thread. Alone it
    // suits a pool of one worker; the pool stops all of its workers together.
    void Stop();
    void ThreadLoop();

private:
    friend class WeThreadPool;

    WeThreadPool* pool;
    std::unique_ptr<std::thread> thread;
    std::atomic<bool> running{true};
};

class WeThreadPool {
public:
    static constexpr int kWorkerCount = 6;

    WeThreadPool() = default;
    // Stops the workers; tasks still queued are released without running.
    virtual ~WeThreadPool();

    WeThreadPool(const WeThreadPool&) = delete;
    WeThreadPool& operator=(const WeThreadPool&) = delete;

    // Creates six workers. Tasks queued before are run once the workers exist.
    void Start();
    // Joins every worker and releases what is still queued; afterwards AddTask refuses. A
    // second Stop does nothing.
    void Stop();
    // Queues a task (an empty one only wakes a worker). False once the pool was stopped, or
    // when the queue cannot allocate; the pool then keeps nothing of the task.
    bool AddTask(std::shared_ptr<WeTask> task);

    size_t WorkerCount() const { return workers.size(); }

protected:
    virtual WeThreadV1* CreateWorker() { return new WeThreadV1(this); }
    virtual void DestroyWorker(WeThreadV1* worker) { delete worker; }

private:
    friend class WeThreadV1;

    bool Enqueue(std::shared_ptr<WeTask> task);

    std::vector<WeThreadV1*> workers;
    moodycamel::BlockingConcurrentQueue<std::shared_ptr<WeTask>> queue;
    // AddTask counts itself in while it checks `stopped` and enqueues, so that Stop, once it
    // saw the count drop to zero, releases everything that was let in.
    std::atomic<bool> stopped{false};
    std::atomic<int> adding{0};
};

#include "tray/runtime/thread_pool.h"

#include <chrono>

void WeThreadV1::RunTask(std::shared_ptr<WeTask> task) {
    if (!task) return;
    try {
        task->Run();
        task->OnFinished();
    } catch (...) {
    }
}

void WeThreadV1::Stop() {
    running.store(false);
    if (pool) pool->Enqueue(nullptr);
    if (thread && thread->joinable()) thread->join();
}

void WeThreadV1::ThreadLoop() {
    // Real-time pauses: they belong to the worker's own pacing, not to program time.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    OnThreadStart();
    while (running.load()) {
        std::shared_ptr<WeTask> task;
        // An idle worker sleeps until there is a task; the pool's Stop queues one wake-up per
        // worker after clearing every flag, so each worker sees its cleared flag. The timed form
        // of the wait hands tasks over faster than the untimed one (thread_pool_bench); its
        // bound of a day costs nothing.
        if (pool->queue.wait_dequeue_timed(task, std::chrono::hours(24)) && task) RunTask(std::move(task));
    }
    OnThreadExit();
}

WeThreadPool::~WeThreadPool() { Stop(); }

void WeThreadPool::Start() {
    for (int i = 0; i < kWorkerCount; ++i) {
        WeThreadV1* worker = CreateWorker();
        if (!worker) continue;
        worker->thread = std::make_unique<std::thread>(&WeThreadV1::ThreadLoop, worker);
        workers.push_back(worker);
    }
}

void WeThreadPool::Stop() {
    if (stopped.load()) return;
    // Every flag first, then a wake-up for each worker: whichever worker takes a wake-up (or a
    // task) then ends, so no worker can be left waiting for one that another took.
    for (WeThreadV1* worker : workers) worker->running.store(false);
    for (size_t i = 0; i < workers.size(); ++i) Enqueue(nullptr);
    for (WeThreadV1* worker : workers) {
        worker->Stop();
        DestroyWorker(worker);
    }
    workers.clear();
    stopped.store(true);
    while (adding.load() != 0) std::this_thread::yield();
    std::shared_ptr<WeTask> left;
    while (queue.try_dequeue(left)) left.reset();
}

bool WeThreadPool::AddTask(std::shared_ptr<WeTask> task) {
    adding.fetch_add(1);
    bool added = !stopped.load() && Enqueue(std::move(task));
    adding.fetch_sub(1);
    return added;
}

bool WeThreadPool::Enqueue(std::shared_ptr<WeTask> task) { return queue.enqueue(std::move(task)); }

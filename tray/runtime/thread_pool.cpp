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
        // The bounded wait lets a cleared flag be seen even when another worker took the
        // wake-up task.
        if (pool->queue.wait_dequeue_timed(task, std::chrono::milliseconds(100)) && task) {
            RunTask(std::move(task));
        }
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

// What a loopback server saw, appended and edited on its thread, read and awaited by the test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace testing_support {

template <class T>
class RecordLog {
public:
    // Returns the index of the new entry.
    size_t Add(T item) {
        std::lock_guard<std::mutex> g(m_);
        items_.push_back(std::move(item));
        Changed();
        return items_.size() - 1;
    }

    template <class F>
    void Edit(size_t index, F&& edit) {
        std::lock_guard<std::mutex> g(m_);
        if (index >= items_.size()) return;
        edit(items_[index]);
        Changed();
    }

    std::vector<T> All() const {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }

    size_t Count() const {
        std::lock_guard<std::mutex> g(m_);
        return items_.size();
    }

    // False when the index is out of range.
    bool Get(size_t index, T& out) const {
        std::lock_guard<std::mutex> g(m_);
        if (index >= items_.size()) return false;
        out = items_[index];
        return true;
    }

    // Wakes every waiter, so that it checks its condition again.
    void Touch() {
        std::lock_guard<std::mutex> g(m_);
        Changed();
    }

    // Waits (real time, bounded) until `done` holds; it is checked again after every change, outside
    // the lock, so it may call the log's readers.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            const uint64_t seen = generation_;
            lock.unlock();
            if (done()) return true;
            lock.lock();
            if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
                lock.unlock();
                return done();
            }
        }
    }

private:
    void Changed() {
        ++generation_;
        changed_.notify_all();
    }

    mutable std::mutex m_;
    mutable std::condition_variable changed_;
    std::vector<T> items_;
    uint64_t generation_ = 0;
};

}  // namespace testing_support

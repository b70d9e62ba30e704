// One instance per process, built on first use and destroyed at process exit.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

template <class T>
class QZSingleton {
public:
    static T& GetInstance() {
        if (T* p = instance_.load(std::memory_order_acquire)) return *p;
        std::lock_guard<std::mutex> g(mutex_);
        auto& holder = Holder();
        if (!holder.instance) {
            holder.instance.reset(new T);
            instance_.store(holder.instance.get(), std::memory_order_release);
        }
        return *holder.instance;
    }

    // Tests only: destroys the instance, so that the next GetInstance builds a fresh one.
    static void ResetForTesting() {
        std::unique_ptr<T> old;
        {
            std::lock_guard<std::mutex> g(mutex_);
            old = std::move(Holder().instance);
        }
        Destroy(old);
    }

protected:
    QZSingleton() = default;
    ~QZSingleton() = default;

private:
    // Threads that the instance's destructor stops may still call GetInstance while it runs,
    // so the pointer stays published until the destructor returned.
    static void Destroy(std::unique_ptr<T>& instance) {
        instance.reset();
        instance_.store(nullptr, std::memory_order_release);
    }

    // Destroyed with the other function statics at exit.
    struct InstanceHolder {
        std::unique_ptr<T> instance;
        ~InstanceHolder() { Destroy(instance); }
    };
    static InstanceHolder& Holder() {
        static InstanceHolder holder;
        return holder;
    }

    static inline std::atomic<T*> instance_{nullptr};
    static inline std::mutex mutex_;
};

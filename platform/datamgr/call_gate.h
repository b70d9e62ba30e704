// Internal to the data manager: registered targets (observers, synchronous handlers) that
// other threads call. Removing a target waits until no call of it is running, so a plug-in
// that unregisters is never called, or its handler destroyed, after it was told "removed"; a
// target that removes itself from inside its own call is destroyed when that call ends.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace datamgr_detail {

template <class Key, class Target>
class CallGate {
public:
    CallGate() = default;
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;
    ~CallGate() { Clear(); }

    // Adds the target, or replaces the one under the same key when `replace` (the old one
    // goes as Remove would take it). Returns false when the key was present and kept.
    bool Add(const Key& key, Target target, bool replace) {
        std::unique_ptr<Entry> old;
        {
            std::unique_lock<std::mutex> lock(m_);
            auto it = Find(key);
            if (it != live_.end()) {
                if (!replace) return false;
                old = Detach(it);
            }
            auto entry = std::make_unique<Entry>();
            entry->key = key;
            entry->target = std::move(target);
            live_.push_back(std::move(entry));
            if (old) Retire(std::move(old), lock);
        }
        return true;
    }

    void Remove(const Key& key) {
        std::unique_lock<std::mutex> lock(m_);
        auto it = Find(key);
        if (it == live_.end()) return;
        Retire(Detach(it), lock);
    }

    void Clear() {
        std::unique_lock<std::mutex> lock(m_);
        while (!live_.empty()) Retire(Detach(live_.begin()), lock);
    }

    // Calls `f(target)` for the entry under `key`; false when there is none.
    template <class F>
    bool CallOne(const Key& key, F&& f, bool& result) {
        Entry* entry = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_);
            auto it = Find(key);
            if (it == live_.end()) return false;
            entry = it->get();
            ++entry->inflight;
        }
        result = Invoke(entry, f);
        return true;
    }

    // Calls `f(target)` for each entry in registration order until one returns true.
    template <class F>
    bool CallUntilTrue(F&& f) {
        std::vector<Key> keys;
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto& e : live_) keys.push_back(e->key);
        }
        for (const Key& key : keys) {
            bool taken = false;
            if (CallOne(key, f, taken) && taken) return true;
        }
        return false;
    }

    size_t Size() const {
        std::lock_guard<std::mutex> lock(m_);
        return live_.size();
    }

private:
    struct Entry {
        Key key;
        Target target;
        int inflight = 0;
        int waiters = 0;
        bool removed = false;
        std::vector<std::thread::id> callers;
    };
    using List = std::vector<std::unique_ptr<Entry>>;

    typename List::iterator Find(const Key& key) {
        return std::find_if(live_.begin(), live_.end(), [&](const auto& e) { return e->key == key; });
    }

    std::unique_ptr<Entry> Detach(typename List::iterator it) {
        std::unique_ptr<Entry> entry = std::move(*it);
        live_.erase(it);
        entry->removed = true;
        return entry;
    }

    // Destroys a removed entry once no call of it runs. From inside one of its own calls the
    // entry is handed to that call, which destroys it as it ends.
    void Retire(std::unique_ptr<Entry> entry, std::unique_lock<std::mutex>& lock) {
        const auto self = std::this_thread::get_id();
        if (std::find(entry->callers.begin(), entry->callers.end(), self) != entry->callers.end()) {
            retired_.push_back(std::move(entry));
            return;
        }
        ++entry->waiters;
        cv_.wait(lock, [&] { return entry->inflight == 0; });
        --entry->waiters;
        lock.unlock();
        entry.reset();
        lock.lock();
    }

    template <class F>
    bool Invoke(Entry* entry, F& f) {
        {
            std::lock_guard<std::mutex> lock(m_);
            entry->callers.push_back(std::this_thread::get_id());
        }
        bool result = false;
        try {
            result = f(entry->target);
        } catch (...) {
            result = false;
        }
        std::unique_ptr<Entry> last;
        {
            std::lock_guard<std::mutex> lock(m_);
            auto& c = entry->callers;
            c.erase(std::find(c.begin(), c.end(), std::this_thread::get_id()));
            --entry->inflight;
            if (entry->removed && entry->inflight == 0 && entry->waiters == 0) {
                auto it = std::find_if(retired_.begin(), retired_.end(),
                                       [&](const auto& e) { return e.get() == entry; });
                if (it != retired_.end()) {
                    last = std::move(*it);
                    retired_.erase(it);
                }
            }
        }
        cv_.notify_all();
        return result;
    }

    mutable std::mutex m_;
    std::condition_variable cv_;
    List live_;
    std::list<std::unique_ptr<Entry>> retired_;
};

}  // namespace datamgr_detail

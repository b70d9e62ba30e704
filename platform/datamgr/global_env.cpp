/*
 * Keeps one process-wide environment and, inside it, a data manager pointer and a map from handles
 * to counted objects. The environment pointer has its own global mutex, while m_ guards an
 * instance's members. Replaced or dropped pointers are taken out under a lock and released after
 * it, because a final Release can run foreign code that calls back in.
 */
#include "platform/datamgr/global_env.h"

namespace {

std::mutex g_envMutex;
std::shared_ptr<CGlobalEnv>& CurrentEnv() {
    // Allocated once and not destroyed, so it can still be used during static destruction at exit.
    static auto* env = new std::shared_ptr<CGlobalEnv>;
    return *env;
}

}  // namespace

std::shared_ptr<CGlobalEnv> CGlobalEnv::GetGlobalEnv() {
    std::lock_guard<std::mutex> lock(g_envMutex);
    return CurrentEnv();
}

void CGlobalEnv::SetGlobalEnv(std::shared_ptr<CGlobalEnv> env) {
    // Declared outside the block so that the last reference, and with it the destructor that
    // releases the handles, goes after unlocking.
    std::shared_ptr<CGlobalEnv> old;
    {
        std::lock_guard<std::mutex> lock(g_envMutex);
        old = std::move(CurrentEnv());
        CurrentEnv() = std::move(env);
    }
}

CGlobalEnv::CGlobalEnv() = default;

CGlobalEnv::~CGlobalEnv() {
    ReleaseAllObjectHandles();
    SetDataMgr(nullptr);
}

win::IUnknown* CGlobalEnv::GetDataMgr() {
    std::lock_guard<std::mutex> lock(m_);
    if (dataMgr_) dataMgr_->AddRef();
    return dataMgr_;
}

void CGlobalEnv::SetDataMgr(win::IUnknown* dataMgr) {
    // Taking the new reference first keeps the object alive when the same pointer is set again.
    if (dataMgr) dataMgr->AddRef();
    win::IUnknown* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_);
        old = dataMgr_;
        dataMgr_ = dataMgr;
    }
    if (old) old->Release();
}

win::LPARAM CGlobalEnv::CreateObjectHandle(win::IUnknown* object) {
    if (!object) return 0;
    object->AddRef();
    std::lock_guard<std::mutex> lock(m_);
    win::LPARAM handle = 0;
    do {
        handle = nextHandle_;
        // After 0x7FFFFFFF the counter restarts at 0x10001; the loop then skips numbers still in
        // use.
        nextHandle_ = nextHandle_ >= 0x7FFFFFFF ? 0x10001 : nextHandle_ + 1;
    } while (handles_.count(handle));
    handles_[handle] = object;
    return handle;
}

win::IUnknown* CGlobalEnv::QueryObjectHandle(win::LPARAM handle) {
    std::lock_guard<std::mutex> lock(m_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return nullptr;
    // Added under the lock, so a concurrent release cannot free the object first.
    it->second->AddRef();
    return it->second;
}

bool CGlobalEnv::IsObjectHandle(win::LPARAM handle) const {
    std::lock_guard<std::mutex> lock(m_);
    return handles_.count(handle) != 0;
}

bool CGlobalEnv::ReleaseObjectHandle(win::LPARAM handle) {
    win::IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_);
        auto it = handles_.find(handle);
        if (it == handles_.end()) return false;
        object = it->second;
        handles_.erase(it);
    }
    object->Release();
    return true;
}

size_t CGlobalEnv::ReleaseAllObjectHandles() {
    std::map<win::LPARAM, win::IUnknown*> all;
    {
        std::lock_guard<std::mutex> lock(m_);
        all.swap(handles_);
    }
    for (auto& [handle, object] : all) object->Release();
    return all.size();
}

size_t CGlobalEnv::ObjectHandleCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return handles_.size();
}

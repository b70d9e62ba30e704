// The host's global environment: it holds the host's data manager for its plug-ins and turns
// component objects into handles that travel as a message's lParam.
//
// A handle keeps one reference to its object until the receiving window releases it
// (ReleaseObjectHandle). Handles whose message never reached a window are released by the
// host: the window's owner when it drops an undelivered message, ReleaseAllObjectHandles before
// the plug-ins that made the objects are unloaded.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "platform/datamgr/datamgr_api.h"
#include "platform/win/unknown.h"

class VESK_DATAMGR_API CGlobalEnv {
public:
    // The host's environment, or empty when the host has none (yet).
    static std::shared_ptr<CGlobalEnv> GetGlobalEnv();
    // The host installs its environment, and removes it (null) as it ends.
    static void SetGlobalEnv(std::shared_ptr<CGlobalEnv> env);

    CGlobalEnv();
    ~CGlobalEnv();
    CGlobalEnv(const CGlobalEnv&) = delete;
    CGlobalEnv& operator=(const CGlobalEnv&) = delete;

    // The data manager with one reference added for the caller, or null.
    win::IUnknown* GetDataMgr();
    // Keeps a reference to the new data manager and drops the one to the old.
    void SetDataMgr(win::IUnknown* dataMgr);

    // A non-zero handle that keeps a reference to the object; 0 for null.
    win::LPARAM CreateObjectHandle(win::IUnknown* object);
    // The handle's object with a reference added for the caller; null for an unknown handle.
    win::IUnknown* QueryObjectHandle(win::LPARAM handle);
    bool IsObjectHandle(win::LPARAM handle) const;
    // Drops the handle and its reference; false for an unknown handle.
    bool ReleaseObjectHandle(win::LPARAM handle);
    // Drops every handle; returns how many there were.
    size_t ReleaseAllObjectHandles();
    size_t ObjectHandleCount() const;

private:
    mutable std::mutex m_;
    win::IUnknown* dataMgr_ = nullptr;
    std::map<win::LPARAM, win::IUnknown*> handles_;
    win::LPARAM nextHandle_ = 0x10001;
};

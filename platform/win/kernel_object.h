// Internal to platform/win: the objects behind kernel HANDLEs, for the files of this layer that
// add kinds of their own (processes, files, searches). Nothing above includes it.
#pragma once

#include <memory>
#include <mutex>

#include "platform/win/types.h"

namespace win::detail {

struct KernelObject {
    virtual ~KernelObject() = default;
    // Whether a wait is satisfied; called with WaitMutex() held. Objects that are never
    // signalled (files, searches) keep the default.
    virtual bool Signaled() { return false; }
    virtual void Acquire() {}  // a satisfied wait consumes (auto-reset events)
};

HANDLE InsertKernelObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle);
template <class T>
std::shared_ptr<T> FindKernelObjectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindKernelObject(handle));
}

// The lock of every wait; an object that became signalled outside SetEvent calls WakeWaiters
// (without holding locks that Signaled() takes).
std::mutex& WaitMutex();
void WakeWaiters();

// Named objects of platform/win/interprocess.cpp, reached through the kernel functions.
HANDLE CreateNamedEvent(BOOL manualReset, BOOL initialState, LPCWSTR name);
bool SetNamedEvent(HANDLE event, bool state);  // false: not a named event
// WAIT_* result, or WAIT_FAILED with ERROR_INVALID_HANDLE set when `handle` is no named mutex.
bool IsNamedMutex(HANDLE handle);
DWORD WaitNamedMutex(HANDLE handle, DWORD milliseconds);

}  // namespace win::detail

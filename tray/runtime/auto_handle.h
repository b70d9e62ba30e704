// Owner of one kernel handle.
#pragma once

#include "platform/win/types.h"

// Closes its handle on destruction or replacement, unless it is null or INVALID_HANDLE_VALUE
// (the two "no handle" values that creation functions return).
class AutoHandle {
public:
    AutoHandle() = default;
    explicit AutoHandle(win::HANDLE handle) : handle_(handle) {}
    ~AutoHandle();

    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;
    AutoHandle(AutoHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    AutoHandle& operator=(AutoHandle&& other) noexcept;

    win::HANDLE Get() const { return handle_; }
    bool IsValid() const { return IsValidHandle(handle_); }
    explicit operator bool() const { return IsValid(); }

    // Closes the held handle (when valid) and takes `handle` instead.
    void Reset(win::HANDLE handle = nullptr);

    static bool IsValidHandle(win::HANDLE handle) {
        return handle != nullptr && handle != win::INVALID_HANDLE_VALUE;
    }

private:
    win::HANDLE handle_ = nullptr;
};

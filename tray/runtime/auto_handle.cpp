/*
 * Closes an owned handle through a single path: destruction and move assignment both go through
 * Reset.
 */
#include "tray/runtime/auto_handle.h"

#include "platform/win/kernel.h"

AutoHandle::~AutoHandle() { Reset(); }

AutoHandle& AutoHandle::operator=(AutoHandle&& other) noexcept {
    if (this != &other) {
        Reset(other.handle_);
        other.handle_ = nullptr;
    }
    return *this;
}

void AutoHandle::Reset(win::HANDLE handle) {
    // Otherwise the handle would be closed and still held.
    if (handle == handle_) return;
    win::HANDLE old = handle_;
    handle_ = handle;
    if (IsValidHandle(old)) win::CloseHandle(old);
}

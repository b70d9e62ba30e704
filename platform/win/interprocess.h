// Named kernel objects and WM_COPYDATA between the user's processes.
//
// Named mutexes, events and file mappings live as files in the user's runtime folder
// ($XDG_RUNTIME_DIR, else /tmp/vesk-<uid>): a mutex is an flock, an event a futex word in a
// shared page, a mapping a shared file. An object "already exists" while any process holds a
// handle to it; the last close lets the next creation start afresh (as the paging file does).
// Windows of another process are reached through that process's message socket; the receiver
// checks that the sender runs as the same user.
#pragma once

#include "platform/win/types.h"

namespace win {

constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    void* lpData = nullptr;
};

// Sets ERROR_ALREADY_EXISTS when the named mutex existed (the caller then does not own it).
// A mutex whose owner process died is released with it: the next wait simply succeeds.
// Waits on a named mutex measure their time-out in real time: the holder is another process.
HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Only mappings of the paging file (file == INVALID_HANDLE_VALUE), at most 1 MiB; a new mapping
// is zero-filled.
HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name);
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* view);

// Non-zero when the window procedure processed the message within the time-out (real time);
// WM_COPYDATA is the only message that crosses processes.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD_PTR* result);

}  // namespace win

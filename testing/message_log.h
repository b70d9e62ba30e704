// Windows that record the messages they get, for tests of the desktop and the UI kit.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace testing_support {

class MessageLog {
public:
    struct Entry {
        win::HWND hwnd;
        win::UINT message = 0;
        win::WPARAM wParam = 0;
        win::LPARAM lParam = 0;
        win::DWORD thread = 0;
    };
    // A handler answers a message instead of DefWindowProc (nullopt: the default handling).
    using Handler = std::function<std::optional<win::LRESULT>(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;

    MessageLog();  // the one current log while it lives
    ~MessageLog();

    // A window of the recording class, created on the calling thread.
    win::HWND Create(const std::wstring& title, win::DWORD style, win::DWORD exStyle, win::RECT rect,
                     win::HWND owner = win::HWND());
    void OnMessage(win::HWND hwnd, Handler handler);

    // What a window got, in order; only the listed messages when a list is given.
    std::vector<Entry> Entries(win::HWND hwnd, std::initializer_list<win::UINT> only = {}) const;
    std::vector<win::UINT> Messages(win::HWND hwnd, std::initializer_list<win::UINT> only = {}) const;
    void Clear();

    static win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

private:
    mutable std::mutex m_;
    std::vector<Entry> entries_;
    std::vector<std::pair<win::HWND, Handler>> handlers_;
};

}  // namespace testing_support

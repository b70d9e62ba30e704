/*
 * Windows of one shared class hand their messages to a single static procedure, which records them
 * in the current log and then gives that window's handler the chance to answer before default
 * processing. The procedure finds its log through a global pointer that the constructor sets, so a
 * log must exist before the windows whose messages it should catch. One mutex guards that pointer
 * and another guards each log's entries and handlers, so a test can read while a window's thread
 * records.
 */
#include "testing/message_log.h"

#include <algorithm>

#include "platform/win/messages.h"
#include "platform/win/system.h"

namespace testing_support {
namespace {
MessageLog* g_current = nullptr;
std::mutex g_currentMutex;
}  // namespace

MessageLog::MessageLog() {
    // The static initialiser runs once per process, so later logs reuse the registered class.
    static const bool registered = [] {
        win::WNDCLASSEXW wc;
        wc.lpfnWndProc = &MessageLog::Proc;
        wc.lpszClassName = L"VeskTestRecorder";
        return win::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    std::lock_guard<std::mutex> g(g_currentMutex);
    g_current = this;
}

MessageLog::~MessageLog() {
    std::lock_guard<std::mutex> g(g_currentMutex);
    // A newer log may have taken over the pointer; destroying an older one must not unset it.
    if (g_current == this) g_current = nullptr;
}

win::HWND MessageLog::Create(const std::wstring& title, win::DWORD style, win::DWORD exStyle, win::RECT r,
                             win::HWND owner) {
    // The rectangle holds edges, but the call takes a size: left 10 and right 110 give width 100.
    return win::CreateWindowExW(exStyle, L"VeskTestRecorder", title.c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, owner, nullptr, nullptr, nullptr);
}

void MessageLog::OnMessage(win::HWND hwnd, Handler handler) {
    std::lock_guard<std::mutex> g(m_);
    handlers_.emplace_back(hwnd, std::move(handler));
}

std::vector<MessageLog::Entry> MessageLog::Entries(win::HWND hwnd, std::initializer_list<win::UINT> only) const {
    std::lock_guard<std::mutex> g(m_);
    std::vector<Entry> out;
    for (const auto& e : entries_) {
        if (e.hwnd != hwnd) continue;
        if (only.size() && std::find(only.begin(), only.end(), e.message) == only.end()) continue;
        out.push_back(e);
    }
    return out;
}

std::vector<win::UINT> MessageLog::Messages(win::HWND hwnd, std::initializer_list<win::UINT> only) const {
    std::vector<win::UINT> out;
    for (const auto& e : Entries(hwnd, only)) out.push_back(e.message);
    return out;
}

void MessageLog::Clear() {
    std::lock_guard<std::mutex> g(m_);
    entries_.clear();
}

win::LRESULT MessageLog::Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    MessageLog* log;
    {
        std::lock_guard<std::mutex> g(g_currentMutex);
        log = g_current;
    }
    if (log) {
        // The handler is copied out and called after the lock is released, since it may read this
        // log or send messages that come back here, and the mutex is not recursive.
        Handler handler;
        {
            std::lock_guard<std::mutex> g(log->m_);
            log->entries_.push_back(Entry{hwnd, message, wParam, lParam, win::GetCurrentThreadId()});
            for (auto& [h, f] : log->handlers_) {
                // There is no break, so the handler registered last for a window wins.
                if (h == hwnd) handler = f;
            }
        }
        if (handler) {
            if (auto r = handler(hwnd, message, wParam, lParam)) return *r;
        }
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace testing_support

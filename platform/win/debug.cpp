/*
 * Sends debug text to stderr when the environment variable is set, and to the registered listeners
 * in order of their ids.
 */
#include "platform/win/debug.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/codepage.h"

namespace win {
namespace {

struct DebugState {
    std::mutex m;
    int next = 1;
    std::map<int, debug::Listener> listeners;
};

DebugState& D() {
    // Never deleted, so output from destructors at program exit still finds a live mutex and map.
    static DebugState* d = new DebugState;
    return *d;
}

void Emit(const std::wstring& text) {
    if (std::getenv("VESK_DEBUG_OUTPUT")) {
        std::string utf8 = WideToUtf8Strict(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
    std::vector<debug::Listener> copy;
    {
        std::lock_guard<std::mutex> g(D().m);
        for (auto& [id, l] : D().listeners) copy.push_back(l);
    }
    // Runs on a copy without the lock, so a listener may add or remove listeners; one removed
    // meanwhile can still get this text.
    for (auto& l : copy) l(text);
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
    if (text) Emit(text);
}

void OutputDebugStringA(LPCSTR text) {
    if (text) Emit(AnsiToWide(text));
}

namespace debug {
int AddListener(Listener listener) {
    std::lock_guard<std::mutex> g(D().m);
    int id = D().next++;
    D().listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveListener(int id) {
    std::lock_guard<std::mutex> g(D().m);
    D().listeners.erase(id);
}
}  // namespace debug

}  // namespace win

/*
 * Turns a window's reported label texts into one line and hands it to the sink or, without one, to
 * standard output. ReportWindowTexts checks that reports are wanted and that the window qualifies,
 * builds the line outside the lock and drops it when it equals the window's last one. The sink and
 * the last lines share one mutex.
 */
#include "platform/win/window_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/codepage.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace win::desktop {
namespace {

struct TextState {
    std::mutex m;
    WindowTextSink sink;
    std::map<HWND, std::string> last;  // the last line of each window
};

TextState& S() {
    // Never deleted, so a report made during program exit still finds a valid mutex and map.
    static TextState* s = new TextState;
    return *s;
}

bool OptionOn() {
    static const bool on = [] {
        const char* v = std::getenv("VESK_PRINT_TEXTS");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

std::wstring TitleOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    if (GetWindowTextW(hwnd, buffer, 256) > 0) return buffer;
    GetClassNameW(hwnd, buffer, 256);
    return buffer;
}

}  // namespace

bool WindowTextsWanted() {
    if (OptionOn()) return true;
    std::lock_guard<std::mutex> g(S().m);
    return static_cast<bool>(S().sink);
}

void ReportWindowTexts(HWND hwnd, const std::vector<std::wstring>& texts) {
    if (!WindowTextsWanted() || !IsWindowVisible(hwnd)) return;
    if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) return;
    std::wstring line = L"[" + TitleOf(hwnd) + L"]";
    for (size_t i = 0; i < texts.size(); ++i) line += (i == 0 ? L" " : L" | ") + texts[i];
    const std::string utf8 = WideToUtf8Strict(line);
    WindowTextSink sink;
    {
        std::lock_guard<std::mutex> g(S().m);
        std::string& last = S().last[hwnd];
        if (last == utf8) return;
        last = utf8;
        // Copied so that the call below runs without the mutex; a sink that calls back into these
        // functions would otherwise deadlock.
        sink = S().sink;
        if (!sink) {
            // Under the lock, so that lines of two threads do not interleave.
            std::fwrite(utf8.data(), 1, utf8.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return;
        }
    }
    sink(utf8);
}

void SetWindowTextSink(WindowTextSink sink) {
    std::lock_guard<std::mutex> g(S().m);
    S().sink = std::move(sink);
    // Otherwise an unchanged window would stay silent towards the new sink.
    S().last.clear();
}

}  // namespace win::desktop

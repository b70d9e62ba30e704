#include "background/gif_window.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/d2d/d2d.h"
#include "platform/gdi/gdi.h"
#include "platform/win/clock.h"
#include "platform/win/codepage.h"
#include "platform/win/input.h"
#include "platform/win/modules.h"

using win::HWND;
using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::WPARAM;

namespace {

constexpr UINT kFrameTimer = 1;
constexpr UINT kRotationTimer = 2;
constexpr UINT kRotationMs = 15000;
constexpr win::DWORD kFilterRestoreMs = 100000;
constexpr win::DWORD kCrashedSleepMs = 10000;
constexpr win::LONG kCloseSide = 16;
constexpr win::LONG EXCEPTION_EXECUTE_HANDLER = 1;

struct StartRecord {
    HWND hwnd;
    bool ready = false;
};

std::mutex g_startLock;
std::condition_variable g_startSignal;
std::atomic<bool> g_crashed{false};
std::atomic<uint32_t> g_latestAdvWindow{0};
std::atomic<win::LPTOP_LEVEL_EXCEPTION_FILTER> g_previousFilter{nullptr};
std::atomic<int> g_running{0};

// The record of the start in progress, for the crash filter, which must not wait for the start
// lock: it marks the record under this lock of its own, and the waiting caller re-checks.
std::mutex g_inProgressLock;
StartRecord* g_inProgress = nullptr;

std::mutex g_keysLock;
std::map<std::wstring, int>* g_reportedKeys = nullptr;

// True when the key had not been reported in the process (and now is).
bool FirstReportOf(const std::wstring& key) {
    std::lock_guard<std::mutex> lock(g_keysLock);
    if (!g_reportedKeys) g_reportedKeys = new std::map<std::wstring, int>();
    return g_reportedKeys->emplace(key, 1).second;
}

void MarkReady(StartRecord* record, HWND hwnd) {
    {
        std::lock_guard<std::mutex> lock(g_inProgressLock);
        record->hwnd = hwnd;
        record->ready = true;
    }
    g_startSignal.notify_all();
}

void RegisterGifClass(const wchar_t* name) {
    win::WNDCLASSEXW wc;
    wc.style = win::CS_HREDRAW | win::CS_VREDRAW;
    wc.lpfnWndProc = GifWndProc;
    wc.hInstance = win::GetModuleHandleW(nullptr);
    wc.hCursor = win::LoadCursorW(nullptr, win::IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<win::HBRUSH>(static_cast<intptr_t>(win::COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    win::RegisterClassExW(&wc);  // failing because the class exists already is fine
}

void DeleteState(HWND hwnd, GifWindowState* state) {
    // The window outlives its thread's loop: it must not keep pointing at freed state.
    if (hwnd && win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA) == reinterpret_cast<win::LONG_PTR>(state)) {
        win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, 0);
    }
    delete state;
}

struct RunningCount {
    RunningCount() { ++g_running; }
    ~RunningCount() { --g_running; }
};

void GifWindowThread(std::vector<AdvInfoParas> adverts, HWND parent, StartRecord* record) {
    RunningCount running;
    d2d::CoInitialize(nullptr);
    g_previousFilter.store(win::SetUnhandledExceptionFilter(GifCrashFilter));
    RegisterGifClass(L"VeskGifWnd");
    HWND hwnd = win::CreateWindowExW(win::WS_EX_NOACTIVATE | win::WS_EX_LAYERED, L"VeskGifWnd", L"PlayGif",
                                     win::WS_POPUP | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                                     nullptr, win::GetModuleHandleW(nullptr), nullptr);
    g_latestAdvWindow.store(hwnd.value);
    auto* state = new GifWindowState();
    // Without a window or an advert the procedure has no current player: the start fails.
    bool failed = !hwnd || adverts.empty();
    try {
        for (size_t i = 0; i < adverts.size() && !failed; ++i) {
            AdvInfoParas advert = adverts[i];
            auto player = std::make_unique<GifPlayer>();
            player->window_ = hwnd;
            if (player->Load(advert.imagePath) != 0) {
                failed = true;
                break;
            }
            player->advert_ = advert;
            player->Resize(100, 100);
            state->players.push_back(std::move(player));
        }
    } catch (...) {
        failed = true;
    }
    HWND handBack;
    if (!g_crashed.load() && !failed) {
        win::SetLayeredWindowAttributes(hwnd, 0x000000, 0, win::LWA_COLORKEY);
        win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(state));
        win::SetTimer(hwnd, kRotationTimer, kRotationMs, nullptr);
        handBack = hwnd;
    }
    MarkReady(record, handBack);
    if (!handBack) {
        DeleteState(hwnd, state);
        d2d::CoUninitialize();
        return;
    }
    const win::DWORD began = win::GetTickCount();
    win::MSG msg;
    for (;;) {
        const win::BOOL got = win::GetMessageW(&msg, HWND(), 0, 0);
        if (got == 0 || got == -1) break;
        if (g_crashed.load()) {
            win::Sleep(kCrashedSleepMs);
            continue;
        }
        if (win::GetTickCount() - began > kFilterRestoreMs) {
            if (auto previous = g_previousFilter.exchange(nullptr)) win::SetUnhandledExceptionFilter(previous);
        }
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
    }
    DeleteState(hwnd, state);
    d2d::CoUninitialize();
}

void BackGroundWindowThread(std::wstring imagePath, std::wstring text, StartRecord* record) {
    RunningCount running;
    d2d::CoInitialize(nullptr);
    auto player = std::make_unique<GifPlayer>();
    RegisterGifClass(L"VeskBackGround");
    HWND hwnd = win::CreateWindowExW(win::WS_EX_NOACTIVATE | win::WS_EX_LAYERED, L"VeskBackGround",
                                     L"VeskBackGround",
                                     win::WS_POPUP | win::WS_VISIBLE | win::WS_DISABLED | win::WS_CLIPSIBLINGS |
                                         win::WS_CLIPCHILDREN,
                                     0, 0, 0, 0, HWND(), nullptr, win::GetModuleHandleW(nullptr), nullptr);
    auto* state = new GifWindowState();
    GifPlayer* raw = player.get();
    state->players.push_back(std::move(player));
    win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(state));
    win::SetLayeredWindowAttributes(hwnd, 0xFFFFFF, 255, win::LWA_COLORKEY | win::LWA_ALPHA);
    raw->window_ = hwnd;
    raw->Load(imagePath);  // a picture that does not load leaves the window blank
    raw->text_ = text;
    MarkReady(record, hwnd);
    win::MSG msg;
    while (win::GetMessageW(&msg, HWND(), 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
    }
    DeleteState(hwnd, state);
    d2d::CoUninitialize();
}

template <class Body>
HWND Start(Body body) {
    std::unique_lock<std::mutex> lock(g_startLock);
    StartRecord record;
    {
        std::lock_guard<std::mutex> in(g_inProgressLock);
        g_inProgress = &record;
    }
    struct Clear {
        ~Clear() {
            std::lock_guard<std::mutex> in(g_inProgressLock);
            g_inProgress = nullptr;
        }
    } clear;
    std::thread(body, &record).detach();
    // Real time: the thread's start is no program-visible time. The crash filter marks the
    // record without the start lock, so the wait re-checks now and then.
    while (!g_startSignal.wait_for(lock, std::chrono::milliseconds(50), [&] {
        std::lock_guard<std::mutex> in(g_inProgressLock);
        return record.ready;
    })) {
    }
    std::lock_guard<std::mutex> in(g_inProgressLock);
    return record.hwnd;
}

}  // namespace

HWND StartGifWindow(std::vector<AdvInfoParas> adverts, HWND parent) {
    return Start([adverts = std::move(adverts), parent](StartRecord* record) mutable {
        GifWindowThread(std::move(adverts), parent, record);
    });
}

HWND StartBackGroundWindow(const char* imagePath, const char* text) {
    std::wstring path = imagePath ? win::AnsiToWide(imagePath) : std::wstring();
    std::wstring words = text ? win::AnsiToWide(text) : std::wstring();
    return Start([path = std::move(path), words = std::move(words)](StartRecord* record) {
        BackGroundWindowThread(path, words, record);
    });
}

win::LONG GifCrashFilter(win::EXCEPTION_POINTERS*) {
    {
        std::lock_guard<std::mutex> in(g_inProgressLock);
        if (g_inProgress) {
            g_inProgress->hwnd = HWND();
            g_inProgress->ready = true;
        }
    }
    g_startSignal.notify_all();
    const HWND latest(g_latestAdvWindow.load());
    if (win::IsWindow(latest)) win::ShowWindow(latest, win::SW_HIDE);
    g_crashed.store(true);
    return EXCEPTION_EXECUTE_HANDLER;
}

void ReportAdvEvent(GifPlayer* player, int code) {
    AdvInfoParas advert = player->GetAdvInfo();
    if (advert.eventCallback) advert.eventCallback(advert, code);
}

bool IsInCloseSquare(HWND hwnd, LPARAM position) {
    win::RECT r;
    win::GetClientRect(hwnd, &r);
    const int x = win::GET_X_LPARAM(position), y = win::GET_Y_LPARAM(position);
    return r.right - kCloseSide <= x && x <= r.right && r.top <= y && y <= r.top + kCloseSide;
}

bool IsOutsideCentralZone(HWND hwnd, LPARAM position) {
    win::RECT r;
    win::GetClientRect(hwnd, &r);
    const int x = win::GET_X_LPARAM(position), y = win::GET_Y_LPARAM(position);
    const int w = r.right - r.left;
    const bool inside = r.left + w / 4 <= x && x <= r.right - w / 4 && r.top + w / 3 <= y && y <= r.bottom - w / 4;
    return !inside;
}

LRESULT GifWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<GifWindowState*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
    if (!state || state->closed || state->players.empty()) return 1;
    GifPlayer* player = state->players[state->current].get();
    switch (message) {
        case win::WM_SIZE:
            for (auto& p : state->players) {
                p->Resize(static_cast<UINT>(static_cast<int16_t>(win::LOWORD(static_cast<uintptr_t>(lParam)))),
                          static_cast<UINT>(static_cast<int16_t>(win::HIWORD(static_cast<uintptr_t>(lParam)))));
            }
            break;
        case win::WM_PAINT: {
            win::PAINTSTRUCT ps;
            win::BeginPaint(hwnd, &ps);
            player->Paint();
            win::EndPaint(hwnd, &ps);
            break;
        }
        case win::WM_TIMER: {
            win::POINT cursor;
            win::RECT window;
            win::GetCursorPos(&cursor);
            win::GetWindowRect(hwnd, &window);
            if (window.left <= cursor.x && cursor.x <= window.right && window.top <= cursor.y &&
                cursor.y <= window.bottom) {
                break;
            }
            if (wParam == kRotationTimer) {
                const AdvInfoParas advert = player->GetAdvInfo();
                if (FirstReportOf(advert.displayKey)) ReportAdvEvent(player, AdvEvent_Displayed);
                state->current = (state->current + 1) % state->players.size();
            } else if (wParam == kFrameTimer) {
                player->ComposeNextFrame();
                win::InvalidateRect(hwnd, nullptr, FALSE);
            }
            break;
        }
        case win::WM_MOUSEMOVE: {
            const win::LPCWSTR cursor = IsInCloseSquare(hwnd, lParam)       ? win::IDC_ARROW
                                        : IsOutsideCentralZone(hwnd, lParam) ? win::IDC_SIZEALL
                                                                             : win::IDC_HAND;
            win::SetCursor(win::LoadCursorW(nullptr, cursor));
            return 1;
        }
        case win::WM_LBUTTONDOWN:
            if (IsInCloseSquare(hwnd, lParam)) break;
            if (IsOutsideCentralZone(hwnd, lParam)) {
                win::PostMessageW(hwnd, win::WM_NCLBUTTONDOWN, static_cast<WPARAM>(win::HTCAPTION), lParam);
            } else {
                ReportAdvEvent(player, AdvEvent_Clicked);
            }
            break;
        case win::WM_LBUTTONUP:
            if (IsInCloseSquare(hwnd, lParam)) {
                state->closed = true;
                win::ShowWindow(hwnd, win::SW_HIDE);
                ReportAdvEvent(player, AdvEvent_Closed);
            }
            break;
        default:
            break;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

int RunningGifWindowThreads() { return g_running.load(); }
bool GifLibraryCrashed() { return g_crashed.load(); }

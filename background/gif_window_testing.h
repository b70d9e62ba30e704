// Test support of the window tests: GIF files in a temporary program folder, adverts whose
// events are recorded, and the end of every window thread a test started.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "background/adv_info.h"
#include "background/gif_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/window_extras.h"
#include "testing/temp_program_folder.h"

namespace gif_testing {

struct Event {
    std::wstring key, extra1, extra2;
    int code = -1;
    bool visible = false;  // whether the window showed at the report
};

class EventLog {
public:
    std::function<void(AdvInfoParas, int)> Callback(win::HWND* window) {
        return [this, window](AdvInfoParas advert, int code) {
            std::lock_guard<std::mutex> lock(m_);
            events_.push_back(Event{advert.displayKey, advert.extra1, advert.extra2, code,
                                    window && win::IsWindowVisible(*window) != 0});
        };
    }
    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(m_);
        return events_;
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Event& e : Events()) codes.push_back(e.code);
        return codes;
    }

private:
    mutable std::mutex m_;
    std::vector<Event> events_;
};

// A picture of 40 x 20: its window is 56 x 79 at (0, 0) (the frame of an overlapped window).
inline std::string Picture(int frames = 1, uint16_t delay = 10) {
    GifSpec spec;
    spec.width = 40;
    spec.height = 20;
    for (int i = 0; i < frames; ++i) {
        FrameSpec f;
        f.width = 40;
        f.height = 20;
        f.fill = static_cast<uint8_t>(i % 3);
        f.delay = delay;
        spec.frames.push_back(f);
    }
    return MakeGif(spec);
}

inline void CopyClosePicture(const testing_support::TempProgramFolder& folder) {
    std::filesystem::create_directories(folder.bin() / "res" / "common");
    std::filesystem::copy_file(VESK_CLOSE_PICTURE, folder.bin() / "res" / "common" / "circle_close.png",
                               std::filesystem::copy_options::overwrite_existing);
}

// Shows the window through its own thread and waits until it has.
inline void Show(win::HWND hwnd) {
    win::ShowWindowAsync(hwnd, win::SW_SHOWNOACTIVATE);
    win::desktop::WaitIdle(win::GetWindowThreadProcessId(hwnd, nullptr));
}

// Hides the window and ends its thread (the window procedure never ends it).
inline void EndWindowThread(win::HWND hwnd) {
    const win::DWORD thread = win::GetWindowThreadProcessId(hwnd, nullptr);
    win::ShowWindowAsync(hwnd, win::SW_HIDE);
    win::desktop::WaitIdle(thread);
    win::PostThreadMessageW(thread, win::WM_QUIT, 0, 0);
}

}  // namespace gif_testing

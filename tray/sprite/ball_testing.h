// Test helpers of the ball: recording doubles of the panel and the setting menu on real windows
// of the desktop model, a recorder of the ball's requests, and a capturing usage-event reporter.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/duilib/window.h"
#include "platform/win/registry.h"
#include "platform/win/window.h"
#include "tray/runtime/data_core.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/track_reporter.h"
#include "tray/shell/track_events.h"
#include "tray/sprite/ball_parts.h"

namespace ball_testing {

// A plain window of the desktop model; it keeps the application messages it received.
class PlainWindow : public DuiLib::CWindowWnd {
public:
    // The pointer is kept and the text is not copied, so the class name must outlive the window.
    // Both uses below pass string literals.
    explicit PlainWindow(const wchar_t* className) : m_class(className) {}

    win::LRESULT HandleMessage(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam) override {
        // The range starts at WM_APP and stops before 0xC000, where registered messages begin. A
        // recorded message still goes on to the base class.
        if (uMsg >= 0x8000 && uMsg < 0xC000) received.push_back(uMsg);
        return DuiLib::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

    std::vector<win::UINT> received;

protected:
    DuiLib::LPCTSTR GetWindowClassName() const override { return m_class; }

private:
    const wchar_t* m_class;
};

// The ball's saved place forgotten: it starts at its default position.
inline void ClearBallRegistry() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"Software\\VeskTray\\Ball", 0, win::KEY_ALL_ACCESS,
                           &key) == 0) {
        // Results are ignored, so values that are missing do no harm. If the key itself can't be
        // opened, nothing is left to forget.
        for (const wchar_t* name : {L"BallX", L"BallY", L"BallSnapSide"}) win::RegDeleteValueW(key, name);
        win::RegCloseKey(key);
    }
}

// Held by shared_ptr, so a test can still read the record after the ball has destroyed the panel
// it owns.
struct PanelLog {
    std::vector<std::string> calls;
    win::RECT anchor;
    win::HWND owner;
    int x = 0, y = 0;
};

class RecordingPanel : public IBallPanel {
public:
    explicit RecordingPanel(std::shared_ptr<PanelLog> log) : m_log(std::move(log)) {}

    win::HWND GetHWND() const override { return m_window.GetHWND(); }
    win::HWND CreateWindowAt(win::HWND ball, int x, int y) override {
        m_log->calls.push_back("create");
        m_log->owner = ball;
        m_log->x = x;
        m_log->y = y;
        // The ball centres a 496 x 544 body with 48 pixels around it: 496 + 2 * 48 = 592 and 544 +
        // 2 * 48 = 640.
        return m_window.Create(ball, L"案例股", win::WS_POPUP, win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW, x,
                               y, 592, 640);
    }
    void SetAnchor(const win::RECT& anchor) override { m_log->anchor = anchor; }
    void Open() override {
        m_log->calls.push_back("open");
        // The call is logged even without a window; IsOpen then stays false.
        if (GetHWND()) win::ShowWindow(GetHWND(), win::SW_SHOWNOACTIVATE);
    }
    void Close(const char* source) override {
        // Closing a panel that isn't open leaves no entry, so a "close:" line means a visible
        // panel was really hidden.
        if (!IsOpen()) return;
        m_log->calls.push_back(std::string("close:") + source);
        win::ShowWindow(GetHWND(), win::SW_HIDE);
    }
    // The answer comes from the real window and not from a flag, so hiding the window by other
    // means also counts as closed.
    bool IsOpen() const override { return GetHWND() && win::IsWindowVisible(GetHWND()); }
    void UnsubscribeAll() override { m_log->calls.push_back("unsubscribe"); }
    void SetStandalone(bool standalone) override {
        m_log->calls.push_back(standalone ? "standalone:1" : "standalone:0");
    }
    void ReloadForUser() override { m_log->calls.push_back("reload"); }

private:
    std::shared_ptr<PanelLog> m_log;
    PlainWindow m_window{L"BallTestPanel"};
};

class RecordingMenu : public IBallSettingMenu {
public:
    win::HWND GetHWND() const override { return m_window.GetHWND(); }
    win::HWND CreateWindowFor(win::HWND ball) override {
        // The ball places a 116 x 70 menu body with 28 pixels around it: 116 + 56 = 172 and 70 +
        // 56 = 126.
        return m_window.Create(ball, L"精灵设置", win::WS_POPUP, win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW,
                               0, 0, 172, 126);
    }

private:
    PlainWindow m_window{L"BallTestMenu"};
};

using Sent = manager_test::SentEvent;
using manager_test::CapturingFactory;
using manager_test::CapturingReporter;

}  // namespace ball_testing

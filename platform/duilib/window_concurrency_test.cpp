// Windows of the kit on a real UI thread: layered painting read back from PNG files, clicks,
// hover and the wheel from synthesised input.
#include "platform/duilib/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/duilib/builder.h"
#include "platform/duilib/container.h"
#include "platform/duilib/label.h"
#include "platform/duilib/manager.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/window_texts.h"
#include "platform/win/input.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"

namespace {

using namespace DuiLib;
using gdi_testing::A;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;
using testing_support::UiThread;

// A layered window built from a skin text, recording what its controls notify.
class SkinWindow : public CWindowWnd, public INotifyUI {
public:
    explicit SkinWindow(std::wstring xml) : xml_(std::move(xml)) {}

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == win::WM_CREATE) {
            pm.Init(m_hWnd);
            pm.AddFont(1, L"Microsoft YaHei", 14, true, false, false, false);
            CDialogBuilder builder;
            pm.AttachDialog(builder.Create(xml_.c_str(), nullptr, &pm));
            pm.AddNotifier(this);
            pm.SetLayered(true);
            return 0;
        }
        LRESULT result = 0;
        if (pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

    void Notify(TNotifyUI& msg) override {
        {
            std::lock_guard<std::mutex> lock(m_);
            notes_.push_back(msg.sType + L":" + msg.pSender->GetName());
        }
        if (onNotify) onNotify(msg);
    }

    std::vector<CDuiString> Notes() {
        std::lock_guard<std::mutex> lock(m_);
        return notes_;
    }

    CPaintManagerUI pm;
    std::function<void(TNotifyUI&)> onNotify;

protected:
    LPCTSTR GetWindowClassName() const override { return L"VeskDuiTestSkin"; }

private:
    std::wstring xml_;
    std::mutex m_;
    std::vector<CDuiString> notes_;
};

class KitWindowTest : public ::testing::Test {
protected:
    void SetUp() override { win::desktop::Reset(); }
    void TearDown() override {
        ui.Run([this] { window.reset(); });
    }

    // Created, shown without activation and painted on the UI thread.
    HWND Open(const std::wstring& xml, RECT at) {
        return ui.Call([&] {
            window = std::make_unique<SkinWindow>(xml);
            HWND h = window->Create(HWND(), L"kit test", win::WS_POPUP, win::WS_EX_TOOLWINDOW, at);
            window->ShowWindow(true, false);
            win::UpdateWindow(h);
            return h;
        });
    }

    UiThread ui;
    std::unique_ptr<SkinWindow> window;
};

int CountPixels(Gdiplus::Bitmap& png, RECT area, const std::function<bool(uint32_t)>& match) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) n += match(gdi_testing::PixelAt(png, x, y));
    }
    return n;
}

TEST_F(KitWindowTest, LayeredWindowShowsItsTreeWithAlphaAndWritesAPng) {
    HWND hwnd = Open(
        LR"(
<Container name="root">
  <Control float="true" pos="8,8,190,62" bkcolor="#FFFFEDED" borderround="20,20"/>
  <Control float="true" pos="16,18,50,52" bkcolor="#FFDD1828"/>
  <Label name="lblName" float="true" pos="58,8,150,62" font="1" text="上证指数" textcolor="#FFFE4043"/>
  <Button name="btnGo" float="true" pos="150,20,180,50" bkcolor="#802EAF55" bordersize="1" bordercolor="#FF000000"/>
  <Control name="hidden" float="true" pos="0,0,198,8" bkcolor="#FF0000FF" visible="false"/>
</Container>)",
        RECT{100, 100, 298, 170});
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE) & win::WS_EX_LAYERED);
    const std::wstring path = gdi_testing::OutputPath("layered_kit_window.png");
    ASSERT_TRUE(ui.Call([&] { return win::WriteSurfacePng(hwnd, path); }));

    std::unique_ptr<Gdiplus::Bitmap> png(Gdiplus::Bitmap::FromFile(path.c_str()));
    ASSERT_EQ(png->GetLastStatus(), Gdiplus::Ok);
    ASSERT_EQ(png->GetWidth(), 198u);
    ASSERT_EQ(png->GetHeight(), 70u);
    EXPECT_EQ(gdi_testing::PixelAt(*png, 2, 2), 0u);             // outside the body: transparent
    EXPECT_EQ(gdi_testing::PixelAt(*png, 100, 4), 0u);           // the hidden control is not drawn
    EXPECT_EQ(gdi_testing::PixelAt(*png, 55, 12), 0xFFFFEDEDu);  // the body
    EXPECT_EQ(gdi_testing::PixelAt(*png, 30, 30), 0xFFDD1828u);  // the logo square over it
    const uint32_t corner = gdi_testing::PixelAt(*png, 8, 8);    // rounded away, at most partly covered
    EXPECT_LT(A(corner), 128);
    // Half-transparent green over the body, premultiplied, inside a black border.
    const uint32_t button = gdi_testing::PixelAt(*png, 165, 35);
    EXPECT_EQ(A(button), 255);
    EXPECT_NEAR(G(button), (0xAF * 128 + 0xED * 127) / 255, 2);
    EXPECT_EQ(gdi_testing::PixelAt(*png, 150, 35), 0xFF000000u);
    // The label's text: red ink inside its rectangle, none between it and the logo.
    auto reddish = [](uint32_t p) { return A(p) == 255 && R(p) > 200 && G(p) < 150 && B(p) < 150; };
    EXPECT_GT(CountPixels(*png, RECT{58, 8, 150, 62}, reddish), 60);
    EXPECT_EQ(CountPixels(*png, RECT{51, 0, 58, 70}, reddish), 0);

    // A new size lays the tree out anew and the window shows the new size.
    ui.Run([&] {
        win::SetWindowPos(hwnd, HWND(), 0, 0, 220, 80,
                          win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        win::UpdateWindow(hwnd);
    });
    const std::wstring resized = gdi_testing::OutputPath("layered_kit_window_resized.png");
    ASSERT_TRUE(ui.Call([&] { return win::WriteSurfacePng(hwnd, resized); }));
    png.reset(Gdiplus::Bitmap::FromFile(resized.c_str()));
    EXPECT_EQ(png->GetWidth(), 220u);
    EXPECT_EQ(gdi_testing::PixelAt(*png, 55, 12), 0xFFFFEDEDu);
}

constexpr wchar_t kButtons[] =
    LR"(
<VerticalLayout name="root" bkcolor="#FFFFFFFF">
  <Button name="btnGo" height="30" text="Go"/>
  <Button name="btnOff" height="30" text="Off" enabled="false"/>
  <Label name="lblNote" height="30" text="note"/>
</VerticalLayout>)";

TEST_F(KitWindowTest, ClicksFromSynthesisedMouseInputNotifyTheButton) {
    using win::desktop::Button;
    ASSERT_TRUE(Open(kButtons, RECT{300, 300, 400, 390}));
    win::desktop::ClickAt(320, 310);  // on btnGo
    ui.Settle();
    EXPECT_EQ(window->Notes(), (std::vector<CDuiString>{L"click:btnGo"}));

    // Pressed on the button and let go elsewhere: no click; the other way round neither.
    win::desktop::MoveCursor(320, 310);
    win::desktop::ButtonDown(Button::Left);
    win::desktop::MoveCursor(320, 375);
    win::desktop::ButtonUp(Button::Left);
    win::desktop::MoveCursor(320, 375);
    win::desktop::ButtonDown(Button::Left);
    win::desktop::MoveCursor(320, 310);
    win::desktop::ButtonUp(Button::Left);
    // Disabled buttons and labels do not click.
    win::desktop::ClickAt(320, 345);
    win::desktop::ClickAt(320, 375);
    ui.Settle();
    EXPECT_EQ(window->Notes().size(), 1u);

    // The press shows, and a capture taken by another window cancels it.
    win::desktop::MoveCursor(320, 310);
    win::desktop::ButtonDown(Button::Left);
    ui.Settle();
    EXPECT_TRUE(
        ui.Call([&] { return static_cast<CButtonUI*>(window->pm.FindControl(L"btnGo"))->IsPushed(); }));
    ui.Run([&] {
        HWND other = win::CreateWindowExW(0, L"VeskDuiTestSkin", L"", win::WS_POPUP, 0, 0, 1, 1, HWND(),
                                          nullptr, nullptr, nullptr);
        win::SetCapture(other);
        win::DestroyWindow(other);
    });
    win::desktop::ButtonUp(Button::Left);
    ui.Settle();
    EXPECT_FALSE(
        ui.Call([&] { return static_cast<CButtonUI*>(window->pm.FindControl(L"btnGo"))->IsPushed(); }));
    EXPECT_EQ(window->Notes().size(), 1u);
}

int g_alive = 0;
struct CountedButton : CButtonUI {
    CountedButton() { ++g_alive; }
    ~CountedButton() override { --g_alive; }
};

TEST_F(KitWindowTest, ANotifierMayRemoveTheButtonItHearsFrom) {
    ASSERT_TRUE(Open(kButtons, RECT{300, 300, 400, 390}));
    g_alive = 0;
    ui.Run([&] {
        auto* root = static_cast<CContainerUI*>(window->pm.GetRoot()->GetInterface(L"Container"));
        auto* doomed = new CountedButton;
        doomed->SetName(L"btnDoomed");
        doomed->SetFixedHeight(30);
        root->AddAt(doomed, 0);
        window->onNotify = [root](TNotifyUI& msg) {
            // Deleted later, once the click's message is done with it.
            if (msg.pSender->GetName() != L"btnDoomed") return;
            EXPECT_TRUE(root->Remove(msg.pSender));
            EXPECT_EQ(g_alive, 1);
        };
        win::UpdateWindow(window->GetHWND());
    });
    win::desktop::ClickAt(320, 310);
    ui.Settle();
    EXPECT_EQ(window->Notes(), (std::vector<CDuiString>{L"click:btnDoomed"}));
    EXPECT_EQ(g_alive, 0);
    EXPECT_FALSE(ui.Call([&] { return window->pm.FindControl(L"btnDoomed"); }));
    // btnGo moved up into its place and clicks as before.
    win::desktop::ClickAt(320, 310);
    ui.Settle();
    EXPECT_EQ(window->Notes().back(), L"click:btnGo");
}

TEST_F(KitWindowTest, RestingOnAControlShowsItsTooltipAndTheWheelScrolls) {
    testing_support::ManualClock clock;
    ASSERT_TRUE(
        Open(LR"(
<VerticalLayout name="root" bkcolor="#FFFFFFFF">
  <Label name="lblTip" height="30" text="浦发银行" tooltip="浦发银行 异动 快速拉升"/>
  <VerticalLayout name="list" vscrollbar="true" height="60">
    <Control name="r0" height="40"/><Control name="r1" height="40"/><Control name="r2" height="40"/>
  </VerticalLayout>
</VerticalLayout>)",
             RECT{300, 300, 400, 390}));
    win::desktop::MoveCursor(320, 310);
    ui.Settle();
    EXPECT_FALSE(ui.Call([&] { return window->pm.GetToolTipWindow(); }));
    clock.Advance(CPaintManagerUI::kToolTipDelayMs);
    HWND tip = ui.Call([&] { return window->pm.GetToolTipWindow(); });
    ASSERT_TRUE(tip);
    EXPECT_TRUE(win::IsWindowVisible(tip));
    wchar_t title[64] = {};
    win::GetWindowTextW(tip, title, 64);
    EXPECT_STREQ(title, L"浦发银行 异动 快速拉升");
    RECT placed;
    win::GetWindowRect(tip, &placed);
    EXPECT_GT(placed.top, 310);  // below the cursor
    EXPECT_TRUE(win::GetWindowLongPtrW(tip, win::GWL_EXSTYLE) & win::WS_EX_TRANSPARENT);

    // Moving onto the list takes the tooltip away; the wheel there scrolls the list.
    win::desktop::MoveCursor(320, 350);
    ui.Settle();
    EXPECT_FALSE(win::IsWindow(tip));
    win::desktop::Wheel(-win::WHEEL_DELTA);
    ui.Settle();
    EXPECT_EQ(ui.Call([&] {
        auto* list = static_cast<CContainerUI*>(window->pm.FindControl(L"list")->GetInterface(L"Container"));
        return list->GetScrollPos().cy;
    }),
              8);  // one line of the bar's default line size
    clock.Advance(CPaintManagerUI::kToolTipDelayMs);
    EXPECT_FALSE(ui.Call([&] { return window->pm.GetToolTipWindow(); }));  // the rows have no tooltip
}

}  // namespace

// With the text report on, each change of what a shown top-level window's labels say becomes one
// line; hidden labels, repaints without a change and hidden windows add nothing.
TEST_F(KitWindowTest, PaintingReportsTheShownLabelTextsWhenTheyChange) {
    std::mutex m;
    std::vector<std::string> lines;
    win::desktop::SetWindowTextSink([&](const std::string& line) {
        std::lock_guard<std::mutex> g(m);
        lines.push_back(line);
    });
    auto seen = [&] {
        std::lock_guard<std::mutex> g(m);
        return lines;
    };
    HWND hwnd = Open(LR"(
<Container name="root">
  <Label name="lblName" float="true" pos="8,8,90,40" text="上证指数"/>
  <Label name="lblPrice" float="true" pos="90,8,150,40" text="3245.12"/>
  <Label name="lblPush" float="true" pos="8,40,150,62" text="消息" visible="false"/>
  <Container float="true" pos="150,8,190,62"><Button name="btnGo" text="看"/></Container>
</Container>)",
                     RECT{100, 100, 298, 170});
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(seen(), (std::vector<std::string>{"[kit test] 上证指数 | 3245.12 | 看"}));

    ui.Run([&] {
        window->pm.FindControl(L"lblPrice")->SetText(L"3246.01");
        win::UpdateWindow(hwnd);
        window->pm.Invalidate();  // the same texts again
        win::UpdateWindow(hwnd);
        window->pm.FindControl(L"lblName")->SetVisible(false);
        window->pm.FindControl(L"lblPush")->SetVisible(true);
        win::UpdateWindow(hwnd);
    });
    EXPECT_EQ(seen(), (std::vector<std::string>{"[kit test] 上证指数 | 3245.12 | 看", "[kit test] 上证指数 | 3246.01 | 看",
                                                "[kit test] 3246.01 | 消息 | 看"}));

    // Not shown: nothing to report.
    ui.Run([&] {
        window->ShowWindow(false, false);
        win::desktop::ReportWindowTexts(hwnd, {L"hidden"});
    });
    EXPECT_EQ(seen().size(), 3u);
    win::desktop::SetWindowTextSink(nullptr);
}

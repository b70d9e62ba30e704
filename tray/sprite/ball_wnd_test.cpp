// The ball on the desktop model with the manual clock: its window and place, its requests, the
// carousel and the message ring on its line, the hover panel, clicks and menu commands, and its
// painting read back from PNGs.
#include "tray/sprite/ball_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/duilib/label.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/clock.h"
#include "platform/win/desktop.h"
#include "platform/win/registry.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/business/common_mgr.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/quote_price_mgr.h"
#include "tray/business/stock_abnormal_mgr.h"
#include "tray/shell/tray_ini.h"
#include "tray/sprite/ball_price_label.h"
#include "tray/sprite/ball_testing.h"
#include "tray/uicore/skin_testing.h"

namespace {

using ball_testing::PanelLog;
using ball_testing::Sent;
using testing_support::DebugCapture;
using testing_support::TempProgramFolder;
using testing_support::UiThread;
namespace desktop = win::desktop;

// Local times of the tests are China's, whatever the machine's zone.
struct FixedZone {
    // In POSIX zone strings the number counts hours west of Greenwich, so "CST-8" is eight hours
    // ahead of UTC. The 1 makes setenv replace a value the machine already has, and tzset makes
    // the C library read it again. The fixture declares its zone member before the clock, so the
    // zone is in force by the time the clock is built.
    FixedZone() {
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

// Builds a local time in January 2024; only the day and the time of day vary. The weekday and the
// milliseconds stay zero, so arithmetic on the manual clock starts from a whole second.
win::SYSTEMTIME LocalAt(uint16_t day, uint16_t hour, uint16_t minute, uint16_t second = 0) {
    win::SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// A request as the sink saw it. The shared pointer keeps it alive after the ball has sent it,
// because Answer needs the original request to route a response back.
struct Recorded {
    std::shared_ptr<DataCoreRequest> request;
    bool sync = false;
};

// Resets the process-wide manager on both sides of a test, so neither its predecessor nor its
// successor sees this test's state. In the fixture it is declared ahead of the `manager`
// reference, so the reset comes before that reference is taken.
struct FreshManager {
    FreshManager() { QZBusinessManager::ResetForTesting(); }
    ~FreshManager() { QZBusinessManager::ResetForTesting(); }
};

// Writes the same four bytes whatever `type` says, which lets a test store a number under a type
// other than REG_DWORD. A failing ASSERT in here leaves this helper only; the calling test runs on
// with the failure recorded.
void WriteBallValue(const wchar_t* name, win::DWORD type, win::DWORD value) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, L"Software\\VeskTray\\Ball", 0, nullptr, 0,
                                   win::KEY_WRITE, nullptr, &key, nullptr),
              0);
    win::RegSetValueExW(key, name, 0, type, reinterpret_cast<const win::BYTE*>(&value), sizeof value);
    win::RegCloseKey(key);
}

// True only for an existing four-byte REG_DWORD. A missing key, a missing value or another type
// gives false, and `value` should then not be used, since the query may already have written to
// it.
bool ReadBallValue(const wchar_t* name, win::DWORD& value) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"Software\\VeskTray\\Ball", 0, win::KEY_READ, &key) !=
        0) {
        return false;
    }
    win::DWORD type = 0, size = sizeof value;
    const bool ok =
        win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size) == 0 &&
        type == win::REG_DWORD;
    win::RegCloseKey(key);
    return ok;
}

class BallTest : public ::testing::Test {
protected:
    // The default start, 09:00 on 2 January 2024, matches the default date of the Schedule helper,
    // so its programmes fall on the current day. A derived fixture passes another start.
    explicit BallTest(const win::SYSTEMTIME& start = LocalAt(2, 9, 0)) : clock(start) {}

    void SetUp() override {
        // The desktop model and the ball's registry key outlive a test. Without these two resets a
        // place saved by an earlier test would decide where this ball appears.
        desktop::Reset();
        ball_testing::ClearBallRegistry();
        ASSERT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
        auto made = std::make_unique<ball_testing::CapturingFactory>();
        // SetFactory takes the ownership, so a plain pointer is kept for TakeEvents to reach the
        // reporter. The factory has to be in place before Initialize runs.
        factory = made.get();
        manager.SetFactory(std::move(made));
        manager.Initialize();
        ResetTrackStateForTesting();
        TrackSpriteStart("self_starting");
        // The lambda holds `this`, which is why TearDown must take the sink out again. It answers
        // jump requests on the spot; other requests stay open until a test hands in a response.
        SetBallRequestSink([this](std::shared_ptr<DataCoreRequest> request, bool sync) {
            requests.push_back({request, sync});
            // The jump handler's answer: the final URL, the page key's for a key.
            if (auto* jump = dynamic_cast<CommonJumpPageRequest*>(request.get()); jump && jump->urlCallback) {
                // The callback runs inside the sink, before the sender gets its return value, so
                // the click event sent afterwards can already carry the address. An empty url with
                // the page key "yd" gives an address ending in /yd; a url that is set comes back
                // unchanged.
                jump->urlCallback(jump->url.empty() ? "https://page.example/" + WideToUtf8(jump->pageKey)
                                                    : WideToUtf8(jump->url));
            }
            return true;
        });
    }

    void TearDown() override {
        // Windows must be destroyed on the thread that made them, hence the detour. The ball goes
        // first because it holds the dialog's handle, and the sink is still set so that requests
        // sent while the ball is torn down have somewhere to go.
        ui.Run([this] {
            ball.reset();
            dialog.reset();
        });
        SetBallRequestSink({});
        ResetTrackStateForTesting();
        manager.UnInitialize();
    }

    // Makes and creates the ball on the user-interface thread.
    bool Start(bool standalone = true) {
        // SetStandalone has to come before Create: creation sends the subscriptions, and the
        // case-stock one is left out when the ball is not standalone. The panel shares its log
        // with the fixture, so the log can be read whatever becomes of the panel.
        return ui.Call([&] {
            ball = std::make_unique<CBallWnd>(std::make_unique<ball_testing::RecordingPanel>(panel),
                                              std::make_unique<ball_testing::RecordingMenu>());
            ball->SetStandalone(standalone);
            return ball->Create();
        });
    }

    // A window standing in for the hidden dialog.
    void AddDialog() {
        // Needs a ball, so Start comes first. The small popup is never shown by the fixture; it
        // exists to record the messages the ball sends to its dialog.
        ui.Run([&] {
            dialog = std::make_unique<ball_testing::PlainWindow>(L"BallTestDialog");
            dialog->Create(win::HWND(), L"dialog", win::WS_POPUP, 0, 0, 0, 10, 10);
            ball->SetDialogWindow(dialog->GetHWND());
        });
    }
    // Settles the thread first so that posted messages have arrived. The count covers the dialog's
    // whole life and is not reset by reading, so tests compare it with a running total. AddDialog
    // must have been called.
    int Activations() {
        ui.Settle();
        return ui.Call([&] {
            return static_cast<int>(
                std::count(dialog->received.begin(), dialog->received.end(), CBallWnd::WM_ACTIVATE_STATION));
        });
    }

    // Null both when there is no ball and when Create failed, since the ball object then exists
    // without a window.
    win::HWND Hwnd() {
        return ui.Call([&] { return ball ? ball->GetHWND() : win::HWND(); });
    }
    // The whole window including its shadow margin. The visible body starts 8 pixels further in,
    // which matters for the edge numbers below.
    win::RECT WindowRect() {
        win::RECT r{};
        win::GetWindowRect(Hwnd(), &r);
        return r;
    }

    // Swaps the list out on the thread that appends to it, so no lock is needed. The list is empty
    // afterwards: a call returns what was sent since the last one, and many tests call it just to
    // drop the requests of the creation.
    std::vector<Recorded> TakeRequests() {
        return ui.Call([&] {
            std::vector<Recorded> out;
            out.swap(requests);
            return out;
        });
    }
    // Settling first lets work still pending on the user-interface thread report its events before
    // they are taken.
    std::vector<Sent> TakeEvents() {
        ui.Settle();
        return factory->reporter->Take();
    }

    // Hands an answer to the ball as the dialog routes it, for the request it answers.
    void Answer(const std::shared_ptr<DataCoreRequest>& request, std::shared_ptr<DataCoreResponse> response) {
        // The request carries the workspace id and the subscriber key by which an answer finds its
        // container, so the response must point to the very request it answers. A copy with
        // another key is ignored, as the quote test checks.
        response->request = request;
        ui.Run([&] {
            VeskUICore::DispatchToWorkspace(request.get(), VeskUICore::MakeNotifyPayload(nullptr, response));
        });
    }
    // The types used here are 60001 for quotes, 60002 for stock movements, 60003 for case stocks,
    // 60006 for the live schedule and 60007 for a page jump. Null when none was sent, so callers
    // assert the result before answering it.
    std::shared_ptr<DataCoreRequest> FirstOfType(const std::vector<Recorded>& all, int type) {
        for (const Recorded& r : all) {
            if (r.request->type == type) return r.request;
        }
        return nullptr;
    }

    // A missing control and an invisible one both give "(hidden)", which keeps them apart from a
    // visible label whose text is empty.
    std::wstring LabelText(const wchar_t* name) {
        return ui.Call([&] {
            DuiLib::CControlUI* c = ball->GetPriceContainer()->FindControl(name);
            return c && c->IsVisible() ? c->GetText().str() : std::wstring(L"(hidden)");
        });
    }
    // Unlike LabelText this has no check for null: the name must be that of an existing label.
    uint32_t LabelColour(const wchar_t* name) {
        return ui.Call([&] {
            auto* c = static_cast<DuiLib::CLabelUI*>(ball->GetPriceContainer()->FindControl(name));
            return static_cast<uint32_t>(c->GetTextColor());
        });
    }

    // The quote answer for the six codes; `items` by code.
    std::shared_ptr<QuoteBriefResponse> Quotes(const std::vector<QuoteBriefInfo>& items) {
        // The list may cover fewer than the six codes; the codes left out keep showing their key
        // and dashes.
        auto response = std::make_shared<QuoteBriefResponse>();
        response->items = items;
        return response;
    }

    // Declared first, so it is built first and destroyed last. The order of these members matters:
    // the request list and the panel log stand before `ui`, so the thread that writes to them is
    // gone before they are.
    FixedZone zone;
    testing_support::ManualClock clock;
    TempProgramFolder prog;
    FreshManager fresh;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    // Not owned; the manager holds the factory.
    ball_testing::CapturingFactory* factory = nullptr;
    std::shared_ptr<PanelLog> panel = std::make_shared<PanelLog>();
    std::vector<Recorded> requests;  // user-interface thread
    UiThread ui;
    // Declared after `ui` and therefore destroyed before it, but TearDown has normally emptied
    // both window pointers already, on the right thread.
    std::unique_ptr<CBallWnd> ball;
    std::unique_ptr<ball_testing::PlainWindow> dialog;
};

// Market 1 with code "000001" becomes the key "1:000001". The change is given as the service's raw
// text, without a plus sign, so the tests can check how the ball formats it.
QuoteBriefInfo Quote(uint8_t market, const char* code, const wchar_t* name, const wchar_t* price,
                     const wchar_t* previous, const wchar_t* change) {
    QuoteBriefInfo q;
    q.stock = StockID(market, code);
    q.name = name;
    q.price = price;
    q.previousClose = previous;
    q.change = change;
    return q;
}

// The cast is unchecked: pass a quote request (60001) only. The result has the "market:code" form
// that SetQuoteList takes too.
std::vector<std::string> Codes(const DataCoreRequest& request) {
    std::vector<std::string> out;
    for (const StockID& s : static_cast<const QuoteBriefRequest&>(request).stocks) {
        out.push_back(std::to_string(s.market) + ":" + s.code);
    }
    return out;
}

// The order counts: it is the carousel's order, so index 0 is 1:000001 and index 5 is 1:000016.
const std::vector<std::string> kSixCodes{"1:000001", "0:399001", "0:399006",
                                         "1:000688", "1:000300", "1:000016"};

TEST_F(BallTest, FirstStartPlacesALayeredTopmostToolWindowAThirdDownTheRightOfTheWorkArea) {
    DebugCapture debug;
    ASSERT_TRUE(Start());
    const win::HWND h = Hwnd();
    ASSERT_TRUE(h);
    wchar_t text[64];
    win::GetClassNameW(h, text, 64);
    EXPECT_STREQ(text, L"VeskTrayBallWnd");
    win::GetWindowTextW(h, text, 64);
    EXPECT_STREQ(text, L"VeskTray精灵球");
    // The model's work area is 1920 by 1040 from the origin. The window's right edge stays 20
    // pixels short of 1920, so left is 1900 - 198 = 1702. A third of 1040 is 346 in whole numbers;
    // with the window's centre there, top is 346 - 35 = 311.
    const win::RECT r = WindowRect();
    EXPECT_EQ(r.left, 1702);
    EXPECT_EQ(r.top, 311);
    EXPECT_EQ(r.right, 1900);
    EXPECT_EQ(r.bottom, 381);
    const auto ex = static_cast<win::DWORD>(win::GetWindowLongPtrW(h, win::GWL_EXSTYLE));
    EXPECT_TRUE(ex & win::WS_EX_LAYERED);
    EXPECT_TRUE(ex & win::WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & win::WS_EX_TOPMOST);
    EXPECT_TRUE(win::IsWindowVisible(h));
    EXPECT_NE(win::GetForegroundWindow(), h);  // shown without activation
    EXPECT_EQ(BallWindowHandle(), h);
    // The body begins 8 pixels inside the window: 1702 + 8.
    EXPECT_EQ(ui.Call([&] { return ball->GetBodyRect(); }).left, 1710);
    EXPECT_TRUE(ui.Call([&] { return ball->IsFeedRunning(); }));
    EXPECT_EQ(debug.All().find(L"timer lag"), std::wstring::npos);
}

TEST_F(BallTest, ASavedPlaceIsUsedOnlyWhenBothValuesAreDwords) {
    WriteBallValue(L"BallX", win::REG_DWORD, 300);
    WriteBallValue(L"BallY", win::REG_DWORD, 200);
    ASSERT_TRUE(Start());
    EXPECT_EQ(WindowRect().left, 300);
    EXPECT_EQ(WindowRect().top, 200);
    ui.Run([&] { ball.reset(); });

    // Only BallX is rewritten, yet the expected top is the default 311 as well: one unusable value
    // discards the pair rather than mixing a saved coordinate with a default one.
    WriteBallValue(L"BallX", win::REG_BINARY, 300);  // of another type: the default place
    ASSERT_TRUE(Start());
    EXPECT_EQ(WindowRect().left, 1702);
    EXPECT_EQ(WindowRect().top, 311);
    ui.Run([&] { ball.reset(); });

    // A saved place outside the work area is brought back inside it.
    WriteBallValue(L"BallX", win::REG_DWORD, 1900);
    // A negative coordinate is stored as its 32-bit pattern, so the ball must read the DWORD back
    // as a signed number; taken as unsigned it would lie far below the screen instead of just
    // above it.
    WriteBallValue(L"BallY", win::REG_DWORD, static_cast<win::DWORD>(-30));
    ASSERT_TRUE(Start());
    // The body, not the window, is kept inside the work area. With left 1730 the body spans 1738
    // to 1920, and the window's shadow margin hangs 8 pixels over the edge. At the top the body
    // sits at 0 and the window at -8.
    EXPECT_EQ(WindowRect().left, 1920 - 190);
    EXPECT_EQ(WindowRect().top, -8);
}

TEST_F(BallTest, ASkinThatDoesNotLoadLeavesNoWindow) {
    // SetUp has installed the skin already, so it is taken away again before the ball is made.
    std::filesystem::remove_all(prog.bin() / "themes");
    DebugCapture debug;
    EXPECT_FALSE(Start());
    EXPECT_FALSE(Hwnd());
    EXPECT_FALSE(BallWindowHandle());
    int balls = 0;
    // Looks through the real window list, because a window that was made and then merely forgotten
    // would not show in Hwnd(). EnumWindows takes a plain function, so the lambda captures nothing
    // and the counter travels in the parameter; returning true keeps the enumeration going.
    win::EnumWindows(
        [](win::HWND h, win::LPARAM counter) {
            wchar_t cls[64];
            win::GetClassNameW(h, cls, 64);
            if (std::wstring(cls) == L"VeskTrayBallWnd") ++*reinterpret_cast<int*>(counter);
            return win::BOOL(true);
        },
        reinterpret_cast<win::LPARAM>(&balls));
    EXPECT_EQ(balls, 0);
    EXPECT_NE(debug.All().find(L"[VeskTray] ball skin not loaded"), std::wstring::npos);
}

TEST_F(BallTest, CreationAsksForMovementsCasesScheduleAndQuotesAndTheHiddenBallCancelsTheQuotes) {
    ASSERT_TRUE(Start());
    const std::vector<Recorded> sent = TakeRequests();
    std::vector<int> types;
    for (const Recorded& r : sent) types.push_back(r.request->type);
    // The order is part of the expectation: the quotes come last. The indexes into `sent` further
    // down rely on it.
    EXPECT_EQ(types, (std::vector<int>{60002, 60003, 60006, 60001}));
    const int32_t abnormalTag = ui.Call([&] { return ball->GetAbnormalContainer()->GetTag(); });
    const int32_t priceTag = ui.Call([&] { return ball->GetPriceContainer()->GetTag(); });
    const int32_t id = ui.Call([&] { return ball->GetWorkspace().GetId(); });
    const int32_t generation = ui.Call([&] { return ball->GetWorkspace().GetSkinGeneration(); });
    EXPECT_NE(abnormalTag, priceTag);
    for (const Recorded& r : sent) {
        SCOPED_TRACE(r.request->type);
        EXPECT_FALSE(r.sync);
        EXPECT_EQ(r.request->workspaceId, id);
        EXPECT_EQ(r.request->workspaceValue, generation);
        // The key decides which container gets the answer: quotes go to the price container, while
        // movements, case stocks and the schedule share the key of the abnormal container.
        EXPECT_EQ(r.request->subscriberKey, r.request->type == 60001 ? priceTag : abnormalTag);
        // Mode 1 subscribes and mode 3, seen below, cancels. The schedule uses mode 2 and is not
        // among the feeds cancelled when the ball closes.
        EXPECT_EQ(r.request->mode, r.request->type == 60006 ? 2 : 1);
    }
    EXPECT_EQ(static_cast<InfomationRequest&>(*sent[1].request).topic, "qmvx_pc_stock_case_pop_topic");
    EXPECT_EQ(static_cast<LiveScheduleRequest&>(*sent[2].request).dayCount, 7);
    EXPECT_EQ(Codes(*sent[3].request), kSixCodes);

    // Hidden: the quotes are cancelled, the same six codes under the same key.
    ui.Run([&] { win::ShowWindow(ball->GetHWND(), win::SW_HIDE); });
    std::vector<Recorded> hidden = TakeRequests();
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].request->type, 60001);
    EXPECT_EQ(hidden[0].request->mode, 3);
    EXPECT_EQ(hidden[0].request->subscriberKey, priceTag);
    EXPECT_EQ(Codes(*hidden[0].request), kSixCodes);
    EXPECT_FALSE(ui.Call([&] { return ball->IsFeedRunning(); }));
}

TEST_F(BallTest, WithTheClientRunningNoCaseStocksAreAsked) {
    // Not standalone means that the main client runs; the other three requests are sent just the
    // same.
    ASSERT_TRUE(Start(false));
    std::vector<int> types;
    for (const Recorded& r : TakeRequests()) types.push_back(r.request->type);
    EXPECT_EQ(types, (std::vector<int>{60002, 60006, 60001}));
    // The dialog subscribes them once the client ends.
    EXPECT_TRUE(ui.Call([&] { return ball->SubscribeCaseFeed(); }));
    std::vector<Recorded> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request->type, 60003);
    EXPECT_EQ(sent[0].request->mode, 1);
}

TEST_F(BallTest, ADropThatMovesNothingIsAClickAndAMovedDropSavesThePlace) {
    ASSERT_TRUE(Start());
    // Drops what the creation sent, so that the counts below belong to the click alone.
    TakeRequests();
    TakeEvents();
    // A press and release in place: the quote line's click.
    desktop::ClickAt(1760, 340);
    std::vector<Recorded> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    // The jump request shows that the press was taken as a click. No position is written for it,
    // so BallX does not exist yet.
    EXPECT_EQ(sent[0].request->type, 60007);
    win::DWORD value = 0;
    EXPECT_FALSE(ReadBallValue(L"BallX", value));

    // The cursor goes from (1760, 340) to (1500, 500), that is by -260 and +160. The window
    // follows by the same amount: 1702 - 260 = 1442 and 311 + 160 = 471.
    desktop::MoveCursor(1760, 340);
    desktop::ButtonDown(desktop::Button::Left);
    desktop::MoveCursor(1700, 400);
    desktop::MoveCursor(1500, 500);
    desktop::ButtonUp(desktop::Button::Left);
    ui.Settle();
    EXPECT_EQ(WindowRect().left, 1442);
    EXPECT_EQ(WindowRect().top, 471);
    EXPECT_TRUE(TakeRequests().empty());  // no click
    ASSERT_TRUE(ReadBallValue(L"BallX", value));
    EXPECT_EQ(value, 1442u);
    ASSERT_TRUE(ReadBallValue(L"BallY", value));
    EXPECT_EQ(value, 471u);
    ASSERT_TRUE(ReadBallValue(L"BallSnapSide", value));
    // Stored as a DWORD and read as signed: -1 is written when the ball is dropped away from the
    // edges and not snapped.
    EXPECT_EQ(static_cast<int32_t>(value), -1);

    // Dropped below the work area: pulled up until the bottoms meet.
    desktop::MoveCursor(1500, 500);
    desktop::ButtonDown(desktop::Button::Left);
    // The cursor moves down by 575, which would put the top at 471 + 575 = 1046 and the bottom at
    // 1116. After the drop it is the window's bottom that rests on 1040, so the top becomes 970,
    // and that corrected value is what gets saved.
    desktop::MoveCursor(1500, 1075);
    desktop::ButtonUp(desktop::Button::Left);
    ui.Settle();
    EXPECT_EQ(WindowRect().bottom, 1040);
    ASSERT_TRUE(ReadBallValue(L"BallY", value));
    EXPECT_EQ(value, 970u);
}

TEST_F(BallTest, QuotesShowTheirTextsColoursAndArrowsAndTheCarouselStepsEveryFiveSeconds) {
    ASSERT_TRUE(Start());
    std::shared_ptr<DataCoreRequest> quotes = FirstOfType(TakeRequests(), 60001);
    ASSERT_TRUE(quotes);
    // No quote yet: the key, "--" and "--" in grey.
    EXPECT_EQ(LabelText(L"lblName"), L"1:000001");
    EXPECT_EQ(LabelText(L"lblPrice"), L"--");
    EXPECT_EQ(LabelText(L"lblChange"), L"--");
    EXPECT_EQ(LabelColour(L"lblPrice"), kBallGreyColour);

    // Four of the six codes are answered. The raw change "2.00%" must come out as "+2.00%", and
    // "--" forces the percentage to be worked out: (800 - 790) / 790 = 1.27 percent.
    Answer(quotes, Quotes({Quote(1, "000001", L"上证指数", L"3000.50", L"2940.00", L"2.00%"),
                           Quote(0, "399001", L"深证成指", L"9850.25", L"10000.00", L"-1.50%"),
                           Quote(0, "399006", L"创业板指", L"1900.00", L"1900.00", L"0.00%"),
                           Quote(1, "000688", L"科创50", L"800.00", L"790.00", L"--")}));
    struct Case {
        const wchar_t *name, *price, *change;
        uint32_t colour;
        int trend;
    };
    // One row per carousel step, in the order of kSixCodes. Trend 1 is a rise, 2 a fall and 0
    // neither; both labels take the colour that goes with it. The last row had no quote in the
    // answer and so shows its key.
    const Case cases[] = {
        {L"上证指数", L"3000.50", L"+2.00%", kBallRiseColour, 1},
        {L"深证成指", L"9850.25", L"-1.50%", kBallFallColour, 2},
        {L"创业板指", L"1900.00", L"0.00%", kBallGreyColour, 0},
        // A change text without a number: the percentage from the prices.
        {L"科创50", L"800.00", L"+1.27%", kBallRiseColour, 1},
        {L"1:000300", L"--", L"--", kBallGreyColour, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(LabelText(L"lblName"), c.name);
        EXPECT_EQ(LabelText(L"lblPrice"), c.price);
        EXPECT_EQ(LabelText(L"lblChange"), c.change);
        EXPECT_EQ(LabelColour(L"lblPrice"), c.colour);
        EXPECT_EQ(LabelColour(L"lblChange"), c.colour);
        EXPECT_EQ(ui.Call([&] {
            auto* price =
                static_cast<DuiLib::CBallPriceLabelUI*>(ball->GetPriceContainer()->FindControl(L"lblPrice"));
            return price->GetTrend();
        }),
                  c.trend);
        // 4990 ms must not yet step the carousel and the next 10 ms must, which pins the period to
        // 5000 ms. The work in between costs no time on the manual clock.
        clock.Advance(4990);
        EXPECT_EQ(ui.Call([&] { return ball->GetPriceContainer()->GetCurrentIndex(); }), static_cast<int>(i));
        clock.Advance(10);
    }
    // After the sixth item the first comes again.
    clock.Advance(5000);
    // The five rounds of the loop ended on index 5, the sixth code, which has no row in the table.
    // One more period wraps round to 0.
    EXPECT_EQ(ui.Call([&] { return ball->GetPriceContainer()->GetCurrentIndex(); }), 0);

    // An answer for another key changes nothing.
    auto other = std::make_shared<QuoteBriefRequest>(static_cast<QuoteBriefRequest&>(*quotes));
    other->subscriberKey = 12345;
    Answer(other, Quotes({Quote(1, "000001", L"别的", L"1.00", L"1.00", L"0.00%")}));
    EXPECT_EQ(LabelText(L"lblName"), L"上证指数");
}

TEST_F(BallTest, HoverStopsTheCarouselBetweenQuotesButNotWhileAMessageShows) {
    ASSERT_TRUE(Start());
    std::shared_ptr<DataCoreRequest> abnormal = FirstOfType(TakeRequests(), 60002);
    auto index = [&] { return ui.Call([&] { return ball->GetPriceContainer()->GetCurrentIndex(); }); };
    desktop::MoveCursor(1760, 340);
    // The cursor is polled by a 150 ms timer, so 300 ms is sure to include a check after the move.
    clock.Advance(300);  // the hover check sees the cursor
    EXPECT_EQ(ui.Call([&] { return ball->GetPauseMask(); }), CBallWnd::kPauseHover);
    clock.Advance(9000);
    EXPECT_EQ(index(), 0);
    desktop::MoveCursor(500, 500);
    // The check that notices the leaving starts a full new period. Of its 5000 ms, 4800 pass
    // without a step and the next 200 complete it; the time already spent before the pause is not
    // credited.
    clock.Advance(150);
    EXPECT_EQ(ui.Call([&] { return ball->GetPauseMask(); }), 0);
    clock.Advance(4800);
    EXPECT_EQ(index(), 0);
    clock.Advance(200);  // 5000 ms after the cursor left
    EXPECT_EQ(index(), 1);

    // A message shown while the cursor rests on the ball still ends after its time.
    desktop::MoveCursor(1760, 340);
    clock.Advance(300);
    auto response = std::make_shared<StockABResponse>();
    StockABItem item;
    item.stock = StockID(0, "000002");
    item.name = L"万科A";
    item.typeName = L"快速拉升";
    item.displayKey = L"+3.1%";
    item.displayColor = 1;
    item.date = L"2024-01-02";
    item.time = L"09:31:00";
    response->items = {item};
    Answer(abnormal, response);
    EXPECT_EQ(LabelText(L"lblPushLine1"), L"万科A");
    // The hover bit is still set here, yet the message ends: the pause holds back the change from
    // quote to quote, not the end of a message.
    clock.Advance(5000);
    EXPECT_EQ(LabelText(L"lblPushLine1"), L"(hidden)");
    // The carousel was at index 1 when the message took over and comes back to the same entry. No
    // quotes were answered in this test, so the name shows the key.
    EXPECT_EQ(LabelText(L"lblName"), L"0:399001");
    EXPECT_FALSE(ui.Call([&] { return ball->IsShowingMessage(); }));
}

TEST_F(BallTest, TheAbnormalRowShowsTheFirstMovementWithItsTypeColour) {
    ASSERT_TRUE(Start());
    std::shared_ptr<DataCoreRequest> abnormal = FirstOfType(TakeRequests(), 60002);
    auto text = [&](const wchar_t* name) {
        return ui.Call([&] { return ball->GetAbnormalContainer()->FindControl(name)->GetText().str(); });
    };
    auto typeBk = [&] {
        return ui.Call([&] {
            return static_cast<uint32_t>(
                ball->GetAbnormalContainer()->FindControl(L"lblAbType")->GetBkColor());
        });
    };
    // Our skin keeps the row hidden on the ball; shown here so its labels' own state shows.
    ui.Run([&] { ball->GetAbnormalContainer()->GetRoot()->SetVisible(true); });
    EXPECT_EQ(text(L"lblAbName"), L"");
    // Green for display colour 2 and red for 1. Going through both in one test shows that the
    // second answer replaces the colour the first one set.
    for (int colour : {2, 1}) {
        auto response = std::make_shared<StockABResponse>();
        StockABItem item;
        item.stock = StockID(1, colour == 2 ? "600000" : "600001");
        item.name = L"浦发银行";
        item.text = L"快速下跌 -2.1%";
        item.price = L"7.10";
        item.change = L"-2.10%";
        item.typeName = L"快速下跌";
        item.displayColor = colour;
        response->items = {item};
        Answer(abnormal, response);
        EXPECT_EQ(text(L"lblAbName"), L"浦发银行");
        EXPECT_EQ(text(L"lblAbDisplay"), L"快速下跌 -2.1%");
        EXPECT_EQ(text(L"lblAbPrice"), L"7.10");
        EXPECT_EQ(text(L"lblAbZDF"), L"-2.10%");
        EXPECT_EQ(text(L"lblAbType"), L"快速下跌");
        EXPECT_EQ(typeBk(), colour == 2 ? 0xFF2EAF55u : 0xFFF5464Cu);
        EXPECT_FALSE(
            ui.Call([&] { return ball->GetAbnormalContainer()->FindControl(L"lblAbEmpty")->IsVisible(); }));
    }
    // An answer without items is not ignored: it clears the texts and the type's background and
    // brings up the empty label.
    Answer(abnormal, std::make_shared<StockABResponse>());  // no items: the empty state
    EXPECT_EQ(text(L"lblAbName"), L"");
    EXPECT_EQ(typeBk(), 0u);
    EXPECT_TRUE(
        ui.Call([&] { return ball->GetAbnormalContainer()->FindControl(L"lblAbEmpty")->IsVisible(); }));
}

// Starts the ball for its tests and keeps the three requests of its creation, so that movements,
// case stocks and schedules can be answered at any time. The inherited constructor passes a start
// time on, which the midnight fixture uses.
class BallRingTest : public BallTest {
protected:
    using BallTest::BallTest;

    void SetUp() override {
        BallTest::SetUp();
        ASSERT_TRUE(Start());
        const std::vector<Recorded> sent = TakeRequests();
        abnormal = FirstOfType(sent, 60002);
        cases = FirstOfType(sent, 60003);
        schedule = FirstOfType(sent, 60006);
        // The helpers below pass these on to Answer, which reads them without a check, so a
        // missing one has to end the test here.
        ASSERT_TRUE(abnormal && cases && schedule);
    }

    // The time is a parameter because it helps to tell movements apart: the same code with another
    // time counts as a new one, with the same time as a repeat.
    static StockABItem Movement(const char* code, const wchar_t* name, const wchar_t* time = L"10:00:00") {
        StockABItem item;
        item.stock = StockID(0, code);
        item.name = name;
        item.typeName = L"大笔买入";
        item.displayKey = L"1000手";
        item.displayColor = 1;
        item.date = L"2024-01-02";
        item.time = time;
        return item;
    }
    // The items go into one answer and are therefore queued with the same time stamp. A snapshot
    // or a replay is delivered the same way but must not queue messages.
    void Move(std::vector<StockABItem> items, bool snapshot = false, bool replay = false) {
        auto response = std::make_shared<StockABResponse>();
        response->items = std::move(items);
        response->isSnapshot = snapshot;
        response->isReplay = replay;
        Answer(abnormal, response);
    }
    void Case(const wchar_t* tag, const wchar_t* heading, const std::string& url = "") {
        auto response = std::make_shared<InfomationResponse>();
        CaseStockInfo record;
        record.state = 1;
        record.tag = tag;
        record.heading = heading;
        record.clickUrl = url;
        response->records = {record};
        Answer(cases, response);
    }
    // Empty when no message shows. The flag is asked first because the label alone could not tell
    // an absent message from other reasons for being hidden.
    std::wstring Shown() {
        return ui.Call([&] { return ball->IsShowingMessage(); }) ? LabelText(L"lblPushLine1")
                                                                 : std::wstring();
    }
    int Tint() {
        return ui.Call([&] { return ball->GetRoot()->GetTint(); });
    }

    std::shared_ptr<DataCoreRequest> abnormal, cases, schedule;
};

TEST_F(BallRingTest, MessagesShowNewestFirstHalfASecondWhileOthersWaitAndTheLastForFiveSeconds) {
    Move({Movement("000001", L"A")});
    clock.Advance(100);
    Move({Movement("000002", L"B")});
    clock.Advance(100);
    Move({Movement("000003", L"C")});
    // A newer message takes the line at once, even 100 ms after the previous one. A and B stay in
    // the ring and get their turn later.
    EXPECT_EQ(Shown(), L"C");
    EXPECT_EQ(LabelText(L"lblPushLine2"), L"大笔买入 1000手");
    EXPECT_EQ(LabelColour(L"lblPushLine2"), kBallRiseColour);
    EXPECT_EQ(Tint(), 1);
    // C came at 200 ms and gives way at 700, B at 1200. A is then the last one waiting and so gets
    // five seconds, until 6200. The steps of 499 and 1 or 4999 and 1 check both sides of these
    // limits.
    clock.Advance(499);
    EXPECT_EQ(Shown(), L"C");
    clock.Advance(1);
    EXPECT_EQ(Shown(), L"B");
    clock.Advance(500);
    EXPECT_EQ(Shown(), L"A");
    clock.Advance(4999);
    EXPECT_EQ(Shown(), L"A");
    clock.Advance(1);
    EXPECT_EQ(Shown(), L"");
    EXPECT_EQ(Tint(), 0);
    // A message leaves the ring when its display ends, not when it is first shown.
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 0);
    // The carousel goes on at its pace.
    const int index = ui.Call([&] { return ball->GetPriceContainer()->GetCurrentIndex(); });
    clock.Advance(5000);
    // The quotes get a full five seconds again, counted from the end of the last message.
    EXPECT_EQ(ui.Call([&] { return ball->GetPriceContainer()->GetCurrentIndex(); }), index + 1);

    // Two in one answer share their queued time: the later one in the queue is the newer.
    Move({Movement("000004", L"D"), Movement("000005", L"E")});
    EXPECT_EQ(Shown(), L"E");
    clock.Advance(500);
    EXPECT_EQ(Shown(), L"D");
}

TEST_F(BallRingTest, SnapshotsAndRepeatedMovementsAreNotQueuedUntilSixteenOthersCameBetween) {
    Move({Movement("000001", L"A")}, true);
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 0);
    Move({Movement("000009", L"R")}, false, true);  // a replay only updates the row
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 0);
    EXPECT_EQ(ui.Call([&] { return ball->GetAbnormalContainer()->GetRow().name; }), L"R");

    Move({Movement("000001", L"A")});
    // Lets the first A run out. Without this an empty line after the repeat would prove nothing,
    // as A itself would still be showing.
    clock.Advance(5000);
    Move({Movement("000001", L"A")});  // the same movement again
    EXPECT_EQ(Shown(), L"");
    // Fifteen others, then A is still among the last sixteen; one more pushes it out.
    for (int i = 0; i < 16; ++i) {
        // The seconds run from 10 to 25, giving sixteen different movements of one stock.
        Move({Movement("000002", L"X", (L"10:01:" + std::to_wstring(10 + i)).c_str())});
        if (i == 14) {
            // At i == 14 the memory of sixteen holds A and fifteen others, so A is refused. The
            // refusal does not renew A's place: a single further movement is enough to push it
            // out, and after the loop A is accepted again.
            Move({Movement("000001", L"A")});
            EXPECT_NE(Shown(), L"A");
        }
    }
    Move({Movement("000001", L"A")});
    EXPECT_EQ(Shown(), L"A");
}

TEST_F(BallRingTest, AFullRingDropsItsOldestMessage) {
    // Closing cancels the feeds, but Answer dispatches straight to the workspace, so the movements
    // still arrive. With the window hidden none is shown and none leaves the ring by display.
    ui.Run([&] { ball->CloseBall(false); });  // closed: everything waits in the ring
    for (int i = 0; i < 65; ++i) {
        // Keys repeat after 60, long after the first ones left the last sixteen.
        Move({Movement("000001", (L"M" + std::to_wstring(i)).c_str(),
                       (L"11:00:" + std::to_wstring(i % 60)).c_str())});
    }
    // 65 messages for 64 slots: the newest is accepted at the cost of M0, which leaves M1 as the
    // oldest.
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 64);
    const std::wstring oldest = ui.Call([&] {
        const BallMessageRing& ring = ball->GetMessageRing();
        std::wstring lowest;
        // Slots are reused, so their position says nothing about age. The ids grow with queueing;
        // the lowest one among the slots in state 1 is the oldest message waiting.
        uint64_t id = UINT64_MAX;
        for (int slot = 0; slot < BallMessageRing::kSlots; ++slot) {
            if (ring.At(slot).state == 1 && ring.At(slot).id < id) {
                id = ring.At(slot).id;
                lowest = ring.At(slot).line1;
            }
        }
        return lowest;
    });
    EXPECT_EQ(oldest, L"M1");
    EXPECT_FALSE(ui.Call([&] { return win::IsWindowVisible(ball->GetHWND()); }));
}

TEST_F(BallRingTest, CaseMessagesNeedAHeadingAndTakeTheirTagOrTheDefault) {
    Case(L"", L"");  // no heading: not shown
    EXPECT_EQ(Shown(), L"");
    Case(L"", L"低吸机会");
    EXPECT_EQ(Shown(), L"案例股");
    EXPECT_EQ(LabelText(L"lblPushLine2"), L"低吸机会");
    EXPECT_EQ(LabelColour(L"lblPushLine2"), kBallGreyColour);
    const std::vector<Sent> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    // The event of the latest message stands last, after those of the start. Its content is the
    // two lines joined by a space.
    EXPECT_EQ(events.back().event, "desktop_spirit_message_exposure");
    EXPECT_EQ(events.back().props.at("content_type"), "case_stock");
    EXPECT_EQ(events.back().props.at("content"), "案例股 低吸机会");
    Case(L"金股", L"突破");
    // The first case message is still within its five seconds; the new one replaces it at once.
    EXPECT_EQ(Shown(), L"金股");
}

// A schedule of one day (2024-01-02) with the given programmes.
std::shared_ptr<LiveScheduleResponse> Schedule(std::vector<LiveProgramInfo> programmes,
                                               const std::string& date = "2024-01-02") {
    // The list may be empty: the answer then still counts as a schedule for its date, which the
    // midnight test uses.
    auto response = std::make_shared<LiveScheduleResponse>();
    response->hasSchedule = true;
    auto data = std::make_shared<LiveScheduleData>();
    LiveDayInfo day;
    day.date = date;
    day.programs = std::move(programmes);
    data->days = {day};
    response->schedule = data;
    return response;
}

LiveProgramInfo Programme(const wchar_t* start, const wchar_t* intro, int status = 0,
                          const std::string& link = "") {
    // The room name is the same for each programme and serves as the title when the introduction
    // is empty. Status 1 marks a programme that is already on air.
    LiveProgramInfo p;
    p.startTime = start;
    p.programIntro = intro;
    p.roomName = L"直播间";
    p.periodStatus = status;
    p.jumpLink = link;
    return p;
}

TEST_F(BallRingTest, LiveRemindersComeFiveAndOneMinuteBeforeTheStart) {
    // 09:00:00 now: starts in 295 s, 200 s, 25 hours, and one already live.
    Answer(schedule, Schedule({Programme(L"09:04:55", L"早盘", 0, "https://live.example/1"),
                               Programme(L"09:03:20", L"", 0), Programme(L"10:00", L"直播中", 1)}));
    // Two of the three programmes are kept. The third has status 1 and needs no announcement.
    EXPECT_EQ(ui.Call([&] { return ball->GetLiveReminders().size(); }), 2u);
    EXPECT_EQ(ui.Call([&] { return ball->GetLiveReminders()[1].title; }), L"直播间");  // no introduction
    // At 09:00:01 the first programme is 294 seconds away, which is inside the five minutes.
    clock.Advance(1000);
    EXPECT_EQ(Shown(), L"直播即将开始");
    EXPECT_EQ(LabelText(L"lblPushLine2"), L"早盘 5分钟后开始");
    EXPECT_EQ(Tint(), 2);
    // The 200-second one says nothing until 60 seconds remain.
    clock.Advance(5000);
    EXPECT_EQ(Shown(), L"");
    // 1, 5 and 133 seconds make 139, so it is 09:02:19 and the programme of 09:03:20 is 61 seconds
    // off. One second later its last minute begins and the reminder appears.
    clock.Advance(133000);  // 09:02:19: 61 s before the second
    EXPECT_EQ(Shown(), L"");
    clock.Advance(1000);
    EXPECT_EQ(LabelText(L"lblPushLine2"), L"直播间 1分钟后开始");
    clock.Advance(5000);
    // The clock stands at 140 + 5 + 90 = 235 seconds past nine, exactly 60 before 09:04:55. A
    // programme is thus announced a second time, with its own text.
    clock.Advance(90000);  // 09:03:55: the first one's minute
    EXPECT_EQ(LabelText(L"lblPushLine2"), L"早盘 1分钟后开始");

    // A link longer than its limit is dropped, not cut.
    Answer(schedule,
           Schedule({Programme(L"09:10:00", L"长链接", 0, "https://live.example/" + std::string(600, 'a'))}));
    EXPECT_EQ(ui.Call([&] { return ball->GetLiveReminders().at(0).jumpLink; }), "");
    // A schedule more than a day away gives none.
    Answer(schedule, Schedule({Programme(L"10:00:00", L"明天")}, "2024-01-03"));
    // From 09:03:55 to ten o'clock on the next day is 24 hours and 56 minutes, just over the limit
    // of a day. The empty list also shows that a new schedule replaces the reminders of the
    // previous one.
    EXPECT_TRUE(ui.Call([&] { return ball->GetLiveReminders().empty(); }));
}

TEST_F(BallRingTest, AReminderThatWaitedAMinuteUnshownIsDroppedButAMovementIsShown) {
    ui.Run([&] { ball->CloseBall(false); });
    Move({Movement("000001", L"A")});
    BallLiveReminder reminder;
    reminder.title = L"收评";
    ui.Run([&] { ball->QueueLiveReminder(reminder, 5); });
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 2);
    // One second past the minute a reminder may wait: its "5 minutes" would no longer be true. A
    // movement states a fact with no such limit and is kept.
    clock.Advance(61000);
    ui.Run([&] { ball->ShowBall(); });
    EXPECT_EQ(Shown(), L"A");
    // The count is 1 while A is on the line, because a message stays in the ring until its display
    // ends.
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 1);
    clock.Advance(5000);
    EXPECT_EQ(Shown(), L"");
    EXPECT_EQ(ui.Call([&] { return ball->GetMessageRing().GetCount(); }), 0);
}

// Starts the ball three seconds before midnight, so that a test can cross the date with a few
// timer ticks.
class BallMidnightTest : public BallRingTest {
protected:
    BallMidnightTest() : BallRingTest(LocalAt(2, 23, 59, 57)) {}
};

TEST_F(BallMidnightTest, AfterMidnightTheScheduleIsAskedAgainAndTheVisitCrossesTheDate) {
    // Gives the ball a schedule for the 2nd, so that the request seen later comes from the change
    // of date and not from a missing schedule.
    Answer(schedule, Schedule({}));
    TakeRequests();
    TakeEvents();
    // Still 23:59:58 of the 2nd: the one-second check runs but must ask for nothing.
    clock.Advance(1000);
    EXPECT_TRUE(TakeRequests().empty());
    clock.Advance(2000);  // 00:00:01 of the 3rd
    std::vector<Recorded> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request->type, 60006);
    bool crossed = false;
    // Other events may be reported around the change of date, so the list is searched instead of
    // expecting a fixed number.
    for (const Sent& e : TakeEvents()) {
        if (e.event == "desktop_spirit_start" && e.props.at("start_source") == "cross_date") crossed = true;
    }
    EXPECT_TRUE(crossed);
}

TEST_F(BallTest, HoverOpensThePanelAfterASecondAndLeavingClosesItASecondLater) {
    ASSERT_TRUE(Start());
    desktop::MoveCursor(1760, 340);
    // The checks come every 150 ms. The cursor is first seen at 150, so at 900 only 750 ms have
    // been counted; the check at 1200 is the first with a full second behind it.
    clock.Advance(900);
    EXPECT_TRUE(panel->calls.empty());
    clock.Advance(300);
    const std::vector<std::string> opened{"create", "open"};
    EXPECT_EQ(ui.Call([&] { return panel->calls; }), opened);
    EXPECT_EQ(ui.Call([&] { return panel->x; }), 664);  // centred in the work area, less its margin
    EXPECT_EQ(ui.Call([&] { return panel->y; }), 200);
    const win::RECT anchor = ui.Call([&] { return panel->anchor; });
    // The body is the window inset by 8 on each side: 1702 + 8 = 1710 and 1900 - 8 = 1892, 311 + 8
    // = 319 and 381 - 8 = 373.
    EXPECT_EQ(anchor.left, 1710);  // the body, not the window
    EXPECT_EQ(anchor.top, 319);
    EXPECT_EQ(anchor.right, 1892);
    EXPECT_EQ(anchor.bottom, 373);

    // Inside the panel (beyond its 48-pixel margin) counts as over.
    desktop::MoveCursor(900, 500);
    clock.Advance(3000);
    EXPECT_EQ(ui.Call([&] { return panel->calls.size(); }), 2u);
    // Away from both the ball and the panel. Leaving is timed like hovering: still open after 900
    // ms, closed by 1200.
    desktop::MoveCursor(100, 900);
    clock.Advance(900);
    EXPECT_EQ(ui.Call([&] { return panel->calls.size(); }), 2u);
    clock.Advance(300);
    EXPECT_EQ(ui.Call([&] { return panel->calls.back(); }), "close:mouse_leave");

    // After a click the panel waits until the cursor has left the ball once.
    desktop::ClickAt(1760, 340);
    // Three seconds would be ample for a hover, but the click has disarmed it, so the last call is
    // still the close from before.
    clock.Advance(3000);
    EXPECT_EQ(ui.Call([&] { return panel->calls.back(); }), "close:mouse_leave");
    desktop::MoveCursor(500, 500);
    // Long enough for a check to see the cursor outside, which arms the hover again.
    clock.Advance(300);
    desktop::MoveCursor(1760, 340);
    clock.Advance(1200);
    EXPECT_EQ(ui.Call([&] { return panel->calls.back(); }), "open");
}

TEST_F(BallTest, QuoteClicksJumpToTheIndexPageOfItsMarket) {
    ASSERT_TRUE(Start());
    std::shared_ptr<DataCoreRequest> quotes = FirstOfType(TakeRequests(), 60001);
    Answer(quotes, Quotes({Quote(1, "000001", L"上证指数", L"3000.50", L"2940.00", L"2.00%")}));
    TakeEvents();
    struct Case {
        std::vector<std::string> list;
        const char* url;  // null: no URL, the client is activated
    };
    // Markets 1, 0 and 3 become sh, sz and bj. Another market or a key that does not parse gives
    // no address, and the click falls back to activating the client.
    const Case cases[] = {
        {{"1:000001"}, "zv://funccall?funcname=OnGoFenshi;param0=sh;param1=000001;"},
        {{"0:399001"}, "zv://funccall?funcname=OnGoFenshi;param0=sz;param1=399001;"},
        {{"3:430047"}, "zv://funccall?funcname=OnGoFenshi;param0=bj;param1=430047;"},
        {{"7:000001"}, nullptr},
        {{"bad"}, nullptr},
    };
    AddDialog();
    int activations = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list[0]);
        ui.Run([&] {
            // Replacing the list with a single key puts that key on the line, so OnClick acts on
            // it. OnClick is called directly; the mouse path has its own tests.
            ball->GetPriceContainer()->SetQuoteList(c.list);
            ball->OnClick();
        });
        std::vector<Recorded> sent = TakeRequests();
        const std::vector<Sent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, "desktop_spirit_message_click");
        EXPECT_EQ(events[0].props.at("content_type"), "index");
        if (c.url) {
            ASSERT_EQ(sent.size(), 1u);
            auto& jump = static_cast<CommonJumpPageRequest&>(*sent[0].request);
            // Sent synchronously, because the event of the same click reports the address that the
            // answer brings.
            EXPECT_TRUE(sent[0].sync);
            EXPECT_EQ(jump.type, 60007);
            EXPECT_EQ(WideToUtf8(jump.url), c.url);
            EXPECT_EQ(events[0].props.at("native_command"), c.url);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(events[0].props.at("native_command"), "");
            ++activations;
        }
        // The count is a running total, so it also shows that the clicks with an address did not
        // activate the client as well.
        EXPECT_EQ(Activations(), activations);
    }
    // With a quote the click's content is the quote line.
    ui.Run([&] { ball->GetPriceContainer()->SetQuoteList({"1:000001"}); });
    // The loop left other keys on the list. The quote is given again for the new one; the old
    // request will do, since its subscriber key is still the price container's.
    Answer(quotes, Quotes({Quote(1, "000001", L"上证指数", L"3000.50", L"2940.00", L"2.00%")}));
    ui.Run([&] { ball->OnClick(); });
    const std::vector<Sent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].props.at("content"), "上证指数 3000.50 +2.00%");
}

TEST_F(BallTest, MessageClicksJumpToTheirTargetAndAnUnsafeTargetMakesNoJump) {
    ASSERT_TRUE(Start());
    const std::vector<Recorded> created = TakeRequests();
    std::shared_ptr<DataCoreRequest> cases = FirstOfType(created, 60003);
    auto showCase = [&](const std::string& url) {
        auto response = std::make_shared<InfomationResponse>();
        CaseStockInfo record;
        record.tag = L"金股";
        record.heading = L"突破";
        record.clickUrl = url;
        response->records = {record};
        Answer(cases, response);
    };
    AddDialog();
    // Clears the events of the start, so the checks on the last event cannot meet older ones.
    TakeEvents();

    showCase("https://case.example/1");
    // No time has passed since the message came, so it is on the line and the click takes the
    // message's target rather than the quote's.
    desktop::ClickAt(1760, 340);
    std::vector<Recorded> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<CommonJumpPageRequest&>(*sent[0].request).url, L"https://case.example/1");
    std::vector<Sent> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, "desktop_spirit_message_click");
    EXPECT_EQ(events.back().props.at("content_type"), "case_stock");
    EXPECT_EQ(events.back().props.at("content"), "金股 突破");
    EXPECT_EQ(events.back().props.at("native_command"), "https://case.example/1");

    // Lets the first message run out before the second one comes.
    clock.Advance(5000);
    // An address with a line break in it is not passed on: no request is made, the event carries
    // an empty command, and the click activates the client.
    showCase("https://case.example/2\r\nX-Injected: 1");
    desktop::ClickAt(1760, 340);
    EXPECT_TRUE(TakeRequests().empty());
    events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().props.at("native_command"), "");
    // The client is activated through the dialog instead.
    EXPECT_EQ(Activations(), 1);
}

TEST_F(BallTest, MenuCommandsOpenTheClientOrCloseTheBallAndTheMenuOpensBesideTheBall) {
    ASSERT_TRUE(Start());
    TakeRequests();
    TakeEvents();
    desktop::ClickAt(1760, 340, desktop::Button::Right);
    ui.Settle();
    // The menu is made by the ball on the right click, so its handle is valid only after the
    // thread has settled.
    const win::HWND menu = ui.Call([&] { return ball->GetSettingMenu()->GetHWND(); });
    ASSERT_TRUE(menu);
    EXPECT_TRUE(win::IsWindowVisible(menu));
    win::RECT r;
    win::GetWindowRect(menu, &r);
    // No room right of the ball: left of it, level with its centre.
    EXPECT_EQ(r.left, 1710 - 128 - 28);
    EXPECT_EQ(r.top, 346 - 35 - 28);
    EXPECT_EQ(r.right - r.left, 172);
    // Tested as a bit, because the cursor rests on the ball and the hover bit may be set too.
    EXPECT_TRUE(ui.Call([&] { return ball->GetPauseMask(); }) & CBallWnd::kPauseMenu);

    // Sent from the ball's own thread, so the command is fully handled when Run returns. The first
    // parameter picks the command: 0 opens the client, 1 closes the ball.
    ui.Run([&] { win::SendMessageW(ball->GetHWND(), CBallWnd::WM_BALL_MENU_COMMAND, 0, 0); });
    std::vector<Recorded> sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<CommonJumpPageRequest&>(*sent[0].request).pageKey, L"yd");
    std::vector<Sent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "desktop_spirit_context_menu_click");
    EXPECT_EQ(events[0].props.at("item"), "open_pc_client");
    EXPECT_EQ(events[0].props.at("native_command"), "https://page.example/yd");

    ui.Run([&] { win::SendMessageW(ball->GetHWND(), CBallWnd::WM_BALL_MENU_COMMAND, 1, 0); });
    EXPECT_FALSE(win::IsWindowVisible(Hwnd()));
    EXPECT_TRUE(ui.Call([&] { return ball->IsManuallyHidden(); }));
    events = TakeEvents();
    // Two events in this order: the click on the menu item and then the exit it leads to.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].props.at("item"), "close_spirit");
    EXPECT_EQ(events[1].event, "desktop_spirit_exit");
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 1);
    std::vector<int> cancelled;
    for (const Recorded& r2 : TakeRequests()) {
        EXPECT_EQ(r2.request->mode, 3);
        cancelled.push_back(r2.request->type);
    }
    // The quotes are cancelled first, then movements and case stocks. The schedule is absent
    // because it is a single request and not a subscription.
    EXPECT_EQ(cancelled, (std::vector<int>{60001, 60002, 60003}));
    EXPECT_EQ(ui.Call([&] { return panel->calls.back(); }), "unsubscribe");

    // Shown again: subscribed again and reminded again.
    ui.Run([&] { ball->ShowBall(); });
    std::vector<int> again;
    for (const Recorded& r2 : TakeRequests()) again.push_back(r2.request->type);
    // Showing the ball restores the three feeds and asks for the schedule anew, since it may have
    // changed while the ball was closed. Here the quotes come first, unlike at creation.
    EXPECT_EQ(again, (std::vector<int>{60001, 60002, 60003, 60006}));
    EXPECT_TRUE(win::IsWindowVisible(Hwnd()));
}

TEST_F(BallTest, ANameCutToItsByteLimitStaysValidUtf8) {
    ASSERT_TRUE(Start());
    std::shared_ptr<DataCoreRequest> quotes = FirstOfType(TakeRequests(), 60001);
    // Eight three-byte characters: 24 bytes, cut to 23 must keep seven whole ones.
    Answer(quotes, Quotes({Quote(1, "000001", L"一二三四五六七八", L"1.00", L"1.00", L"0.00%")}));
    // Cutting at byte 23 would split the eighth character, so the cut moves back to a character
    // boundary at 7 * 3 = 21 bytes.
    EXPECT_EQ(LabelText(L"lblName"), L"一二三四五六七");
    // A name that needs more than 63 bytes is none: the key stays.
    Answer(quotes, Quotes({Quote(0, "399001", std::wstring(22, L'长').c_str(), L"1.00", L"1.00", L"0.00%")}));
    ui.Run([&] { ball->GetPriceContainer()->Advance(); });
    EXPECT_EQ(LabelText(L"lblName"), L"0:399001");
}

}  // namespace

// Sets the snap state the snapping code will set.
class CBallWndTestPeer {
public:
    // Writes the two private flags and nothing else: no slide starts, the window does not move and
    // no feed is touched. The class stands outside the unnamed namespace because the header's
    // friend declaration names a global class.
    static void SetSnapped(CBallWnd& ball, bool snapped, bool slidOut) {
        ball.m_bSnapped = snapped;
        ball.m_bSlidOut = slidOut;
    }
};

namespace {

TEST_F(BallTest, ASnappedBallHiddenAtItsEdgeStartsNoFeedWhenShownAgain) {
    ASSERT_TRUE(Start());
    ui.Run([&] {
        // Hidden before the flags are set, so that the next showing is the moment at which the
        // ball decides about its feed.
        win::ShowWindow(ball->GetHWND(), win::SW_HIDE);
        CBallWndTestPeer::SetSnapped(*ball, true, false);
    });
    TakeRequests();
    ui.Run([&] { win::ShowWindow(ball->GetHWND(), win::SW_SHOWNOACTIVATE); });
    EXPECT_FALSE(ui.Call([&] { return ball->IsFeedRunning(); }));
    // The same rule must hold on the other way back, through ShowBall, which subscribes the
    // remaining feeds but not the quotes.
    ui.Run([&] {
        ball->CloseBall(false);
        ball->ShowBall();
    });
    EXPECT_FALSE(ui.Call([&] { return ball->IsFeedRunning(); }));
    EXPECT_EQ(TrayIni().ReadInt(L"closedown"), 0);  // this close keeps the switch
    for (const Recorded& r : TakeRequests()) EXPECT_NE(r.request->type, 60001);
    // Slid out, it runs.
    ui.Run([&] {
        // Changing the flags triggers nothing by itself, so the window is hidden and shown once
        // more to make the ball decide again.
        CBallWndTestPeer::SetSnapped(*ball, true, true);
        win::ShowWindow(ball->GetHWND(), win::SW_HIDE);
        win::ShowWindow(ball->GetHWND(), win::SW_SHOWNOACTIVATE);
    });
    EXPECT_TRUE(ui.Call([&] { return ball->IsFeedRunning(); }));
}

TEST_F(BallTest, TheBallStaysTopmostAndViewAllActivatesTheClient) {
    ASSERT_TRUE(Start());
    AddDialog();
    const win::HWND h = Hwnd();
    ui.Run([&] {
        // HWND_NOTOPMOST and HWND_BOTTOM normally take the topmost style away. The check follows
        // in the same task, so the ball must restore the style while the call is being handled,
        // not on a later timer.
        for (win::HWND after : {win::HWND_NOTOPMOST, win::HWND_BOTTOM, win::HWND_TOP}) {
            win::SetWindowPos(h, after, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
            EXPECT_TRUE(win::GetWindowLongPtrW(h, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST);
        }
        win::SendMessageW(h, CBallWnd::WM_PANEL_VIEW_ALL, 0, 0);
    });
    EXPECT_EQ(Activations(), 1);
}

TEST_F(BallTest, OnlyATimerThatCameFarTooLateIsTraced) {
    ASSERT_TRUE(Start());
    DebugCapture debug;
    clock.Advance(3000);  // the 150 ms and the one-second timers on time
    EXPECT_EQ(debug.All().find(L"timer lag"), std::wstring::npos);
    // The thread is held while the clock moves on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    // ui.Run blocks its caller until the task is done, so a separate thread makes the call and
    // leaves the test free to move the clock meanwhile.
    std::thread blocker([&] {
        ui.Run([&] {
            holding.set_value();
            released.wait();
        });
    });
    // The clock may move only once the thread is really held. Otherwise the timers could still be
    // handled on time and nothing would be traced.
    holding.get_future().wait();
    clock.Advance(1000);
    release.set_value();
    blocker.join();
    // The overdue timers are handled only after the release; without settling, the trace might be
    // read too early.
    ui.Settle();
    EXPECT_NE(debug.All().find(L"[VeskTray] ball timer lag"), std::wstring::npos);
}

class BallPaintTest : public BallTest {
protected:
    // Coordinates in the picture are those of the window, so the body starts at (8, 8). Null when
    // the file could not be written, which the tests check before reading pixels.
    std::unique_ptr<Gdiplus::Bitmap> Paint(const std::string& png) {
        const std::wstring path = gdi_testing::OutputPath(png);
        const bool written = ui.Call([&] {
            win::InvalidateRect(ball->GetHWND(), nullptr, false);
            // Forces the pending paint to happen now, inside the same task, so that the picture
            // shows the state just set.
            win::UpdateWindow(ball->GetHWND());
            return win::WriteSurfacePng(ball->GetHWND(), path);
        });
        if (!written) return nullptr;
        return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path.c_str()));
    }
};

using gdi_testing::A;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;

// Compares the four channels one by one, alpha included, so a right colour with the wrong
// transparency does not match.
bool Near(uint32_t p, uint32_t argb, int tolerance = 6) {
    return std::abs(A(p) - A(argb)) <= tolerance && std::abs(R(p) - R(argb)) <= tolerance &&
           std::abs(G(p) - G(argb)) <= tolerance && std::abs(B(p) - B(argb)) <= tolerance;
}

// Left and top belong to the area, right and bottom do not.
int CountIn(Gdiplus::Bitmap& b, int left, int top, int right, int bottom,
            const std::function<bool(uint32_t)>& match) {
    return gdi_testing::CountPixels(b, [&](int x, int y, uint32_t p) {
        return x >= left && x < right && y >= top && y < bottom && match(p);
    });
}

TEST_F(BallPaintTest, BodyTintShadowLogoAndThePriceWithItsArrow) {
    ASSERT_TRUE(Start());
    std::shared_ptr<DataCoreRequest> quotes = FirstOfType(TakeRequests(), 60001);
    Answer(quotes, Quotes({Quote(1, "000001", L"上证指数", L"3000.50", L"2940.00", L"2.00%")}));
    // Indexed by tint: plain white, the stock message's pink and the live message's orange.
    const uint32_t tints[] = {0xFFFFFFFF, 0xFFFFEDED, 0xFFFFF3EB};
    for (int tint = 0; tint < 3; ++tint) {
        ui.Run([&] { ball->GetRoot()->SetTint(tint); });
        auto png = Paint("ball_tint" + std::to_string(tint) + ".png");
        ASSERT_TRUE(png);
        // Both points lie on bare body, one between logo and text and the other left of the logo,
        // so nothing drawn on top can disturb the comparison.
        EXPECT_TRUE(Near(gdi_testing::PixelAt(*png, 54, 15), tints[tint])) << tint;
        EXPECT_TRUE(Near(gdi_testing::PixelAt(*png, 12, 40), tints[tint])) << tint;
    }
    ui.Run([&] { ball->GetRoot()->SetTint(0); });
    auto png = Paint("ball_quote.png");
    ASSERT_TRUE(png);
    // The shadow: faint black outside the body, nothing at the window's corner.
    const uint32_t shadow = gdi_testing::PixelAt(*png, 4, 35);
    EXPECT_GT(A(shadow), 0);
    EXPECT_LT(A(shadow), 40);
    EXPECT_LT(R(shadow), 5);
    EXPECT_EQ(A(gdi_testing::PixelAt(*png, 0, 0)), 0);
    // The logo: its red square with the white line.
    const auto logoRed = [](uint32_t p) { return Near(p, 0xFFDD1828, 30); };
    const auto white = [](uint32_t p) { return Near(p, 0xFFFFFFFF, 10); };
    EXPECT_GT(CountIn(*png, 16, 18, 50, 52, logoRed), 600);
    EXPECT_GT(CountIn(*png, 22, 24, 44, 46, white), 20);
    // The price in red, the arrow after it (the label's right inset).
    const auto rise = [](uint32_t p) { return A(p) == 255 && R(p) > 200 && G(p) < 140 && B(p) < 140; };
    EXPECT_GT(CountIn(*png, 58, 35, 184, 56, rise), 40);
    const win::RECT price =
        ui.Call([&] { return ball->GetPriceContainer()->FindControl(L"lblPrice")->GetPos(); });
    // The arrow is looked for in the last 12 pixels of the price label, so the digits before it do
    // not have to be told apart.
    EXPECT_GT(CountIn(*png, price.right - 12, price.top, price.right, price.bottom, rise), 4);
}

TEST_F(BallPaintTest, AMessageTintsTheBodyAndTakesThePlaceOfTheQuote) {
    ASSERT_TRUE(Start());
    BallLiveReminder reminder;
    reminder.title = L"午间直播";
    // The window is visible and the ring empty, so the queued reminder is shown within this call.
    ui.Run([&] { ball->QueueLiveReminder(reminder, 5); });
    auto png = Paint("ball_live_message.png");
    ASSERT_TRUE(png);
    EXPECT_TRUE(Near(gdi_testing::PixelAt(*png, 54, 15), 0xFFFFF3EB));
    const auto grey = [](uint32_t p) { return A(p) == 255 && R(p) < 140 && std::abs(R(p) - B(p)) < 20; };
    EXPECT_GT(CountIn(*png, 58, 12, 184, 33, grey), 20);  // line 1
    EXPECT_GT(CountIn(*png, 58, 35, 184, 56, grey), 20);  // line 2
}

TEST_F(BallPaintTest, WithoutTheIconFileTheLogoIsARedSquare) {
    // Removed before the ball exists, so that no paint can have loaded the icon already.
    std::filesystem::remove(prog.bin() / "res" / "Main.ico");
    ASSERT_TRUE(Start());
    auto png = Paint("ball_no_icon.png");
    ASSERT_TRUE(png);
    EXPECT_TRUE(Near(gdi_testing::PixelAt(*png, 33, 35), 0xFFDD1828, 2));
    // The white line belongs to the icon; its absence shows that the plain square was drawn in its
    // place.
    EXPECT_EQ(CountIn(*png, 22, 24, 44, 46, [](uint32_t p) { return Near(p, 0xFFFFFFFF, 10); }), 0);
}

TEST_F(BallPaintTest, AHiddenSnappedBallShowsOnlyItsTab) {
    ASSERT_TRUE(Start());
    ui.Run([&] {
        // The tab look concerns only the root's painting. The price row is a control of its own
        // and has to be hidden separately, or it would be drawn over the missing body.
        ball->GetRoot()->SetTabLook(true, 1);
        ball->GetPriceContainer()->GetRoot()->SetVisible(false);
    });
    auto png = Paint("ball_tab_right.png");
    ASSERT_TRUE(png);
    EXPECT_TRUE(Near(gdi_testing::PixelAt(*png, 15, 20), 0xFFFFF6F6));
    EXPECT_TRUE(Near(gdi_testing::PixelAt(*png, 13, 28), 0xFFCCCCCC, 30));
    // In the middle of where the body would be the window must be fully transparent.
    EXPECT_EQ(A(gdi_testing::PixelAt(*png, 100, 35)), 0);
}

}  // namespace

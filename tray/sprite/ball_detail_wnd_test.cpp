// The detail panel on the desktop model with the manual clock: the business manager is the real
// one with capturing request handlers and a capturing usage-event reporter, the owner a plain
// recording window, answers reach the panel through the workspace routing.
#include "tray/sprite/ball_detail_wnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <optional>

#include "common/text.h"
#include "platform/duilib/label.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/pixel_testing.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"
#include "testing/message_log.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/business/common_mgr.h"
#include "tray/business/user_info_mgr.h"
#include "tray/shell/track_events.h"
#include "tray/sprite/ball_detail_root.h"
#include "tray/sprite/ball_testing.h"
#include "tray/sprite/ball_wnd.h"
#include "tray/uicore/skin_testing.h"

namespace {

using ball_testing::Sent;
using gdi_testing::B;
using gdi_testing::G;
using gdi_testing::R;
using testing_support::UiThread;

// One request as a handler saw it.
struct Call {
    int type = 0;
    int mode = 0;
    bool sync = false;
    std::shared_ptr<DataCoreRequest> request;
};

std::string Brief(const Call& c) {
    std::string text =
        std::to_string(c.type) + " mode " + std::to_string(c.mode) + (c.sync ? " sync" : " async");
    if (auto r = std::dynamic_pointer_cast<InfomationRequest>(c.request)) text += " " + r->topic;
    if (auto r = std::dynamic_pointer_cast<StockABRequest>(c.request); r && c.mode == 1) {
        text += " " + std::to_string(r->startIndex) + "," + std::to_string(r->count);
    }
    if (auto r = std::dynamic_pointer_cast<CommonJumpPageRequest>(c.request)) {
        text += " [" + UnicodeToUtf8(r->pageKey) + "] [" + UnicodeToUtf8(r->url) + "]" +
                (r->launchOnly ? " launch" : "");
    }
    return text;
}

StockABItem Movement(const std::wstring& name, const char* code, int colour = 1, uint8_t market = 0) {
    StockABItem item;
    item.name = name;
    item.stock = StockID(market, code);
    item.date = L"2024-01-02";
    item.time = L"09:30:00";
    item.typeName = L"火箭发射";
    item.displayKey = L"+5.20%";
    item.displayColor = colour;
    return item;
}

CaseStockInfo Case(const std::string& id, const std::wstring& heading, const std::wstring& tag = L"案例跟踪",
                   const std::string& url = std::string()) {
    CaseStockInfo record;
    record.idText = id;
    record.state = 1;
    record.kind = 3;
    record.tag = tag;
    record.heading = heading;
    record.brief = L"简述" + heading;
    record.timeText = L"10:15";
    record.clickUrl = url;
    return record;
}

LiveProgramInfo Programme(const std::wstring& intro, int status, const std::string& link = std::string(),
                          const std::wstring& room = L"晨会直播间") {
    LiveProgramInfo p;
    p.programIntro = intro;
    p.periodStatus = status;
    p.jumpLink = link;
    p.roomName = room;
    p.statusText = L"状态";
    p.startTime = L"09:30";
    return p;
}

std::shared_ptr<LiveScheduleResponse> Schedule(const std::vector<std::vector<LiveProgramInfo>>& days) {
    auto answer = std::make_shared<LiveScheduleResponse>();
    answer->hasSchedule = true;
    answer->schedule = std::make_shared<LiveScheduleData>();
    for (size_t i = 0; i < days.size(); ++i) {
        LiveDayInfo day;
        day.date = "2024-01-0" + std::to_string(i + 1);
        day.weekday = static_cast<int>(i % 7) + 1;
        day.programs = days[i];
        day.programCount = static_cast<int>(days[i].size());
        answer->schedule->days.push_back(day);
    }
    return answer;
}

std::shared_ptr<QZUserInfo> User(const std::wstring& nick, const std::string& name,
                                 const std::string& token) {
    auto user = std::make_shared<QZUserInfo>();
    user->nickName = nick;
    user->userName = name;
    user->token = token;
    user->headImagePath = L"\\tmp\\heads\\" + Utf8ToUnicode(name);
    return user;
}

constexpr int kOff = CBallDetailRootUI::kCardOffset;
// The default anchor: a ball body in the middle of the 1920 x 1080 monitor. The card goes above
// it, centred: (951 - 248, 700 - 552).
constexpr win::RECT kMiddle{860, 700, 1042, 754};
constexpr win::POINT kCard{703, 148};

class PanelTest : public ::testing::Test {
protected:
    PanelTest() {
        win::desktop::Reset();
        EXPECT_TRUE(uicore_testing::InstallTraySkin(prog.bin()));
        auto made = std::make_unique<ball_testing::CapturingFactory>();
        factory = made.get();
        manager.SetFactory(std::move(made));
        manager.Initialize();
        ResetTrackStateForTesting();
        for (int type : {60002, 60003, 60006}) {
            manager.RegisterRequestHandler(type, [this, type](std::shared_ptr<DataCoreRequest> r) {
                Record(type, r);
                return true;
            });
        }
        manager.RegisterRequestHandler(kUserInfoRequestType, [this](std::shared_ptr<DataCoreRequest> r) {
            auto answer = std::make_shared<UserInfoResponse>();
            {
                std::lock_guard<std::mutex> g(m);
                answer->userInfo = user;
                ++userQueries;
            }
            if (r->callback) r->callback(answer);
            return true;
        });
        // As the real handler: a jump without its own URL takes its page key's.
        manager.RegisterRequestHandler(kJumpPageRequestType, [this](std::shared_ptr<DataCoreRequest> r) {
            Record(kJumpPageRequestType, r);
            auto jump = std::dynamic_pointer_cast<CommonJumpPageRequest>(r);
            if (jump->url.empty()) jump->url = L"https://jump.test/" + jump->pageKey;
            if (jump->urlCallback) jump->urlCallback(UnicodeToUtf8(jump->url));
            return true;
        });
        SetUser(User(L"晴川", "qc01", "token-1"));
        ui.Run([this] {
            owner = log.Create(L"ball", win::WS_POPUP, win::WS_EX_TOOLWINDOW, win::RECT{0, 0, 198, 70});
        });
    }
    ~PanelTest() override {
        ui.Run([this] { panel.reset(); });
        DrainPool();
        manager.UnInitialize();
        ResetTrackStateForTesting();
    }

    void Record(int type, std::shared_ptr<DataCoreRequest> r) {
        std::lock_guard<std::mutex> g(m);
        calls.push_back({type, r->mode, win::GetCurrentThreadId() == ui.id(), r});
    }
    void SetUser(std::shared_ptr<QZUserInfo> made) {
        std::lock_guard<std::mutex> g(m);
        user = std::move(made);
    }

    // Every request queued so far from the user-interface thread has run: the queue is first in,
    // first out per producer, and all six workers meet in the barrier only once they are through.
    void DrainPool() {
        auto barrier = std::make_shared<std::latch>(WeThreadPool::kWorkerCount);
        auto passed = std::make_shared<std::atomic<int>>(0);
        ui.Run([&] {
            for (int i = 0; i < WeThreadPool::kWorkerCount; ++i) {
                manager.PostRequestTask([barrier, passed] {
                    barrier->arrive_and_wait();
                    ++*passed;
                    return true;
                });
            }
        });
        EXPECT_TRUE(testing_support::WaitFor([&] { return passed->load() == WeThreadPool::kWorkerCount; }));
    }

    // The requests since the last call, without the user-data queries.
    std::vector<Call> TakeCalls() {
        DrainPool();
        std::lock_guard<std::mutex> g(m);
        std::vector<Call> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> TakeBriefs() {
        std::vector<std::string> out;
        for (const Call& c : TakeCalls()) out.push_back(Brief(c));
        return out;
    }
    std::vector<Sent> TakeEvents() { return factory->reporter->Take(); }
    // "event click_name/content_type ..." of the panel events since the last call.
    std::vector<std::string> TakeEventBriefs() {
        std::vector<std::string> out;
        for (const Sent& s : TakeEvents()) {
            std::string text = s.event;
            for (const char* key : {"open_source", "close_source", "module", "page_state", "click_name",
                                    "content_type", "content", "native_command"}) {
                if (auto it = s.props.find(key); it != s.props.end()) text += " " + it->second;
            }
            out.push_back(text);
        }
        return out;
    }

    void Make() {
        ui.Run([this] {
            panel = std::make_unique<CBallDetailWnd>();
            hwnd = panel->CreateWindowAt(owner, 600, 200);
            panel->SetAnchor(kMiddle);
        });
        ASSERT_TRUE(hwnd);
        ASSERT_NE(panel->GetContainer(), nullptr);
    }
    void Open() {
        ui.Run([this] { panel->Open(); });
    }
    void MakeAndOpen() {
        Make();
        Open();
    }
    void Tab(int tab) {
        ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_TAB, static_cast<win::WPARAM>(tab), 0); });
    }

    // A request as the panel's own, so that its answer is routed to the panel.
    std::shared_ptr<DataCoreRequest> PanelRequest(int type) {
        auto request = std::make_shared<DataCoreRequest>();
        request->type = type;
        request->workspaceId = panel->GetWorkspace().GetId();
        request->workspaceValue = panel->GetWorkspace().GetSkinGeneration();
        request->subscriberKey = panel->GetContainer()->GetTag();
        return request;
    }
    void Deliver(int type, std::shared_ptr<DataCoreResponse> response, bool asRequest = false) {
        auto request = PanelRequest(type);
        response->request = request;
        ui.Run([&] {
            VeskUICore::DispatchToWorkspace(
                request.get(), VeskUICore::MakeNotifyPayload(asRequest ? request : nullptr, response));
        });
    }
    void PushMovements(const std::vector<StockABItem>& items, bool snapshot = false) {
        auto answer = std::make_shared<StockABResponse>();
        answer->items = items;
        answer->isSnapshot = snapshot;
        Deliver(60002, answer);
    }
    void PushCases(const std::vector<CaseStockInfo>& records, bool replay = false) {
        auto answer = std::make_shared<InfomationResponse>();
        answer->records = records;
        answer->replay = replay;
        Deliver(60003, answer);
    }

    DuiLib::CControlUI* Control(const wchar_t* name) const {
        return panel->GetContainer()->FindControl(name);
    }
    std::wstring Text(const wchar_t* name) {
        return ui.Call([&] {
            DuiLib::CControlUI* c = Control(name);
            return c ? std::wstring(c->GetText().GetData()) : std::wstring(L"<none>");
        });
    }
    // "text" when visible, "-" when hidden.
    std::wstring Shown(const wchar_t* name) {
        return ui.Call([&] {
            DuiLib::CControlUI* c = Control(name);
            return c && c->IsVisible() ? std::wstring(c->GetText().GetData()) : std::wstring(L"-");
        });
    }
    win::DWORD Colour(const wchar_t* name) {
        return ui.Call([&] {
            return static_cast<DuiLib::CLabelUI*>(Control(name)->GetInterface(L"Label"))->GetTextColor();
        });
    }
    // (shown text or "-", text colour) of each label.
    using Labels = std::vector<std::pair<std::wstring, win::DWORD>>;
    Labels Row(std::initializer_list<const wchar_t*> names) {
        Labels out;
        for (const wchar_t* name : names) out.emplace_back(Shown(name), Colour(name));
        return out;
    }
    void ClickCard(int x, int y) { win::desktop::ClickAt(kCard.x + x, kCard.y + y); }

    testing_support::ManualClock clock;
    testing_support::TempProgramFolder prog;
    struct FreshManager {
        FreshManager() { QZBusinessManager::ResetForTesting(); }
        ~FreshManager() { QZBusinessManager::ResetForTesting(); }
    } fresh;
    testing_support::MessageLog log;
    UiThread ui;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    ball_testing::CapturingFactory* factory = nullptr;
    std::mutex m;
    std::vector<Call> calls;
    std::shared_ptr<QZUserInfo> user;
    int userQueries = 0;
    win::HWND owner;
    std::unique_ptr<CBallDetailWnd> panel;
    win::HWND hwnd;
};

win::RECT WindowRect(win::HWND h) {
    win::RECT rc;
    win::GetWindowRect(h, &rc);
    return rc;
}

TEST_F(PanelTest, PlacedAroundTheBallInsideTheNearestWorkArea) {
    Make();
    const win::desktop::Monitor full{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    const struct {
        const char* name;
        std::vector<win::desktop::Monitor> monitors;
        win::RECT anchor;
        win::POINT card;
    } cases[] = {
        {"middle: above, centred", {full}, kMiddle, kCard},
        {"top edge: left", {full}, {1000, 10, 1182, 64}, {496, 0}},
        {"top edge, no room left: right", {full}, {100, 10, 282, 64}, {290, 0}},
        {"top edge, narrow: below", {{{0, 0, 600, 1080}, {0, 0, 600, 1040}}}, {200, 10, 382, 64}, {43, 72}},
        {"nowhere else: above, clamped", {{{0, 0, 600, 500}, {0, 0, 600, 500}}}, {200, 10, 382, 64}, {43, 0}},
        {"bottom-right corner", {full}, {1730, 980, 1912, 1034}, {1424, 428}},
        {"bottom-left corner", {full}, {8, 980, 190, 1034}, {0, 428}},
        {"top-left corner", {full}, {8, 8, 190, 62}, {198, 0}},
        {"top-right corner", {full}, {1730, 8, 1912, 62}, {1226, 0}},
        {"second monitor's work area",
         {full, {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}}},
         {1930, 8, 2112, 62},
         {2120, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win::desktop::SetMonitors(c.monitors);
        ui.Run([&] {
            panel->Close("close_button");
            panel->SetAnchor(c.anchor);
            panel->Open();
        });
        const win::RECT rc = WindowRect(hwnd);
        EXPECT_EQ(rc.left, c.card.x - kOff);
        EXPECT_EQ(rc.top, c.card.y - kOff);
        EXPECT_EQ(rc.right - rc.left, 592);
        EXPECT_EQ(rc.bottom - rc.top, 640);
        EXPECT_TRUE(ui.Call([&] { return panel->IsOpen(); }));
    }
    EXPECT_NE(win::GetForegroundWindow(), hwnd);  // shown without activation
    EXPECT_TRUE(win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST);
}

TEST_F(PanelTest, WindowClassCaptionStylesAndOwner) {
    Make();
    wchar_t text[64];
    win::GetClassNameW(hwnd, text, 64);
    EXPECT_EQ(std::wstring(text), L"VeskTrayBallDetailWnd");
    win::GetWindowTextW(hwnd, text, 64);
    EXPECT_EQ(std::wstring(text), L"案例股");
    const auto ex = win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE);
    EXPECT_TRUE(ex & win::WS_EX_LAYERED);
    EXPECT_TRUE(ex & win::WS_EX_TOOLWINDOW);
    EXPECT_EQ(win::GetWindow(hwnd, win::GW_OWNER), owner);
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
    // Closing hides; the window stays.
    Open();
    ui.Run([&] { win::SendMessageW(hwnd, win::WM_CLOSE, 0, 0); });
    EXPECT_TRUE(win::IsWindow(hwnd));
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
}

TEST_F(PanelTest, OpeningSubscribesAndClosingReportsTheVisit) {
    Make();
    TakeCalls();
    Open();
    const auto calls = TakeCalls();
    EXPECT_EQ((std::vector<std::string>{"60002 mode 1 async 0,1",
                                        "60003 mode 1 async qmvx_pc_stock_case_pop_topic"}),
              [&] {
                  std::vector<std::string> b;
                  for (const Call& c : calls) b.push_back(Brief(c));
                  std::sort(b.begin(), b.end());
                  return b;
              }());
    for (const Call& c : calls) {
        EXPECT_EQ(c.request->workspaceId, panel->GetWorkspace().GetId());
        EXPECT_EQ(c.request->workspaceValue, panel->GetWorkspace().GetSkinGeneration());
        EXPECT_EQ(c.request->subscriberKey, panel->GetContainer()->GetTag());
    }
    EXPECT_GT(panel->GetWorkspace().GetSkinGeneration(), 0);
    std::vector<Sent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "desktop_spirit_panel_open");
    EXPECT_EQ(events[0].props.at("open_source"), "hover");
    const std::string visit = events[0].props.at("session_id");

    // Opened again while visible: no second visit, no new subscription.
    Open();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_TRUE(TakeCalls().empty());

    clock.Advance(1500);
    ui.Run([&] { panel->Close("mouse_leave"); });
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "desktop_spirit_panel_close");
    EXPECT_EQ(events[0].props.at("close_source"), "mouse_leave");
    EXPECT_EQ(events[0].props.at("duration_ms"), "1500");
    EXPECT_EQ(events[0].props.at("session_id"), visit);
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
    ui.Run([&] { panel->Close("mouse_leave"); });
    EXPECT_TRUE(TakeEvents().empty());

    // A second showing is a new visit; the window's end drops both subscriptions.
    Open();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].props.at("session_id"), visit);
    ui.Run([&] { panel.reset(); });
    std::vector<std::string> briefs = TakeBriefs();
    std::sort(briefs.begin(), briefs.end());
    EXPECT_EQ(briefs, (std::vector<std::string>{"60002 mode 3 async",
                                                "60003 mode 3 async qmvx_pc_stock_case_pop_topic"}));
}

TEST_F(PanelTest, WhileTheClientRunsTheCaseTabShowsItsEmptyStateAfter200Ms) {
    Make();
    ui.Run([&] { panel->SetStandalone(false); });
    Open();
    Tab(2);
    EXPECT_EQ(TakeBriefs(), (std::vector<std::string>{"60002 mode 1 async 0,1"}));  // no 60003
    TakeEvents();
    clock.Advance(199);
    ui.Settle();
    EXPECT_FALSE(ui.Call([&] { return panel->GetRoot()->IsCaseAnswerArrived(); }));
    EXPECT_TRUE(TakeEvents().empty());
    clock.Advance(1);
    ui.Settle();
    EXPECT_TRUE(ui.Call([&] { return panel->GetRoot()->IsCaseAnswerArrived(); }));
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_view case_stock empty"}));

    // The client ends while the panel is visible: the cases are subscribed, synchronously.
    ui.Run([&] { panel->SetStandalone(true); });
    EXPECT_EQ(TakeBriefs(), (std::vector<std::string>{"60003 mode 1 sync qmvx_pc_stock_case_pop_topic"}));
    ui.Run([&] { panel->SetStandalone(true); });
    EXPECT_TRUE(TakeCalls().empty());
    ui.Run([&] { panel->SetStandalone(false); });
    EXPECT_EQ(TakeBriefs(), (std::vector<std::string>{"60003 mode 3 sync qmvx_pc_stock_case_pop_topic"}));
}

TEST_F(PanelTest, DeactivationClosesWithMouseLeave) {
    MakeAndOpen();
    win::desktop::ForeignWindow other;
    other.processId = 4242;
    other.threadId = 4243;
    other.className = L"Editor";
    other.rect = win::RECT{0, 0, 400, 300};
    win::desktop::AddForeignWindow(other);
    ClickCard(300, 530);  // the card's foot activates the panel and hits nothing
    EXPECT_EQ(win::GetForegroundWindow(), hwnd);
    EXPECT_TRUE(win::IsWindowVisible(hwnd));
    TakeEvents();
    clock.Advance(2345);
    win::desktop::ClickAt(100, 100);
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_close mouse_leave"}));
    ui.Run([&] { panel->Open(); });
    clock.Advance(10);
    ui.Run([&] { panel->Close(nullptr); });
    const auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].props.at("close_source"), "close_button");
    EXPECT_EQ(events[1].props.at("duration_ms"), "10");
}

TEST_F(PanelTest, ButtonsPostTheirMessagesAndReportTheirClicks) {
    MakeAndOpen();
    Deliver(60006, Schedule({{Programme(L"早盘", 1)}, {}, {Programme(L"午盘", 0)}}));
    TakeCalls();
    TakeEvents();
    // Button centres in card coordinates, from the layout.
    ClickCard(36, 180);  // btnTabLive
    EXPECT_EQ(Text(L"lblPageTitle"), L"直播节目单");
    EXPECT_EQ(TakeBriefs(), (std::vector<std::string>{"60006 mode 2 async"}));
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_click 直播 ",
                                                           "desktop_spirit_panel_view live content"}));
    ClickCard(228, 122);  // btnDate3
    EXPECT_EQ(panel->GetDay(), 2);
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_click 日期 "}));
    ClickCard(437, 73);  // btnMyLiveBook
    EXPECT_EQ(TakeBriefs(),
              (std::vector<std::string>{"60007 mode 2 sync [livebook] [https://jump.test/livebook]"}));
    EXPECT_EQ(TakeEventBriefs(),
              (std::vector<std::string>{"desktop_spirit_panel_click 鹭岩晴川坊 https://jump.test/livebook"}));
    ClickCard(36, 272);  // btnTabCase
    EXPECT_EQ(Text(L"lblPageTitle"), L"案例股");
    ClickCard(36, 88);  // btnTabSelf
    EXPECT_EQ(Text(L"lblPageTitle"), L"异动提醒");
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_click 案例 ",
                                                           "desktop_spirit_panel_click 异动 "}));

    // The names compare without regard to case; days outside 1-7 do nothing.
    for (const auto& [name, day] : std::vector<std::pair<std::wstring, int>>{
             {L"BTNDATE2", 1}, {L"btnDate0", 1}, {L"btnDATE8", 1}, {L"btnDate", 1}, {L"btnDate1x", 1}}) {
        SCOPED_TRACE(UnicodeToUtf8(name));
        ui.Run([&, name = name] {
            DuiLib::CButtonUI button;
            button.SetName(name.c_str());
            DuiLib::TNotifyUI msg;
            msg.sType = L"click";
            msg.pSender = &button;
            panel->GetContainer()->OnNotify(msg);
        });
        ui.Settle();
        EXPECT_EQ(panel->GetDay(), day);
    }
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_click 日期 "}));

    ClickCard(36, 498);  // btnViewAll: closes, then tells the ball
    ui.Settle();
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
    EXPECT_EQ(log.Messages(owner, {WM_PANEL_VIEW_ALL}), (std::vector<win::UINT>{WM_PANEL_VIEW_ALL}));
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_close close_button"}));
    Open();
    TakeEvents();
    ClickCard(473, 27);  // btnClose: inside the caption band, but its own square
    ui.Settle();
    EXPECT_FALSE(win::IsWindowVisible(hwnd));
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{"desktop_spirit_panel_close close_button"}));
}

TEST_F(PanelTest, CaptionBandDragsExceptTheCloseSquare) {
    MakeAndOpen();
    const auto hit = [&](int x, int y) {
        return ui.Call([&] {
            return win::SendMessageW(
                hwnd, win::WM_NCHITTEST, 0,
                win::MAKELPARAM(static_cast<win::WORD>(kCard.x + x), static_cast<win::WORD>(kCard.y + y)));
        });
    };
    EXPECT_EQ(hit(10, 10), win::HTCAPTION);
    EXPECT_EQ(hit(470, 41), win::HTCLIENT);
    EXPECT_EQ(hit(459, 20), win::HTCAPTION);
    EXPECT_EQ(hit(10, 42), win::HTCLIENT);
    EXPECT_EQ(hit(-10, 10), win::HTCLIENT);  // the shadow margin
}

TEST_F(PanelTest, ViewsByTabAndStateEachReportedOnce) {
    MakeAndOpen();
    TakeEvents();
    PushMovements({}, true);
    PushMovements({Movement(L"平安银行", "000001")});
    PushMovements({Movement(L"平安银行", "000001")});  // the same view again
    Deliver(60006, Schedule({{}, {Programme(L"早盘", 0)}}));
    Tab(1);
    ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_DAY, 1, 0); });
    Tab(2);
    PushCases({Case("c1", L"案例一")});
    PushCases({Case("c2", L"案例二")});
    SetUser(User(L"", "", ""));
    Tab(0);
    EXPECT_EQ(TakeEventBriefs(), (std::vector<std::string>{
                                     "desktop_spirit_panel_view stock_change add_required",
                                     "desktop_spirit_panel_view stock_change content",
                                     "desktop_spirit_panel_click 直播 ",
                                     "desktop_spirit_panel_view live empty",
                                     "desktop_spirit_panel_click 日期 ",
                                     "desktop_spirit_panel_click 案例 ",
                                     "desktop_spirit_panel_view case_stock content",
                                     "desktop_spirit_panel_click 异动 ",
                                     "desktop_spirit_panel_view stock_change login_required",
                                 }));
}

TEST_F(PanelTest, LoginLookAndReloadForAnotherUser) {
    SetUser(User(L"", "", ""));
    MakeAndOpen();
    const std::wstring guestHead = prog.binW() + L"\\res\\tray\\DefaultHeadImg.png";
    EXPECT_EQ(ui.Call([&] { return panel->GetRoot()->GetHeadImagePath(); }), guestHead);
    EXPECT_EQ(Text(L"lblOnline"), L"游客");
    EXPECT_TRUE(ui.Call([&] { return panel->GetRoot()->IsLoginRequired(); }));
    for (const wchar_t* page : {L"pageSelf", L"pageLive", L"pageCase"}) EXPECT_EQ(Shown(page), L"-") << page;
    EXPECT_TRUE(TakeCalls().empty());  // nothing is subscribed for a guest
    EXPECT_EQ(TakeEventBriefs(),
              (std::vector<std::string>{"desktop_spirit_panel_open hover",
                                        "desktop_spirit_panel_view stock_change login_required"}));

    // A login: the name, or the user name without a nickname; only the current tab's page.
    const struct {
        std::shared_ptr<QZUserInfo> user;
        std::wstring shown;
    } users[] = {{User(L"晴川", "qc01", "t1"), L"晴川"},
                 {User(L"",
                       "\xe7\x94\xa8\xe6\x88\xb7"
                       "7",
                       "t2"),
                  L"用户7"}};
    for (const auto& u : users) {
        SetUser(u.user);
        PushMovements({Movement(L"平安银行", "000001")});
        PushCases({Case("c1", L"案例一")});
        TakeCalls();
        ui.Run([&] { panel->ReloadForUser(); });
        EXPECT_EQ(Text(L"lblOnline"), u.shown);
        EXPECT_EQ(ui.Call([&] { return panel->GetRoot()->GetHeadImagePath(); }), u.user->headImagePath);
        EXPECT_FALSE(ui.Call([&] { return panel->GetRoot()->IsLoginRequired(); }));
        EXPECT_EQ(Shown(L"pageSelf"), L"");
        EXPECT_EQ(Shown(L"pageLive"), L"-");
        EXPECT_EQ(Shown(L"pageCase"), L"-");
        EXPECT_TRUE(panel->GetSelfItems().empty());
        EXPECT_TRUE(panel->GetCaseItems().empty());
        EXPECT_EQ(Shown(L"lblSelfName1"), L"-");
        EXPECT_FALSE(ui.Call([&] { return panel->GetRoot()->IsSelfListReceived(); }));
        EXPECT_FALSE(ui.Call([&] { return panel->GetRoot()->IsCaseAnswerArrived(); }));
        const std::vector<std::string> briefs = TakeBriefs();
        // The first login had no subscriptions to drop (the guest made none).
        const std::vector<std::string> subscribe{"60002 mode 1 sync 0,1",
                                                 "60003 mode 1 sync qmvx_pc_stock_case_pop_topic"};
        if (&u == &users[0]) {
            EXPECT_EQ(briefs, subscribe);
        } else {
            EXPECT_EQ(briefs, (std::vector<std::string>{"60002 mode 3 sync",
                                                        "60003 mode 3 sync qmvx_pc_stock_case_pop_topic",
                                                        subscribe[0], subscribe[1]}));
        }
    }
    // Logging out: the guest look, nothing subscribed again.
    SetUser(User(L"", "", ""));
    ui.Run([&] { panel->ReloadForUser(); });
    EXPECT_EQ(Text(L"lblOnline"), L"游客");
    EXPECT_EQ(TakeBriefs(), (std::vector<std::string>{"60002 mode 3 sync",
                                                      "60003 mode 3 sync qmvx_pc_stock_case_pop_topic"}));
}

TEST_F(PanelTest, SelfListKeepsTheFiveNewestMovements) {
    MakeAndOpen();
    const std::vector<StockABItem> six{Movement(L"一号", "000001"),    Movement(L"二号", "000002", 2),
                                       Movement(L"三号", "000003", 3), Movement(L"四号", "000004"),
                                       Movement(L"五号", "000005"),    Movement(L"六号", "000006")};
    for (const StockABItem& item : six) PushMovements({item});
    PushMovements({six[3]});  // a repeated movement
    const auto names = [&] {
        std::vector<std::wstring> out;
        for (const StockABItem& item : panel->GetSelfItems()) out.push_back(item.name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"二号", L"三号", L"四号", L"五号", L"六号"}));
    // Row colours and tag kinds by display colour: 2 green, 3 grey, 1 red.
    EXPECT_EQ(Row({L"lblSelfName1", L"lblSelfTime1", L"lblSelfTag1", L"lblSelfVal1"}),
              (Labels{{L"二号", 0xff000000},
                      {L"09:30:00", 0xff999999},
                      {L"火箭发射", 0xff26b173},
                      {L"+5.20%", 0xff26b173}}));
    EXPECT_EQ(Colour(L"lblSelfVal2"), 0xff666666u);
    EXPECT_EQ(Colour(L"lblSelfTag3"), 0xfffe4043u);
    ui.Run([&] {
        CBallDetailRootUI* root = panel->GetRoot();
        EXPECT_EQ(root->GetSelfCount(), 5);
        EXPECT_EQ(root->GetSelfTagKind(0), 2);
        EXPECT_EQ(root->GetSelfTagKind(1), 3);
        EXPECT_EQ(root->GetSelfTagKind(2), 1);
        EXPECT_GT(root->GetSelfTagWidth(0), 30);  // four characters of 12 pixels
        EXPECT_LT(root->GetSelfTagWidth(0), 60);
    });

    // A snapshot replaces the list; without a type name the row has no tag; a bad time shows none.
    StockABItem bare = Movement(L"七号", "000007");
    bare.typeName.clear();
    bare.time = L"9:30:00";
    PushMovements({bare, Movement(L"八号", "000008")}, true);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"七号", L"八号"}));
    EXPECT_EQ(Shown(L"lblSelfTag1"), L"-");
    EXPECT_EQ(Shown(L"lblSelfTime1"), L"-");
    EXPECT_EQ(Shown(L"lblSelfName3"), L"-");
    ui.Run([&] {
        EXPECT_EQ(panel->GetRoot()->GetSelfTagKind(0), 0);
        EXPECT_EQ(panel->GetRoot()->GetSelfTagKind(2), 0);
        EXPECT_EQ(panel->GetRoot()->GetSelfCount(), 2);
    });

    // A long name gets its full text as tooltip; answers for another subscriber or carrying the
    // request change nothing.
    StockABItem longName = Movement(L"一个名字很长很长很长很长很长很长的股票", "000009");
    PushMovements({longName});
    EXPECT_EQ(ui.Call([&] { return std::wstring(Control(L"lblSelfName3")->GetToolTip().GetData()); }),
              longName.name);
    EXPECT_EQ(ui.Call([&] { return std::wstring(Control(L"lblSelfName1")->GetToolTip().GetData()); }), L"");
    auto other = std::make_shared<StockABResponse>();
    other->items = {Movement(L"别人的", "600000")};
    auto request = PanelRequest(60002);
    request->subscriberKey += 100;
    other->request = request;
    ui.Run([&] {
        VeskUICore::DispatchToWorkspace(request.get(), VeskUICore::MakeNotifyPayload(nullptr, other));
    });
    auto carried = std::make_shared<StockABResponse>();
    carried->items = {Movement(L"请求里的", "600001")};
    Deliver(60002, carried, true);
    EXPECT_EQ(panel->GetSelfItems().size(), 3u);
}

TEST(PanelFormat, AbnormalTimeOfSixDigitsAndColons) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } times[] = {{L"093000", L"09:30:00"}, {L"09:30:00", L"09:30:00"},
                 {L"9:30:00", L""},        {L"240000", L""},
                 {L"126000", L""},         {L"235959", L"23:59:59"},
                 {L"12:00:60", L""},       {L"0930000", L""},
                 {L"09-30-00", L""},       {L"", L""}};
    for (const auto& t : times) EXPECT_EQ(FormatAbnormalTime(t.in), t.out) << UnicodeToUtf8(t.in);
}

TEST_F(PanelTest, CaseListKeepsFourRecordsWithHeadings) {
    MakeAndOpen();
    Tab(2);
    PushCases({Case("c1", L"一"), Case("c2", L"", L"取消关注"), Case("c3", L"三", L"取消关注")});
    PushCases({Case("c1", L"一"), Case("c4", L"四", L"教学减仓")});  // c1 again from the channel
    PushCases({Case("c5", L"五", L"自定义标签"), Case("c6", L"六", L"别的")});
    const auto headings = [&] {
        std::vector<std::wstring> out;
        for (const CaseStockInfo& r : panel->GetCaseItems()) out.push_back(r.heading);
        return out;
    };
    EXPECT_EQ(headings(), (std::vector<std::wstring>{L"三", L"四", L"五", L"六"}));
    EXPECT_EQ(Row({L"lblTag1", L"lblNum1", L"lblName1", L"lblDesc1"}), (Labels{{L"取消关注", 0xff1c68e0},
                                                                               {L"10:15", 0xff999999},
                                                                               {L"三", 0xff000000},
                                                                               {L"简述三", 0xff999999}}));
    const win::DWORD colours[] = {0xff1c68e0, 0xff1c68e0, 0xff8bbdc2, 0xffdb423d};
    for (int row = 0; row < 4; ++row) {
        const std::wstring tag = L"lblTag" + std::to_wstring(row + 1);
        EXPECT_EQ(Colour(tag.c_str()), colours[row]) << row;
        ui.Run([&] {
            EXPECT_TRUE(panel->GetRoot()->HasCaseTag(row));
            EXPECT_EQ(panel->GetRoot()->GetCaseTagColour(row), TintColor(colours[row]));
        });
    }
    // A replay replaces; a record without a tag has no tag background.
    PushCases({Case("c7", L"七", L"")}, true);
    EXPECT_EQ(headings(), (std::vector<std::wstring>{L"七"}));
    EXPECT_EQ(Shown(L"lblTag1"), L"-");
    EXPECT_EQ(Shown(L"lblName2"), L"-");
    ui.Run([&] {
        EXPECT_FALSE(panel->GetRoot()->HasCaseTag(0));
        EXPECT_FALSE(panel->GetRoot()->HasCaseTag(1));
        EXPECT_EQ(panel->GetRoot()->GetCaseCount(), 1);
    });
    EXPECT_EQ(Colour(L"lblTag1"), 0xff1c68e0u);  // unchanged for an empty text
}

TEST_F(PanelTest, LiveListDaysButtonsAndTheFirstProgramme) {
    MakeAndOpen();
    Tab(1);
    std::vector<std::vector<LiveProgramInfo>> week(7);
    week[0] = {Programme(L"已结束", 3), Programme(L"回放", 2), Programme(L"未开始", 0, "", L""),
               Programme(L"直播中", 1), Programme(L"晚间", 0), Programme(L"夜间", 0)};
    week[1] = {Programme(L"全结束", 3), Programme(L"全回放", 2)};
    week[2] = {Programme(L"a", 3), Programme(L"b", 3), Programme(L"c", 3),
               Programme(L"d", 3), Programme(L"e", 3), Programme(L"f", 0)};
    auto schedule = Schedule(week);
    schedule->schedule->days[6].weekday = 9;  // leaves its label as it was
    Deliver(60006, schedule);
    const wchar_t* weekdays[] = {L"周一", L"周二", L"周三", L"周四", L"周五", L"周六", L""};
    for (int d = 0; d < 7; ++d) {
        const std::wstring n = std::to_wstring(d + 1);
        EXPECT_EQ(Text((L"lblDay" + n).c_str()), weekdays[d]) << d;
        EXPECT_EQ(Text((L"lblDate" + n).c_str()), L"01-0" + n) << d;
        EXPECT_EQ(Colour((L"lblDate" + n).c_str()), d == 0 ? 0xffffffffu : 0xff000000u) << d;
    }
    // The first programme that has not ended; four rows from it.
    EXPECT_EQ(panel->GetFirstSession(), 2);
    EXPECT_EQ(Shown(L"lblLiveTitle1"), L"未开始");
    EXPECT_EQ(Shown(L"lblLiveStatus1"), L"状态");  // no room name: the status text
    EXPECT_EQ(Shown(L"lblLiveStatus2"), L"晨会直播间");
    EXPECT_EQ(Shown(L"lblLiveTitle4"), L"夜间");
    EXPECT_EQ(Shown(L"lblTime1"), L"09:30");
    EXPECT_EQ(Colour(L"lblTime1"), 0xff666666u);
    EXPECT_EQ(Colour(L"lblTime2"), 0xfffe4043u);
    EXPECT_EQ(ui.Call([&] { return std::wstring(Control(L"lblLiveTitle2")->GetToolTip().GetData()); }),
              L"直播中");
    EXPECT_EQ(Shown(L"lblLiveTag1"), L"-");
    EXPECT_EQ(Shown(L"btnLive1"), L"");
    EXPECT_EQ(Shown(L"btnLive4"), L"");
    // (button text, highlighted) of the first two rows, as the root will paint them.
    using Buttons = std::vector<std::pair<std::wstring, bool>>;
    const auto buttons = [&] {
        return ui.Call([&] {
            CBallDetailRootUI* root = panel->GetRoot();
            return Buttons{{root->GetLiveButtonText(0), root->IsLiveButtonHighlighted(0)},
                           {root->GetLiveButtonText(1), root->IsLiveButtonHighlighted(1)}};
        });
    };
    EXPECT_EQ(buttons(), (Buttons{{L"未开始", true}, {L"进入", true}}));
    ui.Run([&] {
        CBallDetailRootUI* root = panel->GetRoot();
        EXPECT_TRUE(root->IsLiveNow(1));
        EXPECT_FALSE(root->IsLiveNow(0));
        EXPECT_EQ(root->GetLiveFirstRow(), 2);
        EXPECT_EQ(root->GetLiveCount(), 6);
        EXPECT_TRUE(root->IsLiveListReady());
    });
    // Day 2: everything ended, the first row is 0; the buttons say so and are not highlighted;
    // the rows beyond are hidden.
    ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_DAY, 1, 0); });
    EXPECT_EQ(panel->GetFirstSession(), 0);
    EXPECT_EQ(Colour(L"lblDate1"), 0xff000000u);
    EXPECT_EQ(Colour(L"lblDate2"), 0xffffffffu);
    EXPECT_EQ(Shown(L"lblLiveTitle3"), L"-");
    EXPECT_EQ(Shown(L"lblTime3"), L"-");
    EXPECT_EQ(Shown(L"btnLive3"), L"-");
    EXPECT_EQ(buttons(), (Buttons{{L"已结束", false}, {L"回放", false}}));
    EXPECT_EQ(ui.Call([&] { return panel->GetRoot()->GetSelectedDay(); }), 1);
    // Day 3: the first open programme is the sixth; held at count - 4, so four rows still show.
    ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_DAY, 2, 0); });
    EXPECT_EQ(panel->GetFirstSession(), 2);
    EXPECT_EQ(Shown(L"lblLiveTitle4"), L"f");
    // A day beyond the schedule changes nothing; answers without days or refused neither.
    ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_DAY, 7, 0); });
    EXPECT_EQ(panel->GetDay(), 2);
    auto none = std::make_shared<LiveScheduleResponse>();
    none->hasSchedule = true;
    none->schedule = std::make_shared<LiveScheduleData>();
    Deliver(60006, none);
    auto refused = Schedule({{}});
    refused->hasSchedule = false;
    Deliver(60006, refused);
    Deliver(60006, Schedule({{}}), true);  // a request notification
    EXPECT_EQ(panel->GetDay(), 2);
    EXPECT_EQ(Shown(L"lblLiveTitle4"), L"f");
    // A shorter schedule puts a day beyond it back to the first.
    Deliver(60006, Schedule({{Programme(L"唯一", 0)}}));
    EXPECT_EQ(panel->GetDay(), 0);
    EXPECT_EQ(Shown(L"lblLiveTitle1"), L"唯一");
}

TEST_F(PanelTest, WheelMovesTheLiveRowsWithinTheProgrammes) {
    MakeAndOpen();
    Tab(1);
    std::vector<LiveProgramInfo> six;
    for (int i = 0; i < 6; ++i) six.push_back(Programme(L"节目" + std::to_wstring(i), 0));
    Deliver(60006, Schedule({six, {six[0], six[1], six[2], six[3]}}));
    win::desktop::MoveCursor(kCard.x + 300, kCard.y + 300);
    std::vector<int> firsts;
    for (int delta : {-120, -120, -120, 120, 120, 120}) {
        win::desktop::Wheel(delta);
        firsts.push_back(panel->GetFirstSession());
    }
    EXPECT_EQ(firsts, (std::vector<int>{1, 2, 2, 1, 0, 0}));
    win::desktop::Wheel(-120);
    EXPECT_EQ(Shown(L"lblLiveTitle1"), L"节目1");
    ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_DAY, 1, 0); });
    win::desktop::Wheel(-120);
    EXPECT_EQ(panel->GetFirstSession(), 0);  // four programmes do not scroll
    Tab(0);
    ui.Run([&] { win::SendMessageW(hwnd, WM_PANEL_DAY, 0, 0); });
    win::desktop::Wheel(-120);
    EXPECT_EQ(panel->GetFirstSession(), 0);  // only on the live tab
}

// What one click on the card gives: the jump (or none) and the usage event.
struct ClickCase {
    const char* name;
    int tab;
    win::POINT at;      // card coordinates
    const char* jump;   // Brief of the 60007 request; null: no jump
    const char* event;  // null: no event
};

TEST_F(PanelTest, ClicksBecomeJumpsAndEvents) {
    MakeAndOpen();
    PushMovements({Movement(L"平安银行", "000001"), Movement(L"北交所外", "000002", 2, 12),
                   Movement(L"坏代码", "00\r\n01")});
    PushCases({Case("c1", L"有链接", L"案例跟踪", "https://case.test/1"), Case("c2", L"无链接"),
               Case("c3", L"坏链接", L"案例跟踪", "https://case.test/3\r\nX-Extra: 1")});
    Deliver(60006, Schedule({{Programme(L"早盘", 1, "zv://live?room=1"), Programme(L"午盘", 0),
                              Programme(L"尾盘", 0, std::string("zv://live?room=3\0x", 18))}}));
    TakeCalls();
    TakeEvents();
    const std::string fenshi = "zv://funccall?funcname=OnGoFenshi;param0=sz;param1=000001;";
    const ClickCase cases[] = {
        {"self row",
         0,
         {200, 130},
         "60007 mode 2 sync [yd] [zv://funccall?funcname=OnGoFenshi;param0=sz;param1=000001;]",
         "desktop_spirit_panel_content_click stock_change 平安银行 火箭发射 +5.20% "
         "zv://funccall?funcname=OnGoFenshi;param0=sz;param1=000001;"},
        {"self row of market 12",
         0,
         {200, 190},
         "60007 mode 2 sync [yd] [https://jump.test/yd]",
         "desktop_spirit_panel_content_click stock_change 北交所外 火箭发射 +5.20% https://jump.test/yd"},
        {"self row whose code breaks the line",
         0,
         {200, 290},
         nullptr,
         "desktop_spirit_panel_content_click stock_change 坏代码 火箭发射 +5.20% "},
        {"below the self rows", 0, {200, 380}, nullptr, nullptr},
        {"case with a link",
         2,
         {300, 150},
         "60007 mode 2 sync [] [https://case.test/1]",
         "desktop_spirit_panel_content_click case_stock 有链接 简述有链接 https://case.test/1"},
        {"case without a link",
         2,
         {300, 250},
         nullptr,
         "desktop_spirit_panel_content_click case_stock 无链接 简述无链接 "},
        {"case with a broken link",
         2,
         {300, 350},
         nullptr,
         "desktop_spirit_panel_content_click case_stock 坏链接 简述坏链接 "},
        {"left of the case rows", 2, {80, 150}, nullptr, nullptr},
        {"live row",
         1,
         {200, 170},
         "60007 mode 2 sync [] [zv://live?room=1]",
         "desktop_spirit_panel_content_click live 早盘 晨会直播间 zv://live?room=1"},
        {"live button",
         1,
         {420, 203},
         "60007 mode 2 sync [] [zv://live?room=1]",
         "desktop_spirit_panel_click 进入 zv://live?room=1"},
        {"live button without a link", 1, {420, 295}, nullptr, "desktop_spirit_panel_click 未开始 "},
        {"live row without a link",
         1,
         {200, 260},
         nullptr,
         "desktop_spirit_panel_content_click live 午盘 晨会直播间 "},
        {"live row with a NUL in its link",
         1,
         {200, 350},
         nullptr,
         "desktop_spirit_panel_content_click live 尾盘 晨会直播间 "},
        {"between live rows", 1, {200, 232}, nullptr, nullptr},
        {"below the live rows", 1, {200, 450}, nullptr, nullptr},
    };
    int tab = 0;
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tab != tab) {
            Tab(c.tab);
            tab = c.tab;
            TakeCalls();
            TakeEvents();
        }
        ClickCard(c.at.x, c.at.y);
        std::vector<std::string> jumps;
        for (const Call& call : TakeCalls()) {
            if (call.type == kJumpPageRequestType) jumps.push_back(Brief(call));
        }
        EXPECT_EQ(jumps, c.jump ? std::vector<std::string>{c.jump} : std::vector<std::string>{});
        EXPECT_EQ(TakeEventBriefs(),
                  c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
    }

    // The add prompt of an empty list, and the login picture for a guest.
    Tab(0);
    PushMovements({}, true);
    TakeCalls();
    TakeEvents();
    ClickCard(200, 300);
    EXPECT_EQ(TakeBriefs(),
              (std::vector<std::string>{"60007 mode 2 sync [selfss] [https://jump.test/selfss]"}));
    EXPECT_EQ(TakeEventBriefs(),
              (std::vector<std::string>{"desktop_spirit_panel_click 去添加 https://jump.test/selfss"}));
    SetUser(User(L"", "", ""));
    Tab(2);
    TakeCalls();
    TakeEvents();
    const win::RECT login = ui.Call([&] { return panel->GetRoot()->GetLoginPictureRect(); });
    ClickCard((login.left + login.right) / 2, (login.top + login.bottom) / 2);
    EXPECT_EQ(TakeBriefs(),
              (std::vector<std::string>{"60007 mode 2 sync [login] [https://jump.test/login] launch"}));
    EXPECT_EQ(TakeEventBriefs(),
              (std::vector<std::string>{"desktop_spirit_panel_click 登录 https://jump.test/login"}));
    ClickCard(login.left - 5, login.top + 5);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(PanelTest, AClickNeedsPressAndReleaseOnTheSameTarget) {
    MakeAndOpen();
    PushMovements({Movement(L"一号", "000001"), Movement(L"二号", "000002")});
    TakeCalls();
    TakeEvents();
    using win::desktop::Button;
    // Pressed on the first row, released on the second.
    win::desktop::MoveCursor(kCard.x + 200, kCard.y + 130);
    win::desktop::ButtonDown(Button::Left);
    win::desktop::MoveCursor(kCard.x + 200, kCard.y + 200);
    win::desktop::ButtonUp(Button::Left);
    // Pressed, then the capture goes elsewhere and comes back free.
    win::desktop::MoveCursor(kCard.x + 200, kCard.y + 130);
    win::desktop::ButtonDown(Button::Left);
    EXPECT_EQ(ui.Call([] { return win::GetCapture(); }), hwnd);
    ui.Run([&] {
        win::SetCapture(owner);
        win::ReleaseCapture();
    });
    win::desktop::ButtonUp(Button::Left);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeEvents().empty());
    // An ordinary click does its work.
    ClickCard(200, 130);
    EXPECT_EQ(TakeCalls().size(), 1u);
}

TEST_F(PanelTest, TheBallOpensThePanelBesideItsBodyAndViewAllReachesTheDialog) {
    ball_testing::ClearBallRegistry();
    std::unique_ptr<CBallWnd> ball;
    std::unique_ptr<ball_testing::PlainWindow> dialog;
    ASSERT_TRUE(ui.Call([&] {
        ball = std::make_unique<CBallWnd>(std::make_unique<CBallDetailWnd>(),
                                          std::make_unique<ball_testing::RecordingMenu>());
        dialog = std::make_unique<ball_testing::PlainWindow>(L"PanelTestDialog");
        dialog->Create(win::HWND(), L"dialog", win::WS_POPUP, 0, 0, 0, 10, 10);
        ball->SetDialogWindow(dialog->GetHWND());
        return ball->Create();
    }));
    const win::RECT body = ui.Call([&] { return ball->GetBodyRect(); });
    win::desktop::MoveCursor((body.left + body.right) / 2, (body.top + body.bottom) / 2);
    clock.Advance(1200);
    ui.Settle();
    const win::HWND made = ui.Call([&] { return ball->GetPanel()->GetHWND(); });
    ASSERT_TRUE(made);
    ASSERT_TRUE(win::IsWindowVisible(made));
    wchar_t name[64];
    win::GetClassNameW(made, name, 64);
    EXPECT_EQ(std::wstring(name), L"VeskTrayBallDetailWnd");
    // The ball sits at the right edge, near the top: the card goes to the left of its body.
    const win::POINT card{body.left - 504, std::max<int>(0, (body.top + body.bottom) / 2 - 272)};
    const win::RECT rc = WindowRect(made);
    EXPECT_EQ(rc.left, card.x - kOff);
    EXPECT_EQ(rc.top, card.y - kOff);
    EXPECT_EQ(win::GetWindow(made, win::GW_OWNER), ui.Call([&] { return ball->GetHWND(); }));
    win::desktop::ClickAt(card.x + 36, card.y + 498);  // btnViewAll
    ui.Settle();
    EXPECT_FALSE(win::IsWindowVisible(made));
    EXPECT_EQ(ui.Call([&] {
        return std::count(dialog->received.begin(), dialog->received.end(), CBallWnd::WM_ACTIVATE_STATION);
    }),
              1);
    ui.Run([&] {
        ball.reset();
        dialog.reset();
    });
}

// --- painting -------------------------------------------------------------------------------

class PanelPaintTest : public PanelTest {
protected:
    std::unique_ptr<Gdiplus::Bitmap> Paint(const std::string& png) {
        const std::wstring path = gdi_testing::OutputPath(png);
        const bool written = ui.Call([&] {
            win::UpdateWindow(hwnd);
            return win::WriteSurfacePng(hwnd, path);
        });
        if (!written) return nullptr;
        return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path.c_str()));
    }
    static uint32_t At(Gdiplus::Bitmap& png, int x, int y) {
        return gdi_testing::PixelAt(png, x + kOff, y + kOff);
    }
    static int Count(Gdiplus::Bitmap& png, int x, int y, int w, int h,
                     const std::function<bool(uint32_t)>& test) {
        int n = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) n += test(At(png, i, j));
        }
        return n;
    }
    // Dark text pixels in a rectangle of the card.
    static int Ink(Gdiplus::Bitmap& png, int x, int y, int w, int h, int below = 110) {
        return Count(png, x, y, w, h,
                     [below](uint32_t p) { return R(p) < below && G(p) < below && B(p) < below; });
    }
    static int Reddish(Gdiplus::Bitmap& png, int x, int y, int w, int h) {
        return Count(png, x, y, w, h, [](uint32_t p) { return R(p) > 200 && G(p) < 120 && B(p) < 120; });
    }
};

TEST_F(PanelPaintTest, LiveRowsCaseRowsAndTheLoginState) {
    MakeAndOpen();
    Tab(1);
    Deliver(60006, Schedule({{Programme(L"早盘直播：开盘前瞻", 1, "zv://live?room=1"),
                              Programme(L"午盘复盘", 0), Programme(L"收盘点评", 3)},
                             {},
                             {},
                             {},
                             {},
                             {},
                             {}}));
    auto live = Paint("panel_live.png");
    ASSERT_TRUE(live);
    // The programme rows' cards, with their titles inked; the live row's button filled red, the
    // ended one's pale; no fourth row.
    EXPECT_GT(Ink(*live, 159, 178, 200, 22), 30);
    EXPECT_GT(Ink(*live, 159, 270, 200, 22), 30);
    EXPECT_EQ(Ink(*live, 159, 454, 200, 22), 0);
    EXPECT_GT(Reddish(*live, 396, 190, 62, 26), 800);
    EXPECT_LT(Reddish(*live, 396, 374, 62, 26), 400);
    // The selected day's pill is red with its date in white; the weekday names above it.
    EXPECT_GT(Reddish(*live, 102, 122, 41, 22), 300);
    EXPECT_GT(Ink(*live, 155, 100, 41, 20, 200), 10);

    Tab(2);
    PushCases({Case("c1", L"贵州茅台 跟踪", L"案例跟踪"), Case("c2", L"宁德时代 减仓", L"教学减仓")});
    auto cases = Paint("panel_cases.png");
    ASSERT_TRUE(cases);
    // Two row cards with heading text; the tag backgrounds in the tint of their colours; the
    // third row empty (card grey between).
    EXPECT_GT(Ink(*cases, 100, 140, 300, 22), 30);
    EXPECT_GT(Ink(*cases, 100, 248, 300, 22), 30);
    EXPECT_EQ(Ink(*cases, 100, 356, 300, 22, 200), 0);
    const uint32_t tag1 = At(*cases, 104, 112), tag2 = At(*cases, 104, 220);
    EXPECT_EQ(tag1 & 0xffffffu, TintColor(0xffef9402) & 0xffffffu);
    EXPECT_EQ(tag2 & 0xffffffu, TintColor(0xff1c68e0) & 0xffffffu);
    EXPECT_EQ(At(*cases, 300, 330) & 0xffffffu, 0xf5f5f9u);

    Tab(0);
    PushMovements({Movement(L"平安银行", "000001", 1), Movement(L"贵州茅台", "600519", 2, 1)});
    auto self = Paint("panel_self.png");
    ASSERT_TRUE(self);
    // Two rows with names and their tags' backgrounds (red and green kinds); the rest plain cards.
    EXPECT_GT(Ink(*self, 100, 106, 200, 24), 30);
    EXPECT_GT(Ink(*self, 100, 188, 200, 24), 30);
    EXPECT_EQ(At(*self, 102, 138) & 0xffffffu, 0xffededu);
    EXPECT_EQ(At(*self, 102, 220) & 0xffffffu, 0xebf8f2u);
    EXPECT_EQ(At(*self, 102, 302) & 0xffffffu, 0xffffffu);
    EXPECT_LT(G(At(*self, 26, 21)), 160);  // the user's head image does not load: the gradient

    // Logged out: the guest's picture and name, only the login picture in the content.
    SetUser(User(L"", "", ""));
    ui.Run([&] { panel->ReloadForUser(); });
    auto guest = Paint("panel_login.png");
    ASSERT_TRUE(guest);
    EXPECT_GT(G(At(*guest, 26, 21)), 180);
    const win::RECT login = ui.Call([&] { return panel->GetRoot()->GetLoginPictureRect(); });
    EXPECT_GT(Reddish(*guest, login.left, login.top, login.right - login.left, login.bottom - login.top),
              100);
    EXPECT_EQ(Ink(*guest, 88, 96, 392, login.top - 96), 0);  // no rows above the picture
    EXPECT_GT(Ink(*guest, 46, 9, 100, 24, 90), 10);          // "游客" beside the avatar
}

}  // namespace

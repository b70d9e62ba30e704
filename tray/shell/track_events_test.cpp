/*
 * Drives the visit and exit-report functions under a manual clock, with a capturing reporter in
 * place of the real one, and compares the names and property maps of the events that come out. The
 * visits live in state shared by the free functions, not in an object, so the fixture resets that
 * state and the business manager around each of its tests. Data that must outlast a visit goes
 * through tray.ini in a temporary program folder. The shutdown test imitates a restart by
 * forgetting the state in memory while keeping that file.
 */
#include "tray/shell/track_events.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/win/clock.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/track_reporter.h"
#include "tray/shell/tray_ini.h"

using testing_support::TempProgramFolder;

namespace {

using Sent = manager_test::SentEvent;
using manager_test::CapturingFactory;

// Seconds and milliseconds stay zero, so those in an expected exit date come from the clock's
// advance alone: At(2, 9, 0) plus 61999 ms is 09:01:01.
win::SYSTEMTIME At(uint16_t day, uint16_t hour, uint16_t minute) {
    win::SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    return t;
}

// As a fixture member it resets the manager before the GetInstance() of the member declared after
// it, and again once the fixture's destructor body has run UnInitialize().
struct FreshManager {
    FreshManager() { QZBusinessManager::ResetForTesting(); }
    ~FreshManager() { QZBusinessManager::ResetForTesting(); }
};

class TrackEventsTest : public ::testing::Test {
protected:
    // Nine in the morning keeps the short advances of the tests within one date; a derived fixture
    // passes another start to get near midnight.
    explicit TrackEventsTest(const win::SYSTEMTIME& start = At(2, 9, 0)) : clock(start) {
        auto made = std::make_unique<CapturingFactory>();
        // The raw pointer is taken before ownership moves to the manager, and the tests reach the
        // captured events through it. It is usable only while the manager keeps the factory.
        factory = made.get();
        manager.SetFactory(std::move(made));
        manager.Initialize();
        ResetTrackStateForTesting();
    }
    ~TrackEventsTest() override {
        ResetTrackStateForTesting();
        manager.UnInitialize();
    }

    std::vector<Sent> Events() { return factory->reporter->Sent(); }
    // Needs at least one event, since back() of an empty vector is undefined. Returns a copy,
    // because the vector is a temporary.
    Sent Last() { return Events().back(); }

    // Declared first and so destroyed last: the manual time holds for the whole life of the folder
    // and the manager's reset.
    testing_support::ManualClock clock;
    TempProgramFolder prog;
    FreshManager fresh;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
    CapturingFactory* factory = nullptr;
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower-case hex.
bool IsSessionId(const std::string& id) {
    // 32 hex digits and 4 dashes. The groups of 8, 4, 4, 4 and 12 put the dashes at 8, 8+1+4 = 13,
    // 18 and 23.
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Fifty ids made in quick succession must all differ, which an id taken from a coarse clock alone
// would not manage.
TEST(TraySessionId, LowerCaseGuidTextsThatDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        char id[kTraySessionIdSize];
        GetTraySessionId(id);
        EXPECT_TRUE(IsSessionId(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
    // Compares addresses, not texts: both calls must return the one stored string.
    EXPECT_EQ(&GetProcessSessionId(), &GetProcessSessionId());
    EXPECT_TRUE(IsSessionId(GetProcessSessionId()));
}

TEST(TrackProps, AbsentValuesAreEmptyAndASecondValueReplaces) {
    TrackProps props;
    AddTrackProp(props, "a", nullptr);
    AddTrackPropW(props, "b", nullptr);
    // Wide text is stored as UTF-8, here two characters of three bytes each.
    AddTrackPropW(props, "c", L"\u5f02\u52a8");
    AddTrackProp(props, "d", "1");
    AddTrackProp(props, "d", "2");
    EXPECT_EQ(props, (TrackProps{{"a", ""}, {"b", ""}, {"c", "\xe5\xbc\x82\xe5\x8a\xa8"}, {"d", "2"}}));
}

TEST_F(TrackEventsTest, SpriteVisitStartsOnceAndExitsWithItsDuration) {
    TrackSpriteStart("self_starting");
    TrackSpriteStart("tray_open");  // already shown: no second start
    ASSERT_EQ(Events().size(), 1u);
    const Sent start = Events()[0];
    EXPECT_EQ(start.event, "desktop_spirit_start");
    const std::string visit = start.props.at("session_id");
    EXPECT_TRUE(IsSessionId(visit));
    // The two ids must differ, or the tray menu checks below could not tell the visit's id from
    // the process's.
    EXPECT_NE(visit, GetProcessSessionId());
    EXPECT_EQ(
        start.props,
        (TrackProps{{"start_source", "self_starting"}, {"is_first_show", "true"}, {"session_id", visit}}));
    // The start leaves this mark in the file; it outlives the visit and makes the later start
    // report is_first_show as "false".
    EXPECT_EQ(TrayIni().ReadInt(L"firstshow"), 1);

    TrackContextMenuClick("open_pc_client", "https://example.test/page");
    EXPECT_EQ(Last().event, "desktop_spirit_context_menu_click");
    EXPECT_EQ(Last().props, (TrackProps{{"item", "open_pc_client"},
                                        {"native_command", "https://example.test/page"},
                                        {"session_id", visit}}));
    TrackMessageExposure("live", L"\u76f4\u64ad 10:00");
    EXPECT_EQ(Last().props, (TrackProps{{"content_type", "live"},
                                        {"content", "\xe7\x9b\xb4\xe6\x92\xad 10:00"},
                                        {"session_id", visit}}));
    TrackMessageClick("index", L"3001.25", "");
    EXPECT_EQ(Last().props, (TrackProps{{"content_type", "index"},
                                        {"content", "3001.25"},
                                        {"native_command", ""},
                                        {"session_id", visit}}));
    TrackTrayMenuClick("hide_spirit", "");
    EXPECT_EQ(Last().props.at("session_id"), visit);

    // One millisecond short of 62 seconds: the duration is cut down to 61, not rounded, and the
    // exit date likewise shows 09:01:01.
    clock.Advance(61999);
    TrackSpriteExit();
    EXPECT_EQ(Last().event, "desktop_spirit_exit");
    EXPECT_EQ(Last().props, (TrackProps{{"exit_reason", "user_exit"},
                                        {"duration", "61"},
                                        {"exit_date", "2024-01-02 09:01:01"},
                                        {"session_id", visit}}));
    const size_t count = Events().size();
    TrackSpriteExit();
    TrackContextMenuClick("close_spirit", "");
    TrackMessageClick("live", L"x", "");
    EXPECT_EQ(Events().size(), count);  // no visit: nothing

    // With no visit the tray menu still reports, under the process's id.
    TrackTrayMenuClick("show_spirit", "");
    EXPECT_EQ(Last().event, "desktop_spirit_tray_menu_click");
    EXPECT_EQ(
        Last().props,
        (TrackProps{{"item", "show_spirit"}, {"native_command", ""}, {"session_id", GetProcessSessionId()}}));

    // The next visit has an id of its own and is no first show.
    TrackSpriteStart("pc_client_close");
    EXPECT_EQ(Last().props.at("is_first_show"), "false");
    EXPECT_NE(Last().props.at("session_id"), visit);
}

// Starts one minute before midnight on 2 January, so the visit's first date is the 2nd.
class MidnightTest : public TrackEventsTest {
protected:
    MidnightTest() : TrackEventsTest(At(2, 23, 59)) {}
};

TEST_F(MidnightTest, CrossingDatesReportsOncePerDateUnderTheSameVisit) {
    TrackSpriteStart("pc_client_open");
    const std::string visit = Last().props.at("session_id");
    // Still the date the visit began on, so the check must send nothing.
    TrackSpriteDateCheck();
    EXPECT_EQ(Events().size(), 1u);

    // In each round the first check meets a new date and reports it, and the second must stay
    // silent. One start and two dates make three events.
    for (uint16_t day = 3; day <= 4; ++day) {
        // A day later at once: stepping through a whole day of the manager's timers takes long.
        win::clock::UseManualLocal(At(day, 23, 59), win::clock::NowTicks() + 24 * 3600 * 1000ull);
        TrackSpriteDateCheck();
        TrackSpriteDateCheck();
    }
    ASSERT_EQ(Events().size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(Events()[i].event, "desktop_spirit_start");
        EXPECT_EQ(
            Events()[i].props,
            (TrackProps{{"start_source", "cross_date"}, {"is_first_show", "false"}, {"session_id", visit}}));
    }
    TrackSpriteExit();
    // Two steps of 86,400 s give 172800: a cross_date report neither ends the visit nor restarts
    // its duration.
    EXPECT_EQ(Last().props.at("duration"), std::to_string(2 * 24 * 3600));
    EXPECT_EQ(Last().props.at("exit_date"), "2024-01-04 23:59:00");
}

// Both rounds run the same steps, so anything carried over from the first opening, such as its id,
// its last view or its start time, makes the second round fail.
TEST_F(TrackEventsTest, PanelVisitReportsViewsOncePerChangeAndEachOpening) {
    TrackPanelView("live", "content");
    TrackPanelClick(L"\u767b\u5f55", "");
    TrackPanelContentClick("live", L"x", "");
    TrackPanelClose("mouse_leave");
    EXPECT_TRUE(Events().empty());  // panel not open

    std::set<std::string> panelIds;
    for (int opening = 0; opening < 2; ++opening) {
        TrackPanelOpen("hover");
        EXPECT_EQ(Last().event, "desktop_spirit_panel_open");
        const std::string panel = Last().props.at("session_id");
        EXPECT_EQ(Last().props, (TrackProps{{"open_source", "hover"}, {"session_id", panel}}));
        panelIds.insert(panel);

        // The same tab after each opening is reported again; a repeat is not.
        EXPECT_TRUE(TrackPanelView("stock_change", "login_required"));
        EXPECT_EQ(Last().props,
                  (TrackProps{
                      {"module", "stock_change"}, {"page_state", "login_required"}, {"session_id", panel}}));
        // Only the latest view is compared, not all earlier ones: the direct repeat is dropped,
        // but the same view counts again once "live" came between. The round ends on the view with
        // which the next one begins, so the remembered view must not survive into a new opening.
        EXPECT_FALSE(TrackPanelView("stock_change", "login_required"));
        EXPECT_TRUE(TrackPanelView("live", "content"));
        EXPECT_TRUE(TrackPanelView("stock_change", "login_required"));

        TrackPanelClick(L"\u53bb\u6dfb\u52a0", "https://example.test/add");
        EXPECT_EQ(Last().props, (TrackProps{{"click_name", "\xe5\x8e\xbb\xe6\xb7\xbb\xe5\x8a\xa0"},
                                            {"native_command", "https://example.test/add"},
                                            {"session_id", panel}}));
        TrackPanelContentClick("case_stock", L"600000", "");
        EXPECT_EQ(Last().event, "desktop_spirit_panel_content_click");
        EXPECT_EQ(Last().props.at("session_id"), panel);

        // The panel reports milliseconds where the sprite's exit reports whole seconds. The second
        // round expects 1500 again, not 3000, as each opening is timed by itself.
        clock.Advance(1500);
        // The first round passes no close source and expects "close_button" in its place.
        TrackPanelClose(opening == 0 ? nullptr : "mouse_leave");
        EXPECT_EQ(Last().props, (TrackProps{{"close_source", opening == 0 ? "close_button" : "mouse_leave"},
                                            {"duration_ms", "1500"},
                                            {"session_id", panel}}));
    }
    EXPECT_EQ(panelIds.size(), 2u);
    const size_t count = Events().size();
    TrackPanelClose("close_button");  // already hidden
    EXPECT_FALSE(TrackPanelView("live", "content"));
    EXPECT_EQ(Events().size(), count);
}

TEST_F(TrackEventsTest, ShutdownStoresTheExitForTheNextStart) {
    TrackSpriteStart("self_starting");
    const std::string visit = Last().props.at("session_id");
    // 125000 ms is 2 min 5 s: duration 125, and 09:00:00 becomes 09:02:05.
    clock.Advance(125000);
    const size_t count = Events().size();
    StoreExitReport();
    EXPECT_EQ(Events().size(), count);  // nothing sent at shutdown
    EXPECT_FALSE(IsSpriteVisitActive());
    TrayIni ini;
    EXPECT_EQ(ini.ReadInt(L"statexit_pending"), 1);
    EXPECT_EQ(ini.ReadString(L"statexit_reason", ""), "system_shutdown");
    EXPECT_EQ(ini.ReadString(L"statexit_duration", ""), "125");
    EXPECT_EQ(ini.ReadString(L"statexit_date", ""), "2024-01-02 09:02:05");
    EXPECT_EQ(ini.ReadString(L"statexit_session", ""), visit);
    // The first call ended the visit, so a second one must not overwrite the stored report with an
    // empty one.
    StoreExitReport();  // no visit: nothing changes
    EXPECT_EQ(TrayIni().ReadString(L"statexit_session", ""), visit);

    // The next start.
    ResetTrackStateForTesting();
    // Without a preset answer the reporter holds each completion back, so the test can poll while
    // the answer is outstanding and then give it by hand.
    factory->reporter->deliver.reset();
    EXPECT_TRUE(BeginExitReport());
    ASSERT_EQ(Events().size(), count + 1);
    EXPECT_EQ(Last().event, "desktop_spirit_exit");
    EXPECT_EQ(Last().props, (TrackProps{{"exit_reason", "system_shutdown"},
                                        {"duration", "125"},
                                        {"exit_date", "2024-01-02 09:02:05"},
                                        {"session_id", visit}}));
    EXPECT_TRUE(PollExitReport());  // no answer yet: waits
    EXPECT_EQ(Events().size(), count + 1);
    // Answers the resent exit event as delivered; the following poll finds that answer and ends
    // the pending state.
    factory->reporter->Pending().back()(true);
    EXPECT_FALSE(PollExitReport());
    EXPECT_FALSE(IsExitReportPending());
    for (const wchar_t* key :
         {L"statexit_reason", L"statexit_duration", L"statexit_date", L"statexit_session"}) {
        // ReadString returns its default for an empty value as well as a missing one, so getting
        // "empty" back shows that no text is left under the key.
        EXPECT_EQ(TrayIni().ReadString(key, "empty"), "empty") << key;
    }
    EXPECT_EQ(TrayIni().ReadInt(L"statexit_pending"), 0);
    EXPECT_FALSE(BeginExitReport());
}

// The duration is present in every round because it is not among the values a report needs; each
// of the other three is left out once.
TEST_F(TrackEventsTest, IncompleteStoredReportIsClearedUnsent) {
    const char* keys[] = {"statexit_reason", "statexit_date", "statexit_session"};
    for (const char* missing : keys) {
        std::string lines = "[switch]\nstatexit_pending=1\nstatexit_duration=5\n";
        // Compares pointers, which works because both come from the same array. The value "v"
        // merely has to be non-empty.
        for (const char* key : keys) {
            if (key != missing) lines += std::string(key) + "=v\n";
        }
        // Writes the whole file anew, so every round starts with the pending mark set, whatever
        // the round before cleared.
        prog.Write("Data/Common/tray.ini", lines);
        EXPECT_FALSE(BeginExitReport()) << missing;
        // The mark must go too, or the same unusable report would be taken up again at every
        // start.
        EXPECT_EQ(TrayIni().ReadInt(L"statexit_pending"), 0) << missing;
    }
    EXPECT_TRUE(Events().empty());
}

}  // namespace

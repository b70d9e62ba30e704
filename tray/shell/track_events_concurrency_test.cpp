#include <gtest/gtest.h>

#include "testing/http_server.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/data_center.h"
#include "tray/runtime/http_manager.h"
#include "tray/runtime/http_testing.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/track_reporter.h"
#include "tray/shell/track_events.h"
#include "tray/shell/tray_ini.h"

using testing_support::HttpReply;
using testing_support::HttpServer;
using testing_support::TempProgramFolder;
using testing_support::WaitFor;

namespace {

struct FreshManager {
    FreshManager() { QZBusinessManager::ResetForTesting(); }
    ~FreshManager() { QZBusinessManager::ResetForTesting(); }
};

// The exit report's completion arrives on a pool worker while the user-interface thread polls.
class ExitReportDeliveryTest : public ::testing::Test {
protected:
    ExitReportDeliveryTest() {
        http_fixtures::WriteHttpHub(prog, keys, "<stat><url>" + server.Url("/stat") + "</url></stat>");
        manager.SetFactory(std::make_unique<Factory>());
        manager.Initialize();
        ResetTrackStateForTesting();
        prog.Write("Data/Common/tray.ini",
                   "[switch]\nstatexit_pending=1\nstatexit_reason=system_shutdown\nstatexit_duration=7\n"
                   "statexit_date=2024-01-01 18:00:00\nstatexit_session=visit-1\n");
    }
    ~ExitReportDeliveryTest() override {
        ResetTrackStateForTesting();
        manager.UnInitialize();
    }

    // Polls as the 60 s timer does until more than `sends` transfers were made, or the report
    // is no longer pending. Returns whether it still is.
    bool PollUntil(size_t sends) {
        bool pending = true;
        // The next transfer may be answered before the following poll: stop as soon as it came.
        EXPECT_TRUE(WaitFor([&] {
            if (server.RequestCount() > sends) return true;
            pending = PollExitReport();
            return !pending;
        }));
        return pending;
    }

    class Factory : public manager_test::RecordingFactory {
    public:
        Factory() : RecordingFactory(std::make_shared<manager_test::EventLog>()) {}
        std::unique_ptr<QZDataCenter> CreateDataCenter() override { return std::make_unique<QZDataCenter>(); }
        std::unique_ptr<QZHttpManager> CreateHttpManager(QZDataCenter* hub,
                                                         const std::wstring& folder) override {
            return std::make_unique<QZHttpManager>(hub, folder);
        }
        std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter* hub) override {
            return std::make_unique<QZTrackReporter>(hub);
        }
    };

    testing_support::ManualClock clock;
    TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    http_fixtures::ScopedLimits limits;
    HttpServer server;
    FreshManager fresh;
    QZBusinessManager& manager = QZBusinessManager::GetInstance();
};

TEST_F(ExitReportDeliveryTest, FourFailedSendsAbandonTheReport) {
    server.Route("/stat", HttpReply::Text(500, "{}"));
    ASSERT_TRUE(BeginExitReport());
    for (size_t sends = 1; sends < 4; ++sends) {
        ASSERT_TRUE(server.WaitForRequests(sends));
        EXPECT_TRUE(PollUntil(sends)) << sends;
    }
    ASSERT_TRUE(server.WaitForRequests(4));
    EXPECT_TRUE(WaitFor([&] { return !PollExitReport(); }));
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_EQ(TrayIni().ReadInt(L"statexit_pending"), 0);
    EXPECT_EQ(TrayIni().ReadString(L"statexit_session", ""), "");
}

TEST_F(ExitReportDeliveryTest, DeliveryAfterAFailureClearsTheReport) {
    server.Enqueue(HttpReply::Text(500, "{}"));
    server.Enqueue(HttpReply::Text(200, "{}"));
    ASSERT_TRUE(BeginExitReport());
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_TRUE(PollUntil(1));
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_TRUE(WaitFor([&] { return !PollExitReport(); }));
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[0].body, server.Requests()[1].body);  // the same report resent
    EXPECT_EQ(TrayIni().ReadInt(L"statexit_pending"), 0);
}

}  // namespace

// At the program's end the live exit event's answer comes from a pool worker while the exit
// waits; one not delivered is kept for the next start.
TEST_F(ExitReportDeliveryTest, TheExitWaitsForTheLiveExitEventAndKeepsOneNotDelivered) {
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        prog.Write("Data/Common/tray.ini", "[switch]\nfirstshow=1\n");
        server.Route("/stat", HttpReply::Text(status, "{}"));
        const size_t before = server.RequestCount();
        TrackSpriteStart("self_starting");
        clock.Advance(5000);
        TrackSpriteExit();
        EXPECT_EQ(AwaitSpriteExitDelivery(10000), status == 200);
        EXPECT_TRUE(server.WaitForRequests(before + 2));  // the start and the exit
        TrayIni ini;
        EXPECT_EQ(ini.ReadInt(L"statexit_pending"), status == 200 ? 0 : 1);
        if (status != 200) {
            EXPECT_EQ(ini.ReadString(L"statexit_reason", ""), "user_exit");
            EXPECT_EQ(ini.ReadString(L"statexit_duration", ""), "5");
            EXPECT_FALSE(ini.ReadString(L"statexit_session", "").empty());
        }
        EXPECT_TRUE(AwaitSpriteExitDelivery(10000));  // nothing left to wait for
    }
}

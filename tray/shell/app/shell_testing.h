// Test support of the tray program's shell: the application in this process on a temporary
// program folder, with recording services and a capturing statistics reporter; other programs
// (the tray program itself, the station) as real child processes.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/win/desktop.h"
#include "testing/temp_program_folder.h"
#include "tray/business/common_mgr.h"
#include "tray/business/infomation_mgr.h"
#include "tray/business/live_schedule_mgr.h"
#include "tray/business/user_info_mgr.h"
#include "tray/ipc/ipc_testing.h"
#include "tray/runtime/manager_testing.h"
#include "tray/runtime/track_reporter.h"
#include "tray/shell/app/vesk_tray_app.h"
#include "tray/shell/station_launch.h"
#include "tray/shell/track_events.h"
#include "tray/uicore/skin_testing.h"

namespace shell_testing {

using TrackProps = std::map<std::string, std::string>;

using manager_test::CapturingReporter;
using manager_test::SentEvent;

// The recording user-information object, answering 60005 with the organisation text it is given.
class OrganisationUserInfoMgr : public manager_test::RecordingObject {
public:
    OrganisationUserInfoMgr(manager_test::Log log, const std::wstring* organisation)
        : RecordingObject("QZUserInfoMgr", std::move(log)), organisation_(organisation) {}
    void Init() override {
        RecordingObject::Init();
        QZBusinessManager::GetInstance().RegisterRequestHandler(
            kUserInfoRequestType, [this](std::shared_ptr<DataCoreRequest> request) {
                auto response = std::make_shared<UserInfoResponse>();
                response->userInfo = std::make_shared<QZUserInfo>();
                response->userInfo->orgCode = *organisation_;
                if (request->callback) request->callback(response);
                return true;
            });
    }

private:
    const std::wstring* organisation_;
};

// Recording objects, the real page-jump object, a user record answered from `organisation`.
class ShellFactory : public manager_test::RecordingFactory {
public:
    explicit ShellFactory(manager_test::Log givenLog)
        : RecordingFactory(givenLog), log(std::move(givenLog)) {}
    std::unique_ptr<QZBusinessObject> CreateCommonMgr() override { return std::make_unique<QZCommonMgr>(); }
    std::unique_ptr<QZBusinessObject> CreateUserInfoMgr() override {
        return std::make_unique<OrganisationUserInfoMgr>(log, &organisation);
    }
    std::unique_ptr<QZTrackReporter> CreateTrackReporter(QZDataCenter*) override {
        auto made = std::make_unique<CapturingReporter>();
        reporter = made.get();
        return made;
    }
    manager_test::Log log;
    CapturingReporter* reporter = nullptr;
    std::wstring organisation;
};

// A program run as a child process with its combined output; the calling thread keeps pumping
// while it waits.
class ChildProgram {
public:
    explicit ChildProgram(const std::string& command) {
        thread_ = std::thread([this, command] {
            FILE* pipe = popen((command + " 2>&1").c_str(), "r");
            if (pipe) {
                // read() hands over what has arrived; fread would wait for a full buffer.
                char buffer[1024];
                ssize_t n;
                while ((n = read(fileno(pipe), buffer, sizeof buffer)) > 0) {
                    std::lock_guard<std::mutex> g(m_);
                    output_.append(buffer, static_cast<size_t>(n));
                }
                status_ = pclose(pipe);
            }
            done_ = true;
        });
    }
    ~ChildProgram() { Finish(); }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    std::string Output() const {
        std::lock_guard<std::mutex> g(m_);
        return output_;
    }
    // Pumps until the output holds `text` (10 s at most).
    bool WaitFor(const std::string& text, int limitMs = 10000) {
        return ipc_testing::PumpUntil([&] { return Output().find(text) != std::string::npos; }, limitMs);
    }
    // Pumps until the program ended (30 s at most); its output.
    std::string Finish() {
        ipc_testing::PumpUntil([this] { return done_.load(); }, 30000);
        if (thread_.joinable()) thread_.join();
        return Output();
    }
    bool Done() const { return done_; }
    int Status() const { return status_; }

private:
    std::thread thread_;
    mutable std::mutex m_;
    std::string output_;
    std::atomic<bool> done_{false};
    int status_ = -1;
};

// The station program, started without arguments: the main client's side of the channel until
// it is ended (by its process id, printed as it opens).
class StationClient {
public:
    explicit StationClient(const std::filesystem::path& exe) : child_("exec '" + exe.string() + "'") {
        child_.WaitFor("open window=");
        const std::string out = child_.Output();
        const size_t at = out.find("pid=");
        if (at != std::string::npos) pid_ = static_cast<pid_t>(std::stol(out.substr(at + 4)));
    }
    ~StationClient() { End(); }
    pid_t Pid() const { return pid_; }
    ChildProgram& Child() { return child_; }
    void End() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        pid_ = 0;
        child_.Finish();
    }

private:
    ChildProgram child_;
    pid_t pid_ = 0;
};

// `program` placed in the folder under `name` (a hard link, else a copy), so that it runs
// with that folder as its own.
inline bool PlaceProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                         const std::string& name) {
    std::error_code error;
    const std::filesystem::path target = folder / name;
    std::filesystem::remove(target, error);
    std::filesystem::create_hard_link(program, target, error);
    if (error) std::filesystem::copy_file(program, target, error);
    return !error;
}

// A process named as the main client that never joins the channel (a renamed sleep).
class SilentClient {
public:
    explicit SilentClient(const std::filesystem::path& folder, const std::string& name = "VeskStation") {
        PlaceProgram("/bin/sleep", folder, name);
        child_ = std::make_unique<ChildProgram>("echo pid=$$; exec '" + (folder / name).string() + "' 60");
        child_->WaitFor("pid=");
        const std::string out = child_->Output();
        pid_ = static_cast<pid_t>(std::stol(out.substr(out.find("pid=") + 4)));
        // Running once the shell has become it.
        ipc_testing::PumpUntil(
            [&] { return FindProcessIdByName((Utf8ToWide(name) + L".exe").c_str()) != 0; });
    }
    ~SilentClient() { End(); }
    pid_t Pid() const { return pid_; }
    void End() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        pid_ = 0;
        child_->Finish();
    }

private:
    std::unique_ptr<ChildProgram> child_;
    pid_t pid_ = 0;
};

// Ends a client that the program under test started, found by its name.
inline void EndLaunchedClient(const wchar_t* name) {
    if (const win::DWORD pid = FindProcessIdByName(name)) kill(static_cast<pid_t>(pid), SIGTERM);
    ipc_testing::PumpUntil([&] { return FindProcessIdByName(name) == 0; });
}

// The application in this process: started by Start, ended as the program ends.
class ShellFixture {
public:
    ShellFixture() {
        ipc_testing::UsePrivateRuntimeFolder();
        win::desktop::Reset();
        QZBusinessManager::ResetForTesting();
        ResetTrackStateForTesting();
        uicore_testing::InstallTraySkin(prog.bin());
        auto made = std::make_unique<ShellFactory>(log);
        factory = made.get();
        // The ball's case-stock feed and live-schedule requests, as "request <type> mode <mode>".
        auto record = [this](int32_t type, const char* object) {
            factory->onInit[object] = [this, type] {
                QZBusinessManager::GetInstance().RegisterRequestHandler(
                    type, [this, type](std::shared_ptr<DataCoreRequest> request) {
                        log->Add("request " + std::to_string(type) + " mode " +
                                 std::to_string(request->mode));
                        return true;
                    });
            };
        };
        record(kInfomationRequestType, "QZInfomationMgr");
        record(kLiveScheduleRequestType, "QZLiveScheduleMgr");
        pendingFactory_ = std::move(made);
    }
    ~ShellFixture() {
        End();
        ResetTrackStateForTesting();
        QZBusinessManager::ResetForTesting();
    }

    // InitInstance of a fresh application; `commandLine` as the program was started with.
    bool Start(const wchar_t* commandLine = L"") {
        app = std::make_unique<CVeskTrayApp>([this] { return std::move(pendingFactory_); });
        app->m_lpCmdLine = commandLine;
        started_ = app->InitInstance() != FALSE;
        ipc_testing::Pump();
        return started_;
    }
    CVeskTrayDlg& Dialog() { return app->Dialog(); }
    win::HWND Hwnd() { return app->Dialog().GetSafeHwnd(); }
    // The program's end: the dialog goes (when it has not yet), then ExitInstance.
    void End() {
        if (!app) return;
        if (win::IsWindow(Hwnd())) Dialog().DestroyWindow();
        ipc_testing::Pump();
        app->ExitInstance();
        app.reset();
    }
    void Advance(uint64_t ms) {
        clock.Advance(ms);
        ipc_testing::Pump();
    }
    CapturingReporter& Reporter() { return *factory->reporter; }

    testing_support::TempProgramFolder prog;
    testing_support::ManualClock clock;
    testing_support::DebugCapture debug;
    manager_test::Log log = std::make_shared<manager_test::EventLog>();
    ShellFactory* factory = nullptr;
    std::unique_ptr<CVeskTrayApp> app;

private:
    std::unique_ptr<IBusinessFactory> pendingFactory_;
    bool started_ = false;
};

}  // namespace shell_testing

// What the tray program costs while it sits on the desktop, beside the floor of its libraries
// measured in the same run: VeskTray from a demo program folder against the stand-in service in
// its quiet mode (quotes every few seconds, no pushes), and idle_floor (one line of Chinese text
// in a layered window, then sleep). Under Xvfb when it is installed, headless otherwise.
//
// Counters: the time from the start to the first quote the ball painted (first_quote_s, -1 when
// none came), then over the measured span (TRAY_IDLE_SECONDS, default 60) for both programs: CPU
// time as a percentage of one core, resident and peak memory, threads, context switches per
// second (wake-ups), and the ratios tray / floor.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "station/service/demo_folder.h"
#include "station/service/stand_in.h"
#include "station/service/tray_process.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A line of the ball with an index name and a price from the stand-in.
bool IsQuoteLine(const std::string& line) {
    static const std::regex price(R"(\d+\.\d\d)");
    for (const stand_in::DemoStock& index : stand_in::Indexes()) {
        if (line.find(index.name) != std::string::npos && std::regex_search(line, price)) return true;
    }
    return false;
}

int IdleSeconds() {
    const char* v = std::getenv("TRAY_IDLE_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 60;
}

struct Sample {
    stand_in::ProcessFigures start, end;
};

void BM_TrayIdleAgainstFloor(benchmark::State& state) {
    const fs::path work = fs::temp_directory_path() / ("vesk-tray-idle-" + std::to_string(getpid()));
    fs::remove_all(work);
    stand_in::Options quiet;
    quiet.quiet = true;
    stand_in::StandInService service(quiet);
    service.Start();
    std::string error;
    const fs::path folder = work / "program";
    if (!stand_in::CopyTrayProgram(VESK_BIN_DIR, folder, error) ||
        !stand_in::WriteDemoFolder(folder, service.Urls(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> env = {"XDG_STATE_HOME=" + (work / "state").string(),
                                    "XDG_CONFIG_HOME=" + (work / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (work / "run").string(), "VESK_PRINT_TEXTS=1"};
    fs::create_directories(work / "run");
    fs::permissions(work / "run", fs::perms::owner_all);

    stand_in::ChildProcess xvfb;
    std::string display;
    if (OnPath("Xvfb") &&
        xvfb.Start({"/usr/bin/env", "Xvfb", "-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp"}, {}) &&
        xvfb.WaitForLine([](const std::string& l) { return !l.empty(); }, seconds(20), &display)) {
        env.push_back("DISPLAY=:" + display);
        state.SetLabel("Xvfb");
    } else {
        env.push_back("VESK_HEADLESS=1");
        state.SetLabel("headless");
    }

    stand_in::ChildProcess floor, tray;
    for (auto _ : state) {
        if (!floor.Start({VESK_BIN_DIR "/idle_floor"}, env) || !tray.Start({(folder / "VeskTray").string()}, env)) {
            state.SkipWithError("cannot start the programs");
            break;
        }
        std::chrono::steady_clock::time_point painted;
        const bool quoted = tray.WaitForLine(IsQuoteLine, seconds(60), nullptr, &painted);
        state.counters["first_quote_s"] =
            quoted ? std::chrono::duration<double>(painted - tray.Started()).count() : -1.0;
        if (!floor.WaitForLine([](const std::string& l) { return l == "painted"; }, seconds(30))) {
            state.SkipWithError("the floor program did not paint");
            break;
        }
        // Start-up settles before the idle span.
        std::this_thread::sleep_for(seconds(5));
        Sample t, f;
        const int span = IdleSeconds();
        stand_in::ReadProcessFigures(tray.Pid(), t.start);
        stand_in::ReadProcessFigures(floor.Pid(), f.start);
        std::this_thread::sleep_for(seconds(span));
        const bool read = stand_in::ReadProcessFigures(tray.Pid(), t.end) &&
                          stand_in::ReadProcessFigures(floor.Pid(), f.end);
        state.SetIterationTime(span);
        if (!read) {
            state.SkipWithError("a program ended during the measurement");
            break;
        }
        auto put = [&](const std::string& who, const Sample& s) {
            state.counters[who + "_cpu_pct"] = (s.end.cpuSeconds - s.start.cpuSeconds) / span * 100.0;
            state.counters[who + "_rss_kb"] = static_cast<double>(s.end.rssKb);
            state.counters[who + "_peak_kb"] = static_cast<double>(s.end.peakRssKb);
            state.counters[who + "_threads"] = s.end.threads;
            state.counters[who + "_wakeups_per_s"] =
                static_cast<double>(s.end.contextSwitches - std::min(s.end.contextSwitches, s.start.contextSwitches)) /
                span;
        };
        put("tray", t);
        put("floor", f);
        const double floorCpu = std::max(f.end.cpuSeconds - f.start.cpuSeconds, 0.01);
        state.counters["cpu_ratio"] = (t.end.cpuSeconds - t.start.cpuSeconds) / floorCpu;
        state.counters["rss_ratio"] = static_cast<double>(t.end.rssKb) / std::max(f.end.rssKb, 1L);
        state.counters["peak_ratio"] = static_cast<double>(t.end.peakRssKb) / std::max(f.end.peakRssKb, 1L);
    }
    tray.Terminate();
    floor.Terminate();
    xvfb.Terminate();
    service.Stop();
    fs::remove_all(work);
}

BENCHMARK(BM_TrayIdleAgainstFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

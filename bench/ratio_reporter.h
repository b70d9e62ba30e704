// A console reporter that keeps each run's time per iteration and prints, at the end, the
// time of each measured benchmark as a ratio of its baseline from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        const char* measured;
        const char* baseline;
    };
    RatioReporter(std::vector<Pair> pairs, std::string note)
        : pairs_(std::move(pairs)), note_(std::move(note)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        for (const Pair& p : pairs_) {
            const auto a = times_.find(p.measured), b = times_.find(p.baseline);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("ratio %s / %s: %.2f (%s)\n", p.measured, p.baseline, a->second / b->second,
                        note_.c_str());
        }
    }

private:
    std::vector<Pair> pairs_;
    std::string note_;
    std::map<std::string, double> times_;
};

// main() of a ratio benchmark program.
inline int RunRatioBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

// A benchmark program's figures next to their floors: after the usual
// console report, each ratio the program names is printed with its target,
// so the figure a target speaks of needs no arithmetic by hand.
//
// A benchmark's time is that of its one run, or the median of its repeated
// runs (--benchmark_repetitions), which is the figure to quote on a shared
// machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) {
                // Kept in nanoseconds, whatever unit the benchmark reports in.
                nsPerIteration_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                    1e9;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "what: 1.23 us / 4.56 us = 0.27x (target <= 1.0x)", when both ran.
    void printRatio(const char* what, const std::string& measured, const std::string& floor,
                    double target) const {
        const auto m = nsPerIteration_.find(measured), f = nsPerIteration_.find(floor);
        if (m == nsPerIteration_.end() || f == nsPerIteration_.end() || f->second <= 0) return;
        std::printf("%s: %.3f us / %.3f us = %.2fx (target <= %.2fx)\n", what, m->second / 1000.0,
                    f->second / 1000.0, m->second / f->second, target);
    }

  private:
    std::map<std::string, double> nsPerIteration_;
};

// The body of a benchmark program's main: runs what the command line asks
// for, then `printRatios(reporter)`.
template <typename PrintRatios>
int runAndPrintRatios(int argc, char** argv, PrintRatios printRatios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

// One steady-state fountain frame on the in-memory backend, beside its floor
// in the same run: what clearing and copying one whole 800 x 600 page costs.
// The frame should cost no more than that floor.
#include <benchmark/benchmark.h>
#include <facility/cpu_versions.h>
#include <facility/facility.h>
#include <facility/memory.h>
#include <facility/random_block.h>
#include <facility/testing.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fountain.h"
#include "fountain_testing.h"
#include "ratio_reporter.h"

namespace {

constexpr std::size_t pagePixels = 800 * 600;

// The stream is full from frame 1000 on; a few more frames spread the ages.
constexpr int fillFrames = 1200;

// A fountain in its steady state, all 10000 particles in flight, for the
// length of one benchmark.
struct SteadyFountain {
    fountain::Emitter emitter;
    bool ok = false;

    SteadyFountain() {
        facility::memory::reset();
        ok = fountain::startUp(emitter, 1.0) == fountain::StartUp::ok;
        for (int i = 0; ok && i < fillFrames; ++i)
            fountain::runFrame(emitter);
    }
    ~SteadyFountain() {
        fountain::destroy(emitter);
        facility::memory::reset();
    }
    SteadyFountain(const SteadyFountain&) = delete;
    SteadyFountain& operator=(const SteadyFountain&) = delete;
};

// Runs `step` on a steady fountain once per iteration.
template <typename Step>
void runSteady(benchmark::State& state, Step step) {
    SteadyFountain f;
    if (!f.ok) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        step(f.emitter);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = f.emitter.released;
}

void BM_FountainFrame(benchmark::State& state) {
    runSteady(state, [](fountain::Emitter& e) { fountain::runFrame(e); });
}
BENCHMARK(BM_FountainFrame);

// The frame's parts, to see which one a slow frame is made of.
void BM_FountainUpdateOnly(benchmark::State& state) {
    runSteady(state, [](fountain::Emitter& e) { fountain::update(e); });
}
BENCHMARK(BM_FountainUpdateOnly);

void BM_FountainClearDrawFlip(benchmark::State& state) {
    runSteady(state, [](fountain::Emitter& e) {
        facility::clearScreen();
        fountain::draw(e);
        facility::flipPages(-1, -1);
    });
}
BENCHMARK(BM_FountainClearDrawFlip);

// Clearing the work page and copying it to the page shown, timed alone: the
// draw between them, which gives them the stream to clear and copy, is left
// out of the time.
void BM_FountainClearAndFlip(benchmark::State& state) {
    SteadyFountain f;
    if (!f.ok) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        facility::clearScreen();
        benchmark::ClobberMemory();
        const auto cleared = std::chrono::steady_clock::now();
        fountain::draw(f.emitter);
        benchmark::ClobberMemory();
        const auto drawn = std::chrono::steady_clock::now();
        facility::flipPages(-1, -1);
        benchmark::ClobberMemory();
        const auto flipped = std::chrono::steady_clock::now();
        state.SetIterationTime(
            std::chrono::duration<double>((cleared - start) + (flipped - drawn)).count());
    }
}
BENCHMARK(BM_FountainClearAndFlip)->UseManualTime();

// The draw of the 10000 particles alone, on a page that already holds the
// stream.
void BM_FountainDrawOnly(benchmark::State& state) {
    runSteady(state, [](fountain::Emitter& e) { fountain::draw(e); });
}
BENCHMARK(BM_FountainDrawOnly);

// What the frame's 30000 random numbers cost on their own.
void BM_Random01Times30000(benchmark::State& state) {
    facility::seedRandom(1.0);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 30000; ++i)
            sum += facility::random01();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Random01Times30000);

// The same 30000 numbers as one block, as update takes them: looked at as
// jitters, then taken.
void BM_Random01Block30000(benchmark::State& state) {
    facility::seedRandom(1.0);
    std::vector<double> numbers(30000);
    for (auto _ : state) {
        facility::random01PeekJitter(numbers.data(), numbers.size());
        facility::random01Skip(numbers.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Random01Block30000);

void BM_FloorPageMemsetAndMemcpy(benchmark::State& state) {
    std::vector<std::uint32_t> work(pagePixels, 0xFF000000u);
    std::vector<std::uint32_t> shown(pagePixels, 0xFF000000u);
    for (auto _ : state) {
        std::memset(work.data(), 0, pagePixels * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
        std::memcpy(shown.data(), work.data(), pagePixels * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorPageMemsetAndMemcpy);

// The ratio reporter, and the parts of the frame beside their own targets.
class TargetReporter : public bench::RatioReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                us_[run.run_name.function_name] = run.GetAdjustedRealTime() /
                                                  benchmark::GetTimeUnitMultiplier(run.time_unit) *
                                                  1e6;
        }
        RatioReporter::ReportRuns(runs);
    }

    // "what: 1.23 us (target <= 4 us)", when it ran.
    void printTarget(const char* what, const std::string& name, double targetUs) const {
        const auto m = us_.find(name);
        if (m == us_.end()) return;
        std::printf("%s: %.3f us (target <= %.0f us)\n", what, m->second, targetUs);
    }

  private:
    std::map<std::string, double> us_;
};

}  // namespace

// --cpu=avx2 (or portable, sse2, avx) runs the versions a processor of
// that level would, to see the figures of a machine without AVX-512.
bool takeCpuLimit(int& argc, char** argv) {
    const std::pair<const char*, facility::CpuLevel> levels[] = {
        {"--cpu=portable", facility::CpuLevel::portable},
        {"--cpu=sse2", facility::CpuLevel::sse2},
        {"--cpu=avx", facility::CpuLevel::avx},
        {"--cpu=avx2", facility::CpuLevel::avx2},
        {"--cpu=avx512", facility::CpuLevel::avx512}};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cpu=", 6) != 0) continue;
        bool known = false;
        for (const auto& [name, level] : levels) {
            if (std::strcmp(argv[i], name) == 0) {
                facility::limitCpuLevel(level);
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "unknown %s\n", argv[i]);
            return false;
        }
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    return true;
}

int main(int argc, char** argv) {
    if (!takeCpuLimit(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("steady frame / memset and memcpy of a page", "BM_FountainFrame",
                        "BM_FloorPageMemsetAndMemcpy", 0.55);
    reporter.printTarget("30000 numbers in one block", "BM_Random01Block30000", 7);
    reporter.printTarget("update", "BM_FountainUpdateOnly", 22);
    reporter.printTarget("draw", "BM_FountainDrawOnly", 15);
    reporter.printTarget("clear and flip", "BM_FountainClearAndFlip", 10);
    benchmark::Shutdown();
    return 0;
}

// One steady-state fountain frame on the in-memory backend, beside its floor
// in the same run: what clearing and copying one whole 800 x 600 page costs.
// The frame should cost no more than that floor.
#include <benchmark/benchmark.h>
#include <facility/facility.h>
#include <facility/memory.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fountain.h"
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

// The 10000 drawPixel calls alone, on a page that already holds the stream.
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

}  // namespace

int main(int argc, char** argv) {
    return bench::runAndPrintRatios(argc, argv, [](const bench::RatioReporter& r) {
        r.printRatio("steady frame / memset and memcpy of a page", "BM_FountainFrame",
                     "BM_FloorPageMemsetAndMemcpy", 1.0);
    });
}

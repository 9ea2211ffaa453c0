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

void BM_FountainFrame(benchmark::State& state) {
    facility::memory::reset();
    fountain::Emitter emitter;
    if (fountain::startUp(emitter, 1.0) != fountain::StartUp::ok) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (int i = 0; i < fillFrames; ++i)
        fountain::runFrame(emitter);
    for (auto _ : state) {
        fountain::runFrame(emitter);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = emitter.released;
    fountain::destroy(emitter);
    facility::memory::reset();
}
BENCHMARK(BM_FountainFrame);

// The frame's two halves, to see which one a slow frame is made of.
void BM_FountainUpdateOnly(benchmark::State& state) {
    facility::memory::reset();
    fountain::Emitter emitter;
    fountain::startUp(emitter, 1.0);
    for (int i = 0; i < fillFrames; ++i)
        fountain::runFrame(emitter);
    for (auto _ : state) {
        fountain::update(emitter);
        benchmark::ClobberMemory();
    }
    fountain::destroy(emitter);
    facility::memory::reset();
}
BENCHMARK(BM_FountainUpdateOnly);

void BM_FountainClearDrawFlip(benchmark::State& state) {
    facility::memory::reset();
    fountain::Emitter emitter;
    fountain::startUp(emitter, 1.0);
    for (int i = 0; i < fillFrames; ++i)
        fountain::runFrame(emitter);
    for (auto _ : state) {
        facility::clearScreen();
        fountain::draw(emitter);
        facility::flipPages(-1, -1);
        benchmark::ClobberMemory();
    }
    fountain::destroy(emitter);
    facility::memory::reset();
}
BENCHMARK(BM_FountainClearDrawFlip);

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

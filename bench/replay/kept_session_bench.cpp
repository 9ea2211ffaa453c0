// The session a desktop run keeps in memory for F9, over ten hours of play:
// its size and the room its buffer takes, as counters (MB), and the cost of
// a frame recorded. Arena: 60 frames a second with the keys changing every
// few frames (as a player flies: 5 to 44 frames a run) or every other frame
// (a player who never stops tapping); the fountain: its one run, frames as
// fast as they come (the size does not depend on how many), checked every
// two seconds of play. Target: a few MB for ten hours.
#include <cstdint>
#include <random>

#include <benchmark/benchmark.h>

#include "run_recorder.h"

namespace {

constexpr double tenHours = 10.0 * 3600.0;

void report(benchmark::State& state, const session::Recording& kept, std::int64_t frames) {
    state.counters["MB"] = static_cast<double>(kept.memory.size()) / 1e6;
    state.counters["room_MB"] = static_cast<double>(kept.memory.capacity()) / 1e6;
    state.counters["frames"] = static_cast<double>(frames);
    state.SetItemsProcessed(state.iterations() * frames);
}

// Arena-like play: `shortest` to `shortest + spread - 1` frames a run.
void keptArena(benchmark::State& state, int shortest, int spread) {
    const int choices[][3] = {{72, 77, 0}, {72, 75, 0}, {57, 0, 0}, {50, 72, 0},
                              {77, 57, 0}, {3, 0, 0},   {2, 72, 0}, {0, 0, 0}};
    const std::int64_t frames = static_cast<std::int64_t>(tenHours * 60.0);
    session::Recording kept;
    for (auto _ : state) {
        kept = {};
        session::keepInMemory(kept, "arena", session::keptCheckInterval);
        session::startRecording(kept, "arena", "splitmix64-counter", 5.0, 1, 0.0);
        std::mt19937 random(7);
        session::KeySet keys;
        int left = 0;
        for (std::int64_t frame = 1; frame <= frames; ++frame) {
            if (left-- == 0) {
                keys = {};
                for (int code : choices[random() % 8])
                    if (code != 0) keys.set(code);
                left = shortest + static_cast<int>(random() % spread) - 1;
            }
            if (session::recordFrame(kept, keys, frame / 60.0, false)) {
                session::recordCheck(kept, static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15u);
            }
        }
        benchmark::DoNotOptimize(kept.memory.data());
    }
    report(state, kept, frames);
}

void BM_KeptArenaTenHours(benchmark::State& state) {
    keptArena(state, 5, 40);
}
void BM_KeptArenaTenHoursTapping(benchmark::State& state) {
    keptArena(state, 2, 1);
}

void BM_KeptFountainTenHours(benchmark::State& state) {
    const std::int64_t frames = static_cast<std::int64_t>(tenHours * 600.0);
    session::Recording kept;
    const session::KeySet none;
    for (auto _ : state) {
        kept = {};
        session::keepInMemory(kept, "fountain", session::keptCheckInterval);
        session::startRecording(kept, "fountain", "splitmix64-counter", 5.0, 1, 0.0);
        for (std::int64_t frame = 1; frame <= frames; ++frame) {
            if (session::recordFrame(kept, none, frame / 600.0, false)) {
                session::recordCheck(kept, static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15u);
            }
        }
        benchmark::DoNotOptimize(kept.memory.data());
    }
    report(state, kept, frames);
}

BENCHMARK(BM_KeptArenaTenHours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeptArenaTenHoursTapping)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeptFountainTenHours)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

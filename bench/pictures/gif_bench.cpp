// Ten seconds of the arena flying (Up and Right held, 600 frames) drawn by
// the game on the in-memory backend, then encoded as a clip at scale 1 and
// 2. Counters: frames encoded a second, and the clip's bytes.
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include <facility/facility.h>
#include <facility/memory.h>
#include <pictures/gif.h>

#include "arena_testing.h"
#include "world.h"

namespace {

constexpr int clipFrames = 600;
constexpr int upKey = 72;
constexpr int rightKey = 77;

struct Pages {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint32_t>> frames;
};

// The pages a replay would dump, frame by frame, as in the arena's replay.
const Pages& flyingArena() {
    static const Pages pages = [] {
        Pages p;
        facility::memory::reset();
        facility::openScreen(640, 480, 32, 2, 1, 0);
        arena::setUpWorld(3.0);
        p.width = facility::screenWidth();
        p.height = facility::screenHeight();
        for (int frame = 1; frame <= clipFrames; ++frame) {
            facility::memory::releaseKeys();
            facility::memory::setKey(upKey, true);
            facility::memory::setKey(rightKey, true);
            arena::frameWork();
            const std::uint32_t* page = facility::memory::pagePixels(arena::workPage ^ 1);
            p.frames.emplace_back(page, page + std::size_t(p.width) * p.height);
            arena::pace();
        }
        return p;
    }();
    return pages;
}

void BM_FlyingArenaClip(benchmark::State& state) {
    const Pages& pages = flyingArena();
    const int scale = static_cast<int>(state.range(0));
    long bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::tmpfile();
        pictures::GifWriter gif;
        std::string error;
        bool ok = gif.start(file, pages.width, pages.height, scale, error);
        for (int n = 1; ok && n <= clipFrames; ++n)
            ok = gif.add(pages.frames[n - 1].data(), pictures::clipSlotCentiseconds, error);
        ok = ok && gif.finish(error);
        if (!ok) state.SkipWithError(error.c_str());
        std::fseek(file, 0, SEEK_END);
        bytes = std::ftell(file);
        std::fclose(file);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(clipFrames) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["clip_bytes"] = double(bytes);
}
BENCHMARK(BM_FlyingArenaClip)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

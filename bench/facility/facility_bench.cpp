// The facility's costs next to their floors, at 800 x 600.
//
//   clearScreen   vs memset of one page     (target <= 1.1x)
//   flipPages     vs memcpy of one page     (target <= 1.1x)
//     both of a page drawn on all over, so that nothing can be skipped
//   clearScreen and flipPages of a page holding a game's frame (80 stars of
//     3 x 3, a filled circle of radius 40, the 13 texts of the arena's
//     read-outs) vs the same of the whole page (<= 0.3x)
//   10000 drawPixel on a page not shown vs 10000 stores by index (<= 4x)
//   drawLine across the page vs lines with both ends 1e9 away (<= 1x): one
//     that misses the page, and the same diagonal as the one across
//   and drawCircle, drawText, random01 on their own. The ratios are printed
//   after the report.
//   The changed region the display thread takes of an arena frame at
//   640 x 480, with the caches warm and with them evicted first (as they are
//   after the program's own frame); its counters give the rectangles and
//   their area in pixels.
//
// On a shared machine, compare medians of interleaved repetitions:
//   facility_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                  --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "facility/facility.h"
#include "facility/memory.h"
#include "platform.h"
#include "ratio_reporter.h"

namespace {

using namespace facility;

constexpr int width = 800, height = 600;
constexpr std::size_t pageBytes = std::size_t(width) * height * sizeof(std::uint32_t);

// 800 x 600, drawing on page 1 while page 0 is shown, as the fountain does.
void openPages() {
    memory::reset();
    if (openScreen(width, height, 32, 2, 0, 0) != 0) std::abort();
    setPages(1, 0);
}

// Every row drawn on: the whole page may differ from the background, so
// nothing can be skipped.
void drawAllOver() {
    for (int y = 0; y < height; ++y)
        drawLine(0, float(y), width - 1, float(y), 0xFFFFFFFFu);
}

// The thirteen read-outs of a game frame, as the arena draws them.
void drawReadouts() {
    const struct {
        float x, y;
        const char* text;
    } texts[] = {
        {77, 40, "0"},
        {69, 114, "180"},
        {114, 76, "90"},
        {23, 76, "270"},
        {12, 200, "1 - AI On"},
        {12, 210, "2 - AI Off"},
        {320, 10, "Main object's angle:359"},
        {320, 30, "CameraX:680.2501"},
        {320, 40, "CameraY:-1240.5"},
        {320, 50, "mainX:1000.25"},
        {320, 60, "mainY:999.9999"},
        {320, 70, "camera_xinertia:-0.4000001"},
        {320, 80, "camera_yinertia:1.25"},
    };
    for (const auto& t : texts)
        drawText(t.x, t.y, t.text, 0xFF0275BEu);
}

// What a frame of the arena leaves on a page: stars scattered over it, a
// planet, and the read-outs.
void drawFrame() {
    std::mt19937 rng(11);
    for (int i = 0; i < 80; ++i) {
        const int x = int(rng() % (width - 2)), y = int(rng() % (height - 2));
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                drawPixel(float(x + dx), float(y + dy), 0xFFFFFFFFu);
    }
    drawCircle(500, 350, 40, 0xFF00FF00u, 0, 0, 6.283186f, true);
    drawReadouts();
}

// A clear takes away what it clears, so the page is drawn on again before
// each one, outside the time measured; its floor is a memset of the same
// page, just drawn on in the same way.
template <typename Draw, typename Clear>
void timeClears(benchmark::State& state, Draw draw, Clear clear) {
    openPages();
    for (auto _ : state) {
        draw();
        const auto start = std::chrono::steady_clock::now();
        clear();
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_MemsetPage(benchmark::State& state) {
    timeClears(state, drawAllOver, [] {
        std::memset(const_cast<std::uint32_t*>(memory::pagePixels(1)), 0, pageBytes);
    });
    state.SetBytesProcessed(state.iterations() * pageBytes);
}
BENCHMARK(BM_MemsetPage)->UseManualTime();

void BM_ClearScreenWholePage(benchmark::State& state) {
    timeClears(state, drawAllOver, clearScreen);
    state.SetBytesProcessed(state.iterations() * pageBytes);
}
BENCHMARK(BM_ClearScreenWholePage)->UseManualTime();

void BM_ClearScreenFrame(benchmark::State& state) {
    timeClears(state, drawFrame, clearScreen);
}
BENCHMARK(BM_ClearScreenFrame)->UseManualTime();

void BM_MemcpyPage(benchmark::State& state) {
    std::vector<std::uint32_t> from(std::size_t(width) * height, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pageBytes);
}
BENCHMARK(BM_MemcpyPage);

// A flip leaves the work page as it was, so one drawing serves them all.
void BM_FlipPagesWholePage(benchmark::State& state) {
    openPages();
    drawAllOver();
    for (auto _ : state) {
        flipPages();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pageBytes);
}
BENCHMARK(BM_FlipPagesWholePage);

void BM_FlipPagesFrame(benchmark::State& state) {
    openPages();
    drawFrame();
    for (auto _ : state) {
        flipPages();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlipPagesFrame);

constexpr int pixelCount = 10000;

// Points spread over the page, as floats for drawPixel and as indices for
// the floor.
struct Points {
    std::vector<float> x, y;
    std::vector<std::uint32_t> index;
    Points() {
        std::mt19937 rng(3);
        for (int i = 0; i < pixelCount; ++i) {
            const int px = int(rng() % width), py = int(rng() % height);
            x.push_back(float(px));
            y.push_back(float(py));
            index.push_back(std::uint32_t(py * width + px));
        }
    }
};

void BM_StorePixelsByIndex(benchmark::State& state) {
    const Points points;
    std::vector<std::uint32_t> page(std::size_t(width) * height);
    std::uint32_t* pixels = page.data();
    for (auto _ : state) {
        for (int i = 0; i < pixelCount; ++i) {
            pixels[points.index[i]] = 0x00FFFFFFu;
            benchmark::DoNotOptimize(pixels);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixelCount);
}
BENCHMARK(BM_StorePixelsByIndex);

void BM_DrawPixelNotShown(benchmark::State& state) {
    const Points points;
    openPages();
    for (auto _ : state) {
        for (int i = 0; i < pixelCount; ++i)
            drawPixel(points.x[i], points.y[i], 0x00FFFFFFu);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixelCount);
}
BENCHMARK(BM_DrawPixelNotShown);

void BM_DrawLineAcross(benchmark::State& state) {
    openPages();
    for (auto _ : state) {
        drawLine(0, 0, width - 1, height - 1, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLineAcross);

// The same diagonal with both ends 1e9 beyond the page.
void BM_DrawLineFarEndsAcross(benchmark::State& state) {
    openPages();
    const float slope = float(height - 1) / float(width - 1);
    for (auto _ : state) {
        drawLine(-1e9f, -1e9f * slope, 1e9f, 1e9f * slope, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLineFarEndsAcross);

void BM_DrawLineFarEndsMissing(benchmark::State& state) {
    openPages();
    for (auto _ : state) {
        drawLine(-1e9f, -1e9f, 1e9f, -2e9f, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLineFarEndsMissing);

void BM_DrawCircleFilled40(benchmark::State& state) {
    openPages();
    for (auto _ : state) {
        drawCircle(400, 300, 40, 0xFF00FF00u, 0, 0, 6.283186f, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawCircleFilled40);

void BM_DrawText20(benchmark::State& state) {
    openPages();
    for (auto _ : state) {
        drawText(10, 10, "Main object's angle:", 0xFF0275BEu);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawText20);

void BM_Random01(benchmark::State& state) {
    seedRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(random01());
}
BENCHMARK(BM_Random01);

// An arena frame as the page shown marks it at 640 x 480: 80 stars of
// 3 x 3, 20 small triangles of lines, the read-outs and a planet.
void markArenaFrame() {
    constexpr int w = 640, h = 480;
    std::mt19937 rng(5);
    for (int i = 0; i < 80; ++i) {
        const int x = int(rng() % (w - 2)), y = int(rng() % (h - 2));
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                drawPixel(float(x + dx), float(y + dy), 0xFFFFFFFFu);
    }
    for (int i = 0; i < 20; ++i) {
        const double cx = double(20 + rng() % (w - 40)), cy = double(20 + rng() % (h - 40));
        const double turn = double(rng() % 628) / 100.0;
        float px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            const double a = turn + k * 2.0943951023931953;
            px[k] = float(cx + 10.0 * std::cos(a));
            py[k] = float(cy + 10.0 * std::sin(a));
        }
        for (int k = 0; k < 3; ++k)
            drawLine(px[k], py[k], px[(k + 1) % 3], py[(k + 1) % 3], 0xFFFF0000u);
    }
    drawCircle(420, 300, 40, 0xFF00FF00u, 0, 0, 6.283186f, true);
    drawReadouts();
}

// Marks the frame on the page shown, then times taking the region;
// `evict` first touches more memory than the caches hold.
void timeRegion(benchmark::State& state, bool evict) {
    memory::reset();
    if (openScreen(640, 480, 32, 2, 0, 0) != 0) std::abort();
    setPages(0, 0);
    std::vector<std::uint8_t> other(std::size_t(4) << 20);
    detail::ChangedRegion region;
    detail::takeChangedRegion(region);  // the whole page, after opening
    long area = 0;
    for (auto _ : state) {
        lockScreen();
        markArenaFrame();
        unlockScreen(1, 0);  // no rows besides the tiles drawn on
        if (evict) {
            for (std::size_t i = 0; i < other.size(); i += 64)
                other[i] = std::uint8_t(other[i] + 1);
            benchmark::ClobberMemory();
        }
        const std::lock_guard<std::mutex> hold(detail::screenMutex());
        const auto start = std::chrono::steady_clock::now();
        detail::takeChangedRegion(region);
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    for (int i = 0; i < region.count; ++i) {
        const detail::Rect& r = region.rects[i];
        area += long(r.x1 - r.x0 + 1) * long(r.y1 - r.y0 + 1);
    }
    state.counters["rects"] = region.count;
    state.counters["area"] = double(area);
}

void BM_TakeChangedRegionArena(benchmark::State& state) {
    timeRegion(state, false);
}
BENCHMARK(BM_TakeChangedRegionArena)->UseManualTime();

void BM_TakeChangedRegionArenaEvicted(benchmark::State& state) {
    timeRegion(state, true);
}
BENCHMARK(BM_TakeChangedRegionArenaEvicted)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runAndPrintRatios(argc, argv, [](const bench::RatioReporter& r) {
        r.printRatio("clearScreen / memset, whole page", "BM_ClearScreenWholePage", "BM_MemsetPage",
                     1.1);
        r.printRatio("flipPages / memcpy, whole page", "BM_FlipPagesWholePage", "BM_MemcpyPage",
                     1.1);
        r.printRatio("clearScreen, a frame's page / the whole page", "BM_ClearScreenFrame",
                     "BM_ClearScreenWholePage", 0.3);
        r.printRatio("flipPages, a frame's page / the whole page", "BM_FlipPagesFrame",
                     "BM_FlipPagesWholePage", 0.3);
        r.printRatio("10000 drawPixel / 10000 stores by index", "BM_DrawPixelNotShown",
                     "BM_StorePixelsByIndex", 4.0);
        r.printRatio("line with far ends off the page / line across", "BM_DrawLineFarEndsMissing",
                     "BM_DrawLineAcross", 1.0);
        r.printRatio("line with far ends, crossing the page / line across",
                     "BM_DrawLineFarEndsAcross", "BM_DrawLineAcross", 1.0);
    });
}

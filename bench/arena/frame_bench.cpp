// One whole frame of the game (everything but the sleep) in a busy arena:
// all 20 craft alive and steering, 50 shots in flight, the fire and thrust
// keys held. Next to it one clearScreen of the whole 640 x 480 page, the
// floor any frame pays. Heap allocations made inside a frame are counted by replacing
// the global operator new of this program.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include <benchmark/benchmark.h>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_testing.h"
#include "ratio_reporter.h"
#include "world.h"

namespace {

std::atomic<long> allocations{0};

void* countedAlloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Everything a frame changes, so that every timed frame starts alike.
struct Snapshot {
    arena::GameObject enemies[arena::enemyCount + 1];
    arena::GameObject shots[arena::shotCount + 1];
    float mainX, mainY, mainAngle;
    std::int32_t mainAngleDeg, mainFireDelay, aiEnabled, workPage;
    arena::CameraUnit cameraX, cameraY;
    float xInertia, yInertia;
};

Snapshot busyArena;

void save(Snapshot& s) {
    std::memcpy(s.enemies, arena::enemies, sizeof s.enemies);
    std::memcpy(s.shots, arena::shots, sizeof s.shots);
    s.mainX = arena::mainX;
    s.mainY = arena::mainY;
    s.mainAngle = arena::mainAngle;
    s.mainAngleDeg = arena::mainAngleDeg;
    s.mainFireDelay = arena::mainFireDelay;
    s.aiEnabled = arena::aiEnabled;
    s.workPage = arena::workPage;
    s.cameraX = arena::CameraX;
    s.cameraY = arena::CameraY;
    if constexpr (!arena::lockedCamera) {
        s.xInertia = arena::camera_xinertia;
        s.yInertia = arena::camera_yinertia;
    }
}

void restore(const Snapshot& s) {
    std::memcpy(arena::enemies, s.enemies, sizeof s.enemies);
    std::memcpy(arena::shots, s.shots, sizeof s.shots);
    arena::mainX = s.mainX;
    arena::mainY = s.mainY;
    arena::mainAngle = s.mainAngle;
    arena::mainAngleDeg = s.mainAngleDeg;
    arena::mainFireDelay = s.mainFireDelay;
    arena::aiEnabled = s.aiEnabled;
    arena::workPage = s.workPage;
    arena::CameraX = s.cameraX;
    arena::CameraY = s.cameraY;
    if constexpr (!arena::lockedCamera) {
        arena::camera_xinertia = s.xInertia;
        arena::camera_yinertia = s.yInertia;
    }
}

// Craft in a ring around the ship, on screen and within reach of their AI
// and of the homing missiles; shots of every kind in flight between them.
void setUpBusyArena() {
    facility::memory::reset();
    arena::zeroState();
    arena::startUp(1.0);
    arena::frameWork();  // settles the camera
    for (int i = 1; i <= arena::enemyCount; ++i) {
        arena::GameObject& e = arena::enemies[i];
        const double a = i * 6.283186 / arena::enemyCount;
        e.x = static_cast<float>(arena::mainX + 150.0 * std::sin(a));
        e.y = static_cast<float>(arena::mainY - 110.0 * std::cos(a));
        e.alive = 1;
        e.fireDelay = i % 3;
    }
    const int kinds[] = {1, 2, 5};
    for (int i = 1; i <= arena::shotCount; ++i) {
        arena::GameObject& s = arena::shots[i];
        const double a = i * 6.283186 / arena::shotCount;
        s.x = static_cast<float>(arena::mainX + 60.0 * std::sin(a));
        s.y = static_cast<float>(arena::mainY - 60.0 * std::cos(a));
        s.angle = static_cast<float>(a);
        s.kind = kinds[i % 3];
        s.speed = 4.0f;
        s.turnRate = 4.0f;
        s.life = 40;
    }
    arena::aiEnabled = 1;
    facility::memory::releaseKeys();
    for (int code : {arena::keyThrust, arena::keyRight, arena::keyShot}) {
        facility::memory::setKey(code, true);
    }
    save(busyArena);
}

// The facility clears only the tiles of a page that were drawn on, so the
// floor is the clear of a page drawn on all over: a line along every row of
// tiles, drawn before the clock starts.
void coverWholePage() {
    for (int y = 0; y < 480; y += 8)
        facility::drawLine(0, float(y), 639, float(y), 0xFFFFFFFFu);
}

double timedClear() {
    coverWholePage();
    const auto start = std::chrono::steady_clock::now();
    facility::clearScreen();
    benchmark::ClobberMemory();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double secondsPerClear() {
    constexpr int clears = 200;
    double total = 0;
    for (int i = 0; i < clears; ++i)
        total += timedClear();
    return total / clears;
}

void BM_Frame(benchmark::State& state) {
    setUpBusyArena();
    long allocated = 0;
    for (auto _ : state) {
        restore(busyArena);  // a few kilobytes: small next to the frame
        const long before = allocations.load(std::memory_order_relaxed);
        arena::frameWork();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::ClobberMemory();
    }
    const double perFrame = state.iterations() > 0 ? 1.0 / state.iterations() : 0.0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocated) * perFrame;
    // The same frame as a multiple of one clearScreen, measured alongside.
    restore(busyArena);
    const auto start = std::chrono::steady_clock::now();
    constexpr int frames = 100;
    for (int i = 0; i < frames; ++i) {
        restore(busyArena);
        arena::frameWork();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.counters["x_clearScreen"] = took.count() / frames / secondsPerClear();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_ClearScreen(benchmark::State& state) {
    facility::memory::reset();
    facility::openScreen(640, 480, 32, 2, 1, 0);
    facility::setPages(0, 1);
    for (auto _ : state)
        state.SetIterationTime(timedClear());
}
BENCHMARK(BM_ClearScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runAndPrintRatios(argc, argv, [](const bench::RatioReporter& r) {
        r.printRatio("frame / clearScreen of the page", "BM_Frame", "BM_ClearScreen", 3.0);
    });
}

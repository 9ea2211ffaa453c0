// The fountain's frame loop on the SDL2 backend, its display thread running
// beside it: frames per second and CPU seconds per frame once the stream is
// full. Usage: fountain_sdl_bench [FRAMES]
#include <facility/facility.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include "fountain.h"

namespace {

constexpr int fillFrames = 1200;

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 2000;
    if (argc > 1) {
        const char* end = argv[1] + std::strlen(argv[1]);
        auto [at, ec] = std::from_chars(argv[1], end, frames);
        if (ec != std::errc() || at != end || frames < 1) {
            std::fprintf(stderr, "usage: fountain_sdl_bench [FRAMES >= 1]\n");
            return 2;
        }
    }
    static fountain::Emitter emitter;
    if (fountain::startUp(emitter, std::nullopt) != fountain::StartUp::ok) {
        std::fprintf(stderr, "fountain_sdl_bench: start-up failed (no display?)\n");
        return 1;
    }
    for (int i = 0; i < fillFrames; ++i)
        fountain::runFrame(emitter);

    const double processBefore = cpuSeconds(RUSAGE_SELF);
    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        fountain::runFrame(emitter);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const double process = cpuSeconds(RUSAGE_SELF) - processBefore;
    const double thread = cpuSeconds(RUSAGE_THREAD) - threadBefore;

    std::printf("fountain on SDL2: %d frames with %d particles in %.3f s\n", frames,
                emitter.released, wall.count());
    std::printf("  %.0f frames per second, %.1f us wall per frame\n", frames / wall.count(),
                wall.count() / frames * 1e6);
    std::printf("  CPU seconds per frame: %.6f both threads, %.6f program thread\n",
                process / frames, thread / frames);
    facility::closeScreen();
    return 0;
}

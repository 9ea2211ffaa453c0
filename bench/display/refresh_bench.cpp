// What the display thread spends on showing a whole newly visible page: the
// copy under the lock and the present after it, in CPU time of the display
// side's threads. Run it in an X server (the CTest entry starts Xvfb).
//
//   refresh_bench [--full] [--seconds S] [--width W --height H]
//
// The page is switched every 20 ms, so each switch is one whole-page refresh
// among idle ticks; the idle ticks are measured first and taken off.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "facility/facility.h"

namespace {

using Clock = std::chrono::steady_clock;

std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
        }
        closedir(dir);
    }
    return ids;
}

// CPU seconds of the given threads of this process. Linux names a thread's
// CPU clock by its id, the way pthread_getcpuclockid does.
double cpuSeconds(const std::set<int>& ids) {
    double total = 0;
    for (const int id : ids) {
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(id) << 3) | 6);
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            total += static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    }
    return total;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    double seconds = 2.0;
    int width = 640, height = 480;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
            width = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc) {
            height = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--full] [--seconds S] [--width W --height H]\n",
                         argv[0]);
            return 2;
        }
    }

    const std::set<int> before = threadIds();
    if (facility::openScreen(width, height, 32, 2, full ? 1 : 0, 0) != 0) {
        std::fprintf(stderr, "refresh_bench: no display to open a window on\n");
        return 1;
    }
    std::set<int> display;
    for (const int id : threadIds()) {
        if (before.count(id) == 0) display.insert(id);
    }

    // Two different full pages, so that every switch changes every pixel.
    for (int page = 0; page < 2; ++page) {
        facility::setPages(page, 0);
        for (int y = 0; y < height; ++y) {
            facility::drawLine(0, y, width - 1, y,
                               0xFF000000u | ((y * 255 / height) << (8 * page)));
        }
    }
    facility::setPages(0, 0);
    facility::sleepMs(100);

    const double idleSeconds = seconds / 2;
    Clock::time_point start = Clock::now();
    double cpu = cpuSeconds(display);
    facility::sleepMs(static_cast<int>(idleSeconds * 1000));
    const double idleWall = secondsSince(start);
    const double idleRate = (cpuSeconds(display) - cpu) / idleWall;

    int refreshes = 0;
    start = Clock::now();
    cpu = cpuSeconds(display);
    while (secondsSince(start) < seconds) {
        ++refreshes;
        facility::setPages(0, refreshes % 2);
        facility::sleepMs(20);
    }
    const double busyWall = secondsSince(start);
    const double busyCpu = cpuSeconds(display) - cpu;
    const double perRefresh = (busyCpu - idleRate * busyWall) / refreshes;

    std::printf("display: %dx%d %s, %zu display-side thread(s)\n", width, height,
                full ? "full screen" : "window", display.size());
    std::printf("idle ticks:          %.4f ms CPU per second (%.1f us per 10 ms tick)\n",
                idleRate * 1e3, idleRate * 1e4);
    std::printf(
        "whole-page refresh:  %.4f ms CPU (copy and present, %d refreshes, idle taken off)\n",
        perRefresh * 1e3, refreshes);
    // A loaded machine only makes the figure larger: it is reported against
    // its target rather than failing the run.
    constexpr double targetMs = 0.5;
    std::printf("target:              %.1f ms for a 640x480 window: %s\n", targetMs,
                perRefresh * 1e3 <= targetMs ? "met" : "missed");
    facility::closeScreen();
    return 0;
}

// The arena program as its main routine runs it, on the SDL2 backend in a
// real X server, with every frame timed and Up and Right held down as a
// player flying would. It reports the frame period against what the pacing
// rule gives for the frame's measured work, the CPU time of the whole
// process (the program's thread and the display thread) and of the X server,
// its resident memory, and how often the display thread presented.
//
//   program_bench_arena [--seconds S] [--check] [--hold KEYS]
//                       [--server-pid PID]
//
// Every run fails (1) when the measurement cannot be made (too few frames,
// the held keys never read down) or shows a fault that no load can cause:
// a frame shorter than the pacing rule gives it, or more presents than
// frames. The timing and CPU targets are what a machine's load moves: they
// are printed in every run, and --check makes a missed one the exit status
// too, for the bench's own runs on a quiet machine. Beside them each run
// prints how late a thread that only sleeps, beside the program, wakes up.
// --hold names the keys held (xdotool's names, "Up Right" unless given; ""
// holds none). The X server is the Xvfb serving DISPLAY unless --server-pid
// names it; its screen size picks the CPU targets. With FACILITY_RENDER=gpu
// the CPU figures are reported only.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arena_testing.h"
#include "facility/facility.h"
#include "world.h"

// Every present of the display thread passes through here on its way to SDL.
namespace {
std::atomic<long> presents{0};

template <typename F>
F realSdl(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

struct SDL_Window;
struct SDL_Rect;
struct SDL_Renderer;
extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto real = realSdl<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    presents.fetch_add(1, std::memory_order_relaxed);
    return real(window);
}
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int n) {
    static const auto real =
        realSdl<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    presents.fetch_add(1, std::memory_order_relaxed);
    return real(window, rects, n);
}
extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = realSdl<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    presents.fetch_add(1, std::memory_order_relaxed);
    real(renderer);
}

namespace {

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A "VmRSS:"-style line of /proc/self/status, in KiB.
long statusKiB(const char* field) {
    long value = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0) value = std::strtol(line + n, nullptr, 10);
        std::fclose(f);
    }
    return value;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(std::ceil(q * v.size())) - 1);
    return v[i];
}

// The command line of process `pid`, its arguments apart.
std::vector<std::string> commandLine(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

// The Xvfb whose arguments name our DISPLAY (as xvfb-run starts it), or 0.
long findServer() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return 0;
    long found = 0;
    if (DIR* dir = opendir("/proc")) {
        while (const dirent* entry = readdir(dir)) {
            const long pid = std::strtol(entry->d_name, nullptr, 10);
            if (pid <= 0) continue;
            const std::vector<std::string> args = commandLine(pid);
            if (args.empty() || args[0].find("Xvfb") == std::string::npos) continue;
            for (const std::string& a : args)
                if (a == display) found = pid;
        }
        closedir(dir);
    }
    return found;
}

// CPU seconds of another process, from its /proc stat (user + system).
double processCpuSeconds(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The size of the X server's screen 0, from its "-screen 0 WxHxD" argument.
bool serverScreen(long pid, int& width, int& height) {
    const std::vector<std::string> args = commandLine(pid);
    for (std::size_t i = 0; i + 2 < args.size(); ++i)
        if (args[i] == "-screen" && args[i + 1] == "0")
            return std::sscanf(args[i + 2].c_str(), "%dx%d", &width, &height) == 2;
    return false;
}

// The CPU targets, in % of one core, for the screen the program fills.
struct CpuTargets {
    int width, height;
    double program, server;
};
const CpuTargets cpuTargets[] = {
    {640, 480, 2.0, 1.2},
    {1920, 1080, 4.0, 4.0},
    {3840, 2160, 8.0, 8.0},
};

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

struct Target {
    const char* what;
    double value, limit;
};

// The machine's own lateness, measured beside the program: a thread that
// only sleeps a frame's worth at a time and notes how late each wake-up is.
// A shared machine that wakes this thread late wakes the program late too,
// and that is no fault of the pacing. The thread is the bench's, not the
// program's: its own CPU time (about 60 wake-ups a second) is taken out of
// the process's.
class WakeFloor {
  public:
    WakeFloor()
        : thread_([this] {
              using clock = std::chrono::steady_clock;
              constexpr auto nap = std::chrono::microseconds(16000);
              const double cpuBefore = cpuSeconds(RUSAGE_THREAD);
              while (!stop_.load()) {
                  const auto before = clock::now();
                  std::this_thread::sleep_for(nap);
                  late_.push_back(
                      std::chrono::duration<double>(clock::now() - before - nap).count());
              }
              cpu_ = cpuSeconds(RUSAGE_THREAD) - cpuBefore;
          }) {}
    // Stops the thread; the wake-ups' lateness, in seconds.
    std::vector<double> finish() {
        stop_.store(true);
        thread_.join();
        return late_;
    }
    // After finish: the CPU seconds the thread took.
    double cpu() const { return cpu_; }

  private:
    std::atomic<bool> stop_{false};
    std::vector<double> late_;
    double cpu_ = 0;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    bool check = false;
    std::string hold = "Up Right";
    long server = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
            hold = argv[++i];
        } else if (std::strcmp(argv[i], "--server-pid") == 0 && i + 1 < argc) {
            server = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--check] [--hold KEYS] [--server-pid PID]\n",
                         argv[0]);
            return 2;
        }
    }

    arena::startUp();
    // The first frames go to mapping the window; they do not count.
    constexpr int warmUp = 30;
    for (int i = 0; i < warmUp; ++i)
        arena::runFrame();
    if (server == 0) server = findServer();
    int screenW = 0, screenH = 0;
    if (server != 0) serverScreen(server, screenW, screenH);
    if (!hold.empty()) {
        // Keys go to the window with the focus; no window manager gives it.
        const std::string pid = std::to_string(getpid());
        if (!run("xdotool search --sync --onlyvisible --pid " + pid +
                 " --class . windowfocus --sync %1") ||
            !run("xdotool keydown " + hold)) {
            std::fprintf(stderr, "could not hold %s with xdotool\n", hold.c_str());
            return 1;
        }
        // Until the program reads every key held down: how soon the X
        // server's events reach it is the machine's.
        std::istringstream names(hold);
        const auto wanted = std::distance(std::istream_iterator<std::string>(names),
                                          std::istream_iterator<std::string>());
        const double given = facility::clockSeconds();
        int held = 0;
        for (int i = 0; i < warmUp || (held < wanted && facility::clockSeconds() - given < 10.0);
             ++i) {
            arena::runFrame();
            held = 0;
            for (int code = 0; code < 128; ++code)
                held += facility::keyDown(code) != 0;
        }
        std::printf("keys read down   %d\n", held);
        if (held < wanted) {
            std::fprintf(stderr, "the program read %d of the %ld keys held (%s) down\n", held,
                         static_cast<long>(wanted), hold.c_str());
            return 1;
        }
    }

    std::vector<double> starts, work, rule;
    const long presentsBefore = presents.load();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF), mainCpuBefore = cpuSeconds(RUSAGE_THREAD);
    const double serverBefore = server != 0 ? processCpuSeconds(server) : 0;
    WakeFloor floor;
    const double begin = facility::clockSeconds();
    bool escape = false;
    while (!escape && facility::clockSeconds() - begin < seconds) {
        // What arena::runFrame does, with the clock read between its parts.
        arena::frameWork();
        const double workEnd = facility::clockSeconds();
        arena::pace();
        escape = arena::escapeHeld();
        starts.push_back(arena::frameStart);
        work.push_back(workEnd - arena::frameStart);
        rule.push_back(work.back() + std::max(1, int(arena::frameSleepMs)) * 1e-3);
    }
    const double end = facility::clockSeconds();
    const std::vector<double> wakeLate = floor.finish();
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore - floor.cpu();
    const double mainCpu = cpuSeconds(RUSAGE_THREAD) - mainCpuBefore;
    const long presented = presents.load() - presentsBefore;
    const double serverCpu = server != 0 ? processCpuSeconds(server) - serverBefore : 0;
    if (!hold.empty()) run("xdotool keyup " + hold);

    // A frame's period runs from its start to the next one's.
    std::vector<double> period, excess;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        period.push_back(starts[i + 1] - starts[i]);
        excess.push_back(period.back() - rule[i]);
    }
    rule.pop_back();
    if (period.size() < 10) {
        std::fprintf(stderr, "too few frames (%zu) to judge\n", period.size());
        return 1;
    }
    const double frames = double(period.size() + 1);
    const double ms = 1e3;
    std::printf("%s: %.0f frames in %.2f s\n", argv[0], frames, end - begin);
    std::printf("frame work       median %7.3f ms  p99 %7.3f ms\n", quantile(work, 0.5) * ms,
                quantile(work, 0.99) * ms);
    std::printf("period           median %7.3f ms  p99 %7.3f ms\n", quantile(period, 0.5) * ms,
                quantile(period, 0.99) * ms);
    std::printf("pacing rule      median %7.3f ms  p99 %7.3f ms\n", quantile(rule, 0.5) * ms,
                quantile(rule, 0.99) * ms);
    std::printf("period - rule    median %7.3f ms  p99 %7.3f ms\n", quantile(excess, 0.5) * ms,
                quantile(excess, 0.99) * ms);
    const double floorLate = wakeLate.empty() ? 0.0 : quantile(wakeLate, 0.99);
    std::printf("machine's wake   p99 %7.3f ms late, a sleeping thread beside the program\n",
                floorLate * ms);
    std::printf(
        "CPU per frame    %7.3f ms (program thread %.3f ms, display thread and others "
        "%.3f ms): %.2f%% of one core\n",
        cpu / frames * ms, mainCpu / frames * ms, (cpu - mainCpu) / frames * ms,
        100.0 * cpu / (end - begin));
    const char* render = std::getenv("FACILITY_RENDER");
    const bool gpu = render != nullptr && std::strcmp(render, "gpu") == 0;
    if (server != 0) {
        std::printf("X server         %dx%d, pid %ld: %.2f%% of one core\n", screenW, screenH,
                    server, 100.0 * serverCpu / (end - begin));
    } else {
        std::printf("X server         not found: its CPU is not measured\n");
    }
    std::printf("keys held        %s, render %s\n", hold.empty() ? "none" : hold.c_str(),
                render != nullptr ? render : "(the backend's choice)");
    std::printf("presents         %ld for %.0f frames (%.3f per frame)\n", presented, frames,
                double(presented) / frames);
    std::printf("memory           VmRSS %ld KiB, VmHWM %ld KiB\n", statusKiB("VmRSS:"),
                statusKiB("VmHWM:"));

    // What no load can cause, checked in every run. A frame's period is its
    // work and at least the sleep it asked for, so a period shorter than
    // the rule is pacing gone wrong; a load only makes frames longer. One
    // present a frame at most, a frame being the only thing that changes;
    // the present of the frame before the first may fall inside the count.
    const auto shorter =
        std::count_if(excess.begin(), excess.end(), [](double e) { return e < 0; });
    const std::vector<Target> faults = {
        {"frames shorter than the pacing rule", double(shorter), 0.0},
        {"presents per frame", double(presented) / frames, (frames + 1.0) / frames},
    };
    std::vector<Target> targets = {
        {"median period - rule (ms)", std::fabs(quantile(period, 0.5) - quantile(rule, 0.5)) * ms,
         0.1},
        {"p99 period - rule (ms)", std::fabs(quantile(period, 0.99) - quantile(rule, 0.99)) * ms,
         0.5},
    };
    // On a software rasteriser the GPU path has no CPU target: it is
    // reported so that its cost is known.
    bool sized = false;
    for (const CpuTargets& t : cpuTargets) {
        if (t.width != screenW || t.height != screenH) continue;
        sized = true;
        if (gpu) continue;
        targets.push_back(
            {"CPU of the program (% of one core)", 100.0 * cpu / (end - begin), t.program});
        targets.push_back(
            {"CPU of the X server (% of one core)", 100.0 * serverCpu / (end - begin), t.server});
    }
    if (!sized && !gpu)
        targets.push_back({"CPU of the process (% of one core)", 100.0 * cpu / (end - begin), 5.0});
    const auto report = [](const char* kind, const std::vector<Target>& list, const char* missed) {
        bool met = true;
        for (const Target& t : list) {
            const bool ok = t.value <= t.limit;
            met = met && ok;
            std::printf("%-6s %-38s %8.3f <= %-6.3g %s\n", kind, t.what, t.value, t.limit,
                        ok ? "met" : missed);
        }
        return met;
    };
    const bool sound = report("fault", faults, "FAILED");
    const bool met = report("target", targets, check ? "MISSED" : "missed (checked with --check)");
    return !sound || (check && !met) ? 1 : 0;
}

// The programs and the player at the edge of memory: each run under an
// address-space limit (ulimit -v) stepped 500 KB at a time across the limits
// where the window system's libraries run out in the middle of their work.
// Whatever the limit, a run ends by itself or on SIGTERM with status 0, or
// with status 1 and one line; never by a signal (an abort, a crash). Also the
// line said where there is no Wayland compositor at the display named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

constexpr double slow = E2E_SLOW_FACTOR;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

std::string outPath(const std::string& name) {
    return std::string(E2E_SHOT_DIR) + "/" + name;
}

// A program started with exactly `env` for its environment, its output in
// files, under an address-space limit in KB (0: none).
struct Child {
    pid_t pid = -1;

    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, long limitKb,
          const std::string& outFile, const std::string& errFile) {
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid = fork();
        if (pid != 0) return;
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (limitKb > 0) {
            const rlimit limit{rlim_t(limitKb) * 1024, rlim_t(limitKb) * 1024};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status, 128 + the signal that ended it, or -1 if it still
    // runs after `seconds`.
    int waitExit(double seconds) {
        const double end = e2e::nowSeconds() + seconds;
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (e2e::nowSeconds() >= end) return -1;
            e2e::sleepSeconds(0.02);
        }
    }

    // Whether the program has a handler of its own for `signal` now, per
    // the kernel's mask of caught signals.
    bool catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
        return false;
    }

    // Sends SIGTERM once the program takes it, at the latest after
    // `seconds`: from the opening of its screen on SIGTERM ends it as Escape
    // does, and before that the signal's own action ends it, however late a
    // loaded machine brings it there. The exit status as waitExit gives it,
    // also when the program ended by itself first.
    int terminate(double seconds) {
        const double end = e2e::nowSeconds() + seconds;
        int status = -1;
        while (!catches(SIGTERM) && e2e::nowSeconds() < end)
            if ((status = waitExit(0.02)) >= 0) return status;
        kill(pid, SIGTERM);
        return waitExit(5 * slow);
    }
};

// The caller's environment less every display, with `extra` added.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
            continue;
        }
        env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

struct Sweep {
    const char* name;
    const char* program;
    const char* session;  // the player's session, recorded with this program; null: none
    long fromKb;          // the limits tried, both ends included
    long toKb;
};

// From below the limits where each ran out inside the X library's requests
// to above where it runs.
const Sweep sweeps[] = {
    {"arena", ARENA_PROGRAM, nullptr, 45'500, 51'000},
    {"arena_lockcam", ARENA_LOCKCAM_PROGRAM, nullptr, 45'500, 51'000},
    {"fountain", FOUNTAIN_PROGRAM, nullptr, 47'500, 55'000},
    {"arena_replay_watch", ARENA_REPLAY_PROGRAM, ARENA_PROGRAM, 45'500, 52'000},
    {"fountain_replay_watch", FOUNTAIN_REPLAY_PROGRAM, FOUNTAIN_PROGRAM, 45'500, 52'000},
};

void PrintTo(const Sweep& s, std::ostream* os) {
    *os << s.name;
}

class MemoryLimitTest : public testing::TestWithParam<Sweep> {};

TEST_P(MemoryLimitTest, EveryLimitEndsWithStatusZeroOrOneLine) {
    const Sweep& s = GetParam();
    if (E2E_SANITIZED) GTEST_SKIP() << "a sanitizer's shadow memory is larger than any limit here";
    e2e::XServer x(800, 600);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::vector<std::string> env = environment({"DISPLAY=" + x.name()});
    std::vector<std::string> args = {s.program, "--window"};
    if (s.session != nullptr) {
        // A second of play to watch, recorded without a limit.
        const std::string session = outPath(std::string(s.name) + ".session");
        {
            Child recorder({s.session, "--window", "--record", session}, env, 0,
                           outPath(std::string(s.name) + "-record.stdout"),
                           outPath(std::string(s.name) + "-record.stderr"));
            ASSERT_GT(recorder.pid, 0) << s.session;
            e2e::sleepSeconds(1.0 * slow);
            ASSERT_EQ(recorder.terminate(10 * slow), 0)
                << s.session << " --record did not end well";
        }
        args = {s.program, "--session", session, "--watch", "--window"};
    }
    const std::string out = outPath(std::string(s.name) + "-limit.stdout");
    const std::string err = outPath(std::string(s.name) + "-limit.stderr");
    for (long kb = s.fromKb; kb <= s.toKb; kb += 500) {
        Child child(args, env, kb, out, err);
        ASSERT_GT(child.pid, 0) << s.program;
        // Long enough for the window to open and show some frames.
        int status = child.waitExit(0.6 * slow);
        if (status < 0) status = child.terminate(10 * slow);
        const std::string said = fileText(err);
        EXPECT_TRUE(status == 0 || status == 1)
            << s.name << " at ulimit -v " << kb << " ended with " << status
            << (status > 128 ? " (a signal)" : "") << ", saying: " << said;
        EXPECT_EQ(lineCount(said), status == 1 ? 1 : 0)
            << s.name << " at ulimit -v " << kb << " (status " << status << ") said: " << said;
        EXPECT_EQ(fileText(out), "") << s.name << " at ulimit -v " << kb << " on standard output";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, MemoryLimitTest, testing::ValuesIn(sweeps),
                         [](const testing::TestParamInfo<Sweep>& info) {
                             return std::string(info.param.name);
                         });

// Where a Wayland display is named and no compositor serves it, the line
// names it and says what stood in the way.
struct NoCompositor {
    const char* name;
    std::vector<std::string> env;  // {runtime}: a runtime folder of the test's own
    const char* says;
};
const NoCompositor noCompositors[] = {
    {"Named",
     {"WAYLAND_DISPLAY=wayland-9", "XDG_RUNTIME_DIR={runtime}"},
     "arena: cannot open a 640x480 screen on the Wayland display wayland-9 (no Wayland "
     "compositor there)\n"},
    {"NamedAndChosen",
     {"WAYLAND_DISPLAY=wayland-9", "XDG_RUNTIME_DIR={runtime}", "SDL_VIDEODRIVER=wayland"},
     "arena: cannot open a 640x480 screen on the Wayland display wayland-9 (no Wayland "
     "compositor there)\n"},
    {"WithoutRuntimeFolder",
     {"WAYLAND_DISPLAY=wayland-9", "SDL_VIDEODRIVER=wayland"},
     "arena: cannot open a 640x480 screen on the Wayland display wayland-9 (XDG_RUNTIME_DIR is "
     "not set)\n"},
};

void PrintTo(const NoCompositor& c, std::ostream* os) {
    *os << c.name;
}

class NoCompositorTest : public testing::TestWithParam<NoCompositor> {};

TEST_P(NoCompositorTest, OneLineNamingTheDisplayAndStatusOne) {
    const NoCompositor& c = GetParam();
    const std::string runtime = outPath(std::string("runtime-") + c.name);
    mkdir(runtime.c_str(), 0700);
    std::vector<std::string> extra;
    for (std::string e : c.env) {
        const std::string mark = "{runtime}";
        const std::size_t at = e.find(mark);
        if (at != std::string::npos) e.replace(at, mark.size(), runtime);
        extra.push_back(e);
    }
    const std::string err = outPath(std::string("nocompositor-") + c.name + ".stderr");
    Child child({ARENA_PROGRAM}, environment(extra), 0, "/dev/null", err);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.waitExit(5 * slow), 1) << c.name;
    EXPECT_EQ(fileText(err), c.says) << c.name << " on standard error";
}

INSTANTIATE_TEST_SUITE_P(Wayland, NoCompositorTest, testing::ValuesIn(noCompositors),
                         [](const testing::TestParamInfo<NoCompositor>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

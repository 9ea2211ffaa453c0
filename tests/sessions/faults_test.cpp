// Faults from outside while a program plays, on an X server of the test's
// own: one table, each fault with the status it ends with, its line on
// standard error, how soon it ends and the files it leaves behind. A
// session left behind must replay through its checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr double slow = SANITIZED ? 3.0 : 1.0;

// What a fault's scene gives the rows: the X server, the work folder and
// the programs started in it.
struct Scene {
    e2e::XServer& x;
    fs::path dir;

    std::string at(const std::string& name) const { return (dir / name).string(); }

    pid_t start(std::vector<std::string> args, const std::string& name, long memoryKb = 0) const {
        sessions::Run run;
        run.args = std::move(args);
        run.display = x.name();
        run.memoryLimitBytes = memoryKb * 1024;
        return sessions::start(run, at(name + ".out"), at(name + ".err"));
    }
    // Starts `program` recording into s.session and waits for its window.
    pid_t startRecording(const char* program, unsigned long& window) const {
        const pid_t pid = start({program, "--window", "--record", at("s.session")}, "program");
        window = x.waitForWindow(10 * slow);
        if (window != 0) {
            x.focus(window);
            e2e::sleepSeconds(0.5 * slow);  // into its frames
        }
        return pid;
    }
};

// How a row's program ended: its status (-1: still running after 5 s),
// the seconds from the fault to its end, and its standard error.
struct Ending {
    int status = -1;
    double seconds = 0;
    std::string err;
};

Ending waitAfterFault(const Scene& s, pid_t pid, double faultAt, const std::string& name) {
    Ending e;
    e.status = sessions::waitFor(pid, 5 * slow);
    e.seconds = e2e::nowSeconds() - faultAt;
    if (e.status == -1) kill(pid, SIGKILL), sessions::waitFor(pid, 5);
    e.err = sessions::readFile(s.at(name + ".err"));
    return e;
}

struct Fault {
    const char* name;
    const char* replay;  // replays the session left behind; null: none is left
    std::function<Ending(const Scene&)> happen;
    int status;
    std::string err;  // a pattern for standard error; DISPLAY stands for the server's name
    std::set<std::string> files;  // in the work folder afterwards, the streams aside
    double within = 1.0;          // seconds from the fault to the end
};

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

// Another client destroys the program's window, as a window manager's
// "kill" or a script does.
std::function<Ending(const Scene&)> windowDestroyed(const char* program) {
    return [program](const Scene& s) {
        unsigned long window = 0;
        const pid_t pid = s.startRecording(program, window);
        if (window == 0) return waitAfterFault(s, pid, e2e::nowSeconds(), "program");
        const double at = e2e::nowSeconds();
        s.x.xdotool("windowclose " + std::to_string(window));
        return waitAfterFault(s, pid, at, "program");
    };
}

// The X server stops answering (SIGSTOP), then the user asks the program
// to end with `signal`.
std::function<Ending(const Scene&)> endedWhileServerStopped(int signal) {
    return [signal](const Scene& s) {
        unsigned long window = 0;
        const pid_t pid = s.startRecording(ARENA, window);
        kill(s.x.pid(), SIGSTOP);
        e2e::sleepSeconds(0.5);
        const double at = e2e::nowSeconds();
        kill(pid, signal);
        Ending e = waitAfterFault(s, pid, at, "program");
        kill(s.x.pid(), SIGCONT);
        return e;
    };
}

// A second program asked to record into the file the first records into;
// the first then ends on Escape and its session must be whole.
Ending secondRecording(const Scene& s) {
    unsigned long window = 0;
    const pid_t first = s.startRecording(ARENA, window);
    const double at = e2e::nowSeconds();
    const pid_t second =
        s.start({ARENA_LOCKCAM, "--window", "--record", s.at("s.session")}, "second");
    Ending e = waitAfterFault(s, second, at, "second");
    s.x.xdotool("keydown Escape");
    if (sessions::waitFor(first, 5 * slow) != 0)
        e.err += "(the first recording did not end with 0)";
    s.x.xdotool("keyup Escape");
    return e;
}

// Too little memory, at each of these limits in KB, for the program
// recording with --record: every one must say so the same way, and leave
// no empty session behind.
std::function<Ending(const Scene&)> lowMemory(const char* program, std::vector<long> limits) {
    return [program, limits](const Scene& s) {
        Ending all;
        for (long kb : limits) {
            const double at = e2e::nowSeconds();
            const pid_t pid =
                s.start({program, "--window", "--record", s.at("s.session")}, "program", kb);
            Ending e = waitAfterFault(s, pid, at, "program");
            if (kb != limits.front() && (e.status != all.status || e.err != all.err)) {
                e.err = "at " + std::to_string(kb) + " KB: " + e.err;
                return e;
            }
            all = e;
        }
        return all;
    };
}

// The program started with DISPLAY or another variable set to `value`.
std::function<Ending(const Scene&)> startedWith(const char* program, std::string variable,
                                                std::string value) {
    return [=](const Scene& s) {
        std::vector<std::string> args = {"/usr/bin/env", variable + "=" + value,
                                         program,        "--window",
                                         "--record",     s.at("s.session")};
        const double at = e2e::nowSeconds();
        return waitAfterFault(s, s.start(args, "program"), at, "program");
    };
}

const std::vector<long> memoryLimits = {34000, 35000, 36000, 37000, 38000,
                                        39000, 40000, 41000, 42000, 43000};

const Fault faults[] = {
    {"ArenaWindowDestroyed",
     ARENA_REPLAY,
     windowDestroyed(ARENA),
     1,
     "arena: lost the display DISPLAY\n",
     {"s.session"}},
    {"LockcamWindowDestroyed",
     ARENA_LOCKCAM_REPLAY,
     windowDestroyed(ARENA_LOCKCAM),
     1,
     "arena_lockcam: lost the display DISPLAY\n",
     {"s.session"}},
    {"FountainWindowDestroyed",
     FOUNTAIN_REPLAY,
     windowDestroyed(FOUNTAIN),
     1,
     "fountain: lost the display DISPLAY\n",
     {"s.session"}},
    {"TerminatedWhileTheServerIsStopped",
     ARENA_REPLAY,
     endedWhileServerStopped(SIGTERM),
     0,
     "",
     {"s.session"}},
    {"InterruptedWhileTheServerIsStopped",
     ARENA_REPLAY,
     endedWhileServerStopped(SIGINT),
     0,
     "",
     {"s.session"}},
    {"SecondRecordingIntoOneFile",
     ARENA_REPLAY,
     secondRecording,
     2,
     "arena_lockcam: cannot record to '.*s.session': another recording is using it\n",
     {"s.session"},
     2.0},
    {"ArenaLowMemory",
     nullptr,
     lowMemory(ARENA, memoryLimits),
     1,
     "arena: out of memory\n",
     {},
     3.0},
    {"FountainLowMemory",
     nullptr,
     lowMemory(FOUNTAIN, {36000, 37000, 38000}),
     1,
     "fountain: out of memory\n",
     {},
     3.0},
    {"DisplayNameWithControlBytes",
     nullptr,
     startedWith(ARENA, "DISPLAY", ":9\n\x1b[31m"),
     1,
     "arena: cannot open a 640x480 screen on display :9\\\\x0a\\\\x1b\\[31m \\(no X server "
     "there\\)\n",
     {}},
    {"LongDisplayName",
     nullptr,
     startedWith(FOUNTAIN, "DISPLAY", ":" + std::string(300, '1')),
     1,
     "fountain: cannot open an 800x600 screen on display :1{19}\\.\\.\\.1{20} \\(no X server "
     "there\\)\n",
     {}},
    {"DummyVideoDriver",
     nullptr,
     startedWith(ARENA, "SDL_VIDEODRIVER", "dummy"),
     1,
     "arena: cannot open a 640x480 screen \\(SDL_VIDEODRIVER=dummy shows no window\\)\n",
     {}},
};

class FaultsTest : public testing::TestWithParam<Fault> {};

TEST_P(FaultsTest, StatusMessageAndFiles) {
    const Fault& f = GetParam();
    if (SANITIZED && f.files.empty() && std::string(f.name).find("Memory") != std::string::npos) {
        GTEST_SKIP() << "sanitizers reserve far more address space than the limits";
    }
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Scene s{x, fs::temp_directory_path() / ("faults_" + std::to_string(getpid()) + "_" + f.name)};
    fs::remove_all(s.dir);
    fs::create_directories(s.dir);

    const Ending e = f.happen(s);
    ASSERT_NE(e.status, -1) << "the program still ran 5 s after the fault";
    EXPECT_EQ(e.status, f.status) << "exit status (134 is an abort, 139 a crash); stderr: "
                                  << e.err;
    std::string pattern = f.err;
    if (const auto d = pattern.find("DISPLAY"); d != std::string::npos) {
        pattern.replace(d, 7, x.name());
    }
    EXPECT_TRUE(!sessions::matchWhole(e.err, pattern).empty())
        << "standard error must be " << f.err << "\nit is: " << e.err;
    EXPECT_LE(e.seconds, f.within * slow) << "it took too long to end";

    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(s.dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".out") == std::string::npos && name.find(".err") == std::string::npos) {
            found.insert(name);
        }
    }
    EXPECT_EQ(found, f.files) << "the files in the work folder afterwards";
    if (f.replay != nullptr && found.count("s.session") != 0) {
        sessions::Run run;
        run.args = {f.replay, "--session", s.at("s.session")};
        const sessions::Outcome o = sessions::runToEnd(run, s.dir.string(), 120 * slow);
        EXPECT_EQ(o.status, 0) << "the session left behind replays through; " << o.err;
    }
    if (!HasFailure()) fs::remove_all(s.dir);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultsTest, testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Every file the programs write, met as users meet it: each writer (a
// replay's --dump and --gif, F12 in a game, the recorder's --record) ended
// by SIGINT, SIGTERM and SIGHUP at points of its writing, run at steps of
// too little memory, and aimed at links, devices, pipes and long names.
// Afterwards no temporary file is ever left, and every file under its own
// name is whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pictures/gif.h>
#include <pictures/png.h>

#include "run_program.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr double slow = SANITIZED ? 3.0 : 1.0;

// Held Up, Up and Right, Space, then Left and Space: a run whose pages change.
constexpr const char* keyScript = "100 72\n100 72 77\n100 57\n300 75 57\n";

class Scratch {
  public:
    explicit Scratch(const std::string& name)
        : dir_(fs::temp_directory_path() / ("writers_" + std::to_string(getpid()) + "_" + name)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(at("k.txt")) << keyScript;
    }
    ~Scratch() {
        if (!::testing::Test::HasFailure()) fs::remove_all(dir_);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
};

bool isTemporary(const std::string& name) {
    return name.find(".partial-") != std::string::npos;
}

// The temporary files left anywhere under `dir`.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (isTemporary(entry.path().filename().string())) found.push_back(entry.path().string());
    return found;
}

// Whether a picture, clip or session under its own name is whole: read
// back as what its name says it is. Empty when it is, else why not.
std::string wholeness(const std::string& path) {
    std::string error;
    const std::string ext = fs::path(path).extension().string();
    if (ext == ".png") {
        pictures::Picture p;
        if (!pictures::readPngFile(path, p, error)) return error;
    } else if (ext == ".gif") {
        pictures::Clip c;
        if (!pictures::readGifFile(path, c, error)) return error;
        if (c.frames.empty()) return "a clip without frames";
    } else if (ext == ".ppm") {
        const std::string header = "P6\n640 480\n255\n";
        if (fs::file_size(path) != header.size() + 640u * 480u * 3u) return "a PPM cut short";
    } else if (ext == ".session") {
        if (fs::file_size(path) == 0) return "an empty session";
        sessions::Run replay;
        replay.args = {ARENA_REPLAY, "--session", path};
        const sessions::Outcome o =
            sessions::runToEnd(replay, fs::path(path).parent_path().string(), 60 * slow);
        if (o.status != 0) return "the session does not replay: " + o.err;
    }
    return "";
}

// Every file under `dir` but the streams and the key script is whole, and
// none is temporary.
void expectWholeFiles(const fs::path& dir, const std::string& context) {
    for (const std::string& t : leftovers(dir))
        ADD_FAILURE() << context << ": temporary file left: " << t;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "k.txt" || name.ends_with(".out") || name.ends_with(".err") ||
            isTemporary(name)) {
            continue;
        }
        const std::string why = wholeness(entry.path().string());
        EXPECT_EQ(why, "") << context << ": " << entry.path() << " is not whole";
    }
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const char* signalName(int s) {
    return s == SIGINT ? "SIGINT" : s == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// ---- Signals -----------------------------------------------------------

// A replay writing pictures all through its run: dumps of every tenth
// frame, or a clip.
std::vector<std::string> replayWriting(const Scratch& s, bool clip) {
    std::vector<std::string> args = {ARENA_REPLAY, "--keys", s.at("k.txt"), "--frames", "600"};
    if (clip) {
        args.insert(args.end(), {"--gif", s.at("clip.gif"), "--to", "400"});
    } else {
        for (int frame = 10; frame <= 600; frame += 10) {
            args.push_back("--dump");
            args.push_back(std::to_string(frame) + ":" + s.at("d" + std::to_string(frame)) +
                           (frame % 20 == 0 ? ".png" : ".ppm"));
        }
    }
    return args;
}

struct SignalCase {
    const char* name;
    bool clip;  // the clip, else the dumps
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaySignalsTest : public testing::TestWithParam<SignalCase> {};

// Each signal at four points of the run, drawn from a fixed seed over the
// time a whole run takes. The run is stopped at the point and the signal
// sent only while it still runs (a run already over is tried again at half
// the point), so every signal lands; what is asserted holds wherever.
TEST_P(ReplaySignalsTest, EndByTheSignalLeavingNoTemporaryOrHalfFile) {
    const SignalCase& c = GetParam();
    double whole = 0;
    std::set<std::string> wholeRun;  // the files a whole run writes
    {
        Scratch s(std::string(c.name) + "_whole");
        sessions::Run run;
        run.args = replayWriting(s, c.clip);
        const double start = e2e::nowSeconds();
        const sessions::Outcome o = sessions::runToEnd(run, s.dir().string(), 120 * slow);
        whole = e2e::nowSeconds() - start;
        ASSERT_EQ(o.status, 0) << o.err;
        expectWholeFiles(s.dir(), "a whole run");
        for (const auto& entry : fs::directory_iterator(s.dir()))
            wholeRun.insert(entry.path().filename().string());
    }
    std::mt19937 random(c.clip ? 2027 : 1102);
    std::uniform_real_distribution<double> point(0.05, 0.9);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int i = 0; i < 4; ++i) {
            double at = point(random) * whole;
            const std::string name =
                std::string(c.name) + "_" + signalName(signal) + std::to_string(i);
            for (int attempt = 0; attempt < 6; ++attempt, at /= 2) {
                Scratch s(name + "_" + std::to_string(attempt));
                const std::string context = std::string(signalName(signal)) + " after " +
                                            std::to_string(at) + " s of " + std::to_string(whole);
                sessions::Run run;
                run.args = replayWriting(s, c.clip);
                const pid_t pid = sessions::start(run, s.at("run.out"), s.at("run.err"));
                ASSERT_GT(pid, 0);
                e2e::sleepSeconds(at);
                kill(pid, SIGSTOP);
                int status = sessions::waitFor(pid, 0);  // the status of a run already over
                const bool running = status == -1;
                if (running) {
                    kill(pid, signal);
                    kill(pid, SIGCONT);
                    status = sessions::waitFor(pid, 30 * slow);
                }
                std::set<std::string> left;
                for (const auto& entry : fs::directory_iterator(s.dir()))
                    left.insert(entry.path().filename().string());
                left.erase("run.out");
                left.erase("run.err");
                // Ended by the signal, or over just before it came and then whole.
                EXPECT_TRUE(status == 128 + signal || (status == 0 && left == wholeRun))
                    << context << ": ends by the signal as before, not " << status << "; "
                    << sessions::readFile(s.at("run.err"));
                expectWholeFiles(s.dir(), context);
                if (running) break;
            }
        }
    }
}

const SignalCase signalCases[] = {{"Dumps", false}, {"Clip", true}};
INSTANTIATE_TEST_SUITE_P(Writers, ReplaySignalsTest, testing::ValuesIn(signalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The games' writers on an X server of the test's own: F12's picture, and
// the recording from before the window opens into its frames.
struct GameCase {
    const char* name;
    bool picture;  // F12, else --record from the start
};

void PrintTo(const GameCase& c, std::ostream* os) {
    *os << c.name;
}

class GameSignalsTest : public testing::TestWithParam<GameCase> {};

TEST_P(GameSignalsTest, EndAsTheyDidLeavingNoTemporaryOrHalfFile) {
    const GameCase& c = GetParam();
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    std::mt19937 random(c.picture ? 12 : 2026);
    // F12: 0 to 20 ms after the key, while the picture is written. The
    // recording: 0 to 1.2 s from the start, before and after its window.
    std::uniform_real_distribution<double> point(0.0, c.picture ? 0.02 : 1.2 * slow);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int i = 0; i < 3; ++i) {
            const double at = point(random);
            const std::string context = std::string(signalName(signal)) + " at " +
                                        std::to_string(at) + " s, run " + std::to_string(i);
            Scratch s(std::string(c.name) + "_" + signalName(signal) + std::to_string(i));
            fs::create_directories(s.at("pictures"));
            sessions::Run run;
            run.display = x.name();
            run.args = {"/usr/bin/env", "XDG_PICTURES_DIR=" + s.at("pictures"), ARENA, "--window"};
            if (!c.picture) run.args.insert(run.args.end(), {"--record", s.at("s.session")});
            const pid_t pid = sessions::start(run, s.at("run.out"), s.at("run.err"));
            ASSERT_GT(pid, 0);
            if (c.picture) {
                const unsigned long window = x.waitForWindow(10 * slow);
                ASSERT_NE(window, 0u) << sessions::readFile(s.at("run.err"));
                x.focus(window);
                e2e::sleepSeconds(0.3 * slow);
                x.xdotool("key F12");
            }
            e2e::sleepSeconds(at);
            kill(pid, signal);
            const int status = sessions::waitFor(pid, 10 * slow);
            // The window quits on Ctrl+C and SIGTERM as on Escape; before it
            // opens, and on SIGHUP, the signal ends the program.
            const bool quits = signal != SIGHUP;
            EXPECT_TRUE(status == 128 + signal || (quits && status == 0))
                << context << ": status " << status << "; " << sessions::readFile(s.at("run.err"));
            if (c.picture && quits) {
                EXPECT_EQ(status, 0) << context << ": the window quits as on Escape";
            }
            // A picture said to be saved is there (and whole, below).
            std::istringstream lines(sessions::readFile(s.at("run.err")));
            for (std::string line; std::getline(lines, line);) {
                const std::string said = "arena: saved the picture ";
                if (line.rfind(said, 0) == 0) {
                    EXPECT_TRUE(fs::exists(line.substr(said.size()))) << context << ": " << line;
                }
            }
            if (!c.picture && fs::exists(s.at("s.session"))) {
                EXPECT_GT(fs::file_size(s.at("s.session")), 0u) << context << ": an empty session";
            }
            expectWholeFiles(s.dir(), context);
        }
    }
}

const GameCase gameCases[] = {{"Picture", true}, {"Recording", false}};
INSTANTIATE_TEST_SUITE_P(Writers, GameSignalsTest, testing::ValuesIn(gameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Too little memory ----------------------------------------------------

// The replay's writers at limits of its address space 500 KB apart, from
// where it runs through down to where the loader cannot start it: each
// run ends with 0, or with 1 and one line, never by a signal, and leaves
// no temporary or half file.
TEST(WritersMemoryTest, ReplayWritersEndWithOneLineAtEveryLimit) {
    if (SANITIZED) GTEST_SKIP() << "sanitizers reserve far more address space than the limits";
    int failed = 0, passed = 0;
    long lowest = 0;
    for (long kb = 64000; kb >= 8000; kb -= 500) {
        Scratch s("memory_" + std::to_string(kb));
        sessions::Run run;
        run.args = {ARENA_REPLAY,
                    "--keys",
                    s.at("k.txt"),
                    "--frames",
                    "60",
                    "--dump",
                    "30:" + s.at("d.ppm"),
                    "--dump",
                    "last:" + s.at("ul.png"),
                    "--gif",
                    s.at("ul.gif")};
        run.memoryLimitBytes = kb * 1024;
        const sessions::Outcome o = sessions::runToEnd(run, s.dir().string(), 60 * slow);
        const std::string context = "at " + std::to_string(kb) + " KB";
        if (o.status == 127 &&
            o.err.find("error while loading shared libraries") != std::string::npos) {
            lowest = kb;
            break;  // the loader's own end, before any of ours
        }
        EXPECT_TRUE(o.status == 0 || o.status == 1)
            << context << ": status " << o.status << " (134 an abort, 139 a crash); " << o.err;
        if (o.status == 1) {
            ++failed;
            EXPECT_EQ(lineCount(o.err), 1) << context << ": one line, " << o.err;
            EXPECT_EQ(o.err.rfind("arena_replay: ", 0), 0u) << context << ": " << o.err;
        } else {
            ++passed;
        }
        expectWholeFiles(s.dir(), context);
    }
    EXPECT_GT(failed, 0) << "the steps reach limits where the writers fail";
    EXPECT_GT(passed, 0) << "and limits where they write";
    std::cout << "swept 64000 KB down to " << lowest << " KB: " << passed << " runs wrote, "
              << failed << " ended with one line\n";
}

// The game at a memory limit on `x`, with F12 pressed `presses` times (200
// ms apart) once its window shows, then Escape held. Its status (-1: no
// window came, or it never ended) and its standard error.
struct LimitedRun {
    int status = -1;
    std::string err;
};
LimitedRun playAtLimit(const e2e::XServer& x, const Scratch& s, long kb, int presses) {
    sessions::Run run;
    run.display = x.name();
    run.args = {"/usr/bin/env", "XDG_PICTURES_DIR=" + s.at("pictures"), ARENA, "--window"};
    run.memoryLimitBytes = kb * 1024;
    LimitedRun r;
    const pid_t pid = sessions::start(run, s.at("run.out"), s.at("run.err"));
    if (pid <= 0) return r;
    unsigned long window = 0;
    for (double end = e2e::nowSeconds() + 5 * slow; window == 0 && e2e::nowSeconds() < end;) {
        if ((r.status = sessions::waitFor(pid, 0.05)) != -1) break;
        window = x.waitForWindow(0.05);
    }
    if (window != 0) {
        x.focus(window);
        e2e::sleepSeconds(0.3 * slow);
        for (int i = 0; i < presses; ++i) {
            x.xdotool("key F12");
            e2e::sleepSeconds(0.2 * slow);
        }
        e2e::sleepSeconds(0.3 * slow);
        x.xdotool("keydown Escape");
        r.status = sessions::waitFor(pid, 10 * slow);
        x.xdotool("keyup Escape");
    }
    if (r.status == -1 || window == 0) {
        kill(pid, SIGKILL);
        sessions::waitFor(pid, 5);
        r.status = -1;
    }
    r.err = sessions::readFile(s.at("run.err"));
    return r;
}

// F12 at limits 500 KB apart, from where the game itself runs steadily (it
// plays and ends on Escape, twice, with a margin of 1000 KB) up to where
// pictures are saved again: each press is one line, a picture saved or why
// not, and the game goes on to end on Escape with 0.
TEST(WritersMemoryTest, PictureKeyWithoutMemorySaysSoAndTheGameGoesOn) {
    if (SANITIZED) GTEST_SKIP() << "sanitizers reserve far more address space than the limits";
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    long steady = 0;
    for (long kb = 40000, passes = 0; kb <= 90000 && steady == 0; kb += 500) {
        Scratch s("game_memory_" + std::to_string(kb));
        fs::create_directories(s.at("pictures"));
        passes = playAtLimit(x, s, kb, 0).status == 0 ? passes + 1 : 0;
        if (passes == 1 && playAtLimit(x, s, kb, 0).status == 0) steady = kb + 1000;
    }
    ASSERT_NE(steady, 0) << "the game never ran steadily up to 90000 KB";
    int refused = 0, savedRuns = 0;
    long kb = steady;
    for (; kb <= steady + 40000 && savedRuns < 3; kb += 500) {
        Scratch s("picture_memory_" + std::to_string(kb));
        fs::create_directories(s.at("pictures"));
        const LimitedRun r = playAtLimit(x, s, kb, 2);
        const std::string context = "at " + std::to_string(kb) + " KB";
        EXPECT_EQ(r.status, 0) << context << ": the game goes on to end on Escape; " << r.err;
        EXPECT_EQ(lineCount(r.err), 2) << context << ": one line a press; " << r.err;
        std::istringstream lines(r.err);
        int saved = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("arena: saved the picture ", 0) == 0) {
                ++saved;
            } else {
                EXPECT_EQ(line.rfind("arena: cannot save the picture", 0), 0u)
                    << context << ": " << line;
                ++refused;
            }
        }
        savedRuns = saved == 2 ? savedRuns + 1 : 0;
        expectWholeFiles(s.dir(), context);
    }
    EXPECT_GT(refused, 0) << "the steps reach limits where no picture can be had";
    EXPECT_EQ(savedRuns, 3) << "and limits where pictures are saved again";
    std::cout << "steady from " << steady << " KB, pictures saved again by " << kb - 500 << " KB; "
              << refused << " presses said not saved\n";
}

// ---- Targets ----------------------------------------------------------------

// What a writer is aimed at, and what must be found afterwards.
struct TargetCase {
    const char* name;
    // Makes the target in the folder and returns the name given to the
    // writer (a path in the folder, or an absolute one).
    std::function<std::string(const Scratch&, const std::string& extension)> make;
    // Checks the folder afterwards; `status` is the writer's.
    std::function<void(const Scratch&, const std::string& extension, int status,
                       const std::string& err)>
        check;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

std::string longName() {
    return std::string(240, 'n');  // 244 with the extension: the longest names most take are 255
}

const TargetCase targetCases[] = {
    {"LinkToAFile",
     [](const Scratch& s, const std::string& ext) {
         fs::create_directories(s.at("other"));
         std::ofstream(s.at("other/real" + ext)) << "old";
         fs::create_symlink("other/real" + ext, s.at("link" + ext));
         return s.at("link" + ext);
     },
     [](const Scratch& s, const std::string& ext, int status, const std::string& err) {
         EXPECT_EQ(status, 0) << err;
         EXPECT_TRUE(fs::is_symlink(s.at("link" + ext))) << "the link stays a link";
         EXPECT_EQ(wholeness(s.at("other/real" + ext)), "") << "written through the link";
     }},
    {"DanglingLink",
     [](const Scratch& s, const std::string& ext) {
         fs::create_directories(s.at("other"));
         fs::create_symlink("other/new" + ext, s.at("link" + ext));
         return s.at("link" + ext);
     },
     [](const Scratch& s, const std::string& ext, int status, const std::string& err) {
         EXPECT_EQ(status, 0) << err;
         EXPECT_TRUE(fs::is_symlink(s.at("link" + ext))) << "the link stays a link";
         EXPECT_EQ(wholeness(s.at("other/new" + ext)), "") << "the file it names is made";
     }},
    {"LoopOfLinks",
     [](const Scratch& s, const std::string& ext) {
         fs::create_symlink("b" + ext, s.at("a" + ext));
         fs::create_symlink("a" + ext, s.at("b" + ext));
         return s.at("a" + ext);
     },
     [](const Scratch& s, const std::string& ext, int status, const std::string& err) {
         EXPECT_EQ(status, 2) << "refused before anything runs; " << err;
         EXPECT_NE(err.find("Too many levels of symbolic links"), std::string::npos) << err;
         EXPECT_EQ(lineCount(err), 1) << err;
         EXPECT_TRUE(fs::is_symlink(s.at("a" + ext)) && fs::is_symlink(s.at("b" + ext)));
     }},
    {"NullDevice", [](const Scratch&, const std::string&) { return std::string("/dev/null"); },
     [](const Scratch&, const std::string& ext, int status, const std::string& err) {
         if (ext == ".session") {
             EXPECT_EQ(status, 2) << "a session is rewritten in place: a regular file only";
             EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
         } else {
             EXPECT_EQ(status, 0) << err;
         }
         struct stat info;
         EXPECT_TRUE(stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode))
             << "/dev/null is still the device";
     }},
    {"LongName", [](const Scratch& s, const std::string& ext) { return s.at(longName() + ext); },
     [](const Scratch& s, const std::string& ext, int status, const std::string& err) {
         EXPECT_EQ(status, 0) << "a name the folder takes is written; " << err;
         EXPECT_EQ(wholeness(s.at(longName() + ext)), "");
     }},
};

// A replay's dump or clip aimed at each target.
class ReplayTargetsTest
    : public testing::TestWithParam<std::tuple<TargetCase, const char* /*extension*/>> {};

TEST_P(ReplayTargetsTest, WrittenThroughOrInPlaceNeverReplaced) {
    const auto& [c, extension] = GetParam();
    const std::string ext = extension;
    Scratch s(std::string("target_") + c.name + ext.substr(1));
    const std::string target = c.make(s, ext);
    sessions::Run run;
    run.args = {ARENA_REPLAY, "--keys", s.at("k.txt"), "--frames", "30"};
    if (ext == ".gif") {
        run.args.insert(run.args.end(), {"--gif", target});
    } else {
        run.args.insert(run.args.end(), {"--dump", "last:" + target});
    }
    const sessions::Outcome o = sessions::runToEnd(run, s.dir().string(), 60 * slow);
    c.check(s, ext, o.status, o.err);
    EXPECT_TRUE(leftovers(s.dir()).empty()) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Writers, ReplayTargetsTest,
                         testing::Combine(testing::ValuesIn(targetCases),
                                          testing::Values(".png", ".ppm", ".gif")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) + 1);
                         });

// Standard output and a named pipe: the dump and the clip go into them as
// they are. Standard output appending to a log keeps the log, then the
// JSON lines, then the picture whole.
TEST(InPlaceTargetsTest, StandardOutputAndAPipeAreWrittenInPlace) {
    Scratch s("stdout_and_pipe");
    for (const std::string option : {"--dump", "--gif"}) {
        const std::string log = s.at("log" + option);
        std::ofstream(log) << "an earlier line\n";
        const std::string what = option == "--gif" ? "/dev/stdout" : "last:/dev/stdout";
        sessions::Run run;
        run.args = {"/bin/sh",     "-c",         "exec \"$@\" >> \"$0\"",
                    log,           ARENA_REPLAY, "--keys",
                    s.at("k.txt"), "--frames",   "30",
                    "--jsonl",     option,       what};
        const sessions::Outcome o = sessions::runToEnd(run, s.dir().string(), 60 * slow);
        EXPECT_EQ(o.status, 0) << option << " " << o.err;
        const std::string out = sessions::readFile(log);
        const std::size_t at = out.find(option == "--gif" ? "GIF89a" : "P6\n640 480\n255\n");
        ASSERT_NE(at, std::string::npos) << option << ": the picture went to standard output";
        EXPECT_EQ(out.rfind("an earlier line\n{", 0), 0u) << option << ": the log kept";
        EXPECT_EQ(std::count(out.begin(), out.begin() + at, '\n'), 1 + 31)
            << option << ": the earlier line and the 31 JSON lines before the picture";
        std::ofstream(s.at("tail" + std::string(option == "--gif" ? ".gif" : ".ppm")),
                      std::ios::binary)
            << out.substr(at);
        struct stat info;
        EXPECT_TRUE(lstat("/dev/stdout", &info) == 0 && S_ISLNK(info.st_mode))
            << "/dev/stdout is still a link";
    }
    EXPECT_EQ(wholeness(s.at("tail.ppm")), "") << "the dump whole at the end";
    EXPECT_EQ(wholeness(s.at("tail.gif")), "") << "the clip whole at the end";
    const std::string pipe = s.at("pipe.gif");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
        std::ifstream in(pipe, std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(in), {});
    });
    sessions::Run run;
    run.args = {ARENA_REPLAY, "--keys", s.at("k.txt"), "--frames", "30", "--gif", pipe};
    const sessions::Outcome o = sessions::runToEnd(run, s.dir().string(), 60 * slow);
    reader.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read.rfind("GIF89a", 0), 0u) << "the clip came through the pipe";
    struct stat info;
    EXPECT_TRUE(lstat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "still a pipe";
    EXPECT_TRUE(leftovers(s.dir()).empty());
}

// The recorder aimed at each target, on an X server: the game runs a
// moment and ends on Escape.
class RecordTargetsTest : public testing::TestWithParam<TargetCase> {};

TEST_P(RecordTargetsTest, WrittenThroughOrRefused) {
    const TargetCase& c = GetParam();
    Scratch s(std::string("record_") + c.name);
    const std::string target = c.make(s, ".session");
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    sessions::Run run;
    run.display = x.name();
    run.args = {ARENA, "--window", "--record", target};
    const pid_t pid = sessions::start(run, s.at("run.out"), s.at("run.err"));
    ASSERT_GT(pid, 0);
    int status = sessions::waitFor(pid, 0.2);
    if (status == -1) {
        const unsigned long window = x.waitForWindow(10 * slow);
        if (window != 0) {
            x.focus(window);
            e2e::sleepSeconds(0.5 * slow);
            x.xdotool("keydown Escape");
        }
        status = sessions::waitFor(pid, 10 * slow);
        x.xdotool("keyup Escape");
    }
    if (status == -1) kill(pid, SIGKILL), sessions::waitFor(pid, 5);
    c.check(s, ".session", status, sessions::readFile(s.at("run.err")));
    EXPECT_TRUE(leftovers(s.dir()).empty()) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Writers, RecordTargetsTest, testing::ValuesIn(targetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A recording started on a full disk (a file size limit of 120 bytes, less
// than the session's header): one line, status 1, and no session file.
TEST(FullDiskTest, ARecordingStartedOnOneLeavesNoEmptySession) {
    Scratch s("record_full");
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    for (const bool existing : {false, true}) {
        if (existing) std::ofstream(s.at("s.session")) << "an older session";
        sessions::Run run;
        run.display = x.name();
        run.args = {ARENA, "--window", "--record", s.at("s.session")};
        run.fileSizeLimitBytes = 120;
        const sessions::Outcome o = sessions::runToEnd(run, s.dir().string(), 20 * slow);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_FALSE(sessions::matchWhole(
                         o.err, "arena: cannot write the session '.*s\\.session': File too large\n")
                         .empty())
            << o.err;
        EXPECT_FALSE(fs::exists(s.at("s.session")))
            << (existing ? "the emptied file" : "the new file") << " is removed";
    }
}

}  // namespace

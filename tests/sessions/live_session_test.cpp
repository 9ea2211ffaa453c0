// Sessions recorded live: each program on an X server of its own, played
// with real key events and --record, then its replay with --session, which
// must pass every checksum up to the last frame the game played.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "../x_displays.h"
#include "run_program.h"
#include "session_keys.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr double slow = SANITIZED ? 3.0 : 1.0;

// A session file as the test reads it: its lines, the keys of every frame
// and the checks.
struct Session {
    std::vector<std::string> header;    // the lines before the first key line
    std::vector<std::set<int>> frames;  // frames[n - 1]: the keys of frame n
    std::map<int, std::string> checks;  // frame -> its check line
};

Session readSession(const std::string& path) {
    Session s;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#@ check ", 0) == 0) {
            s.checks[std::stoi(line.substr(9))] = line;
        } else if (!line.empty() && line[0] == '#') {
            if (s.frames.empty()) s.header.push_back(line);
        } else {
            session_keys::addKeyLine(line, s.frames);
        }
    }
    return s;
}

void writeSession(const Session& s, const std::string& path) {
    std::ofstream out(path);
    for (const std::string& line : s.header)
        out << line << "\n";
    for (const auto& [frame, line] : s.checks)
        out << line << "\n";
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        out << 1;
        for (int code : s.frames[i])
            out << " " << code;
        out << "\n";
    }
}

struct Build {
    const char* program;
    const char* replay;
};

const Build arena{ARENA, ARENA_REPLAY};
const Build lockcam{ARENA_LOCKCAM, ARENA_LOCKCAM_REPLAY};

class LiveTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tests::freshScratchFolder("sessions_live_"); }
    void TearDown() override { tests::dropScratchFolder(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // Starts `program` recording into `session` on `x`, and waits for its
    // window to have the keyboard.
    pid_t startRecording(const e2e::XServer& x, const char* program, const std::string& session,
                         unsigned long& window) {
        sessions::Run run;
        run.args = {program, "--window", "--record", session};
        run.display = x.name();
        const pid_t pid = sessions::start(run, at("program.out"), at("program.err"));
        window = x.waitForWindow(10 * slow);
        if (window != 0) {
            x.focus(window);
            e2e::sleepSeconds(0.3 * slow);
        }
        return pid;
    }

    void hold(const e2e::XServer& x, const std::string& keys, double seconds) {
        ASSERT_TRUE(x.xdotool("keydown " + keys)) << "xdotool failed";
        e2e::sleepSeconds(seconds * slow);
        ASSERT_TRUE(x.xdotool("keyup " + keys)) << "xdotool failed";
        e2e::sleepSeconds(0.1 * slow);
    }

    // Replays `session` with `replay`; the JSON lines in `lines`.
    sessions::Outcome replayOf(const char* replay, const std::string& session,
                               std::vector<std::string>& lines) {
        sessions::Run run;
        run.args = {replay, "--session", session};
        sessions::Outcome o = sessions::runToEnd(run, dir_.string(), 120.0 * slow);
        std::istringstream text(o.out);
        lines.clear();
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return o;
    }

    // The checks that every recording meets, and its replay passes them all.
    void expectReplayPasses(const char* replay, const std::string& path,
                            std::vector<std::string>& lines) {
        const Session s = readSession(path);
        ASSERT_FALSE(s.frames.empty()) << "the session holds frames";
        ASSERT_TRUE(s.checks.count(0)) << "a check of the state after start-up";
        const sessions::Outcome o = replayOf(replay, path, lines);
        EXPECT_EQ(o.status, 0) << "the replay passes every check; stderr: " << o.err;
        EXPECT_EQ(o.err, "") << "nothing said on standard error";
        ASSERT_EQ(lines.size(), s.frames.size() + 1) << "line 0 and one line a recorded frame";
        EXPECT_EQ(lines.back().rfind("{\"frame\":" + std::to_string(s.frames.size()) + ",", 0), 0u)
            << "the last line is the last recorded frame";
    }

    fs::path dir_;
};

TEST_F(LiveTest, ArenaPlayedThenReplayedAndAnAlteredKeyCaught) {
    for (const Build& build : {arena, lockcam}) {
        SCOPED_TRACE(build.program);
        e2e::XServer x(1920, 1080);
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        const std::string path = at("arena.session");
        unsigned long window = 0;
        const pid_t pid = startRecording(x, build.program, path, window);
        ASSERT_NE(window, 0u) << "no window; stderr: " << sessions::readFile(at("program.err"));
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_TRUE(x.geometry(window, left, top, width, height));
        EXPECT_TRUE(width < 1920 && height < 1080)
            << "--window opens a window, not the full screen: " << width << "x" << height;
        // Turns, thrust, shots, missiles, the AI off and on again, then Escape.
        hold(x, "Left", 0.4);
        hold(x, "Right", 0.3);
        hold(x, "Up", 0.6);
        hold(x, "Up space", 0.4);
        hold(x, "m", 0.15);
        hold(x, "2", 0.15);
        e2e::sleepSeconds(0.6 * slow);
        hold(x, "m", 0.15);
        hold(x, "1", 0.15);
        hold(x, "Right Up", 0.5);
        ASSERT_TRUE(x.xdotool("keydown Escape"));
        const int status = sessions::waitFor(pid, 10 * slow);
        x.xdotool("keyup Escape");
        ASSERT_EQ(status, 0) << "Escape ends the game with 0; stderr: "
                             << sessions::readFile(at("program.err"));

        const Session s = readSession(path);
        std::set<int> seen;
        for (const std::set<int>& keys : s.frames)
            seen.insert(keys.begin(), keys.end());
        EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 50, 57, 72, 75, 77}))
            << "every key played was recorded, and no other";
        for (std::size_t i = 0; i + 1 < s.frames.size(); ++i)
            ASSERT_FALSE(s.frames[i].count(1)) << "Escape only in the frame that ended the game";
        EXPECT_TRUE(s.frames.back().count(1)) << "the last frame is the one that saw Escape";
        ASSERT_TRUE(s.checks.count(static_cast<int>(s.frames.size())))
            << "the state the game ended with is checked";
        ASSERT_GE(s.checks.size(), 4u) << "checks at least every second of play";

        std::vector<std::string> lines;
        expectReplayPasses(build.replay, path, lines);
        bool aiOff = false, missile = false;
        for (const std::string& line : lines) {
            aiOff = aiOff || line.find("\"aiEnabled\":0") != std::string::npos;
            missile = missile || line.find("\"kind\":2}") != std::string::npos;
        }
        EXPECT_TRUE(aiOff) << "the replay switched the AI off as the game did";
        EXPECT_TRUE(missile) << "the replay fired a missile as the game did";

        // The session is a key script too: with its seed and length given,
        // --keys replays the very same lines.
        std::string seed;
        for (const std::string& line : s.header) {
            if (line.rfind("#@ seed ", 0) == 0) seed = line.substr(8);
        }
        sessions::Run asScript;
        asScript.args = {build.replay, "--frames", std::to_string(s.frames.size()), "--seed", seed,
                         "--keys",     path};
        const sessions::Outcome scripted = sessions::runToEnd(asScript, dir_.string(), 120 * slow);
        EXPECT_EQ(scripted.status, 0) << scripted.err;
        std::string sessionText;
        for (const std::string& line : lines)
            sessionText += line + "\n";
        EXPECT_TRUE(scripted.out == sessionText) << "--keys with the seed gives the same run";

        // One key changed in one frame, between two checks: the replay must
        // name the check after it and the one before.
        auto check = s.checks.begin();
        std::advance(check, 1);
        const int agreed = check->first;
        const int differs = std::next(check)->first;
        Session altered = s;
        std::set<int>& keys = altered.frames[agreed];  // frame agreed + 1
        if (!keys.erase(75)) keys.insert(75);
        writeSession(altered, at("altered.session"));
        const sessions::Outcome o = replayOf(build.replay, at("altered.session"), lines);
        EXPECT_EQ(o.status, 1) << "the altered session fails; stderr: " << o.err;
        const std::string name = fs::path(build.replay).filename().string();
        EXPECT_EQ(o.err, name + ": the replay left the recording by frame " +
                             std::to_string(differs) +
                             ": the state there differs from the recorded one (frame " +
                             std::to_string(agreed) + " still agreed)\n");
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(differs) + 1)
            << "the replay stops at the check that differs";
    }
}

TEST_F(LiveTest, FountainPlayedThenReplayed) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string path = at("fountain.session");
    unsigned long window = 0;
    const pid_t pid = startRecording(x, FOUNTAIN, path, window);
    ASSERT_NE(window, 0u) << "no window; stderr: " << sessions::readFile(at("program.err"));
    e2e::sleepSeconds(1.0 * slow);
    ASSERT_TRUE(x.xdotool("keydown Escape"));
    const int status = sessions::waitFor(pid, 10 * slow);
    x.xdotool("keyup Escape");
    ASSERT_EQ(status, 0) << "stderr: " << sessions::readFile(at("program.err"));
    const Session s = readSession(path);
    ASSERT_GE(s.frames.size(), 2u);
    EXPECT_EQ(s.frames.back(), std::set<int>{1}) << "Escape in the last frame";
    for (std::size_t i = 0; i + 1 < s.frames.size(); ++i)
        ASSERT_TRUE(s.frames[i].empty()) << "no key before it";
    EXPECT_TRUE(s.checks.count(static_cast<int>(s.frames.size()))) << "the last state is checked";
    std::vector<std::string> lines;
    expectReplayPasses(FOUNTAIN_REPLAY, path, lines);
}

// However the game ends, the session holds every frame up to the last one
// it played, and replays through.
struct Ending {
    const char* name;
    std::function<void(const e2e::XServer&, unsigned long, pid_t)> end;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class EndedTest : public LiveTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndedTest, SessionReplaysToItsLastFrame) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string path = at("ended.session");
    unsigned long window = 0;
    const pid_t pid = startRecording(x, ARENA, path, window);
    ASSERT_NE(window, 0u) << "no window; stderr: " << sessions::readFile(at("program.err"));
    ASSERT_TRUE(x.xdotool("keydown Up Left"));
    e2e::sleepSeconds(0.8 * slow);
    GetParam().end(x, window, pid);  // with the keys still held
    const int status = sessions::waitFor(pid, 10 * slow);
    // How it ends is the facility's (tests/e2e); here it only has to end.
    ASSERT_NE(status, -1) << "the game ended";
    const Session s = readSession(path);
    EXPECT_GE(s.frames.size(), 10u) << "the frames played are there";
    std::vector<std::string> lines;
    expectReplayPasses(ARENA_REPLAY, path, lines);
}

INSTANTIATE_TEST_SUITE_P(Arena, EndedTest,
                         ::testing::Values(Ending{"CloseRequest",
                                                  [](const e2e::XServer& x, unsigned long w,
                                                     pid_t) { x.requestClose(w); }},
                                           Ending{"CtrlC", [](const e2e::XServer&, unsigned long,
                                                              pid_t p) { kill(p, SIGINT); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The display lost under the game: an X server of the test's own that the
// test holds no connection to (Xlib would end the test with it), killed.
TEST_F(LiveTest, LostDisplaySessionReplaysToItsLastFrame) {
    pid_t xvfb = -1;
    std::string number;
    for (const std::string& choice : xdisplays::choices()) {
        sessions::Run server;
        server.args = {"/bin/sh", "-c",
                       "exec Xvfb " + choice +
                           " -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>" + at("display")};
        xvfb = sessions::start(server, "/dev/null", at("xvfb.err"));
        ASSERT_GT(xvfb, 0);
        // A number another server took first ends Xvfb with nothing written.
        bool ended = false;
        for (int i = 0; i < 500 && number.empty() && !ended; ++i) {
            e2e::sleepSeconds(0.01);
            number = sessions::readFile(at("display"));
            if (!number.empty() && number.back() != '\n') number.clear();
            ended = number.empty() && sessions::waitFor(xvfb, 0) != -1;
        }
        if (!number.empty()) break;
        if (!ended) kill(xvfb, SIGKILL), sessions::waitFor(xvfb, 5.0);
    }
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number.substr(0, number.size() - 1);

    sessions::Run run;
    run.args = {ARENA, "--window", "--record", at("lost.session")};
    run.display = display;
    const pid_t pid = sessions::start(run, at("program.out"), at("program.err"));
    const std::string xdotool = "DISPLAY=" + display + " timeout 20 xdotool search --sync " +
                                "--onlyvisible --name . windowfocus --sync keydown Up Left";
    EXPECT_EQ(std::system(xdotool.c_str()), 0) << "xdotool found no window to play";
    e2e::sleepSeconds(0.8 * slow);
    kill(xvfb, SIGKILL);
    sessions::waitFor(xvfb, 5.0);
    // A killed server leaves its lock and socket behind for the next one.
    xdisplays::removeLeftovers(display);
    ASSERT_NE(sessions::waitFor(pid, 10 * slow), -1) << "the game ended with its display";
    const Session s = readSession(at("lost.session"));
    EXPECT_GE(s.frames.size(), 10u) << "the frames played are there";
    bool turned = false;
    for (const std::set<int>& keys : s.frames)
        turned = turned || keys.count(75) != 0;
    EXPECT_TRUE(turned) << "with the keys held";
    std::vector<std::string> lines;
    expectReplayPasses(ARENA_REPLAY, at("lost.session"), lines);
}

}  // namespace

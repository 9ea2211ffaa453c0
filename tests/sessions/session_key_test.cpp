// F9 in a program on an X server of the test's own: each press saves the
// session so far into the sessions folder under a name of its own, and the
// file replays with every check agreeing as the very play the game had up
// to the press; the game, and a --record of it running beside, never see F9.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "run_program.h"
#include "session_keys.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using session_keys::sessionKeys;

constexpr double slow = SANITIZED ? 3.0 : 1.0;
constexpr int f9 = 67;  // its PC scan code

struct Build {
    const char* name;
    const char* program;
    const char* replay;
};

void PrintTo(const Build& b, std::ostream* os) {
    *os << b.name;
}

class SessionKeyTest : public ::testing::TestWithParam<Build> {
  protected:
    void SetUp() override { dir_ = tests::freshScratchFolder("session_key_"); }
    void TearDown() override { tests::dropScratchFolder(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // The JSON Lines of a replay of `session` (its first `frames` frames,
    // all for -1), which must pass every check.
    std::string replayLines(const std::string& session, long frames = -1) {
        sessions::Run run;
        run.args = {GetParam().replay, "--session", session};
        if (frames >= 0) run.args.insert(run.args.end(), {"--frames", std::to_string(frames)});
        const sessions::Outcome o = sessions::runToEnd(run, dir_.string(), 120 * slow);
        EXPECT_EQ(o.status, 0) << "the replay of " << session << " passes every check: " << o.err;
        EXPECT_EQ(o.err, "") << session;
        return o.out;
    }

    fs::path dir_;
};

TEST_P(SessionKeyTest, EachPressSavesThePlaySoFarAndTheRecordingNeverSeesIt) {
    const Build& b = GetParam();
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    // The sessions folder is made where it is missing, parents and all.
    const std::string data = at("data");
    const std::string folder = data + "/arena-games/sessions";
    const std::string recorded = at("recorded.session");
    sessions::Run run;
    run.args = {"/usr/bin/env", "XDG_DATA_HOME=" + data, b.program, "--window", "--record",
                recorded};
    run.display = x.name();
    const pid_t pid = sessions::start(run, at("program.out"), at("program.err"));
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window; stderr: " << sessions::readFile(at("program.err"));
    x.focus(window);
    e2e::sleepSeconds(0.3 * slow);
    // F9 while Up is held, then again after a turn: two files, even within
    // one second.
    ASSERT_TRUE(x.xdotool("keydown Up"));
    e2e::sleepSeconds(0.4 * slow);
    ASSERT_TRUE(x.xdotool("key F9"));
    e2e::sleepSeconds(0.3 * slow);
    ASSERT_TRUE(x.xdotool("keyup Up"));
    ASSERT_TRUE(x.xdotool("keydown Left"));
    e2e::sleepSeconds(0.3 * slow);
    ASSERT_TRUE(x.xdotool("keyup Left"));
    ASSERT_TRUE(x.xdotool("key F9"));
    e2e::sleepSeconds(0.3 * slow);
    ASSERT_TRUE(x.xdotool("keydown Escape"));
    const int status = sessions::waitFor(pid, 10 * slow);
    x.xdotool("keyup Escape");
    ASSERT_EQ(status, 0) << "Escape still ends the game with 0";

    // One line names each file.
    const std::string err = sessions::readFile(at("program.err"));
    const std::string stem = folder + "/" + std::string(b.name) +
                             "-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-[0-9]+)?\\.session";
    const std::string said = std::string(b.name) + ": saved the session (" + stem + ")\n";
    std::vector<std::string> saved;
    std::string rest = err;
    for (auto m = sessions::search(rest, said); !m.empty(); m = sessions::search(rest, said)) {
        saved.push_back(m[1]);
        rest = rest.substr(rest.find(m[0]) + m[0].size());
    }
    ASSERT_EQ(saved.size(), 2u) << "two presses, two lines: " << err;
    EXPECT_NE(saved[0], saved[1]) << "a file of its own for each press";
    std::set<std::string> inFolder;
    for (const auto& entry : fs::directory_iterator(folder))
        inFolder.insert(entry.path().string());
    EXPECT_EQ(inFolder, (std::set<std::string>{saved[0], saved[1]}))
        << "the two files and nothing else, no temporary one left";

    // The recording beside it: no F9 in any frame, and it replays through.
    const std::vector<std::set<int>> frames = sessionKeys(recorded);
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].count(f9), 0u) << "F9 recorded in frame " << i + 1;
    replayLines(recorded);

    // Each saved session is the play up to its press: its replay is the
    // recording's replay cut to its frames, line for line.
    std::size_t before = 0;
    for (const std::string& path : saved) {
        const std::size_t kept = sessionKeys(path).size();
        EXPECT_GT(kept, before) << path << " holds the play up to its press";
        EXPECT_LT(kept, frames.size()) << path << " ends before the game did";
        before = kept;
        const std::string lines = replayLines(path);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), static_cast<long>(kept) + 1);
        EXPECT_TRUE(lines == replayLines(recorded, static_cast<long>(kept)))
            << path << " replays as the recording's first " << kept << " frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SessionKeyTest,
                         ::testing::Values(Build{"arena", ARENA, ARENA_REPLAY},
                                           Build{"fountain", FOUNTAIN, FOUNTAIN_REPLAY}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

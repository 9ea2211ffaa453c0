// F12 in a program on an X server of the test's own: the picture saved is
// the page the game showed, and F12 is no game key, so the session recorded
// across it holds no trace of it and replays with every check agreeing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <pictures/png.h>

#include "run_program.h"
#include "session_keys.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using session_keys::sessionKeys;

constexpr double slow = SANITIZED ? 3.0 : 1.0;

class PictureKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("picture_key_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "pictures");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // Runs `program` with XDG_PICTURES_DIR at `pictures`, presses F12 once
    // while Up is held, then ends it with Escape; its standard error.
    std::string playWithPicture(const e2e::XServer& x, const char* program,
                                const std::string& pictures, const std::string& session) {
        sessions::Run run;
        run.args = {"/usr/bin/env", "XDG_PICTURES_DIR=" + pictures, program, "--window", "--record",
                    session};
        run.display = x.name();
        const pid_t pid = sessions::start(run, at("program.out"), at("program.err"));
        const unsigned long window = x.waitForWindow(10 * slow);
        EXPECT_NE(window, 0u) << "no window; stderr: " << sessions::readFile(at("program.err"));
        if (window == 0) return "";
        x.focus(window);
        e2e::sleepSeconds(0.3 * slow);
        EXPECT_TRUE(x.xdotool("keydown Up"));
        e2e::sleepSeconds(0.3 * slow);
        EXPECT_TRUE(x.xdotool("key F12"));
        e2e::sleepSeconds(0.3 * slow);
        EXPECT_TRUE(x.xdotool("keyup Up"));
        e2e::sleepSeconds(0.1 * slow);
        EXPECT_TRUE(x.xdotool("keydown Escape"));
        const int status = sessions::waitFor(pid, 10 * slow);
        x.xdotool("keyup Escape");
        EXPECT_EQ(status, 0) << "Escape still ends the game with 0";
        return sessions::readFile(at("program.err"));
    }

    // The recorded keys: F12 never, and Up (where the game records it) held
    // in one unbroken stretch.
    void expectNoTraceOfTheKey(const std::string& session, bool recordsUp) {
        const std::vector<std::set<int>> frames = sessionKeys(session);
        ASSERT_FALSE(frames.empty()) << "the session holds frames";
        int stretches = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].count(88), 0u) << "F12 (88) recorded in frame " << i + 1;
            if (frames[i].count(72) && (i == 0 || !frames[i - 1].count(72))) ++stretches;
        }
        if (recordsUp) {
            EXPECT_EQ(stretches, 1) << "Up was held once, no gap where F12 went down";
        }
    }

    fs::path dir_;
};

TEST_F(PictureKeyTest, SavesThePageShownAndLeavesTheSessionAlone) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string session = at("arena.session");
    const std::string err = playWithPicture(x, ARENA, at("pictures"), session);

    const std::vector<std::string> named =
        sessions::matchWhole(err, "arena: saved the picture (" + at("pictures") +
                                      "/arena-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.png)\n");
    ASSERT_FALSE(named.empty()) << "one line names the file: " << err;
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::readPngFile(named[1], picture, error)) << error;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    expectNoTraceOfTheKey(session, true);

    // The replay passes every check, and one of the pages it drew is the
    // picture, pixel for pixel.
    const std::size_t frames = sessionKeys(session).size();
    sessions::Run replay;
    replay.args = {ARENA_REPLAY, "--session", session};
    for (std::size_t frame = 1; frame <= frames; ++frame) {
        replay.args.push_back("--dump");
        replay.args.push_back(std::to_string(frame) + ":" +
                              at("page-" + std::to_string(frame) + ".png"));
    }
    const sessions::Outcome o = sessions::runToEnd(replay, dir_.string(), 120 * slow);
    ASSERT_EQ(o.status, 0) << "the session recorded across F12 replays; stderr: " << o.err;
    EXPECT_EQ(o.err, "") << "every check agreed";
    int matches = 0;
    for (std::size_t frame = 1; frame <= frames; ++frame) {
        pictures::Picture page;
        ASSERT_TRUE(
            pictures::readPngFile(at("page-" + std::to_string(frame) + ".png"), page, error))
            << error;
        matches += page.pixels == picture.pixels;
    }
    EXPECT_GE(matches, 1) << "the picture is the page of one of the " << frames << " frames";
}

TEST_F(PictureKeyTest, AFolderThatCannotTakeItIsSaidAndTheGameGoesOn) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string session = at("fountain.session");
    const std::string err = playWithPicture(x, FOUNTAIN, at("no-such-folder"), session);
    EXPECT_EQ(err, "fountain: cannot save the picture in " + at("no-such-folder") +
                       ": No such file or directory\n")
        << "one line says why";
    expectNoTraceOfTheKey(session, false);
}

}  // namespace

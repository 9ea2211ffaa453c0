// A session written by the recorder and read back by the key-script reader:
// every frame's keys, every check, every time and the seed's bits come back
// as they went in, no key is held past the script's end, and the versions
// of the format are read or refused as the format says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_replay_game.h"
#include "key_script.h"
#include "recorder.h"
#include "session_format.h"
#include "world.h"

namespace {

using session::format::checkLine;
using session::format::headerLines;
using session::format::keyLine;
using session::format::timeLine;

bool readSession(const std::string& text, session::KeyScript& keys, session::SessionHeader& header,
                 std::string& error) {
    // fmemopen takes a writable buffer, so the caller's constant text is copied; the copy lives
    // until the stream is closed.
    std::string copy = text;
    std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (file == nullptr) {
        error = "fmemopen failed";
        return false;
    }
    // INT64_MAX sets no practical limit on the frames, so the whole session is read.
    const bool ok = keys.read(file, "s", INT64_MAX, &header, error);
    std::fclose(file);
    return ok;
}

// A file that cannot be opened gives an empty text, which the caller then sees fail as a session.
std::string fileText(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

struct Expected {
    std::vector<session::KeySet> frames;  // frames[n - 1]: the keys of frame n
    std::vector<session::Check> checks;
    // Seconds since the recording started, not the wall clock's own value.
    std::vector<session::TimeMark> times;
};

// Arena on the in-memory backend, recorded as the program records it: keys
// that change now every frame, now after long runs, an irregular wall
// clock, and Escape held with Up in the last frame.
Expected recordArena(const std::string& path, double seed) {
    // Plays the game and records it at once, while noting separately what a reader should get
    // back. It returns a value, so it can only use EXPECT: googletest's ASSERT needs a function
    // returning void.
    Expected e;
    replay::ArenaReplay game;
    std::string error;
    // The backend and the game's state are both cleared before startUp, so nothing from an earlier
    // test gets into the state sums; the replay further down starts the same way.
    facility::memory::reset();
    arena::zeroState();
    EXPECT_TRUE(game.startUp(seed, error)) << error;
    session::Recording recording;
    EXPECT_TRUE(session::openRecording(recording, "arena", path));
    double now = 1000.25;  // a wall clock that did not start at 0
    const double start = now;
    session::startRecording(recording, "arena", facility::randomGeneratorName(), seed,
                            game.stateSum(0), now);
    e.checks.push_back({0, game.stateSum(0)});
    e.times.push_back({0, 0.0});
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(11);
    // Escape, code 1, is left out: it belongs to the last frame alone.
    const int codes[] = {2, 3, 50, 57, 72, 75, 77};
    constexpr int frames = 700;
    session::KeySet keys;
    for (int frame = 1; frame <= frames; ++frame) {
        // Runs of 1 to 120 frames, the first ones a frame each.
        if (frame < 20 || random() % 40 == 0) {
            keys = session::KeySet{};
            for (int code : codes) {
                if (random() % 3 == 0) keys.set(code);
            }
        }
        const bool last = frame == frames;
        if (last) {
            // Empties the set first, so that the last frame holds exactly Escape and Up whatever
            // was held before.
            keys = session::KeySet{};
            keys.set(1);
            keys.set(72);
        }
        // Played before it is recorded, because a check holds the state at the end of its frame.
        game.playFrame(keys);
        e.frames.push_back(keys);
        // Steps of about 2 or 50 ms, plus up to 0.1 ms in steps of a tenth of a microsecond, so
        // the times carry more digits than a microsecond and their rounding is put to the test.
        now += (random() % 4 == 0 ? 0.05 : 0.002) + (random() % 1000) * 1e-7;
        // The recorder chooses the frames to mark, and the expected checks and times follow its
        // answer, so the test does not depend on the interval.
        if (session::recordFrame(recording, keys, now, last)) {
            session::recordCheck(recording, game.stateSum(frame));
            e.checks.push_back({frame, game.stateSum(frame)});
            e.times.push_back({frame, now - start});
        }
    }
    EXPECT_TRUE(session::finishRecording(recording));
    return e;
}

TEST(SessionFormatTest, ARecordedRunReadsBackFrameForFrame) {
    std::string folder = ::testing::TempDir() + "session_format_XXXXXX";
    // mkdtemp writes the real name over the six X's in the string itself, so the path must be
    // built after this call.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/run.session";
    // A seed whose shortest text is 17 digits long.
    const double seed = 0.1 + 0.2;
    const Expected e = recordArena(path, seed);
    const std::string text = fileText(path);
    // The text is in memory by now, so the file and its folder go before the first check that
    // could end the test early.
    unlink(path.c_str());
    rmdir(folder.c_str());

    session::KeyScript keys;
    session::SessionHeader header;
    std::string error;
    ASSERT_TRUE(readSession(text, keys, header, error)) << error << "\n" << text.substr(0, 400);
    EXPECT_EQ(header.version, session::format::version);
    EXPECT_EQ(header.build, "arena");
    EXPECT_EQ(header.generator, facility::randomGeneratorName());
    // Compares the bytes, not the values within a tolerance, since a seed off by its last bit is a
    // different seed.
    EXPECT_EQ(std::memcmp(&header.seed, &seed, sizeof seed), 0)
        << "seed read back as " << header.seed << ", not the very bits recorded";
    ASSERT_EQ(keys.frames(), static_cast<std::int64_t>(e.frames.size()));
    // Each call to nextFrame moves on by one, so this loop also brings the script to its end for
    // the checks that follow.
    for (std::size_t n = 0; n < e.frames.size(); ++n) {
        ASSERT_TRUE(keys.nextFrame() == e.frames[n]) << "the keys of frame " << n + 1;
    }
    // The last line held Escape and Up; after it nothing is held.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(keys.nextFrame() == session::KeySet{})
            << "frame " << n << " past the end holds a key";
    }
    // Asserted before the loop, which would otherwise index past a shorter list.
    ASSERT_EQ(header.checks.size(), e.checks.size());
    for (std::size_t i = 0; i < e.checks.size(); ++i) {
        EXPECT_EQ(header.checks[i].frame, e.checks[i].frame) << "check " << i;
        EXPECT_EQ(header.checks[i].sum, e.checks[i].sum) << "check " << i;
    }
    EXPECT_EQ(header.checks.back().frame, 700) << "the last frame, ended on Escape, is checked";
    ASSERT_EQ(header.times.size(), e.times.size());
    for (std::size_t i = 0; i < e.times.size(); ++i) {
        EXPECT_EQ(header.times[i].frame, e.times[i].frame) << "time " << i;
        // A time rounded to the microsecond is off by at most 0.5e-6; the rest leaves room for
        // floating-point error.
        EXPECT_NEAR(header.times[i].seconds, e.times[i].seconds, 0.6e-6) << "time " << i;
    }

    // The session read back replays with every check agreeing.
    replay::ArenaReplay game;
    facility::memory::reset();
    arena::zeroState();
    ASSERT_TRUE(game.startUp(header.seed, error)) << error;
    session::CheckFollower follower(header.checks);
    // A fresh script, because the first one has already been read past its end.
    session::KeyScript again;
    ASSERT_TRUE(readSession(text, again, header, error)) << error;
    // Compared before any frame is played, as the recorder took the sum of frame 0 right after
    // startUp.
    ASSERT_TRUE(follower.agree(
        0, [&] { return game.stateSum(0); }, error))
        << error;
    for (int frame = 1; frame <= 700; ++frame) {
        game.playFrame(again.nextFrame());
        ASSERT_TRUE(follower.agree(
            frame, [&] { return game.stateSum(frame); }, error))
            << error;
    }
}

TEST(SessionFormatTest, AScriptHoldsNoKeyPastItsLastLine) {
    session::KeyScript keys;
    // Each line is a number of frames and the keys held through them: two frames of 72, then three
    // of 57 and 72, so 72 is down in frames 1 to 5.
    std::string text = "2 72\n3 57 72\n";
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(file, nullptr);
    std::string error;
    // A plain key script has no session header, so null is passed for it; the limit of 100 frames
    // is well above the script's five.
    ASSERT_TRUE(keys.read(file, "k", 100, nullptr, error)) << error;
    std::fclose(file);
    for (int frame = 1; frame <= 5; ++frame) {
        EXPECT_TRUE(keys.nextFrame().has(72)) << "frame " << frame;
    }
    for (int frame = 6; frame <= 9; ++frame) {
        EXPECT_TRUE(keys.nextFrame() == session::KeySet{}) << "frame " << frame << " holds a key";
    }
}

struct VersionCase {
    const char* name;
    std::string text;
    std::string error;  // "" : read, with the times below
    // Compared only for the cases that are read.
    std::size_t times = 0;
};

std::string generator() {
    return std::string(facility::randomGeneratorName());
}

std::vector<VersionCase> versionCases() {
    const session::KeySet none;
    // Three frames with no key held, which makes frame 3 the last one a time may name; the case
    // with a time for frame 4 goes one past it.
    const std::string keys = keyLine(3, none);
    // headerLines without a fourth argument writes the current version. The "version 3" expected
    // from version + 1 holds while the current one is 2, so raising it means changing that text as
    // well.
    return {
        {"VersionOneWithoutTimes", headerLines("arena", generator(), 5, 1) + checkLine(0, 7) + keys,
         ""},
        {"VersionTwoWithTimes",
         headerLines("arena", generator(), 5) + checkLine(0, 7) + timeLine(0, 0) + keys +
             checkLine(3, 9) + timeLine(3, 0.05),
         "", 2},
        {"TimeInVersionOne", headerLines("arena", generator(), 5, 1) + timeLine(0, 0) + keys,
         "unknown session line '#@ time'"},
        {"NewerVersion", headerLines("arena", generator(), 5, session::format::version + 1) + keys,
         "session version 3 is newer than this build"},
        {"VersionZero", headerLines("arena", generator(), 5, 0) + keys,
         "session version 0 is not one this build reads"},
        {"TimeGoingBack",
         headerLines("arena", generator(), 5) + timeLine(1, 0.5) + keys + timeLine(2, 0.25),
         "the times must come in rising frames"},
        {"TimePastTheEnd", headerLines("arena", generator(), 5) + keys + timeLine(4, 1),
         "a time for frame 4 lies past the recorded 3 frames"},
        {"TimeWithoutSeconds", headerLines("arena", generator(), 5) + "#@ time 1\n" + keys,
         "'#@ time' takes a frame and the seconds"},
        {"NegativeTime", headerLines("arena", generator(), 5) + timeLine(1, -1) + keys,
         "'#@ time' takes a frame and the seconds"},
    };
}

TEST(SessionFormatTest, VersionsAreReadOrRefusedAsTheFormatSays) {
    for (const VersionCase& c : versionCases()) {
        session::KeyScript keys;
        session::SessionHeader header;
        std::string error;
        const bool ok = readSession(c.text, keys, header, error);
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << c.name << ": " << error;
            EXPECT_EQ(header.times.size(), c.times) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name << " was read";
            // Looks for the expected words anywhere in the message, so the reader may put a name
            // or a place around them.
            EXPECT_NE(error.find(c.error), std::string::npos)
                << c.name << ": " << error << "\nnot: " << c.error;
        }
    }
}

TEST(SessionFormatTest, FrameTimesFindTheFrameOnScreenAtAnyTime) {
    const session::FrameTimes paced;
    // Steps of 7 keep the run up to a million frames short, while the large numbers show that
    // rounding in seconds does not push a frame into its neighbour.
    for (int n = 0; n <= 1000000; n += 7) {
        ASSERT_EQ(paced.frameAt(paced.seconds(n)), n) << "paced frame " << n << " at its own time";
        // A moment earlier the frame before is still the one on screen, except at frame 0, where a
        // time below zero stays at 0.
        ASSERT_EQ(paced.frameAt(paced.seconds(n) - 1e-4), n - (n > 0)) << "just before " << n;
    }
    // 1000 frames a second, then a stall of 200 frames in no time, then 100
    // frames in a second.
    const session::FrameTimes seen({{0, 0.0}, {500, 0.5}, {1000, 1.0}, {1200, 1.0}, {1300, 2.0}});
    EXPECT_FALSE(seen.paced());
    const struct {
        double seconds;
        std::int64_t frame;
    } at[] = {{-1.0, 0},   {0.0, 0},      {0.0005, 0},  {0.001, 1},  {0.2505, 250}, {0.9999, 999},
              {1.0, 1200}, {1.005, 1200}, {1.01, 1201}, {2.0, 1300}, {2.05, 1305},  {2.1001, 1310}};
    for (const auto& c : at) {
        EXPECT_EQ(seen.frameAt(c.seconds), c.frame) << "at " << c.seconds << " s";
        const std::int64_t f = seen.frameAt(c.seconds);
        // Together with the next check this says that f is the last frame done by that time. The
        // maximum with 0 covers the row at -1.0, which is answered with frame 0 although that
        // frame's own time is 0.0.
        EXPECT_LE(seen.seconds(f), std::max(c.seconds, 0.0)) << "frame " << f << " is not done";
        EXPECT_GT(seen.seconds(f + 1), c.seconds) << "frame " << f + 1 << " was done too";
    }
    // A single mark spans no time and so gives no rate.
    EXPECT_TRUE(session::FrameTimes({{0, 0.0}}).paced()) << "one mark: an old session";
}

}  // namespace

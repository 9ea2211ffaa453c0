// A session kept in memory: the very bytes a recording into a file holds,
// a complete session whenever it is read, and F9's file named as F12 names
// pictures in the sessions folder, made when missing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "key_script.h"
#include "run_recorder.h"

namespace {

namespace fs = std::filesystem;

// Frame n's keys: runs of a few frames, Escape in none.
session::KeySet keysOf(int frame) {
    // Depends on the frame number alone, so a reader's answer can be checked without storing what
    // was recorded. Frames 1 to 4 hold nothing, 5 and 6 hold 57, 7 to 9 hold 57 and 72, and 10 to
    // 13 hold 72.
    session::KeySet keys;
    if (frame / 7 % 3 == 1) keys.set(72);
    if (frame / 5 % 2 == 1) keys.set(57);
    return keys;
}

// Stands in for a game's state sum. The product wraps modulo 2^64, and as the factor is odd,
// different frames still get different sums; frame 0 gives 0.
std::uint64_t sumOf(int frame) {
    return static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15u;
}

// Records `frames` frames at 60 a second into `r`, started already.
void play(session::Recording& r, int from, int to, bool endsThere) {
    // Both ends are included, so a recording is carried on by passing the last frame played plus
    // one. recordFrame answers whether this frame is due a check, and the sum is written only
    // then.
    for (int frame = from; frame <= to; ++frame) {
        if (session::recordFrame(r, keysOf(frame), frame / 60.0, endsThere && frame == to))
            session::recordCheck(r, sumOf(frame));
    }
}

std::string text(const session::Recording& r) {
    return std::string(r.memory.data(), r.memory.size());
}

class RunRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests running side by side out of each other's
        // folders; anything left from an earlier run is removed first.
        dir_ = fs::temp_directory_path() /
               ("run_recorder_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Remembers both variables before a test changes them. An unset variable is kept as
        // nullopt, apart from one set to an empty text, so that TearDown can put back exactly what
        // was there.
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RunRecorderTest, MemoryHoldsTheBytesAFileHolds) {
    const std::string path = (dir_ / "file.session").string();
    session::Recording file, kept;
    ASSERT_TRUE(session::openRecording(file, "arena", path));
    // Must be the interval the file recording uses; with another one the checks would fall on
    // other frames and the bytes would differ.
    session::keepInMemory(kept, "arena", session::checkInterval);
    for (session::Recording* r : {&file, &kept})
        session::startRecording(*r, "arena", "splitmix64-counter", 5.25, sumOf(0), 0.0);
    play(file, 1, 500, true);
    play(kept, 1, 500, true);
    // Only the file needs finishing before it is read; the session in memory is compared as it
    // stands.
    ASSERT_TRUE(session::finishRecording(file));
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // Without this, two empty recordings would count as equal.
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(text(kept), written) << "the same recorder writes both";
}

TEST_F(RunRecorderTest, AKeptSessionReadsBackWholeAtAnyFrame) {
    session::Recording kept;
    session::keepInMemory(kept, "arena", session::keptCheckInterval);
    session::startRecording(kept, "arena", "splitmix64-counter", 5.25, sumOf(0), 0.0);
    int played = 0;
    // 119, 120 and 121 lie around the first check after the start. Frame 37 falls inside a run of
    // equal keys, 35 to 39, so a run still going on must be readable too.
    for (int upTo : {1, 2, 37, 119, 120, 121, 1000, 4000}) {
        play(kept, played + 1, upTo, false);
        played = upTo;
        // fmemopen wants a writable buffer and reads from it directly, so the copy has to outlive
        // the stream; the recording itself goes on in the next round.
        std::string copy = text(kept);
        std::FILE* in = fmemopen(copy.data(), copy.size(), "r");
        ASSERT_NE(in, nullptr);
        session::KeyScript keys;
        session::SessionHeader header;
        std::string error;
        ASSERT_TRUE(keys.read(in, "kept", upTo, &header, error))
            << "at frame " << upTo << ": " << error;
        std::fclose(in);
        EXPECT_EQ(keys.frames(), upTo) << "every frame so far";
        EXPECT_EQ(header.build, "arena");
        EXPECT_EQ(header.seed, 5.25);
        for (int frame = 1; frame <= upTo; ++frame)
            ASSERT_EQ(keys.nextFrame(), keysOf(frame)) << "frame " << frame << " of " << upTo;
        ASSERT_FALSE(header.checks.empty());
        EXPECT_EQ(header.checks[0].frame, 0);
        // Below frame 120 there is only the check of frame 0 and the loop does nothing; at frame
        // 4000 the last check is that of frame 3960.
        for (std::size_t i = 1; i < header.checks.size(); ++i) {
            EXPECT_EQ(header.checks[i].sum, sumOf(header.checks[i].frame));
            EXPECT_EQ(header.checks[i].frame - header.checks[i - 1].frame, 120)
                << "a check every two seconds of play";
        }
    }
}

TEST_F(RunRecorderTest, SavedInTheSessionsFolderUnderTheirOwnNames) {
    session::Recording kept;
    session::keepInMemory(kept, "fountain", session::keptCheckInterval);
    session::startRecording(kept, "fountain", "splitmix64-counter", 1.0, sumOf(0), 0.0);
    play(kept, 1, 300, false);

    // The folder is not made beforehand, so the save below has to create the whole path.
    const fs::path data = dir_ / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(session::sessionsFolder(), (data / "arena-games/sessions").string());
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 25;
    when.tm_hour = 17;
    when.tm_min = 45;
    when.tm_sec = 1;
    // Lets mktime work out whether summer time applies, so that the local hour in the file name
    // comes out as the 17 set above.
    when.tm_isdst = -1;
    const std::time_t at = std::mktime(&when);
    const std::string first = session::saveKeptSession(kept, "fountain", at);
    // The same time again makes the names clash, and the second file gets "-2" instead of
    // replacing the first.
    const std::string second = session::saveKeptSession(kept, "fountain", at);
    const fs::path folder = data / "arena-games/sessions";
    EXPECT_EQ(first, (folder / "fountain-2026-12-25-174501.session").string());
    EXPECT_EQ(second, (folder / "fountain-2026-12-25-174501-2.session").string())
        << "a second one in the same second";
    std::ifstream in(first, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text(kept));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 2)
        << "no temporary file left";

    // Without XDG_DATA_HOME (or with a relative one): under HOME.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(session::sessionsFolder(), (dir_ / ".local/share/arena-games/sessions").string());
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(session::sessionsFolder(), (dir_ / ".local/share/arena-games/sessions").string());
    // With HOME gone as well there is no place left to name, and the answer is an empty path.
    unsetenv("HOME");
    EXPECT_EQ(session::sessionsFolder(), "");

    // A folder that cannot be made: nothing saved, and said.
    std::ofstream(dir_ / "plain") << "a file\n";
    // A plain file stands where the data folder should be, so no folder can be made below it,
    // whatever rights the test runs with.
    setenv("XDG_DATA_HOME", (dir_ / "plain").c_str(), 1);
    // Capturing has to start before the save, as the message is compared in full.
    testing::internal::CaptureStderr();
    EXPECT_EQ(session::saveKeptSession(kept, "fountain", at), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fountain: cannot save the session in " + (dir_ / "plain").string() +
                  "/arena-games/sessions: Not a directory\n");
}

}  // namespace

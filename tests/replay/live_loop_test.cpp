// The live loop every program's main runs, over each program's shape, on the
// in-memory backend: its frames until Escape, its failures in one line, and
// its recording; and the shape's concept refusing a type that lacks a piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>
#include <facility/testing.h>

#include "arena_program.h"
#include "fountain_program.h"
#include "fountain_testing.h"
#include "key_script.h"
#include "live_loop.h"

namespace {

using programs::ArenaProgram;
using programs::FountainProgram;
using programs::GameProgram;

// The fountain's shape with its frame driver left out, and with its key
// record left out: neither is a program.
struct WithoutFrame {
    // These members hold only placeholder values: the asserts below look at the type at compile
    // time, and nothing in this file calls them.
    static constexpr programs::Program about = FountainProgram::about;
    static constexpr const char* remade = "";
    static constexpr bool paced = false;
    static constexpr facility::GamepadKeys gamepadKeys{};
    static programs::Started startUp(std::optional<double>, bool) { return {}; }
    static double startSeed() { return 0.0; }
    template <class Writer>
    static void writeState(Writer&, int) {}
    struct State {};
    static void save(State&) {}
    static void restore(const State&) {}
};
// Each struct inherits the one before and adds a single piece, so when an assert changes its
// answer from one struct to the next, that piece is the cause.
struct WithFrameOnly : WithoutFrame {
    static bool playFrame(facility::KeysFrom) { return true; }
};
struct Whole : WithFrameOnly {
    static facility::KeyRecord& frameKeys() { return fountain::frameKeys; }
};
// HasFrame is asserted beside GameProgram so that the refusal is tied to the frame driver and not
// to some other missing member.
static_assert(!programs::HasFrame<WithoutFrame> && !GameProgram<WithoutFrame>,
              "a type without playFrame is no program");
static_assert(!programs::HasFrame<WithFrameOnly>, "a frame without its key record is not one");
static_assert(GameProgram<Whole>, "with every piece it is one");
static_assert(!GameProgram<fountain::Emitter>, "a plain record is no program");

// What a program's main passes on.
int runWith(auto run, std::vector<std::string> args) {
    // The pointers borrow from args, which is a by-value parameter and so outlives the call to
    // run. No null pointer ends the array, so run has to go by the count.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return run(static_cast<int>(argv.size()), argv.data());
}

// The emitter and the in-memory backend are global and outlast a test, so both are put back before
// and after each one. A test may then count from zero and take a null particle pointer to mean
// that start-up never got that far.
class LiveLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        facility::memory::reset();
        freshEmitter();
    }
    void TearDown() override {
        freshEmitter();
        facility::memory::reset();
        // Only the recording test sets path. Removing the file here also covers a test that an
        // ASSERT ended early.
        if (!path.empty()) std::remove(path.c_str());
    }
    static void freshEmitter() {
        // Destroy comes first because the assignment overwrites the particle pointer, and the old
        // array could no longer be reached through the emitter.
        fountain::destroy(FountainProgram::emitter);
        FountainProgram::emitter = fountain::Emitter{};
    }
    std::string path;
};

TEST_F(LiveLoopTest, EscapeHeldFromTheStartRunsExactlyOneFrameOfEachProgram) {
    // The key is down before the loop starts, yet a frame is still expected: the loop plays and
    // shows frame 1 before Escape ends it.
    facility::memory::setKey(fountain::escapeKey, true);
    EXPECT_EQ(runWith(programs::runLive<FountainProgram>, {"fountain", "--window"}), 0)
        << "the fountain's exit status";
    EXPECT_EQ(FountainProgram::emitter.released, 10) << "one update ran";
    EXPECT_EQ(facility::memory::pagePixels(facility::memory::visiblePage())[0], 0x00FFFFFFu)
        << "the one frame was shown";
    EXPECT_TRUE(fountain::startWindowed) << "--window reached the fountain's start-up";

    // The arena starts on a fresh backend, so its key is set after this reset, not before.
    facility::memory::reset();
    facility::memory::setKey(arena::keyEscape, true);
    EXPECT_EQ(runWith(programs::runLive<ArenaProgram>, {"arena"}), 0) << "the arena's exit status";
    EXPECT_FALSE(arena::startWindowed) << "full screen without --window";
    EXPECT_EQ(arena::workPage, 1) << "the arena ran one frame, which moved its work page on";
}

TEST_F(LiveLoopTest, ScreenThatWillNotOpenEndsWithOneLineNamingIt) {
    // Set before the run, since the screen is opened inside it.
    facility::memory::failOpen(true);
    ::testing::internal::CaptureStderr();
    const int status = runWith(programs::runLive<FountainProgram>, {"fountain"});
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << "exit status when the screen cannot open";
    ASSERT_FALSE(error.empty()) << "says what failed";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(error.rfind("fountain: ", 0), 0u) << "the program's name first: " << error;
    // The first newline must also be the last character. On an empty string both sides would be
    // npos and this would pass, which is why emptiness is asserted first.
    EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
    EXPECT_NE(error.find("screen"), std::string::npos) << "names the screen: " << error;
    EXPECT_EQ(FountainProgram::emitter.particles, nullptr) << "stopped before the particles";
}

TEST_F(LiveLoopTest, RecordWritesTheSessionOfTheFramesPlayed) {
    // The process id keeps test processes running at the same time from sharing a file.
    path = ::testing::TempDir() + "live_loop_" + std::to_string(getpid()) + ".session";
    facility::memory::setKey(fountain::escapeKey, true);
    ASSERT_EQ(runWith(programs::runLive<FountainProgram>, {"fountain", "--record", path}), 0)
        << "the recorded run";
    // Taken straight after the run, while the global state is still as frame 1 left it, to compare
    // with the sum in the file.
    const std::uint64_t lastSum = programs::stateSum<FountainProgram>(1);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "the session " << path << " was written";
    session::KeyScript keys;
    session::SessionHeader header;
    std::string error;
    // The 1000 is far above the one frame played, so the count of 1 expected below has to come
    // from the session itself. The file is closed before the result is asserted, so a failed read
    // does not leave it open.
    const bool read = keys.read(file, path, 1000, &header, error);
    std::fclose(file);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(header.build, "fountain") << "the session names its program";
    EXPECT_EQ(header.seed, fountain::startSeed) << "the seed start-up used";
    EXPECT_EQ(keys.frames(), 1) << "one frame played";
    EXPECT_TRUE(keys.nextFrame().has(fountain::escapeKey)) << "with Escape held";
    // An assertion that stops the test, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(header.checks.empty()) << "the session checks its state";
    EXPECT_EQ(header.checks.back().frame, 1) << "the last frame is checked";
    EXPECT_EQ(header.checks.back().sum, lastSum) << "with the checksum of the state's fields";
}

TEST_F(LiveLoopTest, CommandLineFaultStopsBeforeStartUp) {
    ::testing::internal::CaptureStderr();
    const int status = runWith(programs::runLive<FountainProgram>, {"fountain", "--bogus"});
    // Fetching the text also ends the capture, so it is done before the checks, whose messages
    // quote it.
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, programs::usageError) << "exit status: " << error;
    EXPECT_EQ(FountainProgram::emitter.particles, nullptr) << "the fountain never started";
}

}  // namespace

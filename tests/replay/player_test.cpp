// The player's seeking: every frame it goes to, in any order, has the very
// state and page that playing the session straight through gives, and it
// finds where a session stops agreeing with its recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "fountain_replay_game.h"
#include "fountain_testing.h"
#include "player.h"
#include "world.h"

#include "arena_replay_game.h"

namespace {

// Both adapters have every piece the run loop and the player ask for; one
// that lacks a piece has not.
static_assert(replay::ReplayGame<replay::ArenaReplay> &&
              replay::WatchableGame<replay::ArenaReplay>);
static_assert(replay::ReplayGame<replay::FountainReplay> &&
              replay::WatchableGame<replay::FountainReplay>);
struct WithoutShowStart : replay::ProgramReplay<programs::FountainProgram> {
    static constexpr const char* program = "fountain_replay";
    static constexpr int keepEvery = 600;
    void show() {}
};
static_assert(!replay::WatchableGame<WithoutShowStart>,
              "a player needs the picture before frame 1");
static_assert(!replay::ReplayGame<WithoutShowStart>,
              "the run loop needs the command line's pieces");

session::KeyScript script(std::string text, int frames) {
    session::KeyScript keys;
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    std::string error;
    EXPECT_TRUE(file != nullptr && keys.read(file, "script", frames, nullptr, error)) << error;
    if (file != nullptr) std::fclose(file);
    return keys;
}

// A page in a few numbers, to compare pictures without keeping them all.
std::uint64_t pageSum(const std::uint32_t* pixels) {
    std::uint64_t sum = 0xcbf29ce484222325u;
    for (int i = 0; i < facility::screenWidth() * facility::screenHeight(); ++i)
        sum = (sum ^ pixels[i]) * 0x100000001b3u;
    return sum;
}

// The page the screen shows after the player went to a frame.
std::uint64_t shownSum() {
    return pageSum(facility::memory::pagePixels(facility::memory::visiblePage()));
}

// The flying of a player: turns, thrust, shots, missiles, the AI off and on.
const char* arenaKeys =
    "40 72 77\n30 57\n25 50 72\n60 72 75 57\n10\n35 3 72\n50 77 57\n20 2\n100 72 57 50\n"
    "45 75\n80 72 77 57\n";
constexpr int arenaFrames = 495;

// Frames in a scrambled order: forward and back by one, across kept states,
// onto a kept frame and either side of it, the start and the end.
const int visits[] = {300, 301, 299, 120, 121, 119, 0, 1, 2, 495, 240, 480, 10, 494, 360, 359};

TEST(PlayerTest, ArenaSeeksGiveTheStraightRunsStatesAndPages) {
    replay::ArenaReplay game;
    std::string error;
    // Straight through, as the replay runs it.
    facility::memory::reset();
    arena::zeroState();
    ASSERT_TRUE(game.startUp(3.0, error)) << error;
    session::KeyScript straight = script(arenaKeys, arenaFrames);
    std::vector<std::uint64_t> sums{game.stateSum(0)}, pages{0};
    for (int frame = 1; frame <= arenaFrames; ++frame) {
        ASSERT_FALSE(game.playFrame(straight.nextFrame())) << "no Escape in the script";
        sums.push_back(game.stateSum(frame));
        pages.push_back(pageSum(game.drawnPage()));
    }

    facility::memory::reset();
    arena::zeroState();
    ASSERT_TRUE(game.startUp(3.0, error)) << error;
    session::KeyScript keys = script(arenaKeys, arenaFrames);
    const std::vector<session::Check> none;
    replay::Player<replay::ArenaReplay> player(game, keys, none, arenaFrames);
    // Played on a slice at a time between the visits, as the watching does;
    // a visit past the part played plays on to it at once.
    player.start();
    for (int frame : visits) {
        int slice = 37;
        player.extend([&] { return slice-- > 0; });
        if (player.frame() > 0) {
            EXPECT_EQ(shownSum(), pages[player.frame()])
                << "playing on leaves frame " << player.frame() << " shown";
        }
        player.goTo(frame);
        ASSERT_EQ(player.frame(), frame);
        EXPECT_EQ(game.stateSum(frame), sums[frame]) << "the state after frame " << frame;
        if (frame > 0) {
            EXPECT_EQ(shownSum(), pages[frame]) << "the page shown at frame " << frame;
        }
    }
    EXPECT_TRUE(player.done()) << "the visits went to the end";
    EXPECT_EQ(player.last(), arenaFrames) << "the whole script is there to watch";
    EXPECT_EQ(player.leftAt(), -1) << "without checks nothing disagrees";
    player.goTo(0);
    std::uint32_t lit = 0;
    const std::uint32_t* shown = facility::memory::pagePixels(facility::memory::visiblePage());
    for (int i = 0; i < 640 * 480; ++i)
        lit |= shown[i] & 0xFFFFFFu;
    EXPECT_EQ(lit, 0u) << "before frame 1 the screen shows nothing drawn";
}

TEST(PlayerTest, FountainSeeksGiveTheStraightRunsStates) {
    replay::FountainReplay game;
    std::string error;
    const int frames = 1500;  // past the first kept state and all 10000 particles in flight
    ASSERT_TRUE(game.startUp(4.0, error)) << error;
    std::vector<std::uint64_t> sums{game.stateSum(0)}, pages{0};
    session::KeySet none;
    for (int frame = 1; frame <= frames; ++frame) {
        game.playFrame(none);
        sums.push_back(game.stateSum(frame));
        pages.push_back(pageSum(game.drawnPage()));
    }
    // Start-up again, on a new particle array.
    fountain::destroy(programs::FountainProgram::emitter);
    programs::FountainProgram::emitter = fountain::Emitter{};
    facility::memory::reset();
    ASSERT_TRUE(game.startUp(4.0, error)) << error;
    session::KeyScript keys = script("", frames);
    const std::vector<session::Check> checks;
    replay::Player<replay::FountainReplay> player(game, keys, checks, frames);
    player.prepare();
    for (int frame : {1400, 601, 600, 599, 0, 1, 1500, 700, 3}) {
        player.goTo(frame);
        EXPECT_EQ(game.stateSum(frame), sums[frame]) << "the state after frame " << frame;
        if (frame > 0) {
            EXPECT_EQ(shownSum(), pages[frame]) << "the page shown at frame " << frame;
        }
    }
    fountain::destroy(programs::FountainProgram::emitter);
    programs::FountainProgram::emitter = fountain::Emitter{};
}

// The states and pages of the arena script played straight through.
struct Straight {
    std::vector<std::uint64_t> sums, pages;
};

Straight straightArena() {
    replay::ArenaReplay game;
    std::string error;
    facility::memory::reset();
    arena::zeroState();
    EXPECT_TRUE(game.startUp(3.0, error)) << error;
    session::KeyScript keys = script(arenaKeys, arenaFrames);
    Straight s{{game.stateSum(0)}, {0}};
    for (int frame = 1; frame <= arenaFrames; ++frame) {
        game.playFrame(keys.nextFrame());
        s.sums.push_back(game.stateSum(frame));
        s.pages.push_back(pageSum(game.drawnPage()));
    }
    return s;
}

TEST(PlayerTest, ThinnedKeptStatesStillGiveTheStraightRunsStatesAndPages) {
    const Straight straight = straightArena();
    replay::ArenaReplay game;
    std::string error;
    facility::memory::reset();
    arena::zeroState();
    ASSERT_TRUE(game.startUp(3.0, error)) << error;
    session::KeyScript keys = script(arenaKeys, arenaFrames);
    const std::vector<session::Check> none;
    // A budget of one byte: every state kept past the third thins them.
    replay::Player<replay::ArenaReplay> player(game, keys, none, arenaFrames, 1);
    player.start();
    for (int frame : visits) {
        int slice = 29;
        player.extend([&] { return slice-- > 0; });
        player.goTo(frame);
        ASSERT_EQ(player.frame(), frame);
        EXPECT_EQ(game.stateSum(frame), straight.sums[frame]) << "the state after frame " << frame;
        if (frame > 0) {
            EXPECT_EQ(shownSum(), straight.pages[frame]) << "the page of frame " << frame;
        }
    }
    EXPECT_LE(player.keptCount(), 3u) << "the kept states stay within their budget";
    EXPECT_GE(player.keptSpacing(), 240) << "and lie farther apart as the session grows";
}

TEST(PlayerTest, ASeekStoppedOnItsWayGoesOnWhereItStopped) {
    const Straight straight = straightArena();
    replay::ArenaReplay game;
    std::string error;
    facility::memory::reset();
    arena::zeroState();
    ASSERT_TRUE(game.startUp(3.0, error)) << error;
    session::KeyScript keys = script(arenaKeys, arenaFrames);
    const std::vector<session::Check> none;
    replay::Player<replay::ArenaReplay> player(game, keys, none, arenaFrames);
    player.start();
    player.goTo(10);
    // Beyond what has been played, then back within it, far from a kept
    // state: 25 frames a call.
    for (int frame : {480, 470, 230}) {
        const int shown = player.frame();
        int calls = 0;
        for (;;) {
            int steps = 25;
            ++calls;
            if (player.goToward(frame, [&] { return steps-- > 0; })) break;
            ASSERT_EQ(player.frame(), shown) << "a stopped seek leaves the frame shown";
            ASSERT_LT(calls, 100) << "the seek to " << frame << " gets nowhere";
        }
        EXPECT_GT(calls, 1) << "the seek to " << frame << " took one slice";
        ASSERT_EQ(player.frame(), frame);
        EXPECT_EQ(game.stateSum(frame), straight.sums[frame]) << "the state after frame " << frame;
        EXPECT_EQ(shownSum(), straight.pages[frame]) << "the page of frame " << frame;
    }
}

struct LeavingCase {
    const char* name;
    const char* keys;
    bool badCheck;  // a check at frame 50 that cannot agree
    int leftAt;
    int last;
    const char* says;
};

TEST(PlayerTest, FindsWhereASessionLeavesItsRecording) {
    const LeavingCase cases[] = {
        {"a check that differs", "100 72\n", true, 50, 100, "by frame 50"},
        {"Escape before the recording ends", "30 72\n1 1\n69\n", false, 31, 31, "ended on Escape"},
        {"every check agrees", "100 72\n", false, -1, 100, ""},
    };
    for (const LeavingCase& c : cases) {
        replay::ArenaReplay game;
        std::string error;
        facility::memory::reset();
        arena::zeroState();
        ASSERT_TRUE(game.startUp(2.0, error)) << error;
        std::vector<session::Check> checks{{0, game.stateSum(0)}};
        if (c.badCheck) checks.push_back({50, 0});
        session::KeyScript keys = script(c.keys, 100);
        replay::Player<replay::ArenaReplay> player(game, keys, checks, 100);
        player.prepare();
        EXPECT_EQ(player.leftAt(), c.leftAt) << c.name;
        EXPECT_EQ(player.last(), c.last) << c.name << ": the last frame to watch";
        EXPECT_NE(player.leaving().find(c.says), std::string::npos)
            << c.name << ": says " << player.leaving();
    }
}

}  // namespace

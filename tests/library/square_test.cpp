// The example's square in the one shape of a program: its state's line and
// checksum from its list of fields, the player's seeks giving back the very
// state and picture of a straight run (its trail drawn from the state), and
// the texts its replay gets with no line of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "player.h"
#include "program_replay.h"
#include "square.h"
#include "state_fields.h"

namespace {

static_assert(replay::ReplayGame<replay::WholePageReplay<square::Square>> &&
              replay::WatchableGame<replay::WholePageReplay<square::Square>>);

// A state of every kind of field, two of them listed.
struct Mixed {
    bool on = false;
    float speed = 0.0f;
    std::int8_t seen[2] = {0, 0};
    std::int32_t unlisted = 0;
};
Mixed mixed;
constexpr auto mixedFields =
    std::tuple{programs::field("on", &Mixed::on), programs::field("speed", &Mixed::speed),
               programs::field("seen", &Mixed::seen)};
using MixedState = programs::StateFields<mixed, mixedFields>;

TEST(StateFieldsTest, TheListGivesTheLineAndTheKeptStateAndNothingElse) {
    mixed = {true, 0.5f, {-3, 7}, 99};
    replay::JsonWriter json;
    MixedState::writeState(json, 12);
    EXPECT_EQ(json.text, R"({"frame":12,"on":true,"speed":0.5,"seen":[-3,7]})")
        << "the fields in the list's order, named by it";

    MixedState::State kept;
    MixedState::save(kept);
    EXPECT_EQ(kept.unlisted, 0) << "a field left out of the list is not kept";
    mixed = {false, 2.0f, {1, 1}, 5};
    MixedState::restore(kept);
    EXPECT_TRUE(mixed.on && mixed.speed == 0.5f && mixed.seen[0] == -3 && mixed.seen[1] == 7)
        << "every listed field back as saved";
    EXPECT_EQ(mixed.unlisted, 5) << "and the unlisted one as it was";
}

TEST(SquareTest, EveryPlaceOfTheTrailCountsInTheChecksum) {
    facility::memory::reset();
    ASSERT_EQ(square::Square::startUp(std::nullopt, false), programs::Started::ok);
    const std::uint64_t start = programs::stateSum<square::Square>(0);
    square::State kept;
    square::Square::save(kept);
    for (const int place : {0, square::trailLength - 1}) {
        square::state.trail[place][1] += 2;
        EXPECT_NE(programs::stateSum<square::Square>(0), start)
            << "trail place " << place << " moved, the checksum the same";
        square::Square::restore(kept);
    }
    square::state.at[0] += 2;
    EXPECT_NE(programs::stateSum<square::Square>(0), start) << "the square moved";
    square::Square::restore(kept);
    EXPECT_EQ(programs::stateSum<square::Square>(0), start) << "the state put back";
}

session::KeyScript script(std::string text, int frames) {
    session::KeyScript keys;
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    std::string error;
    EXPECT_TRUE(file != nullptr && keys.read(file, "script", frames, nullptr, error)) << error;
    if (file != nullptr) std::fclose(file);
    return keys;
}

std::uint64_t shownSum() {
    const std::uint32_t* pixels = facility::memory::pagePixels(facility::memory::visiblePage());
    std::uint64_t sum = 0xcbf29ce484222325u;
    for (int i = 0; i < square::width * square::height; ++i)
        sum = (sum ^ pixels[i]) * 0x100000001b3u;
    return sum;
}

// Round the screen and into two edges, still for a while (the trail shrinks
// under the square), then on again.
constexpr const char* squareKeys = "70 77\n40 80 75\n90 72\n50\n120 72 77\n30 75\n";
constexpr int squareFrames = 400;

TEST(SquareTest, SeeksGiveTheStraightRunsStatesAndPictures) {
    replay::WholePageReplay<square::Square> game;
    std::string error;
    facility::memory::reset();
    ASSERT_TRUE(game.startUp(0.0, error)) << error;
    session::KeyScript straight = script(squareKeys, squareFrames);
    std::vector<std::uint64_t> sums{game.stateSum(0)}, pages{shownSum()};
    for (int frame = 1; frame <= squareFrames; ++frame) {
        ASSERT_FALSE(game.playFrame(straight.nextFrame())) << "no Escape in the script";
        sums.push_back(game.stateSum(frame));
        pages.push_back(shownSum());
    }

    facility::memory::reset();
    ASSERT_TRUE(game.startUp(0.0, error)) << error;
    session::KeyScript keys = script(squareKeys, squareFrames);
    const std::vector<session::Check> none;  // the player holds on to them
    replay::Player<replay::WholePageReplay<square::Square>> player(game, keys, none, squareFrames);
    player.prepare();
    // Either side of kept states (every 120 frames), back and forth, the
    // start and the end: a frame just past a kept state, reached from
    // farther on, is that state put back and one frame drawn from it.
    for (const int frame : {300, 121, 299, 1, 400, 241, 119, 0, 10, 399, 120, 301, 240}) {
        player.goTo(frame);
        ASSERT_EQ(player.frame(), frame);
        EXPECT_EQ(game.stateSum(frame), sums[frame]) << "the state after frame " << frame;
        EXPECT_EQ(shownSum(), pages[frame]) << "the picture shown at frame " << frame;
    }
}

// The arena's replays have hand-wrapped summaries of the same words: made
// from the program's name, they have those words in lines of at most 80
// columns, the arena's line for line.
struct Arena {
    static constexpr programs::Program about = {"arena", "", "", ""};
};
struct Lockcam {
    static constexpr programs::Program about = {"arena_lockcam", "", "", ""};
};

std::string words(std::string text) {
    for (char& c : text)
        c = c == '\n' ? ' ' : c;
    return text;
}

std::size_t longestLine(const std::string& text) {
    std::size_t longest = 0;
    for (std::size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        longest = std::max(longest, end - start);
    }
    return longest;
}

TEST(ProgramReplayTextsTest, MadeFromTheNameInTheArenasWordsWithinEightyColumns) {
    struct Case {
        const replay::ReplayTexts& made;
        const replay::ReplayTexts& written;
    };
    for (const Case& c :
         {Case{replay::ProgramReplayTexts<Arena>::texts, replay::arenaReplayTexts},
          Case{replay::ProgramReplayTexts<Lockcam>::texts, replay::arenaLockcamReplayTexts}}) {
        EXPECT_STREQ(c.made.program, c.written.program);
        EXPECT_EQ(words(c.made.summary), words(c.written.summary)) << c.written.program;
        EXPECT_LE(longestLine(c.made.summary), 80u) << c.made.summary;
    }
    EXPECT_STREQ(replay::ProgramReplayTexts<Arena>::texts.summary, replay::arenaReplayTexts.summary)
        << "the arena's lines filled as far as they go";
    EXPECT_STREQ(replay::WholePageReplay<square::Square>::program, "square_replay");
}

}  // namespace

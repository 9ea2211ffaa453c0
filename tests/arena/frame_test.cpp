// Start-up, the two pages, the pacing and the Escape poll.
#include <cstring>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using FrameTest = ArenaTest;

// No start-up call precedes the first copies, so they hold the world the fixture built; the
// equality below requires that it used seed 1.0. The third start shows that the seed matters at
// all, since a start-up that ignored it would pass the first two checks.
TEST_F(FrameTest, TheSameSeedPlacesTheSameWorld) {
    // Objects are numbered from 1, so each array has one slot more than its count. memcmp goes
    // byte by byte and takes in slot 0 as well, which is why zeroState precedes each new start-up.
    arena::GameObject firstEnemies[arena::enemyCount + 1];
    arena::GameObject firstStars[arena::starCount + 1];
    std::memcpy(firstEnemies, arena::enemies, sizeof firstEnemies);
    std::memcpy(firstStars, arena::stars, sizeof firstStars);

    arena::zeroState();
    arena::startUp(1.0);
    EXPECT_EQ(std::memcmp(firstEnemies, arena::enemies, sizeof firstEnemies), 0) << "same seed";
    EXPECT_EQ(std::memcmp(firstStars, arena::stars, sizeof firstStars), 0) << "same seed";

    arena::zeroState();
    arena::startUp(2.0);
    EXPECT_NE(std::memcmp(firstStars, arena::stars, sizeof firstStars), 0) << "another seed";
}

TEST_F(FrameTest, StartUpPlacesEveryObjectInItsRange) {
    EXPECT_EQ(arena::mainX, 1000.0f);
    EXPECT_EQ(arena::mainY, 1000.0f);
    EXPECT_EQ(arena::aiEnabled, 1);
    for (int i = 1; i <= arena::enemyCount; ++i) {
        const arena::GameObject& e = arena::enemies[i];
        EXPECT_EQ(e.behaviour, i <= 10 ? 1 : 2) << "craft " << i;
        EXPECT_EQ(e.aiState, 1) << "craft " << i;
        EXPECT_EQ(e.alive, 1) << "craft " << i;
        EXPECT_EQ(e.fireDelay, 0) << "craft " << i;
        EXPECT_TRUE(e.x >= 720 && e.x <= 1319 && e.y >= 820 && e.y <= 1259) << "craft " << i;
        EXPECT_TRUE(e.angleDeg >= 1 && e.angleDeg <= 360) << "craft " << i;
        // The comparison is exact, so the expected value has to be built the same way: computed in
        // double with pi as 3.141593 and narrowed to float last. M_PI here could differ in the
        // last bits.
        EXPECT_EQ(e.angle, static_cast<float>(e.angleDeg * 3.141593 / 180.0)) << "craft " << i;
        EXPECT_TRUE(e.turnRate == 2.0f || e.turnRate == 3.0f) << "craft " << i;
        EXPECT_TRUE(e.speed >= 1.0f && e.speed <= 3.0f) << "craft " << i;
    }
    for (int i = 1; i <= arena::starCount; ++i) {
        const arena::GameObject& s = arena::stars[i];
        ASSERT_TRUE(s.x >= 1 && s.x <= 2000 && s.y >= 1 && s.y <= 2000) << "star " << i;
        ASSERT_TRUE(s.kind >= 1 && s.kind <= 6) << "star " << i;
    }
    for (int i = 1; i <= arena::planetCount; ++i) {
        const arena::GameObject& p = arena::planets[i];
        EXPECT_TRUE(p.x >= 100 && p.x <= 1899 && p.kind >= 1 && p.kind <= 3) << "planet " << i;
    }
    for (int i = 1; i <= arena::shotCount; ++i) {
        EXPECT_EQ(arena::shots[i].life, 0) << "every shot slot starts free";
    }
}

// The ship stands at (1000, 1000) and the picture is 640 x 480, so the centred camera is 1000 -
// 320 = 680 and 1000 - 240 = 760. The casts are needed because CameraUnit is the build's own type.
TEST_F(FrameTest, FirstFrameCentresTheShipInBothBuilds) {
    if constexpr (arena::lockedCamera) {
        EXPECT_EQ(arena::CameraX, 0) << "start-up gives the locked camera no value";
    } else {
        EXPECT_EQ(arena::CameraX, 680.0f) << "start-up centres the ship";
    }
    hold({});
    arena::frameWork();
    EXPECT_EQ(arena::CameraX, static_cast<arena::CameraUnit>(680));
    EXPECT_EQ(arena::CameraY, static_cast<arena::CameraUnit>(760));
}

TEST_F(FrameTest, AFailedOpenReturnsFalseAndLeavesTheStateAlone) {
    // The fixture has already started a game. Without this reset mainX would still be 1000, and
    // the checks below could not tell a skipped placement from a completed one.
    facility::memory::reset();
    arena::zeroState();
    facility::memory::failOpen(true);
    EXPECT_FALSE(arena::startUp(5.0)) << "start-up reports the screen it could not open";
    EXPECT_FALSE(facility::screenFailure().empty()) << "and the facility says why";
    EXPECT_EQ(arena::mainX, 0.0f) << "nothing after the open ran: the ship was not placed";
    EXPECT_EQ(arena::enemies[1].alive, 0) << "nor the craft";
    facility::memory::failOpen(false);
    EXPECT_TRUE(arena::startUp(5.0)) << "a screen that opens starts the game";
    EXPECT_EQ(arena::mainX, 1000.0f) << "with its first values";
}

// workPage changes meaning with the moment: during a frame it is the page drawn on, after
// frameWork the page for the next frame. Hence arena::workPage is 1 while the facility still
// reports 0.
TEST_F(FrameTest, PagesAlternateAndTheFirstShownPageIsEmpty) {
    hold({});
    arena::frameWork();
    EXPECT_EQ(facility::memory::workPage(), 0) << "frame 1 draws on page 0";
    EXPECT_EQ(facility::memory::visiblePage(), 1) << "while page 1 is shown";
    EXPECT_EQ(arena::workPage, 1) << "the next frame draws on page 1";
    EXPECT_FALSE(facility::memory::screenLocked()) << "unlocked at the end of the work";
    int drawn = 0, shown = 0;
    for (int y = 0; y < screenH; ++y) {
        for (int x = 0; x < screenW; ++x) {
            drawn += pagePixel(0, x, y) != facility::backgroundColour;
            shown += pagePixel(1, x, y) != facility::backgroundColour;
        }
    }
    EXPECT_GT(drawn, 1000) << "page 0 holds the first frame";
    EXPECT_EQ(shown, 0) << "page 1 has not been drawn yet";

    arena::frameWork();
    EXPECT_EQ(facility::memory::workPage(), 1);
    EXPECT_EQ(facility::memory::visiblePage(), 0) << "the page just drawn is shown";
    EXPECT_EQ(arena::workPage, 0);
}

struct BudgetCase {
    const char* name;
    double now;  // the budget of a frame started at -1/60 s ends at 0.0
    int expected;
};

// With the start at -1/60 s the budget ends at 0.0, so the time left is simply -now. The two ties
// show the rule: 1.5 goes up to 2 and 2.5 goes down to 2, where rounding half up would give 3. An
// overrun stays negative here; pace() does the clamping to 1 ms.
TEST(PacingTest, TheBudgetLeftRoundsHalfToEven) {
    const double start = -0.01666666666666667;
    const BudgetCase cases[] = {
        {"1.4 ms left", -0.0014, 1}, {"1.5 ms left", -0.0015, 2}, {"2.5 ms left", -0.0025, 2},
        {"whole budget", start, 17}, {"overrun", 0.004, -4},
    };
    for (const BudgetCase& c : cases) {
        EXPECT_EQ(arena::budgetLeftMs(start, c.now), c.expected) << c.name;
    }
}

TEST_F(FrameTest, PacingSleepsWhatIsLeftAndAtLeast1Ms) {
    struct Case {
        const char* name;
        double startedAgo;  // seconds
        int sleptMs;
    };
    const Case cases[] = {
        {"a fresh frame sleeps out the budget", 0.0, 17},
        {"a late frame sleeps 1 ms", 0.5, 1},
        {"1 ms left sleeps 1 ms", 0.015667, 1},
    };
    for (const Case& c : cases) {
        const double before = facility::clockSeconds();
        // Backdating the start stands in for work done. A frame begun 15.667 ms ago has 16.667 -
        // 15.667 = 1 ms left, and one begun 0.5 s ago is far over budget, yet both sleep 1 ms.
        arena::frameStart = before - c.startedAgo;
        arena::pace();
        EXPECT_NEAR((facility::clockSeconds() - before) * 1000.0, c.sleptMs, 1e-6) << c.name;
    }
}

// The poll comes after drawing and pacing, so a key held from the start cannot cut the frame
// short. A true result means stop, not success.
TEST_F(FrameTest, EscapeHeldFromTheStartStillRunsOneWholeFrame) {
    hold({arena::keyEscape});
    EXPECT_TRUE(arena::runFrame()) << "Escape at the poll ends the game";
    EXPECT_EQ(arena::workPage, 1) << "the frame was drawn and paged";
    EXPECT_EQ(arena::frameSleepMs, 17) << "and paced";
    hold({});
    EXPECT_FALSE(arena::runFrame()) << "without Escape the loop goes on";
}

}  // namespace
}  // namespace arena_test

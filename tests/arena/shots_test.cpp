// The bearing and heading steps, the shot pass with its box tests, homing
// and the per-build target reset.
#include <cmath>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using ShotsTest = ArenaTest;

struct SteerCase {
    const char* name;
    int heading;
    int target;
    // 1 steers toward the target and -1 away from it; it goes into the global turnSign, not into
    // the call.
    int sign;
    float rate;
    int expected;
};

// A step is taken whole or not at all, never shortened to land on the target: from 8 toward 10 it
// ends on 12, and from 12 it stays. Headings are wrapped to 0..359 after the step (360 + 2 becomes
// 2), but the target is compared as given, so 360 counts as far from 0 and the heading goes to
// 356. The stall when steering away is one-sided: a target 178 ahead holds the heading, one 182
// ahead turns it to 104.
TEST(SteerHeadingTest, TurnsTheShorterWayAndStallsAsTheLinesSay) {
    const SteerCase cases[] = {
        {"0 toward 359 turns back through the seam", 0, 359, 1, 4.0f, 356},
        {"180 apart from below increases", 10, 190, 1, 4.0f, 14},
        {"180 apart from above decreases", 190, 10, 1, 4.0f, 186},
        {"within a step above the target stays", 12, 10, 1, 4.0f, 12},
        {"below the target overshoots clockwise", 8, 10, 1, 4.0f, 12},
        {"target 360 from 0 compares as 360", 0, 360, 1, 4.0f, 356},
        {"target 360 from 356 wraps to 0", 356, 360, 1, 4.0f, 0},
        {"away from 150 decreases", 100, 150, -1, 4.0f, 96},
        {"away from 282 increases", 100, 282, -1, 4.0f, 104},
        {"nearly straight away stalls", 100, 278, -1, 4.0f, 100},
        {"start heading 360 is wrapped", 360, 90, 1, 2.0f, 2},
        {"on the target stays", 45, 45, 1, 3.0f, 45},
    };
    for (const SteerCase& c : cases) {
        arena::targetAngleDeg = c.target;
        arena::turnSign = c.sign;
        // steerHeading writes its result into this argument, so each case gets a fresh copy.
        std::int32_t heading = c.heading;
        arena::steerHeading(heading, c.rate);
        EXPECT_EQ(heading, c.expected) << c.name;
    }
}

struct BearingCase {
    const char* name;
    int targetX, targetY;
    float px, py;
    int expectedDegrees;
};

// The target comes in through the globals targetX and targetY, and the answer goes out through
// targetAngleDeg in whole degrees and targetBearing. Up is 0 and the angle grows clockwise. A
// target on the point itself has no direction and gives a fixed 90.
TEST(BearingToTargetTest, GivesCompassBearingsWithYDown) {
    const BearingCase cases[] = {
        {"straight up", 100, 0, 100.0f, 100.0f, 0},
        {"right", 200, 100, 100.0f, 100.0f, 90},
        {"straight down", 100, 200, 100.0f, 100.0f, 180},
        {"left", 0, 100, 100.0f, 100.0f, 270},
        {"up and left", 0, 0, 100.0f, 100.0f, 315},
        {"the point itself gives 90", 100, 100, 100.0f, 100.0f, 90},
    };
    for (const BearingCase& c : cases) {
        arena::targetX = c.targetX;
        arena::targetY = c.targetY;
        arena::bearingToTarget(c.px, c.py);
        EXPECT_EQ(arena::targetAngleDeg, c.expectedDegrees) << c.name;
        EXPECT_GE(arena::targetBearing, 0.0f) << c.name << ": bearings are never negative";
    }
}

TEST(BearingToTargetTest, JustShortOfAFullTurnGives360) {
    // Almost straight up but a hair to the left: 6.2831... rounds to 360.
    arena::targetX = 0;
    // The offset is 0.001 left over 1000 up, about 0.00006 degrees short of a full turn, so
    // rounding gives 360. steerHeading therefore has to accept 360 as a target, which its own
    // cases cover.
    arena::targetY = 0;
    arena::bearingToTarget(0.001f, 1000.0f);
    EXPECT_EQ(arena::targetAngleDeg, 360) << "the bearing is not folded back to 0";
}

struct HitCase {
    const char* name;
    // Offset of the craft from the shot, which rests at (500, 500).
    float dx, dy;
    bool destroyed;
};

// Both distances must be below 8, so the area is a square and not a circle: 7.99 on both axes is a
// hit although the straight distance is about 11.3. A miss costs the resting shot one frame of
// life, 10 to 9, while a hit sets it to 0.
TEST_F(ShotsTest, HitBoxIsStrictAt8OnEitherAxis) {
    const HitCase cases[] = {
        {"inside on both axes", 7.5f, -7.5f, true},
        {"exactly 8 on x", 8.0f, 0.0f, false},
        {"exactly 8 on y", 0.0f, -8.0f, false},
        {"just inside 8", 7.99f, 7.99f, true},
    };
    for (const HitCase& c : cases) {
        clearEnemies();
        for (auto& s : arena::shots)
            s = arena::GameObject{};
        liveCraft(4, 500.0f + c.dx, 500.0f + c.dy);
        restingShot(1, 1, 500.0f, 500.0f);
        arena::updateShots();
        EXPECT_EQ(arena::enemies[4].alive, c.destroyed ? 0 : 1) << c.name;
        EXPECT_EQ(arena::shots[1].life, c.destroyed ? 0 : 9) << c.name;
    }
}

// The positions also prove the order of moving and testing. From 497 the craft at 505 is exactly 8
// away and would be missed; after the step to 502 it is 3 away and is hit.
TEST_F(ShotsTest, OneShotDestroysTwoCraftInTheSameFrame) {
    clearEnemies();
    liveCraft(2, 500.0f, 500.0f);
    liveCraft(9, 505.0f, 500.0f);
    arena::GameObject& s = restingShot(1, 1, 497.0f, 500.0f);
    s.speed = 5.0f;
    s.angle = static_cast<float>(90 * 3.141593 / 180.0);
    arena::updateShots();
    EXPECT_NEAR(s.x, 502.0f, 1e-4) << "moved one step before the tests";
    EXPECT_EQ(arena::enemies[2].alive, 0) << "first craft in the box";
    EXPECT_EQ(arena::enemies[9].alive, 0) << "the pass goes on after a hit";
}

TEST_F(ShotsTest, EnemyShotsSpareCraftAndEndOnTheShip) {
    clearEnemies();
    liveCraft(1, 500.0f, 500.0f);
    restingShot(1, 5, 500.0f, 500.0f);
    restingShot(2, 5, 1004.0f, 996.0f);
    restingShot(3, 1, 1000.0f, 1000.0f);
    arena::updateShots();
    EXPECT_EQ(arena::enemies[1].alive, 1) << "enemy shots never destroy craft";
    EXPECT_EQ(arena::shots[1].life, 9) << "an enemy shot on a craft flies on";
    EXPECT_EQ(arena::shots[2].life, 0) << "an enemy shot within 8 of the ship ends";
    EXPECT_EQ(arena::shots[3].life, 9) << "the ship's own shots do not end on it";
}

// Craft are visited by index, not by distance. Craft 3, 80 units off, comes before craft 7, which
// is 5 units off and would otherwise be hit, and the lock on it ends this missile's pass.
TEST_F(ShotsTest, HomingLocksOnTheFirstCraftInReachAndEndsThePass) {
    clearEnemies();
    liveCraft(3, 580.0f, 500.0f);  // in reach, right of the missile
    liveCraft(7, 505.0f, 500.0f);  // close enough to be hit
    arena::GameObject& m = restingShot(1, 2, 500.0f, 500.0f);
    arena::updateShots();
    EXPECT_EQ(arena::enemies[7].alive, 1) << "the lock on craft 3 ends the pass first";
    EXPECT_EQ(arena::targetX, 580) << "target is craft 3";
    EXPECT_EQ(arena::targetY, 500);
    EXPECT_EQ(m.angleDeg, 4) << "one 4-degree step from 0 toward 90";
    EXPECT_EQ(m.angle, static_cast<float>(4 * 3.141593 / 180.0));
}

// The same layout with craft 3 moved to exactly 100 units: there is no lock, so the loop runs on
// and destroys craft 7.
TEST_F(ShotsTest, HomingReachIsStrictAt100) {
    clearEnemies();
    liveCraft(3, 600.0f, 500.0f);  // exactly 100 away: no lock
    liveCraft(7, 505.0f, 500.0f);
    arena::GameObject& m = restingShot(1, 2, 500.0f, 500.0f);
    arena::updateShots();
    EXPECT_EQ(arena::enemies[7].alive, 0) << "without a lock the pass reaches craft 7";
    EXPECT_EQ(m.angle, 0.0f) << "without a lock the missile flies straight";
}

// A hit does not end the missile's pass, so a later craft can still be locked. The two craft
// differ in y, 500 against 560, so targetY tells which one was chosen.
TEST_F(ShotsTest, AMissileThatDestroysACraftLocksOnALaterOne) {
    clearEnemies();
    liveCraft(2, 503.0f, 500.0f);
    liveCraft(5, 500.0f, 560.0f);
    arena::GameObject& m = restingShot(1, 2, 500.0f, 500.0f);
    arena::updateShots();
    EXPECT_EQ(arena::enemies[2].alive, 0) << "hit first";
    EXPECT_EQ(arena::targetY, 560) << "then locked onto craft 5, not the destroyed one";
    EXPECT_EQ(m.angleDeg, 4) << "0 toward 180 is 180 apart from below: increases";
}

TEST_F(ShotsTest, AShotWithOneFrameLeftStillMovesAndHits) {
    clearEnemies();
    liveCraft(1, 500.0f, 495.0f);
    arena::GameObject& s = restingShot(1, 1, 500.0f, 500.0f);
    s.life = 1;
    s.speed = 5.0f;
    arena::updateShots();
    EXPECT_EQ(arena::enemies[1].alive, 0) << "the last pass still tests";
    EXPECT_NEAR(s.y, 495.0f, 1e-4) << "and moves first";
}

// The point (1000, 1000) is a marker that neither build would write here: a kind 1 shot does not
// home, so no lock can overwrite it.
TEST_F(ShotsTest, ALiveShotResetsTheTargetPointOnlyInTheInertialBuild) {
    clearEnemies();
    arena::targetX = 1000;
    arena::targetY = 1000;
    restingShot(1, 1, 100.0f, 100.0f);
    arena::updateShots();
    if constexpr (arena::lockedCamera) {
        EXPECT_EQ(arena::targetX, 1000) << "the locked build leaves it to homing locks";
        EXPECT_EQ(arena::targetY, 1000);
    } else {
        EXPECT_EQ(arena::targetX, 0) << "each live shot resets it";
        EXPECT_EQ(arena::targetY, 0);
    }
}

// An enemy shot moves 3 units a pass, so 80 passes take it from y = 100 to -140. Leaving the world
// at 0 does not end it; only its life does. The bound of 100 passes keeps a shot that never
// expires from hanging the test.
TEST_F(ShotsTest, AShotFliesEightyPassesAndFreesItsSlot) {
    clearEnemies();
    arena::spawnShot(100.0f, 100.0f, 0.0f, 5);
    int passes = 0;
    while (arena::shots[1].life > 0 && passes < 100) {
        arena::updateShots();
        ++passes;
    }
    EXPECT_EQ(passes, 80) << "flight time";
    EXPECT_NEAR(arena::shots[1].y, 100.0f - 240.0f, 1e-3) << "an enemy shot covers 240 units";
}

}  // namespace
}  // namespace arena_test

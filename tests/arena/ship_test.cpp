// Turning, thrust with the edge slide, firing cadences and the AI keys.
#include <cmath>
#include <string>
#include <vector>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using arena::keyAiOff;
using arena::keyAiOn;
using arena::keyLeft;
using arena::keyMissile;
using arena::keyRight;
using arena::keyShot;
using arena::keyThrust;

using ShipTest = ArenaTest;

// The heading is in whole degrees, and one call turns by 3 for each arrow key held.
struct TurnCase {
    const char* name;
    int heading;
    std::vector<int> keys;
    int expected;
};

// The wraps trace as 0 - 3 + 360 = 357, 357 + 3 - 360 = 0 and 358 + 3 - 360 = 1.
TEST_F(ShipTest, TurningWrapsTheHeadingInto0To359) {
    const TurnCase cases[] = {
        {"left from 0 wraps below zero", 0, {keyLeft}, 357},
        {"right from 357 wraps to 0", 357, {keyRight}, 0},
        {"right from 358 wraps past 359", 358, {keyRight}, 1},
        {"both keys cancel", 100, {keyLeft, keyRight}, 100},
        {"no key keeps the heading", 42, {}, 42},
    };
    for (const TurnCase& c : cases) {
        arena::mainAngleDeg = c.heading;
        hold(c.keys);
        arena::turnShip();
        EXPECT_EQ(arena::mainAngleDeg, c.expected) << c.name;
        // Only the degrees are set before the call, so the case without keys also shows that
        // turnShip derives the radians on each call, not just when the heading changes.
        EXPECT_EQ(arena::mainAngle, static_cast<float>(c.expected * 3.141593 / 180.0))
            << c.name << ": the radians follow the degrees with pi as 3.141593";
    }
}

struct ThrustCase {
    const char* name;
    int heading;
    float x, y;
    float expectedX, expectedY;
};

// One call moves the ship 4 units, and each axis is tested and undone by itself. From x = 4.5 at
// heading 270 the move would reach 0.5, which is already out of bounds; from y = 1995 at heading
// 180 it would reach 1999, out of bounds too. At heading 315 x is put back while y keeps its
// -2.83, which is the slide.
TEST_F(ShipTest, ThrustMovesAlongTheHeadingAndSlidesAlongEdges) {
    // One value serves here for the y move as well: y grows downward, so going up at 315 degrees
    // is -4 * cos(315), equal to 4 * sin(315).
    const double step = 4.0 * std::sin(315 * 3.141593 / 180.0);  // about -2.83
    const ThrustCase cases[] = {
        {"heading 0 moves up", 0, 1000.0f, 1000.0f, 1000.0f, 996.0f},
        {"heading 90 moves right", 90, 1000.0f, 1000.0f, 1004.0f, 1000.0f},
        {"left edge undoes x only", 270, 4.5f, 500.0f, 4.5f, 500.0f},
        {"heading 315 slides up the left edge", 315, 4.0f, 500.0f, 4.0f,
         static_cast<float>(500.0 + step)},
        {"bottom edge undoes y only", 180, 500.0f, 1995.0f, 500.0f, 1995.0f},
    };
    hold({keyThrust});
    for (const ThrustCase& c : cases) {
        arena::mainAngleDeg = c.heading;
        arena::mainX = c.x;
        arena::mainY = c.y;
        // Must come before thrustShip: it turns the degrees just set into mainAngle, which would
        // otherwise still hold the previous case's heading. With no arrow key held it leaves the
        // degrees alone.
        arena::turnShip();
        arena::thrustShip();
        EXPECT_NEAR(arena::mainX, c.expectedX, 1e-4) << c.name;
        EXPECT_NEAR(arena::mainY, c.expectedY, 1e-4) << c.name;
    }
}

TEST_F(ShipTest, NoThrustWithoutTheUpKey) {
    hold({});
    arena::turnShip();
    arena::thrustShip();
    EXPECT_EQ(arena::mainX, 1000.0f) << "the ship has no momentum of its own";
    EXPECT_EQ(arena::mainY, 1000.0f);
}

struct CadenceCase {
    const char* name;
    std::vector<int> keys;
    std::string expected;  // one letter a frame: '1' plain shot, '2' missile, '.' none
};

// The delay is set to 10 and counted down within the same call, so a shot in frame 0 leaves 9,
// frame 9 brings it to 0 and frame 10 fires again. Both weapons share mainFireDelay, which is why
// holding both keys gives the plain cadence.
TEST_F(ShipTest, HeldFireKeysFireAtTheirCadence) {
    const CadenceCase cases[] = {
        {"space every 10 frames", {keyShot}, "1.........1.........1........."},
        {"M every 20 frames", {keyMissile}, "2...................2........."},
        {"both: plain shots only", {keyShot, keyMissile}, "1.........1.........1........."},
    };
    for (const CadenceCase& c : cases) {
        for (auto& s : arena::shots)
            s = arena::GameObject{};
        arena::mainFireDelay = 0;
        hold(c.keys);
        std::string fired;
        for (std::size_t frame = 0; frame < c.expected.size(); ++frame) {
            // A shot is noticed by the rise in the number of live ones of its kind. updateShots is
            // not called in this loop, so no shot ages or expires and hides a new one.
            const int plainBefore = liveShots(1), missilesBefore = liveShots(2);
            arena::fireShots();
            if (liveShots(1) > plainBefore) {
                fired += '1';
            } else if (liveShots(2) > missilesBefore) {
                fired += '2';
            } else {
                fired += '.';
            }
        }
        EXPECT_EQ(fired, c.expected) << c.name;
    }
}

// Thrusting adds the ship's 4 units a frame to the shot: 5 + 4 = 9 for the plain one, 4 + 4 = 8
// for the missile. Clearing the slots first makes slot 1 the one to be taken.
TEST_F(ShipTest, ShotsStartAtTheNoseWithTheirKindsSpeed) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int kind;
        float speed;
        float turnRate;
    };
    const Case cases[] = {
        {"plain shot", {keyShot}, 1, 5.0f, 0.0f},
        {"plain shot while thrusting", {keyShot, keyThrust}, 1, 9.0f, 0.0f},
        {"missile", {keyMissile}, 2, 4.0f, 4.0f},
        {"missile while thrusting", {keyMissile, keyThrust}, 2, 8.0f, 4.0f},
    };
    for (const Case& c : cases) {
        for (auto& s : arena::shots)
            s = arena::GameObject{};
        arena::mainFireDelay = 0;
        arena::mainAngle = 0.0f;
        hold(c.keys);
        arena::fireShots();
        const arena::GameObject& s = arena::shots[1];
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.life, 80) << c.name;
        EXPECT_EQ(s.speed, c.speed) << c.name;
        EXPECT_EQ(s.turnRate, c.turnRate) << c.name;
        EXPECT_EQ(s.x, 1000.0f) << c.name << ": 10 units ahead at heading 0";
        EXPECT_EQ(s.y, 990.0f) << c.name << ": 10 units ahead at heading 0";
    }
}

// The slots are filled with kind 5, which the ship does not fire, so an overwritten slot would
// show as kind 1 with life 80.
TEST_F(ShipTest, FiringWithEveryShotSlotBusyStillStartsTheDelay) {
    for (int i = 1; i <= arena::shotCount; ++i)
        restingShot(i, 5, 0.0f, 0.0f);
    hold({keyShot});
    arena::fireShots();
    EXPECT_EQ(arena::mainFireDelay, 9) << "delay 10, less this frame's countdown";
    for (int i = 1; i <= arena::shotCount; ++i) {
        EXPECT_EQ(arena::shots[i].kind, 5) << "slot " << i << " must be left alone";
        EXPECT_EQ(arena::shots[i].life, 10) << "slot " << i << " must be left alone";
    }
}

TEST_F(ShipTest, TheNextShotTakesTheLowestFreeSlot) {
    for (int i = 1; i <= arena::shotCount; ++i)
        restingShot(i, 5, 0.0f, 0.0f);
    // A life of 0 is all that marks a slot as free; its kind stays 5 until a new shot takes it.
    arena::shots[7].life = 0;
    arena::shots[30].life = 0;
    hold({keyShot});
    arena::fireShots();
    EXPECT_EQ(arena::shots[7].kind, 1) << "slot 7 is the first free one";
    EXPECT_EQ(arena::shots[30].life, 0) << "only one slot is taken";
}

// The case with both keys starts with the AI on, so it ends at 0 only if the off key is applied
// last.
TEST_F(ShipTest, AiKeysSwitchTheAiAndOffWins) {
    struct Case {
        const char* name;
        int before;
        std::vector<int> keys;
        int expected;
    };
    const Case cases[] = {
        {"key 1 turns it on", 0, {keyAiOn}, 1},
        {"key 2 turns it off", 1, {keyAiOff}, 0},
        {"both leave it off", 1, {keyAiOn, keyAiOff}, 0},
        {"no key keeps it", 0, {}, 0},
    };
    for (const Case& c : cases) {
        arena::aiEnabled = c.before;
        hold(c.keys);
        arena::switchAi();
        EXPECT_EQ(arena::aiEnabled, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace arena_test

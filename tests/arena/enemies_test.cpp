// The craft's AI: chase and patrol, approach and retreat, firing, the edge
// rule, and what idle craft fire at in each build. The craft under test is
// slot 20, the last one, so the target scratch after the pass is its own.
#include <cmath>
#include <string>

#include "arena_fixture.h"

namespace arena_test {
namespace {

constexpr int subject = 20;

class EnemiesTest : public ArenaTest {
  protected:
    void SetUp() override {
        ArenaTest::SetUp();
        clearEnemies();
        arena::aiEnabled = 1;
    }
    static arena::GameObject& craft(int behaviour, int aiState, float x, float y) {
        arena::GameObject& c = liveCraft(subject, x, y);
        c.behaviour = behaviour;
        c.aiState = aiState;
        return c;
    }
};

struct TargetCase {
    const char* name;
    int behaviour, aiState;
    float dx, dy;  // from the ship at (1000, 1000)
    int targetX, targetY, turnSign, aiStateAfter;
};

TEST_F(EnemiesTest, TargetAndStateFollowTheBoxTests) {
    const TargetCase cases[] = {
        {"patrol: ship exactly 80 away chases", 1, 1, 80.0f, 10.0f, 1000, 1000, 1, 1},
        {"patrol: 80.5 on x patrols to A", 1, 1, 80.5f, 0.0f, 120, 120, 1, 1},
        {"patrol: 80.5 on y patrols to A", 1, 1, 0.0f, -80.5f, 120, 120, 1, 1},
        {"patrol: state 2 heads for B", 1, 2, 300.0f, 0.0f, 1700, 400, 1, 2},
        {"approach: 49.5 away turns to retreat", 2, 1, 49.5f, -49.5f, 1000, 1000, -1, 2},
        {"approach: exactly 50 keeps approaching", 2, 1, 50.0f, 0.0f, 1000, 1000, 1, 1},
        {"retreat: exactly 200 keeps retreating", 2, 2, 200.0f, 0.0f, 1000, 1000, -1, 2},
        {"retreat: beyond 200 ends but still turns away", 2, 2, 0.0f, 200.5f, 1000, 1000, -1, 1},
    };
    for (const TargetCase& c : cases) {
        arena::GameObject& e = craft(c.behaviour, c.aiState, 1000.0f + c.dx, 1000.0f + c.dy);
        e.speed = 0.0f;
        arena::updateEnemies();
        EXPECT_EQ(arena::targetX, c.targetX) << c.name;
        EXPECT_EQ(arena::targetY, c.targetY) << c.name;
        EXPECT_EQ(arena::turnSign, c.turnSign) << c.name;
        EXPECT_EQ(e.aiState, c.aiStateAfter) << c.name;
    }
}

TEST_F(EnemiesTest, AWaypointReachedStillTargetsThisFrame) {
    arena::GameObject& e = craft(1, 1, 130.0f, 110.0f);
    e.speed = 0.0f;
    arena::updateEnemies();
    EXPECT_EQ(e.aiState, 2) << "within 20 of A: next head for B";
    EXPECT_EQ(arena::targetX, 120) << "but this frame still steers for A";
    EXPECT_EQ(e.fireDelay, 34) << "and fires, being within 120 of A";
    EXPECT_EQ(liveShots(5), 1);
}

struct FireCase {
    const char* name;
    float dx, dy;
    bool fires;
};

TEST_F(EnemiesTest, FiringBoxIsStrictAt120) {
    const FireCase cases[] = {
        {"inside", 119.5f, -119.5f, true},
        {"exactly 120 on x", 120.0f, 0.0f, false},
        {"exactly 120 on y", 0.0f, 120.0f, false},
    };
    arena::aiEnabled = 0;  // the target point stays where the test puts it
    for (const FireCase& c : cases) {
        for (auto& s : arena::shots)
            s = arena::GameObject{};
        arena::GameObject& e = craft(1, 1, 500.0f + c.dx, 500.0f + c.dy);
        e.fireDelay = 0;
        arena::targetX = 500;
        arena::targetY = 500;
        arena::updateEnemies();
        EXPECT_EQ(liveShots(5), c.fires ? 1 : 0) << c.name;
        EXPECT_EQ(e.fireDelay, c.fires ? 34 : 0) << c.name;
    }
}

TEST_F(EnemiesTest, ACraftInReachFiresEvery35Frames) {
    arena::aiEnabled = 0;
    arena::GameObject& e = craft(2, 1, 500.0f, 500.0f);
    arena::targetX = 500;
    arena::targetY = 500;
    std::string fired;
    for (int frame = 0; frame < 75; ++frame) {
        const int before = liveShots(5);
        arena::updateEnemies();
        fired += liveShots(5) > before ? 'F' : '.';
    }
    std::string expected = "F";
    expected.append(34, '.').append("F").append(34, '.').append("F....");
    EXPECT_EQ(fired, expected) << "fires, waits 34 frames, fires again";
    EXPECT_EQ(e.x, 500.0f) << "with the AI off no craft moves";
}

TEST_F(EnemiesTest, AWallUndoesOnlyTheStepIntoIt) {
    // Retreating from a target straight behind it: the turn-away stalls,
    // so the heading stays 270 and the x step of -1 meets the wall.
    arena::GameObject& e = craft(2, 2, 3.5f, 1000.0f);
    e.angleDeg = 270;
    e.angle = static_cast<float>(270 * 3.141593 / 180.0);
    arena::updateEnemies();
    EXPECT_EQ(e.angleDeg, 270) << "pointing straight away, the turn stalls";
    EXPECT_NEAR(e.x, 3.5f, 1e-5) << "the step into the wall is taken back";
    EXPECT_NEAR(e.y, 1000.0f, 1e-4) << "the other axis stands";
}

TEST_F(EnemiesTest, ADestroyedCraftMovesUnseenAndNeverFires) {
    arena::GameObject& e = craft(2, 1, 1010.0f, 1000.0f);
    e.alive = 0;
    e.speed = 2.0f;
    setCamera(680, 760);
    clearWorkPage();
    arena::updateEnemies();
    EXPECT_NE(e.x, 1010.0f) << "the AI still moves it";
    EXPECT_EQ(e.fireDelay, 0) << "it never fires";
    EXPECT_EQ(liveShots(5), 0) << "it never fires";
    int drawn = 0;
    for (int y = 0; y < screenH; ++y) {
        for (int x = 0; x < screenW; ++x)
            drawn += workPixel(x, y) == 0xFF0275FAu;
    }
    EXPECT_EQ(drawn, 0) << "no craft is drawn";
}

TEST_F(EnemiesTest, ALiveCraftIsDrawnAsATriangleWithItsNoseAhead) {
    arena::aiEnabled = 0;
    arena::GameObject& e = craft(1, 1, 1000.0f, 900.0f);
    e.angle = 0.0f;
    setCamera(680, 760);
    clearWorkPage();
    arena::updateEnemies();
    EXPECT_EQ(workPixel(320, 130), 0xFF0275FAu) << "nose 10 above the centre (320, 140)";
    EXPECT_EQ(workPixel(320, 129), facility::backgroundColour) << "nothing beyond the nose";
}

// With the AI off, what idle craft fire at depends on the build: the
// inertial shot pass resets the target point for every live shot, the
// locked one keeps the point of the last AI pass.
TEST_F(EnemiesTest, IdleCraftFireAtTheTargetPointTheirBuildLeaves) {
    arena::GameObject& e = craft(1, 1, 1060.0f, 1000.0f);
    e.angleDeg = 0;
    hold({});
    arena::runFrame();  // AI on: chases the ship, fires at it
    ASSERT_EQ(liveShots(5), 1) << "the first frame fires at the ship's position";

    hold({arena::keyAiOff});
    int fired = 0;
    for (int frame = 2; frame <= 75; ++frame) {
        const int before = liveShots(5);
        arena::runFrame();
        fired += liveShots(5) > before;
    }
    if constexpr (arena::lockedCamera) {
        EXPECT_EQ(arena::targetX, 1000) << "the last AI pass's target stands";
        EXPECT_EQ(arena::targetY, 1000);
        EXPECT_EQ(fired, 2) << "fires at frames 36 and 71 while its shots fly";
    } else {
        EXPECT_EQ(arena::targetX, 0) << "its own live shot reset the target";
        EXPECT_EQ(arena::targetY, 0);
        EXPECT_EQ(fired, 0) << "the top-left corner is out of reach";
    }
}

}  // namespace
}  // namespace arena_test

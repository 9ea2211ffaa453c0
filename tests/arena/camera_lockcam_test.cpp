// The locked camera: put in whole units where it centres the ship, then
// kept inside the arena; linked into the locked build's tests only.
#include <cmath>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using LockedCameraTest = ArenaTest;

struct LockCase {
    const char* name;
    float mainX, mainY;
    int cameraX, cameraY;
};

TEST_F(LockedCameraTest, RoundsHalfToEvenAndClamps) {
    const LockCase cases[] = {
        {"centre of the arena", 1000.0f, 1000.0f, 680, 760},
        {"680.5 goes to the even 680", 1000.5f, 1000.0f, 680, 760},
        {"681.5 goes to the even 682", 1001.5f, 1000.0f, 682, 760},
        {"-0.4 converts to 0", 319.6f, 1000.0f, 0, 760},
        {"-220 is clamped to 0", 100.0f, 100.0f, 0, 0},
        {"1360.4 converts to 1360", 1680.4f, 1760.4f, 1360, 1520},
        {"1370 is clamped to 1360", 1690.0f, 1780.0f, 1360, 1520},
    };
    for (const LockCase& c : cases) {
        arena::mainX = c.mainX;
        arena::mainY = c.mainY;
        arena::updateCamera();
        EXPECT_EQ(arena::CameraX, c.cameraX) << c.name;
        EXPECT_EQ(arena::CameraY, c.cameraY) << c.name;
    }
}

TEST_F(LockedCameraTest, KeepsTheShipWithinHalfAUnitOfTheCentreInFlight) {
    hold({arena::keyThrust, arena::keyRight});
    for (int frame = 1; frame <= 120; ++frame) {
        arena::frameWork();
        ASSERT_LE(std::fabs(arena::mainX - arena::CameraX - 320.0), 0.5) << "frame " << frame;
        ASSERT_LE(std::fabs(arena::mainY - arena::CameraY - 240.0), 0.5) << "frame " << frame;
    }
}

}  // namespace
}  // namespace arena_test

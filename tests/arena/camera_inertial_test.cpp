// The inertial camera: pushed toward the ship, held back by a soft limit,
// worn down by friction; linked into the inertial build's tests only.
#include <algorithm>
#include <cmath>
#include <vector>

#include "arena_fixture.h"

namespace arena_test {
namespace {

using InertialCameraTest = ArenaTest;

TEST_F(InertialCameraTest, InertiaGrowsBy02AndThenAlternatesBetween26And28) {
    arena::mainX = 1900.0f;  // the centre point far to the right
    std::vector<double> expected;
    for (int i = 1; i <= 14; ++i)
        expected.push_back(0.2 * i);
    for (int i = 0; i < 6; ++i)
        expected.push_back(i % 2 == 0 ? 2.6 : 2.8);
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        arena::updateCamera();
        EXPECT_NEAR(arena::camera_xinertia, expected[frame], 1e-5) << "frame " << frame + 1;
        EXPECT_EQ(arena::camera_yinertia, 0.0f) << "y is centred: no push";
    }
    EXPECT_EQ(arena::CameraY, 760.0f) << "y never moved";
}

TEST_F(InertialCameraTest, AShipAtTheCentreLeavesTheCameraAtRest) {
    for (int frame = 0; frame < 5; ++frame)
        arena::updateCamera();
    EXPECT_EQ(arena::CameraX, 680.0f);
    EXPECT_EQ(arena::CameraY, 760.0f);
    EXPECT_EQ(arena::camera_xinertia, 0.0f);
    EXPECT_EQ(arena::camera_yinertia, 0.0f);
}

TEST_F(InertialCameraTest, AnInertiaBelowTheFrictionSwingsAcrossZeroAndBack) {
    arena::camera_xinertia = 0.1f;
    arena::CameraX = static_cast<float>(arena::mainX - 320.0);  // no push
    arena::updateCamera();
    EXPECT_NEAR(arena::camera_xinertia, 0.1f, 1e-6) << "-0.2 takes it below 0, +0.2 back";
}

TEST_F(InertialCameraTest, OvershootsAStoppedCentreAndKeepsASmallWobble) {
    arena::mainX = 1100.0f;  // the centre point 100 to the right, then still
    const double centre = arena::mainX - 320.0;
    double highest = 0.0, lastingWobble = 0.0;
    for (int frame = 1; frame <= 400; ++frame) {
        arena::updateCamera();
        highest = std::max(highest, static_cast<double>(arena::CameraX));
        if (frame > 250) {
            lastingWobble = std::max(lastingWobble, std::fabs(arena::CameraX - centre));
        }
    }
    EXPECT_GT(highest, centre + 1.0) << "the camera swings past the centre point";
    EXPECT_LE(lastingWobble, 0.4 + 1e-4) << "and then keeps within 0.4 units of it";
}

TEST_F(InertialCameraTest, ClampsHoldThePositionWhileTheInertiaKeepsPushing) {
    arena::mainX = 100.0f;   // near the left edge
    arena::mainY = 1990.0f;  // near the bottom
    arena::CameraX = 1.0f;
    arena::CameraY = 1519.0f;
    for (int frame = 0; frame < 30; ++frame) {
        arena::updateCamera();
        ASSERT_GE(arena::CameraX, 0.0f) << "frame " << frame;
        ASSERT_LE(arena::CameraY, 1520.0f) << "frame " << frame;
    }
    EXPECT_EQ(arena::CameraX, 0.0f) << "rests against the left edge";
    EXPECT_EQ(arena::CameraY, 1520.0f) << "rests against the bottom";
    EXPECT_LT(arena::camera_xinertia, -2.0f) << "the clamp leaves the inertia alone";
    EXPECT_GT(arena::camera_yinertia, 2.0f) << "the clamp leaves the inertia alone";

    // Turning back, the camera stays at the edge until the inertia turns.
    arena::mainX = 1000.0f;
    arena::updateCamera();
    EXPECT_EQ(arena::CameraX, 0.0f) << "the inertia is still negative";
}

}  // namespace
}  // namespace arena_test

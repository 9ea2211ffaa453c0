#include "world.h"

namespace arena {

namespace {

// The point that would centre the ship is worked out afresh for each
// comparison, in double and never rounded to single.
double centreX() {
    return mainX - viewWidth / 2.0;
}
double centreY() {
    return mainY - viewHeight / 2.0;
}

}  // namespace

// Both settings are written out here, one of them discarded at compile time.
void updateCamera() {
    if constexpr (lockedCamera) {
        // Nothing carries over: the view depends only on this frame's ship.
        CameraX = roundToInt(centreX());
        CameraY = roundToInt(centreY());
        if (CameraX < 0) CameraX = 0;
        if (CameraY < 0) CameraY = 0;
        if (CameraX > worldWidth - viewWidth) CameraX = worldWidth - viewWidth;
        if (CameraY > worldHeight - viewHeight) CameraY = worldHeight - viewHeight;
    } else {
        // Worked in double, stored as a single.
        const auto add = [](float a, float b) {
            return static_cast<float>(static_cast<double>(a) + b);
        };
        const auto subtract = [](float a, float b) {
            return static_cast<float>(static_cast<double>(a) - b);
        };
        if (CameraX < centreX()) camera_xinertia = add(camera_xinertia, camera_accel);
        if (CameraX > centreX()) camera_xinertia = subtract(camera_xinertia, camera_accel);
        if (CameraY < centreY()) camera_yinertia = add(camera_yinertia, camera_accel);
        if (CameraY > centreY()) camera_yinertia = subtract(camera_yinertia, camera_accel);

        // A soft limit: pushed back once, not set to the limit.
        if (camera_xinertia > camera_maxinertia) {
            camera_xinertia = subtract(camera_xinertia, camera_accel);
        }
        if (camera_xinertia < -camera_maxinertia)
            camera_xinertia = add(camera_xinertia, camera_accel);
        if (camera_yinertia > camera_maxinertia) {
            camera_yinertia = subtract(camera_yinertia, camera_accel);
        }
        if (camera_yinertia < -camera_maxinertia)
            camera_yinertia = add(camera_yinertia, camera_accel);

        // The second test reads what the first left, so an inertia smaller than
        // the friction swings across zero and back instead of settling.
        if (camera_xinertia > 0) camera_xinertia = subtract(camera_xinertia, camera_friction);
        if (camera_xinertia < 0) camera_xinertia = add(camera_xinertia, camera_friction);
        if (camera_yinertia > 0) camera_yinertia = subtract(camera_yinertia, camera_friction);
        if (camera_yinertia < 0) camera_yinertia = add(camera_yinertia, camera_friction);

        CameraX = add(CameraX, camera_xinertia);
        CameraY = add(CameraY, camera_yinertia);

        // The clamps hold the position only; the inertia keeps pushing.
        if (CameraX < 0.0) CameraX = 0.0f;
        if (CameraY < 0.0) CameraY = 0.0f;
        if (CameraX > worldWidth - viewWidth) CameraX = static_cast<float>(worldWidth - viewWidth);
        if (CameraY > worldHeight - viewHeight)
            CameraY = static_cast<float>(worldHeight - viewHeight);
    }
}

}  // namespace arena

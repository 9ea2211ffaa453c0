#include <facility/facility.h>

#include "frame.h"
#include "world.h"

namespace arena {

void turnShip() {
    if (held(keyLeft)) mainAngleDeg = roundToInt(static_cast<double>(mainAngleDeg) - mainTurnStep);
    if (held(keyRight)) mainAngleDeg = roundToInt(static_cast<double>(mainAngleDeg) + mainTurnStep);
    // One correction each way suffices for a step of 3 degrees.
    if (mainAngleDeg < 0) mainAngleDeg += 360;
    if (mainAngleDeg > 359) mainAngleDeg -= 360;
    mainAngle = degreesToRadians(mainAngleDeg);
}

void thrustShip() {
    if (!held(keyThrust)) return;
    const double a = mainAngle;
    mainX = static_cast<float>(mainX + std::sin(a) * mainSpeed);
    mainY = static_cast<float>(mainY - std::cos(a) * mainSpeed);
    // Both moves first, then each axis undone on its own, so the ship slides
    // along an edge. The undo works the step out again: it is not a restore.
    if (mainX < 3.0 || mainX > worldWidth - 3) {
        mainX = static_cast<float>(mainX - std::sin(a) * mainSpeed);
    }
    if (mainY < 3.0 || mainY > worldHeight - 3) {
        mainY = static_cast<float>(mainY + std::cos(a) * mainSpeed);
    }
}

void fireShots() {
    const double a = mainAngle;
    // The delay is set before spawning and stands even when no slot is free.
    if (held(keyShot) && mainFireDelay == 0) {
        mainFireDelay = 10;
        spawnShot(static_cast<float>(mainX + std::sin(a) * 10.0),
                  static_cast<float>(mainY - std::cos(a) * 10.0), mainAngle, 1);
    }
    // With both keys held the plain shot has already set the delay.
    if (held(keyMissile) && mainFireDelay == 0) {
        mainFireDelay = 20;
        spawnShot(static_cast<float>(mainX + std::sin(a) * 10.0),
                  static_cast<float>(mainY - std::cos(a) * 10.0), mainAngle, 2);
    }
    if (mainFireDelay > 0) mainFireDelay -= 1;
}

void switchAi() {
    if (held(keyAiOn)) aiEnabled = 1;
    if (held(keyAiOff)) aiEnabled = 0;
}

}  // namespace arena

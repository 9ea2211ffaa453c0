#include <facility/facility.h>

#include "frame.h"
#include "world.h"

namespace arena {

namespace {

constexpr int flightFrames = 80;
constexpr double hitHalfSize = 8.0;
constexpr double homingHalfSize = 100.0;

constexpr facility::Colour plainColour = 0xFFC0C000u;
constexpr facility::Colour missileColour = 0xFFC8C8C8u;
constexpr facility::Colour missileTipColour = 0xFFDE0000u;
constexpr facility::Colour enemyShotColour = 0xFFDE0A00u;

bool within(double a, double b, double halfSize) {
    return std::fabs(a - b) < halfSize;
}

void drawShot(const GameObject& s) {
    const double sx = static_cast<double>(s.x) - CameraX;
    const double sy = static_cast<double>(s.y) - CameraY;
    const double dx = std::sin(static_cast<double>(s.angle));
    const double dy = -std::cos(static_cast<double>(s.angle));
    const auto line = [&](double from, double to, facility::Colour colour) {
        facility::drawLine(static_cast<float>(sx + from * dx), static_cast<float>(sy + from * dy),
                           static_cast<float>(sx + to * dx), static_cast<float>(sy + to * dy),
                           colour);
    };
    switch (s.kind) {
        case 1:
            line(0.0, 3.0, plainColour);
            break;
        case 2:
            line(0.0, 3.0, missileColour);
            line(3.0, 2.0, missileTipColour);  // paints the front third red
            break;
        case 5:
            line(0.0, 3.0, enemyShotColour);
            break;
        default:
            break;
    }
}

// Turns a homing missile one step toward the craft it has locked onto.
void steerMissile(GameObject& s, const GameObject& target) {
    turnSign = 1;
    targetY = roundToInt(target.y);
    targetX = roundToInt(target.x);
    bearingToTarget(s.x, s.y);
    // Rebuilt from the radians at every lock: nothing kept in angleDeg matters.
    s.angleDeg = roundToInt(180.0 * s.angle / 3.141593);
    steerHeading(s.angleDeg, s.turnRate);
    s.angle = degreesToRadians(s.angleDeg);
}

}  // namespace

void spawnShot(float x, float y, float angle, std::int32_t kind) {
    int slot = 1;
    while (slot <= shotCount && shots[slot].life != 0)
        ++slot;
    // No free slot: the shot is lost; the caller's delay has already started.
    if (slot > shotCount) return;

    GameObject& s = shots[slot];
    s.x = x;
    s.y = y;
    s.angle = angle;
    s.kind = kind;
    if (kind == 1) {
        s.speed = 5.0f;
        if (held(keyThrust)) s.speed = static_cast<float>(static_cast<double>(s.speed) + mainSpeed);
    } else if (kind == 2) {
        s.speed = 4.0f;
        s.turnRate = 4.0f;
        if (held(keyThrust)) s.speed = static_cast<float>(static_cast<double>(s.speed) + mainSpeed);
    } else if (kind == 5) {
        s.speed = 3.0f;
    }
    s.life = flightFrames;
}

void updateShots() {
    for (int i = 1; i <= shotCount; ++i) {
        GameObject& s = shots[i];
        if (s.life <= 0) continue;
        // A shot whose life runs out here still moves, draws and hits.
        s.life -= 1;
        s.x = static_cast<float>(s.x + std::sin(static_cast<double>(s.angle)) * s.speed);
        s.y = static_cast<float>(s.y - std::cos(static_cast<double>(s.angle)) * s.speed);
        drawShot(s);

        // The locked build leaves the target point to the homing locks,
        // which changes what idle craft fire at.
        if constexpr (!lockedCamera) {
            targetX = 0;
            targetY = 0;
        }

        for (int j = 1; j <= enemyCount; ++j) {
            GameObject& e = enemies[j];
            // A hit does not end the pass: one shot can destroy several craft.
            if (s.kind < 5 && e.alive == 1 && within(e.x, s.x, hitHalfSize) &&
                within(e.y, s.y, hitHalfSize)) {
                e.alive = 0;
                s.life = 0;
            }
            if (s.kind == 2 && e.alive == 1 && within(e.x, s.x, homingHalfSize) &&
                within(e.y, s.y, homingHalfSize)) {
                steerMissile(s, e);
                break;  // the lowest-numbered live craft in reach is the target
            }
            if (s.kind > 4 && within(mainX, s.x, hitHalfSize) && within(mainY, s.y, hitHalfSize)) {
                s.life = 0;
            }
        }
    }
}

void bearingToTarget(float px, float py) {
    // Compass bearing: clockwise from straight up, with the world's y down.
    targetBearing = static_cast<float>(
        std::atan2(-1.0 * (static_cast<double>(targetY) - py), static_cast<double>(targetX) - px));
    targetBearing = static_cast<float>(1.5707965 - targetBearing);
    if (targetBearing < 0.0) targetBearing = static_cast<float>(targetBearing + 6.283186);
    // May come out as 360 just short of a full turn; the heading step
    // compares it as 360.
    targetAngleDeg = roundToInt(180.0 * targetBearing / 3.141593);
}

void steerHeading(std::int32_t& heading, float turnRate) {
    const std::int32_t target = targetAngleDeg;
    const double step = static_cast<double>(turnRate) * turnSign;
    std::int32_t& d = heading;
    // Each test reads the value the line before left; this is what makes a
    // heading settle at or just clockwise of the target, and a turn away
    // stall when it points nearly straight away.
    if (d > target) {
        if ((target - d + 360) >= (d - target)) d = roundToInt(d - step);
        if ((target - d + 360) < (d - target)) d = roundToInt(d + step);
    }
    if (d < target) {
        if ((d - target + 360) >= (target - d)) d = roundToInt(d + step);
        if ((d - target + 360) < (target - d)) d = roundToInt(d - step);
    }
    if (d < 0) d += 360;
    if (d > 359) d -= 360;
}

}  // namespace arena

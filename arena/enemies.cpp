#include <facility/facility.h>

#include "world.h"

namespace arena {

namespace {

constexpr facility::Colour craftColour = 0xFF0275FAu;
constexpr int fireDelayFrames = 35;

double distance(double a, double b) {
    return std::fabs(a - b);
}

// Picks the target point and turn direction of craft `c`, and moves it
// along its state machine.
void chooseTarget(GameObject& c) {
    targetX = roundToInt(mainX);
    targetY = roundToInt(mainY);
    turnSign = 1;
    if (c.behaviour == 1) {
        // The chase box uses the ship's exact position, not the rounded target.
        if (distance(c.x, mainX) > 80.0 || distance(c.y, mainY) > 80.0) {
            if (c.aiState == 1) {
                targetX = 120;
                targetY = 120;
            }
            if (c.aiState == 2) {
                targetX = 1700;
                targetY = 400;
            }
            // This frame still steers and fires at the waypoint just reached.
            if (distance(c.x, targetX) < 20.0 && distance(c.y, targetY) < 20.0) {
                c.aiState = c.aiState == 1 ? 2 : 1;
            }
        }
    }
    if (c.behaviour == 2) {
        if (c.aiState == 1) {
            turnSign = 1;
            if (distance(c.x, targetX) < 50.0 && distance(c.y, targetY) < 50.0) c.aiState = 2;
        }
        // Also when it became 2 just now; the frame that ends the retreat
        // still turns away.
        if (c.aiState == 2) {
            turnSign = -1;
            if (distance(c.x, targetX) > 200.0 || distance(c.y, targetY) > 200.0) c.aiState = 1;
        }
    }
}

void steerAndMove(GameObject& c) {
    bearingToTarget(c.x, c.y);
    // The stored whole degrees are steered directly, unlike a missile's.
    steerHeading(c.angleDeg, c.turnRate);
    c.angle = degreesToRadians(c.angleDeg);
    const double a = c.angle;
    c.x = static_cast<float>(c.x + std::sin(a) * c.speed);
    c.y = static_cast<float>(c.y - std::cos(a) * c.speed);
    // Each axis is undone on its own, so a craft slides along a wall.
    if (c.x < 3.0 || c.x > worldWidth - 3) c.x = static_cast<float>(c.x - std::sin(a) * c.speed);
    if (c.y < 3.0 || c.y > worldHeight - 3) c.y = static_cast<float>(c.y + std::cos(a) * c.speed);
}

void fireAndDraw(GameObject& c) {
    const double a = c.angle;
    // The shot leaves the nose along the heading, not toward the target.
    if (c.fireDelay == 0 && distance(c.x, targetX) < 120.0 && distance(c.y, targetY) < 120.0) {
        c.fireDelay = fireDelayFrames;
        spawnShot(static_cast<float>(c.x + std::sin(a) * 10.0),
                  static_cast<float>(c.y - std::cos(a) * 10.0), c.angle, 5);
    }
    if (c.fireDelay > 0) c.fireDelay -= 1;

    const double sx = static_cast<double>(c.x) - CameraX;
    const double sy = static_cast<double>(c.y) - CameraY;
    const float noseX = static_cast<float>(sx + 10.0 * std::sin(a));
    const float noseY = static_cast<float>(sy - 10.0 * std::cos(a));
    const float rightX = static_cast<float>(sx + 10.0 * std::sin(a + 2.35619475));
    const float rightY = static_cast<float>(sy - 10.0 * std::cos(a + 2.35619475));
    const float leftX = static_cast<float>(sx + 10.0 * std::sin(a + 3.92699125));
    const float leftY = static_cast<float>(sy - 10.0 * std::cos(a + 3.92699125));
    facility::drawLine(noseX, noseY, rightX, rightY, craftColour);
    facility::drawLine(rightX, rightY, leftX, leftY, craftColour);
    facility::drawLine(leftX, leftY, noseX, noseY, craftColour);
}

}  // namespace

void updateEnemies() {
    for (int i = 1; i <= enemyCount; ++i) {
        GameObject& c = enemies[i];
        // The AI runs for destroyed craft too: they go on steering unseen.
        if (aiEnabled == 1) {
            chooseTarget(c);
            steerAndMove(c);
        }
        // With the AI off the target point is whatever its last writer left.
        if (c.alive == 1) fireAndDraw(c);
    }
}

}  // namespace arena

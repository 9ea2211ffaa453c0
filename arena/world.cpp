#include "world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <facility/facility.h>

namespace arena {

#define ARENA_DEFINE(type, name, slots, build, use) ARENA_IN_BUILD_##build(type name slots;)
ARENA_STATE(ARENA_DEFINE)
#undef ARENA_DEFINE

namespace {

// floor(random01() * range) + offset: whole, so storing it is exact.
double drawWhole(double range, double offset) {
    return std::floor(facility::random01() * range) + offset;
}

void placeEnemies() {
    for (int i = 1; i <= enemyCount; ++i) {
        GameObject& e = enemies[i];
        e.x = static_cast<float>(drawWhole(600.0, 720.0));
        e.y = static_cast<float>(drawWhole(440.0, 820.0));
        // 1..360: a craft may start at 360, which its first heading step wraps.
        e.angleDeg = static_cast<std::int32_t>(drawWhole(360.0, 1.0));
        e.angle = degreesToRadians(e.angleDeg);
        e.turnRate = static_cast<float>(drawWhole(2.0, 2.0));
        e.speed = static_cast<float>(drawWhole(3.0, 1.0));
        e.alive = 1;
        e.behaviour = i <= enemyCount / 2 ? 1 : 2;
        e.aiState = 1;
    }
}

void placeStars() {
    for (int i = 1; i <= starCount; ++i) {
        stars[i].x = static_cast<float>(drawWhole(2000.0, 1.0));
        stars[i].y = static_cast<float>(drawWhole(2000.0, 1.0));
        stars[i].kind = static_cast<std::int32_t>(drawWhole(6.0, 1.0));
    }
}

void placePlanets() {
    for (int i = 1; i <= planetCount; ++i) {
        planets[i].x = static_cast<float>(drawWhole(1800.0, 100.0));
        planets[i].y = static_cast<float>(drawWhole(1800.0, 100.0));
        planets[i].kind = static_cast<std::int32_t>(drawWhole(3.0, 1.0));
    }
}

}  // namespace

void setUpWorld(double seed) {
    mainX = 1000.0f;
    mainY = 1000.0f;
    mainSpeed = 4.0f;
    if constexpr (!lockedCamera) {
        camera_maxinertia = 3.0f;
        camera_accel = 0.4f;
        camera_friction = 0.2f;
    }
    mainTurnStep = 3.0f;
    mainAngleDeg = 0;
    aiEnabled = 1;
    worldWidth = 2000;
    worldHeight = 2000;
    // The locked camera is first set by the camera step of frame 1.
    if constexpr (!lockedCamera) {
        CameraX = static_cast<float>(mainX - viewWidth / 2.0);
        CameraY = static_cast<float>(mainY - viewHeight / 2.0);
    }

    startSeed = seed;
    facility::seedRandom(seed);
    placeEnemies();
    placeStars();
    placePlanets();
}

bool startUp(std::optional<double> seed) {
    // Without a screen nothing could ever end the frame loop: the caller
    // says why (facility::screenFailure) and ends.
    if (facility::openScreen(640, 480, 32, 2, startWindowed ? 0 : 1, 0) != 0) return false;
    setUpWorld(seed ? *seed : facility::clockSeconds());
    return true;
}

void zeroState() {
    forEachStateVariable(
        [](const char*, auto& variable, auto) { std::memset(&variable, 0, sizeof variable); });
}

}  // namespace arena

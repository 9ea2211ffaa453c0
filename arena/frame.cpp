#include "frame.h"

#include <facility/facility.h>

#include "arena_testing.h"
#include "world.h"

namespace arena {
namespace {

// The frame's work alone: from the clock reading to the unlock.
void work(facility::KeysFrom from) {
    frameStart = facility::clockSeconds();
    facility::lockScreen();
    if (from == facility::KeysFrom::keyboard) {
        for (int code : lockedKeys)
            frameKeys.read(code);
    }
    facility::setPages(workPage, workPage ^ 1);
    turnShip();
    thrustShip();
    // Everything drawn below uses this frame's camera, after the thrust.
    updateCamera();
    fireShots();
    switchAi();
    facility::clearScreen();
    // Stars under planets, planets under craft, craft under the overlay;
    // shots come last and lie over everything.
    drawStars();
    drawPlanets();
    updateEnemies();
    drawOverlay();
    drawShip();
    drawBorder();
    updateShots();
    workPage ^= 1;
    facility::unlockScreen(-1, -1);
}

}  // namespace

void frameWork() {
    work(facility::KeysFrom::keyboard);
}

std::int32_t budgetLeftMs(double start, double now) {
    const double budgetEnd = start + 0.01666666666666667;
    return roundToInt((budgetEnd - now) * 1000.0);
}

void pace() {
    frameSleepMs = budgetLeftMs(frameStart, facility::clockSeconds());
    // A late frame is not made up for; every frame sleeps at least 1 ms.
    facility::sleepMs(frameSleepMs > 1 ? frameSleepMs : 1);
}

bool escapeHeld() {
    frameKeys.read(keyEscape);
    return held(keyEscape);
}

bool playFrame(facility::KeysFrom from) {
    work(from);
    pace();
    // The frame in which Escape is seen is completed in full first.
    return from == facility::KeysFrom::keyboard ? escapeHeld() : held(keyEscape);
}

bool runFrame() {
    return playFrame(facility::KeysFrom::keyboard);
}

}  // namespace arena

#include "fountain.h"

#include <facility/facility.h>

namespace fountain {

namespace {

constexpr int screenMode = 19;  // 800 x 600
constexpr int particleRate = 10;
constexpr int particleLifetime = 200;

}  // namespace

StartUp startUp(Emitter& emitter, std::optional<double> seed) {
    if (facility::openScreen(screenMode, 32, 2, startWindowed ? 0 : 1, 0) != 0) {
        return StartUp::noScreen;
    }
    facility::setPages(1, 0);
    startSeed = seed ? *seed : facility::clockSeconds();
    facility::seedRandom(startSeed);
    init(emitter, particleCount, particleRate);
    if (emitter.particles == nullptr) return StartUp::noStorage;
    emitter.mode = respawn;
    emitter.lifetime = particleLifetime;
    start(emitter);
    return StartUp::ok;
}

void runFrame(Emitter& emitter) {
    update(emitter);
    facility::clearScreen();
    draw(emitter);
    facility::flipPages(-1, -1);
}

bool playFrame(Emitter& emitter, facility::KeysFrom from) {
    runFrame(emitter);
    // The test follows the frame, so at least one frame is always shown.
    if (from == facility::KeysFrom::keyboard) frameKeys.read(escapeKey);
    return frameKeys.has(escapeKey);
}

void shutDown() {
    facility::sleepMs(-1);
}

}  // namespace fountain

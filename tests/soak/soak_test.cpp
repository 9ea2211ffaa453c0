// A long run of the game on the in-memory backend under a random but fixed
// key script, checking after every frame that the state stays in its ranges
// and that the process does not grow. SOAK_FRAMES sets the length (the CTest
// run is short; a million frames is the long form).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "arena_testing.h"
#include "facility/facility.h"
#include "facility/memory.h"
#include "world.h"

namespace {

long framesToRun() {
    const char* env = std::getenv("SOAK_FRAMES");
    return env != nullptr && *env != '\0' ? std::strtol(env, nullptr, 10) : 50000;
}

// Resident bytes, from the second field of /proc/self/statm.
long residentBytes() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The keys a player uses, Escape aside: each stretch of the script holds a
// random few of them for a random number of frames.
class KeyScript {
  public:
    explicit KeyScript(unsigned seed) : random_(seed) {}
    void nextFrame() {
        if (left_ == 0) {
            left_ = std::uniform_int_distribution<int>(1, 120)(random_);
            facility::memory::releaseKeys();
            for (int code : codes)
                if (std::bernoulli_distribution(0.3)(random_)) facility::memory::setKey(code, true);
        }
        --left_;
    }

  private:
    static constexpr int codes[] = {arena::keyAiOn, arena::keyAiOff,  arena::keyMissile,
                                    arena::keyShot, arena::keyThrust, arena::keyLeft,
                                    arena::keyRight};
    std::mt19937 random_;
    int left_ = 0;
};

// The first value out of range, if any. Nothing here allocates: the run
// must not grow the process, also under AddressSanitizer's quarantine.
struct Fault {
    const char* what = nullptr;  // nullptr: all in range
    int slot = 0;
    double value = 0;
};

Fault outOfRange(const std::vector<bool>& enemySteered) {
    auto within = [](double v, double low, double high) { return v >= low && v <= high; };
    if (!within(arena::CameraX, 0, 1360)) return {"CameraX", 0, double(arena::CameraX)};
    if (!within(arena::CameraY, 0, 1520)) return {"CameraY", 0, double(arena::CameraY)};
    if (!within(arena::mainAngleDeg, 0, 359))
        return {"mainAngleDeg", 0, double(arena::mainAngleDeg)};
    if (!within(arena::mainFireDelay, 0, 20))
        return {"mainFireDelay", 0, double(arena::mainFireDelay)};
    if (!within(arena::mainX, 3, 1997)) return {"mainX", 0, arena::mainX};
    if (!within(arena::mainY, 3, 1997)) return {"mainY", 0, arena::mainY};
    for (int i = 1; i <= arena::enemyCount; ++i) {
        const arena::GameObject& e = arena::enemies[i];
        // 360 is a start-up value only; a heading step wraps it into 0..359.
        if (!within(e.angleDeg, 0, enemySteered[i] ? 359 : 360))
            return {"enemy angleDeg", i, double(e.angleDeg)};
        if (!within(e.fireDelay, 0, 35)) return {"enemy fireDelay", i, double(e.fireDelay)};
        if (!std::isfinite(e.x)) return {"enemy x", i, e.x};
        if (!std::isfinite(e.y)) return {"enemy y", i, e.y};
    }
    for (int i = 1; i <= arena::shotCount; ++i) {
        const arena::GameObject& s = arena::shots[i];
        if (!within(s.life, 0, 80)) return {"shot life", i, double(s.life)};
        if (s.life > 0 && !std::isfinite(s.x)) return {"shot x", i, s.x};
        if (s.life > 0 && !std::isfinite(s.y)) return {"shot y", i, s.y};
    }
    return {};
}

TEST(SoakTest, StateStaysInRangeAndMemoryDoesNotGrow) {
    const long frames = framesToRun();
    ASSERT_GT(frames, 1000) << "SOAK_FRAMES must be more than the warm-up of 1000 frames";
    facility::memory::reset();
    arena::zeroState();
    arena::startUp(20261222.0);
    KeyScript keys(7);

    std::vector<int> startHeading(arena::enemyCount + 1);
    std::vector<bool> steered(arena::enemyCount + 1, false);
    for (int i = 1; i <= arena::enemyCount; ++i)
        startHeading[i] = arena::enemies[i].angleDeg;

    long residentAtWarmUp = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        keys.nextFrame();
        arena::runFrame();
        for (int i = 1; i <= arena::enemyCount; ++i)
            if (arena::enemies[i].angleDeg != startHeading[i]) steered[i] = true;
        const Fault fault = outOfRange(steered);
        ASSERT_EQ(fault.what, nullptr) << "after frame " << frame << ": " << fault.what << " (slot "
                                       << fault.slot << ") is " << fault.value;
        if (frame == 1000) residentAtWarmUp = residentBytes();
    }
    const long growth = residentBytes() - residentAtWarmUp;
    EXPECT_LE(growth, 256 * 1024) << "resident memory grew by " << growth << " bytes over "
                                  << frames - 1000 << " frames";
    std::printf("%ld frames, resident %ld KiB, growth %ld bytes after the warm-up\n", frames,
                residentBytes() / 1024, growth);
    facility::memory::reset();
}

}  // namespace

// The arena game's state: one record type, four fixed arrays and the
// module-level variables of the ship, the camera, the world and the frame.
// Everything here is zero-filled at program start and the game relies on it
// (free shot slots, idle fire delays).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

// The one build-time choice of the game: arena/CMakeLists.txt builds the
// sources once with the inertial camera (0) and once with the locked one (1).
#ifndef ARENA_LOCKED_CAMERA
#error "ARENA_LOCKED_CAMERA must be defined as 0 or 1"
#endif

namespace arena {

#if ARENA_LOCKED_CAMERA
inline constexpr bool lockedCamera = true;
#else
inline constexpr bool lockedCamera = false;
#endif

// The view: the size of the screen the game opens, and of the part of the
// arena it shows.
inline constexpr int viewWidth = 640;
inline constexpr int viewHeight = 480;

// The families of objects, as bits, for the fields each one uses.
enum Family : unsigned { starFamily = 1, planetFamily = 2, enemyFamily = 4, shotFamily = 8 };

// The fields of a GameObject, in their fixed order: X(type, name, families),
// `families` being those that use the field; the others leave it 0.
#define ARENA_OBJECT_FIELDS(X)                                        \
    X(float, x, starFamily | planetFamily | enemyFamily | shotFamily) \
    X(float, y, starFamily | planetFamily | enemyFamily | shotFamily) \
    X(std::int32_t, angleDeg, enemyFamily | shotFamily)               \
    X(float, angle, enemyFamily | shotFamily)                         \
    X(float, speed, enemyFamily | shotFamily)                         \
    X(float, turnRate, enemyFamily | shotFamily)                      \
    X(std::int32_t, alive, enemyFamily)                               \
    X(std::int32_t, life, shotFamily)                                 \
    X(std::int32_t, kind, starFamily | planetFamily | shotFamily)     \
    X(std::int32_t, behaviour, enemyFamily)                           \
    X(std::int32_t, aiState, enemyFamily)                             \
    X(std::int32_t, fireDelay, enemyFamily)

// Twelve four-byte fields; the array that holds an object gives its family.
struct GameObject {
#define ARENA_MEMBER(type, name, families) type name;
    ARENA_OBJECT_FIELDS(ARENA_MEMBER)
#undef ARENA_MEMBER
};
static_assert(sizeof(GameObject) == 48, "twelve four-byte fields");

inline constexpr int starCount = 1000;
inline constexpr int planetCount = 4;
inline constexpr int enemyCount = 20;
inline constexpr int shotCount = 50;

// The locked camera keeps its position in whole world units.
using CameraUnit = std::conditional_t<lockedCamera, std::int32_t, float>;

// How the replays' state writers (and so the checksum a recording keeps)
// take a variable of the game.
struct StateUse {
    bool written = false;    // the replays write it on their lines
    bool summed = false;     // and in the checksum too
    bool firstLine = false;  // an array that never changes: line 0 only
    unsigned fields = 0;     // an array's objects: the families whose fields are written
};
namespace state {
// The game's own: start-up sets it, the frames read it, no line shows it.
inline constexpr StateUse kept{};
inline constexpr StateUse shown{true, true};
// The sleep comes from the wall clock in the game and from the virtual
// clock in a replay, so the checksum both must agree on leaves it out.
inline constexpr StateUse shownUnsummed{true, false};
constexpr StateUse objects(unsigned family) {
    return {true, true, false, family};
}
constexpr StateUse firstLine(unsigned family) {
    return {true, true, true, family};
}
}  // namespace state

// A use as a type, so that code for each variable can be chosen at compile
// time.
template <StateUse use>
struct StateUseOf {
    static constexpr StateUse value = use;
};

// Every module-level variable of the game, in one list that gives its
// declaration, its definition, its zero fill and its place in the replays'
// lines: X(type, name, slots, build, use). `slots` is an array's extent
// (slots 0..N; slot 0 is never used and every loop runs 1..N upward, which
// decides ties: first free shot slot, lowest-numbered craft in reach).
// `build` is every, or inertial for what only the inertial camera has.
#define ARENA_STATE(X)                                                           \
    /* The main object (the player's ship). */                                   \
    X(float, mainX, , every, state::shown)                                       \
    X(float, mainY, , every, state::shown)                                       \
    X(std::int32_t, mainAngleDeg, , every, state::shown)                         \
    X(float, mainAngle, , every, state::shown)                                   \
    X(float, mainSpeed, , every, state::kept)                                    \
    X(float, mainTurnStep, , every, state::kept)                                 \
    X(std::int32_t, mainFireDelay, , every, state::shown)                        \
    /* The camera: the world position of the view's top-left corner, */          \
    /* and its velocity and tuning in world units per frame. */                  \
    X(CameraUnit, CameraX, , every, state::shown)                                \
    X(CameraUnit, CameraY, , every, state::shown)                                \
    X(float, camera_xinertia, , inertial, state::shown)                          \
    X(float, camera_yinertia, , inertial, state::shown)                          \
    X(float, camera_accel, , inertial, state::kept)                              \
    X(float, camera_maxinertia, , inertial, state::kept)                         \
    X(float, camera_friction, , inertial, state::kept)                           \
    /* The world and the AI switch. */                                           \
    X(std::int32_t, worldWidth, , every, state::kept)                            \
    X(std::int32_t, worldHeight, , every, state::kept)                           \
    X(std::int32_t, aiEnabled, , every, state::shown)                            \
    /* Frame bookkeeping. */                                                     \
    X(std::int32_t, workPage, , every, state::shown)                             \
    X(double, frameStart, , every, state::kept)                                  \
    X(std::int32_t, frameSleepMs, , every, state::shownUnsummed)                 \
    /* The target scratch shared by the shot pass and the enemy pass; each */    \
    /* keeps whatever the last writer left, and the enemies' firing relies */    \
    /* on that while their AI is off. */                                         \
    X(std::int32_t, targetX, , every, state::shown)                              \
    X(std::int32_t, targetY, , every, state::shown)                              \
    X(std::int32_t, turnSign, , every, state::shown)                             \
    X(float, targetBearing, , every, state::shown)                               \
    X(std::int32_t, targetAngleDeg, , every, state::shown)                       \
    /* The four families of objects. */                                          \
    X(GameObject, enemies, [enemyCount + 1], every, state::objects(enemyFamily)) \
    X(GameObject, shots, [shotCount + 1], every, state::objects(shotFamily))     \
    X(GameObject, stars, [starCount + 1], every, state::firstLine(starFamily))   \
    X(GameObject, planets, [planetCount + 1], every, state::firstLine(planetFamily))

// `build` as the preprocessor sees it: what the inertial camera alone has is
// left out of the locked build's definitions and lists.
#define ARENA_IN_BUILD_every(...) __VA_ARGS__
#if ARENA_LOCKED_CAMERA
#define ARENA_IN_BUILD_inertial(...)
#else
#define ARENA_IN_BUILD_inertial(...) __VA_ARGS__
#endif

// Declared in both builds, so that `if constexpr (!lockedCamera)` code still
// compiles in the locked one; there nothing defines the inertia, and a use
// that is not discarded fails to link.
#define ARENA_DECLARE(type, name, slots, build, use) extern type name slots;
ARENA_STATE(ARENA_DECLARE)
#undef ARENA_DECLARE

// Calls visit(name, variable, StateUseOf<use>{}) for every variable of this
// build, in the list's order.
template <class Visit>
void forEachStateVariable(Visit&& visit) {
#define ARENA_VISIT(type, name, slots, build, use) \
    ARENA_IN_BUILD_##build(visit(#name, name, StateUseOf<use>{});)
    ARENA_STATE(ARENA_VISIT)
#undef ARENA_VISIT
}

// Calls visit(name, pointer to the member, families) for every field of a
// GameObject, in order.
template <class Visit>
void forEachObjectField(Visit&& visit) {
#define ARENA_VISIT(type, name, families) visit(#name, &GameObject::name, unsigned{families});
    ARENA_OBJECT_FIELDS(ARENA_VISIT)
#undef ARENA_VISIT
}

// Scan codes polled by the game.
inline constexpr int keyEscape = 1;
inline constexpr int keyAiOn = 2;
inline constexpr int keyAiOff = 3;
inline constexpr int keyMissile = 50;
inline constexpr int keyShot = 57;
inline constexpr int keyThrust = 72;
inline constexpr int keyLeft = 75;
inline constexpr int keyRight = 77;

// Conversions to an integer round to nearest, ties to even (the default
// rounding mode), unless a step rounds down.
inline std::int32_t roundToInt(double value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// Whole degrees to radians with the game's own value of pi.
inline float degreesToRadians(std::int32_t degrees) {
    return static_cast<float>(degrees * 3.141593 / 180.0);
}

// Start-up opens a window instead of the full screen (the programs'
// --window); the game itself never changes it.
inline bool startWindowed = false;
// The seed start-up gave seedRandom, for a recording of the session.
inline double startSeed = 0.0;

// Opens the 640 x 480 screen, gives the state its first values, seeds the
// random numbers (from the clock unless a seed is given) and places the
// enemies, stars and planets. False when the screen cannot be opened
// (facility::screenFailure says why), with nothing else done.
bool startUp(std::optional<double> seed = std::nullopt);

// The first values and the random placement, without opening the screen.
void setUpWorld(double seed);

// Gives every variable of the game its program-start zero again, for tests
// and benchmarks that start more than one game in a process.
void zeroState();

// Milliseconds left of the frame budget that began at `start`, at `now`.
std::int32_t budgetLeftMs(double start, double now);

// The steps of a frame, in the order frameWork calls them.
void turnShip();
void thrustShip();
void updateCamera();
void fireShots();
void switchAi();
void drawStars();
void drawPlanets();
void updateEnemies();
void drawOverlay();
void drawShip();
void drawBorder();
void updateShots();

// Shared by the shot pass and the enemy pass.
void spawnShot(float x, float y, float angle, std::int32_t kind);
void bearingToTarget(float px, float py);
void steerHeading(std::int32_t& heading, float turnRate);

}  // namespace arena

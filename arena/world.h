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
// The camera has no inertia in this build. The names are declared so that
// `if constexpr (!lockedCamera)` code still compiles, but nothing defines
// them: a use that is not discarded fails to link.
extern float camera_xinertia;
extern float camera_yinertia;
extern float camera_accel;
extern float camera_maxinertia;
extern float camera_friction;
#else
inline constexpr bool lockedCamera = false;
// The camera's velocity and its tuning, in world units per frame.
inline float camera_xinertia;
inline float camera_yinertia;
inline float camera_accel;
inline float camera_maxinertia;
inline float camera_friction;
#endif

// Twelve four-byte fields in this order; the array that holds an object
// gives its family, and each family uses only some of the fields.
struct GameObject {
    float x;
    float y;
    std::int32_t angleDeg;
    float angle;
    float speed;
    float turnRate;
    std::int32_t alive;
    std::int32_t life;
    std::int32_t kind;
    std::int32_t behaviour;
    std::int32_t aiState;
    std::int32_t fireDelay;
};
static_assert(sizeof(GameObject) == 48, "twelve four-byte fields");

inline constexpr int starCount = 1000;
inline constexpr int planetCount = 4;
inline constexpr int enemyCount = 20;
inline constexpr int shotCount = 50;

// Slots 0..N; slot 0 is never used and every loop runs 1..N upward, which
// decides ties (first free shot slot, lowest-numbered craft in reach).
extern GameObject stars[starCount + 1];
extern GameObject planets[planetCount + 1];
extern GameObject enemies[enemyCount + 1];
extern GameObject shots[shotCount + 1];

// The main object (the player's ship).
extern float mainX;
extern float mainY;
extern std::int32_t mainAngleDeg;
extern float mainAngle;
extern float mainSpeed;
extern float mainTurnStep;
extern std::int32_t mainFireDelay;

// The camera: the world position of the view's top-left corner. The locked
// build keeps it in whole world units.
using CameraUnit = std::conditional_t<lockedCamera, std::int32_t, float>;
extern CameraUnit CameraX;
extern CameraUnit CameraY;

// The world and the AI switch.
extern std::int32_t worldWidth;
extern std::int32_t worldHeight;
extern std::int32_t aiEnabled;

// Frame bookkeeping.
extern std::int32_t workPage;
extern double frameStart;
extern std::int32_t frameSleepMs;

// The target scratch shared by the shot pass and the enemy pass; each keeps
// whatever the last writer left, and the enemies' firing relies on that
// while their AI is off.
extern std::int32_t targetX;
extern std::int32_t targetY;
extern std::int32_t turnSign;
extern float targetBearing;
extern std::int32_t targetAngleDeg;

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

// One frame from the keyboard (frame.h has the frame driver): the work
// (clock to unlockScreen), the pacing, and the Escape poll. runFrame does
// all three and returns whether Escape was held.
void frameWork();
void pace();
bool escapeHeld();
bool runFrame();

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

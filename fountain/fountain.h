// The fountain program: one emitter of 10000 particles streaming from the
// top-left corner of an 800 x 600 screen, unpaced, until Escape.
#pragma once

#include <optional>

#include <facility/key_record.h>

#include "emitter.h"

namespace fountain {

inline constexpr int escapeKey = 1;
inline constexpr int particleCount = 10000;

enum class StartUp { ok, noScreen, noStorage };

// Start-up opens a window instead of the full screen (the program's
// --window).
inline bool startWindowed = false;
// The seed start-up gave seedRandom, for a recording of the session.
inline double startSeed = 0.0;

// Opens the screen (drawing on page 1, page 0 shown), seeds the random
// numbers with `seed` or, without one, the clock reading at that point, and
// sets up and starts `emitter`, which must be default-constructed. Stops at
// the first step that fails and says which.
StartUp startUp(Emitter& emitter, std::optional<double> seed);

// One frame: update, clear the work page, draw, copy it to the visible page.
void runFrame(Emitter& emitter);

// The frame's key record: the Escape poll after the frame reads it.
inline facility::KeyRecord frameKeys;

// One whole frame and its Escape poll: the one frame that the program, its
// recorder, the replay and the player run. With KeysFrom::keyboard Escape
// is read into frameKeys at the poll; with KeysFrom::given frameKeys
// already holds it. Returns whether Escape was held.
bool playFrame(Emitter& emitter, facility::KeysFrom from);

// After the last frame: the wait for a key press, which the Escape press
// that ended the frames satisfies.
void shutDown();

}  // namespace fountain

// The parts of a frame from the keyboard, for the arena's tests and
// benchmarks, which run or time them one by one; the program runs its frames
// through playFrame (frame.h) alone.
#pragma once

namespace arena {

// The work, from the clock reading to unlockScreen, with the locked keys
// read from the keyboard once the screen is locked.
void frameWork();
// The pacing: the rest of the frame's budget slept, at least 1 ms.
void pace();
// The Escape poll after the pacing: reads Escape into frameKeys.
bool escapeHeld();
// All three in their order, as playFrame(KeysFrom::keyboard): whether
// Escape was held.
bool runFrame();

}  // namespace arena

// The arena's frame driver: one frame in its order, given where its keys
// come from. The program, its recorder, the replays and the player all run
// their frames through playFrame and differ only in where the keys and the
// clock come from.
#pragma once

#include <facility/key_record.h>

#include "world.h"

namespace arena {

// The frame's key record: every key poll of the frame's steps reads it.
inline facility::KeyRecord frameKeys;

// The keys a frame polls while the screen is locked; they stand still
// under the lock, so one reading at the lock is what every poll would see.
// Escape is polled on its own, after the pacing.
inline constexpr int lockedKeys[] = {keyLeft,    keyRight, keyThrust, keyShot,
                                     keyMissile, keyAiOn,  keyAiOff};

// Whether the frame's record holds the key: a poll of the frame.
inline bool held(int scanCode) {
    return frameKeys.has(scanCode);
}

// One whole frame: the work from the clock reading to unlockScreen, the
// pacing, and the Escape poll. With KeysFrom::keyboard the locked keys are
// read into frameKeys once the screen is locked and Escape after the
// pacing; with KeysFrom::given frameKeys already holds them. Returns
// whether Escape was held at its poll.
bool playFrame(facility::KeysFrom from);

}  // namespace arena

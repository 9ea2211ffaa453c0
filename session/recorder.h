// Recording a session while a program plays: the header, the keys the game
// saw in each frame as runs, and checksums of the state. Everything goes to
// the file with a system call at once, nothing waits in a buffer, so that a
// program ended any way at all (Escape, a close request, Ctrl+C, a lost
// display, even a kill) leaves a session complete up to its last frame.
//
// A recording kept in memory (keepInMemory) is written the same way into a
// buffer that grows, so that a program can write its session so far at any
// moment.
//
// The run being recorded keeps its line and has its frame count, padded to
// a fixed width, rewritten in place as it grows; a change of keys starts a
// new line. The file is a key script either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_script.h"

namespace session {

// Seconds of play between two checks: the first frame that ends this long
// after the last check is checked, so a replay finds where it left the
// recording within about this much play.
inline constexpr double checkInterval = 0.5;

struct Recording {
    std::string program;  // the program's name, for its messages
    std::string path;
    int fd = -1;
    // Kept in memory instead of a file (keepInMemory): the session so far,
    // complete up to its last frame at any moment, as a file would hold it.
    bool inMemory = false;
    std::vector<char> memory;
    double checkEvery = checkInterval;  // seconds of play between two checks
    std::int64_t end = 0;               // bytes written so far
    std::int64_t runAt = -1;            // where the open run's count field starts
    std::int32_t runFrames = 0;
    KeySet runKeys;
    std::int32_t frame = 0;  // the last frame recorded
    double start = 0.0;      // clock reading as the recording started
    double lastCheck = 0.0;  // clock reading at the last check
};

// Records into memory instead of a file, checking every `checkEvery`
// seconds of play; the calls below then never fail.
void keepInMemory(Recording& recording, std::string_view program, double checkEvery);

// Opens `path` for the recording without emptying it yet, so that a program
// that then fails to start loses nothing; a new file is made only as the
// recording starts, at the end of the links `path` leads through. False with
// one line said on standard error.
bool openRecording(Recording& recording, std::string_view program, const std::string& path);

// Empties the file and writes the header and the check of frame 0 (the state
// after start-up); `now` is the clock reading. On a write failure this and
// the calls below say so and end the program with status 1.
void startRecording(Recording& recording, std::string_view build, std::string_view generator,
                    double seed, std::uint64_t startSum, double now);

// Adds one frame with the keys the game saw in it. Returns whether the state
// after it is to be checked: once checkEvery (checkInterval unless kept in
// memory) seconds of the clock (`now`) have passed since the last check, and
// always for the `last` frame.
bool recordFrame(Recording& recording, const KeySet& keys, double now, bool last);

// The checksum of the state after the frame just recorded, and the clock
// reading that recordFrame was given for it.
void recordCheck(Recording& recording, std::uint64_t sum);

// Closes the file; false (said) when the system reports a failure.
bool finishRecording(Recording& recording);

}  // namespace session

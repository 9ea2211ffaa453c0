// The arena program (and arena_lockcam, the same source with the locked
// camera): its command line, then start-up and the frame loop, keeping the
// session as it is played for F9 and recording it when --record asks for it.
#include <facility/facility.h>

#include "arena_state.h"
#include "frame.h"
#include "page_session.h"
#include "program_options.h"
#include "run_recorder.h"
#include "world.h"

namespace {

constexpr const char* keys =
    "Keys (by their place on the keyboard): Left and Right arrows turn, Up arrow\n"
    "thrusts, Space fires a shot, M a homing missile, 1 and 2 switch the enemy\n"
    "craft's AI on and off, Escape quits. F12 saves the picture shown as a PNG file\n"
    "(in XDG_PICTURES_DIR, else ~/Pictures when there is one, else here).";

constexpr programs::Program program =
    arena::lockedCamera
        ? programs::Program{"arena_lockcam",
                            "Top-down space combat in a 2000x2000 arena, with the view locked to "
                            "the ship.",
                            "640x480", keys}
        : programs::Program{"arena",
                            "Top-down space combat in a 2000x2000 arena, with a view that follows "
                            "the ship.",
                            "640x480", keys};

// One frame from the keyboard, recorded with the keys it saw.
bool recordedFrame(session::RunRecorder& recorder) {
    const bool escape = arena::playFrame(facility::KeysFrom::keyboard);
    recorder.frame(arena::frameKeys, facility::clockSeconds(), escape,
                   [](int frame) { return arena_state::stateSum(frame); });
    return escape;
}

// A gamepad plays as the keys do: the D-pad and the stick turn and thrust,
// A fires, B and X the missile, the shoulders switch the AI on and off, and
// Back quits.
constexpr facility::GamepadKeys gamepadKeys{
    .a = arena::keyShot,
    .b = arena::keyMissile,
    .x = arena::keyMissile,
    .leftShoulder = arena::keyAiOn,
    .rightShoulder = arena::keyAiOff,
    .back = arena::keyEscape,
    .dpadUp = arena::keyThrust,
    .dpadLeft = arena::keyLeft,
    .dpadRight = arena::keyRight,
    .stickUp = arena::keyThrust,
    .stickLeft = arena::keyLeft,
    .stickRight = arena::keyRight,
};

int play(const programs::Options& options) {
    facility::setGamepadKeys(gamepadKeys);
    arena::startWindowed = options.window;
    // A web page records each play into a file of its own instead.
    static session::RunRecorder recorder;
    if (!recorder.open(program.name, programs::recordPath(options.record),
                       !programs::recordsForPage)) {
        return programs::usageError;
    }
    if (!arena::startUp()) {
        programs::say(program.name, facility::screenFailure());
        return 1;
    }
    recorder.start(facility::randomGeneratorName(), arena::startSeed, arena_state::stateSum(0),
                   facility::clockSeconds());
    while (!recordedFrame(recorder)) {
    }
    return recorder.finish() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return programs::runProgram(argc, argv, program, play);
}

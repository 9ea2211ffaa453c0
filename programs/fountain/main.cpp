// The fountain program: its command line, then the fountain, keeping the
// session as it is played for F9 and recording it when --record asks for it.
#include <facility/facility.h>

#include "fountain.h"
#include "fountain_state.h"
#include "page_session.h"
#include "program_options.h"
#include "run_recorder.h"

namespace {

constexpr programs::Program program = {
    "fountain", "Ten thousand particles streaming from the top-left corner of the screen.",
    "800x600",
    "Keys (by their place on the keyboard): Escape quits. F12 saves the picture shown\n"
    "as a PNG file (in XDG_PICTURES_DIR, else ~/Pictures when there is one, else here)."};

session::RunRecorder recorder;
bool started = false;

// After start-up (the first call) and after each frame's Escape poll.
void recordFrame(const fountain::Emitter& emitter, bool escape) {
    if (!started) {
        recorder.start(facility::randomGeneratorName(), fountain::startSeed,
                       fountain_state::stateSum(0, emitter), facility::clockSeconds());
        started = true;
        return;
    }
    recorder.frame(fountain::frameKeys, facility::clockSeconds(), escape,
                   [&](int frame) { return fountain_state::stateSum(frame, emitter); });
}

// Any button of a gamepad is the fountain's one key.
constexpr int anyButton = fountain::escapeKey;
constexpr facility::GamepadKeys gamepadKeys{
    .a = anyButton,
    .b = anyButton,
    .x = anyButton,
    .y = anyButton,
    .leftShoulder = anyButton,
    .rightShoulder = anyButton,
    .back = anyButton,
    .start = anyButton,
    .dpadUp = anyButton,
    .dpadDown = anyButton,
    .dpadLeft = anyButton,
    .dpadRight = anyButton,
};

int play(const programs::Options& options) {
    facility::setGamepadKeys(gamepadKeys);
    fountain::startWindowed = options.window;
    // A web page records each play into a file of its own instead.
    if (!recorder.open(program.name, programs::recordPath(options.record),
                       !programs::recordsForPage)) {
        return programs::usageError;
    }
    fountain::frameSeen = recordFrame;
    // Static, so the particle array stays reachable until exit: it is never
    // given back, and a leak checker must not take it for a leak.
    static fountain::Emitter emitter;
    const int status = fountain::runFountain(emitter);
    if (!recorder.finish()) return 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return programs::runProgram(argc, argv, program, play);
}

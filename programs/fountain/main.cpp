// The fountain program: its command line, then the fountain, recording the
// session as it is played when --record asks for it.
#include <facility/facility.h>

#include "fountain.h"
#include "fountain_state.h"
#include "page_session.h"
#include "program_options.h"
#include "recorder.h"

namespace {

constexpr programs::Program program = {
    "fountain", "Ten thousand particles streaming from the top-left corner of the screen.",
    "800x600",
    "Keys (by their place on the keyboard): Escape quits. F12 saves the picture shown\n"
    "as a PNG file (in XDG_PICTURES_DIR, else ~/Pictures when there is one, else here)."};

session::Recording recording;
int recordedFrames = -1;

// After start-up (the first call) and after each frame's Escape poll.
void recordFrame(const fountain::Emitter& emitter, bool escape) {
    if (++recordedFrames == 0) {
        session::startRecording(recording, program.name, facility::randomGeneratorName(),
                                fountain::startSeed, fountain_state::stateSum(0, emitter),
                                facility::clockSeconds());
        return;
    }
    if (session::recordFrame(recording, fountain::frameKeys, facility::clockSeconds(), escape)) {
        session::recordCheck(recording, fountain_state::stateSum(recording.frame, emitter));
    }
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
    const std::string recordTo = programs::recordPath(options.record);
    if (!recordTo.empty()) {
        if (!session::openRecording(recording, program.name, recordTo)) {
            return programs::usageError;
        }
        fountain::frameSeen = recordFrame;
    }
    // Static, so the particle array stays reachable until exit: it is never
    // given back, and a leak checker must not take it for a leak.
    static fountain::Emitter emitter;
    const int status = fountain::runFountain(emitter);
    if (!recordTo.empty() && !session::finishRecording(recording)) return 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return programs::runProgram(argc, argv, program, play);
}

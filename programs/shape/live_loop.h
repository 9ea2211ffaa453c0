// The live program, the same for every program: the command line, the
// gamepad's keys, start-up, then the program's frame from the keyboard until
// Escape ends one, each frame recorded with the keys it saw, into the
// session kept for F9 and the --record file when there is one. A program's
// main is one call:
//
//   int main(int argc, char** argv) { return programs::runLive<MyProgram>(argc, argv); }
#pragma once

#include <facility/facility.h>

#include "messages.h"
#include "page_session.h"
#include "program.h"
#include "program_options.h"
#include "run_recorder.h"

namespace programs {

// Says why start-up failed, in the program's one line.
template <GameProgram P>
void sayStartFailure(Started started) {
    if (started == Started::noScreen) {
        say(P::about.name, facility::screenFailure());
    } else if constexpr (requires { P::noStorage; }) {
        say(P::about.name, P::noStorage);
    } else {
        say(P::about.name, "out of memory");
    }
}

// After the command line: returns the exit status.
template <GameProgram P>
int playLive(const Options& options) {
    facility::setGamepadKeys(P::gamepadKeys);
    // Static, so that what it keeps stays reachable until exit.
    static session::RunRecorder recorder;
    // A web page records each play into a file of its own instead.
    if (!recorder.open(P::about.name, recordPath(options.record), !recordsForPage)) {
        return usageError;
    }
    const Started started = P::startUp(std::nullopt, options.window);
    if (started != Started::ok) {
        sayStartFailure<P>(started);
        recorder.finish();
        return 1;
    }
    recorder.start(facility::randomGeneratorName(), P::startSeed(), stateSum<P>(0),
                   facility::clockSeconds());
    bool escape = false;
    do {
        escape = P::playFrame(facility::KeysFrom::keyboard);
        recorder.frame(P::frameKeys(), facility::clockSeconds(), escape,
                       [](int frame) { return stateSum<P>(frame); });
    } while (!escape);
    endProgram<P>();
    return recorder.finish() ? 0 : 1;
}

template <GameProgram P>
int runLive(int argc, const char* const* argv) {
    return runProgram(argc, argv, P::about, playLive<P>);
}

}  // namespace programs

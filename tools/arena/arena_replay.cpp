// Replays the arena game from a seed and a key script, or from a recorded
// session, on the in-memory backend and writes its state as JSON Lines: line
// 0 after start-up, then one line after each frame's pacing, before its
// Escape poll.
//
//   arena_replay --frames N [--seed S] [--keys FILE|-] [--dump K:FILE.ppm]...
//   arena_replay --session FILE [--frames N] [--dump K:FILE.ppm]...
//
// A session's checksums are compared as the replay reaches their frames; at
// the first that differs the replay says where it left the recording and
// ends with status 1. The same program built with the locked camera is
// arena_lockcam_replay, and replays what arena_lockcam recorded.
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_state.h"
#include "frame.h"
#include "key_script.h"
#include "messages.h"
#include "replay_common.h"
#include "world.h"

namespace {

using programs::quoted;

constexpr const char* build = arena::lockedCamera ? "arena_lockcam" : "arena";
constexpr const char* program = arena::lockedCamera ? "arena_lockcam_replay" : "arena_replay";

// What the run replays: keys, seed and the checks of a session.
struct Input {
    std::string path;  // empty: no file; "-": standard input
    bool isSession = false;
    session::KeyScript keys;
    session::SessionHeader header;
};

// Finds --keys or --session (at most one, once) among the extras.
bool chooseInput(const replay::Options& options, Input& input, std::string& error) {
    int given = 0;
    for (const auto& [name, value] : options.extras) {
        if (++given > 1) {
            error = "give one of --keys and --session, once";
            return false;
        }
        if (value.empty()) {
            error = name + " wants a file name or -";
            return false;
        }
        input.path = value;
        input.isSession = name == "--session";
    }
    if (input.isSession && options.haveSeed) {
        error = "a session brings its own seed: --seed goes with --keys";
        return false;
    }
    if (!input.isSession && !options.haveFrames) {
        error = "--frames N is required (or --session FILE)";
        return false;
    }
    return true;
}

bool readInput(const replay::Options& options, Input& input, std::string& error) {
    if (input.path.empty()) return true;
    const std::int64_t keep =
        options.haveFrames ? options.frames : std::numeric_limits<std::int64_t>::max();
    session::SessionHeader* header = input.isSession ? &input.header : nullptr;
    if (input.path == "-") return input.keys.read(stdin, "standard input", keep, header, error);
    std::FILE* file = std::fopen(input.path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + quoted(input.path) + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = input.keys.read(file, input.path, keep, header, error);
    std::fclose(file);
    if (!ok || !input.isSession) return ok;
    return session::acceptHeader(input.header, input.path, build, facility::randomGeneratorName(),
                                 "its world", error);
}

int run(int argc, char** argv) {
    const bool outputOpen = programs::holdStandardStreams();
    replay::Options options;
    Input input;
    std::string error;
    if (!replay::parseOptions(argc, argv, {"--keys", "--session"}, options, error) ||
        !chooseInput(options, input, error) || !readInput(options, input, error)) {
        return replay::reject(program, error);
    }
    std::int32_t frames = options.frames;
    if (input.isSession &&
        !replay::sessionFrames(options, static_cast<std::int32_t>(input.keys.frames()), frames,
                               error)) {
        return replay::reject(program, error);
    }
    const std::string input_file = input.path == "-" ? "" : input.path;
    if (!replay::checkDumps(options, frames, input_file, error)) {
        return replay::reject(program, error);
    }
    if (!outputOpen) {
        programs::say(program, "cannot write the standard output: it is closed");
        return replay::runFailed;
    }

    // The program's own start-up; without a seed it takes the virtual
    // clock's 0.0.
    facility::memory::reset();
    std::optional<double> seed;
    if (options.haveSeed) seed = options.seed;
    if (input.isSession) seed = input.header.seed;
    if (!arena::startUp(seed)) {
        const std::string_view why = facility::screenFailure();
        programs::say(program, why.empty() ? "cannot open the 640x480 screen" : why);
        return replay::runFailed;
    }

    session::CheckFollower checks(input.header.checks);
    replay::JsonWriter json;
    arena_state::writeState(json, 0);
    if (!replay::emitLine(json, program)) return replay::runFailed;
    if (!checks.agree(
            0, [] { return arena_state::stateSum(0); }, error)) {
        programs::say(program, error);
        return replay::runFailed;
    }

    int last = 0;
    bool escaped = false;
    for (int frame = 1; frame <= frames && !escaped; ++frame) {
        arena::frameKeys = input.keys.nextFrame();
        const bool escape = arena::playFrame(facility::KeysFrom::record);
        for (const replay::Dump& dump : options.dumps) {
            if (dump.frame != frame) continue;
            // The page this frame drew; workPage has already moved on.
            const int drawn = arena::workPage ^ 1;
            if (!replay::writePpm(dump.path, facility::memory::pagePixels(drawn),
                                  facility::screenWidth(), facility::screenHeight(), error)) {
                programs::say(program, error);
                return replay::runFailed;
            }
        }

        arena_state::writeState(json, frame);
        if (!replay::emitLine(json, program)) return replay::runFailed;
        if (!checks.agree(
                frame, [frame] { return arena_state::stateSum(frame); }, error)) {
            replay::finishOutput(program);
            programs::say(program, error);
            return replay::runFailed;
        }
        last = frame;
        escaped = escape;
    }
    if (!replay::finishOutput(program)) return replay::runFailed;
    if (input.isSession && last < frames) {
        programs::say(program, "the replay left the recording at frame " + std::to_string(last) +
                                   ": it ended on Escape there, but the recording goes on to "
                                   "frame " +
                                   std::to_string(frames));
        return replay::runFailed;
    }
    for (const replay::Dump& dump : options.dumps) {
        if (dump.frame > last) {
            programs::say(program, "the run ended on Escape at frame " + std::to_string(last) +
                                       ", before frame " + std::to_string(dump.frame) +
                                       " of the dump " + quoted(dump.path));
            return replay::runFailed;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return programs::guardedMain(program, [&] { return run(argc, argv); });
}

// Replays the fountain on the in-memory backend: start-up (seeded with --seed,
// a session's seed or the virtual clock), then its frames, one JSON line per
// state. Without a session no key is held; a session holds its recorded keys
// and ends on its Escape as the program did, checking its checksums on the
// way. See the usage line below.
#include <facility/facility.h>
#include <facility/memory.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fountain.h"
#include "fountain_state.h"
#include "key_script.h"
#include "messages.h"
#include "replay_common.h"

namespace {

using programs::quoted;

constexpr const char* program = "fountain_replay";
constexpr const char* usage =
    "usage: fountain_replay --frames N [--seed S] [--particles-at K]... [--dump K:FILE.ppm]... | "
    "--session FILE [--frames N] [--particles-at K]... [--dump K:FILE.ppm]...";

struct Input {
    std::string path;  // empty: no session
    session::KeyScript keys;
    session::SessionHeader header;
};

bool readSession(const replay::Options& options, Input& input, std::string& error) {
    for (const auto& [name, value] : options.extras) {
        if (name != "--session") continue;
        if (!input.path.empty() || value.empty()) {
            error = "--session wants one file name, once";
            return false;
        }
        input.path = value;
    }
    if (input.path.empty()) {
        if (options.haveFrames) return true;
        error = "--frames N is required (or --session FILE)";
        return false;
    }
    if (options.haveSeed) {
        error = "a session brings its own seed: leave out --seed";
        return false;
    }
    const std::int64_t keep =
        options.haveFrames ? options.frames : std::numeric_limits<std::int64_t>::max();
    std::FILE* file = input.path == "-" ? stdin : std::fopen(input.path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + quoted(input.path) + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = input.keys.read(file, input.path == "-" ? "standard input" : input.path, keep,
                                    &input.header, error);
    if (file != stdin) std::fclose(file);
    if (!ok) return false;
    return session::acceptHeader(input.header, input.path, "fountain",
                                 facility::randomGeneratorName(), "its particles", error);
}

int run(int argc, char** argv) {
    const bool outputOpen = programs::holdStandardStreams();
    replay::Options options;
    Input input;
    std::string error;
    if (!replay::parseOptions(argc, argv, {"--particles-at", "--session"}, options, error) ||
        !readSession(options, input, error)) {
        return replay::reject(program, error + "; " + usage);
    }
    std::int32_t frames = options.frames;
    const bool isSession = !input.path.empty();
    if (isSession && !replay::sessionFrames(options, static_cast<std::int32_t>(input.keys.frames()),
                                            frames, error)) {
        return replay::reject(program, error);
    }
    std::vector<int> particlesAt;
    for (const auto& [name, value] : options.extras) {
        if (name != "--particles-at") continue;
        std::int32_t frame = 0;
        if (!replay::parseInt(value, frame) || frame < 0 || frame > frames) {
            return replay::reject(program, "--particles-at wants a frame in 0.." +
                                               std::to_string(frames) + ", not " + quoted(value));
        }
        particlesAt.push_back(frame);
    }
    if (!replay::checkDumps(options, frames, input.path == "-" ? "" : input.path, error)) {
        return replay::reject(program, error);
    }
    if (!outputOpen) {
        programs::say(program, "cannot write the standard output: it is closed");
        return replay::runFailed;
    }
    auto wanted = [&](int frame) {
        return std::find(particlesAt.begin(), particlesAt.end(), frame) != particlesAt.end();
    };

    facility::memory::reset();
    // Static like the program's own emitter: its array lives until exit.
    static fountain::Emitter emitter;
    std::optional<double> seed;
    if (options.haveSeed) seed = options.seed;
    if (isSession) seed = input.header.seed;
    switch (fountain::startUp(emitter, seed)) {
        case fountain::StartUp::ok:
            break;
        case fountain::StartUp::noScreen: {
            const std::string_view why = facility::screenFailure();
            programs::say(program, why.empty() ? "cannot open the 800x600 screen" : why);
            return replay::runFailed;
        }
        case fountain::StartUp::noStorage:
            programs::say(program, "out of memory");
            return replay::runFailed;
    }

    session::CheckFollower checks(input.header.checks);
    // The state after `frame` against the session's check for it, if any.
    auto agrees = [&](int frame) {
        if (checks.agree(
                frame, [&] { return fountain_state::stateSum(frame, emitter); }, error))
            return true;
        replay::finishOutput(program);
        programs::say(program, error);
        return false;
    };

    replay::JsonWriter json;
    fountain_state::writeState(json, 0, emitter, wanted(0));
    if (!replay::emitLine(json, program)) return replay::runFailed;
    if (!agrees(0)) return replay::runFailed;
    int last = 0;
    bool escaped = false;
    for (int frame = 1; frame <= frames && !escaped; ++frame) {
        fountain::frameKeys = input.keys.nextFrame();
        const bool escape = fountain::playFrame(emitter, facility::KeysFrom::record);
        fountain_state::writeState(json, frame, emitter, wanted(frame));
        if (!replay::emitLine(json, program)) return replay::runFailed;
        for (const replay::Dump& dump : options.dumps) {
            if (dump.frame != frame) continue;
            const int page = facility::memory::visiblePage();
            if (!replay::writePpm(dump.path, facility::memory::pagePixels(page),
                                  facility::screenWidth(), facility::screenHeight(), error)) {
                replay::finishOutput(program);
                programs::say(program, error);
                return replay::runFailed;
            }
        }
        if (!agrees(frame)) return replay::runFailed;
        last = frame;
        escaped = escape;
    }
    if (!replay::finishOutput(program)) return replay::runFailed;
    if (isSession && last < frames) {
        programs::say(program, "the replay left the recording at frame " + std::to_string(last) +
                                   ": it ended on Escape there, but the recording goes on to "
                                   "frame " +
                                   std::to_string(frames));
        return replay::runFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return programs::guardedMain(program, [&] { return run(argc, argv); });
}

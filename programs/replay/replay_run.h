// The run loop of the replay programs, shared by every game behind a small
// adapter: the command line, the key script or session, start-up, one JSON
// line after start-up and after each frame, the page dumps and the clip, the
// session's checks, and the end on Escape.
//
// An adapter `Game` gives:
//   static constexpr const char* program;  // "arena_replay"
//   static constexpr const char* build;    // the program that records, "arena"
//   static constexpr const char* remade;   // what a session makes again, "its world"
//   static constexpr const char* argumentHint;  // appended to a refused argument's line
//   static constexpr const char* usage;   // what --help prints
//   static std::vector<std::string_view> extraNames();  // its own options
//   bool chooseInput(const replay::Options&, ReplayInput&, std::string& error);
//   bool prepare(const replay::Options&, std::int32_t frames, std::string& error);
//   bool startUp(std::optional<double> seed, std::string& error);
//   bool playFrame(const session::KeySet& keys);  // one frame; whether Escape ended it
//   void writeState(replay::JsonWriter&, int frame);
//   std::uint64_t stateSum(int frame);
//   const std::uint32_t* drawnPage();  // the page the last frame drew
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "key_script.h"
#include "messages.h"
#include "program_options.h"
#include "replay_common.h"
#if REPLAY_CAN_WATCH
#include "watch.h"
#endif

// The end of every replay's help: the keys of --watch and the exit status.
#define WATCH_KEYS_HELP                                                                    \
    "Keys while watching: Space pauses and goes on, Right and Left step one frame while\n" \
    "paused, Page Down and Page Up jump 10 s, Home and End go to the first and the last\n" \
    "frame, + and - change the speed (1/8x to 8x), Escape ends. F12 saves the picture\n"   \
    "shown as a PNG file, as in the game.\n\n"
#define EXIT_STATUS_HELP                                                              \
    "Exit status: 0 when the run went through; 1 when it failed once started (the\n"  \
    "replay left the recording, a write failed); 2 for arguments or input refused.\n" \
    "A closed pipe on standard output (... | head) may end the replay quietly.\n"

namespace replay {

// The replays' options that take no value: taken out of the command line
// before the rest is read.
struct Flags {
    bool help = false;
    bool version = false;
    bool watch = false;
    bool window = false;
};

// Sorts the flags out of argv into `flags` and the rest into `rest` (the
// program's name first). False with `error` set for a flag given twice.
inline bool takeFlags(int argc, char** argv, Flags& flags, std::vector<char*>& rest,
                      std::string& error) {
    rest.assign(argv, argv + (argc > 0 ? 1 : 0));
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool* flag = arg == "--help" || arg == "-h" ? &flags.help
                     : arg == "--version"           ? &flags.version
                     : arg == "--watch"             ? &flags.watch
                     : arg == "--window"            ? &flags.window
                                                    : nullptr;
        if (flag == nullptr) {
            // An option and its value, whatever the value reads: --dump 1:--watch.
            rest.push_back(argv[i]);
            if (arg.substr(0, 2) == "--" && i + 1 < argc) rest.push_back(argv[++i]);
            continue;
        }
        if (*flag) {
            error = std::string(arg) + " given twice";
            return false;
        }
        *flag = true;
    }
    return true;
}

// What a run replays: a key script or a session, with the session's seed
// and checks.
struct ReplayInput {
    std::string path;  // empty: no file; "-": standard input
    bool isSession = false;
    session::KeyScript keys;
    session::SessionHeader header;
};

// Reads the key script or session the adapter chose; a session must come
// from `build` and its random generator.
inline bool readInput(const Options& options, ReplayInput& input, const char* build,
                      const char* remade, std::string& error) {
    if (input.path.empty()) return true;
    const std::int64_t keep =
        options.haveFrames ? options.frames : std::numeric_limits<std::int64_t>::max();
    session::SessionHeader* header = input.isSession ? &input.header : nullptr;
    const bool fromStdin = input.path == "-";
    std::FILE* file = fromStdin ? stdin : std::fopen(input.path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + programs::quoted(input.path) + ": " + std::strerror(errno);
        return false;
    }
    const bool ok =
        input.keys.read(file, fromStdin ? "standard input" : input.path, keep, header, error);
    if (!fromStdin) std::fclose(file);
    if (!ok || !input.isSession) return ok;
    return session::acceptHeader(input.header, input.path, build, facility::randomGeneratorName(),
                                 remade, error);
}

// The frames a run ended on Escape short of: a session that goes on, or a
// dump of a frame never reached. Says so and returns false.
inline bool endedWhereAsked(const char* program, const Options& options, const ReplayInput& input,
                            int last, std::int32_t frames) {
    if (input.isSession && last < frames) {
        programs::say(program, "the replay left the recording at frame " + std::to_string(last) +
                                   ": it ended on Escape there, but the recording goes on to "
                                   "frame " +
                                   std::to_string(frames));
        return false;
    }
    for (const Dump& dump : options.dumps) {
        if (dump.frame > last) {
            programs::say(program, "the run ended on Escape at frame " + std::to_string(last) +
                                       ", before frame " + std::to_string(dump.frame) +
                                       " of the dump " + programs::quoted(dump.path));
            return false;
        }
    }
    return true;
}

// Runs `frames` frames from start-up: a JSON line after start-up and after
// each frame, the dumps and the clip, the session's checks as they come.
// Returns the exit status.
template <class Game>
int playRun(Game& game, const Options& options, ReplayInput& input, std::int32_t frames) {
    const char* program = Game::program;
    std::string error;
    facility::memory::reset();
    std::optional<double> seed;
    if (options.haveSeed) seed = options.seed;
    if (input.isSession) seed = input.header.seed;
    if (!game.startUp(seed, error)) {
        programs::say(program, error);
        return runFailed;
    }

    session::CheckFollower checks(input.header.checks);
    // The state after `frame` against the session's check for it, if any.
    auto agrees = [&](int frame) {
        if (checks.agree(
                frame, [&] { return game.stateSum(frame); }, error))
            return true;
        finishOutput(program);
        programs::say(program, error);
        return false;
    };
    JsonWriter json;
    game.writeState(json, 0);
    if (!emitLine(json, program) || !agrees(0)) return runFailed;

    ClipWriter clip(options);
    // A page write that failed: the lines so far go out, then the reason.
    auto writeFailed = [&] {
        finishOutput(program);
        programs::say(program, error);
        return runFailed;
    };
    int last = 0;
    bool escaped = false;
    for (int frame = 1; frame <= frames && !escaped; ++frame) {
        escaped = game.playFrame(input.keys.nextFrame());
        for (const Dump& dump : options.dumps) {
            if (dump.frame != frame) continue;
            if (!writeDump(dump.path, game.drawnPage(), facility::screenWidth(),
                           facility::screenHeight(), error)) {
                return writeFailed();
            }
        }
        if (!clip.frame(frame, game.drawnPage(), facility::screenWidth(), facility::screenHeight(),
                        error)) {
            return writeFailed();
        }
        game.writeState(json, frame);
        if (!emitLine(json, program) || !agrees(frame)) return runFailed;
        last = frame;
    }
    if (!writeLastDumps(options, game.drawnPage(), facility::screenWidth(),
                        facility::screenHeight(), program)) {
        return runFailed;
    }
    if (!clip.finish(last, error)) return writeFailed();
    if (!finishOutput(program)) return runFailed;
    return endedWhereAsked(program, options, input, last, frames) ? 0 : runFailed;
}

// The whole replay program after main: the command line and what it names,
// then the run or the player. Returns the exit status.
template <class Game>
int runReplay(int argc, char** argv, Game& game) {
    const char* program = Game::program;
    const bool outputOpen = programs::holdStandardStreams();
    Options options;
    ReplayInput input;
    std::string error;
    Flags flags;
    std::vector<char*> rest;
    // Help and the version only for a command line that is right
    // throughout, in any order.
    if (!takeFlags(argc, argv, flags, rest, error) ||
        !parseOptions(static_cast<int>(rest.size()), rest.data(), Game::extraNames(), options,
                      error)) {
        return reject(program, error + Game::argumentHint);
    }
    if (flags.help) return programs::printOutput(program, Game::usage);
    if (flags.version) return programs::printOutput(program, programs::versionLine(program));
    if (!game.chooseInput(options, input, error)) {
        return reject(program, error + Game::argumentHint);
    }
    if (flags.window && !flags.watch) {
        return reject(program, "--window goes with --watch" + std::string(Game::argumentHint));
    }
    if (flags.watch && (!input.isSession || !options.dumps.empty())) {
        return reject(program, "--watch plays a --session FILE, without --dump" +
                                   std::string(Game::argumentHint));
    }
    // A file that cannot be read or is not a session of this build: one
    // line, the command line was right.
    if (!readInput(options, input, Game::build, Game::remade, error)) {
        return reject(program, error);
    }
    std::int32_t frames = options.frames;
    if (input.isSession &&
        !sessionFrames(options, static_cast<std::int32_t>(input.keys.frames()), frames, error)) {
        return reject(program, error);
    }
    if (!game.prepare(options, frames, error)) return reject(program, error);
    if (flags.watch) {
#if REPLAY_CAN_WATCH
        // F12 while watching: a picture of the game, named as the game names its own.
        facility::setPictureName(Game::build);
        return watchSession(game, input.keys, input.header, frames, flags.window);
#else
        programs::say(program, "--watch needs the desktop, which this build has not");
        return runFailed;
#endif
    }
    if (!checkDumps(options, frames, input.path == "-" ? "" : input.path, error)) {
        return reject(program, error);
    }
    if (!outputOpen) {
        programs::say(program, "cannot write the standard output: it is closed");
        return runFailed;
    }
    return playRun(game, options, input, frames);
}

}  // namespace replay

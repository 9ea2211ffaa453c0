// The run loop of the replay programs, shared by every game behind a small
// adapter: the command line, the key script or session, start-up, one JSON
// line after start-up and after each frame, the page dumps and the clip, the
// session's checks, and the end on Escape.
//
// What a run prints on standard output: the JSON Lines of a plain run; with
// --dump or --gif nothing there, one line on standard error saying what was
// written (--jsonl prints the JSON Lines as well); with --time the line
// "N frames in S s: F frames/s" alone.
//
// An adapter `Game` is a ReplayGame (below): a program's shape behind
// ProgramReplay (program_replay.h) and its own command line.
#pragma once

#include <cerrno>
#include <chrono>
#include <concepts>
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
#include "replay_link.h"
#include "replay_usage.h"
#if REPLAY_CAN_WATCH
#include "watch.h"
#endif

namespace replay {

// The replays' options that take no value: taken out of the command line
// before the rest is read.
struct Flags {
    bool help = false;
    bool version = false;
    bool watch = false;
    bool window = false;
    bool jsonl = false;  // the JSON Lines beside the dumps and the clip
    bool time = false;   // a timedemo: the frames as fast as they run, timed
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
                     : arg == "--jsonl"             ? &flags.jsonl
                     : arg == "--time"              ? &flags.time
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

// What the run loop asks of a game's adapter; a type that lacks a piece
// fails here, and the compiler's message names the piece.
template <class G>
concept ReplayGame = requires(G& game, const Options& options, ReplayInput& input,
                              std::string& error, std::optional<double> seed,
                              const session::KeySet& keys, JsonWriter& json, int frame,
                              std::int32_t frames) {
    { G::program } -> std::convertible_to<const char*>;       // "arena_replay"
    { G::build } -> std::convertible_to<const char*>;         // the program that records
    { G::remade } -> std::convertible_to<const char*>;        // what a session makes again
    { G::texts } -> std::convertible_to<const ReplayTexts&>;  // its help (replay_usage.h)
    // Paced: a frame every 1/60 s, else as fast as it can.
    requires std::same_as<decltype(G::paced), const bool>;
    { G::extraNames() } -> std::convertible_to<std::vector<std::string_view>>;
    { game.chooseInput(options, input, error) } -> std::same_as<bool>;
    { game.prepare(options, frames, error) } -> std::same_as<bool>;
    { game.startUp(seed, error) } -> std::same_as<bool>;
    { game.playFrame(keys) } -> std::same_as<bool>;  // one frame; whether Escape ended it
    game.writeState(json, frame);
    { game.stateSum(frame) } -> std::same_as<std::uint64_t>;
    { game.drawnPage() } -> std::same_as<const std::uint32_t*>;  // the last frame's page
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
    std::string name = fromStdin ? "standard input" : input.path;
    std::string linked;  // the session of a link, when --session names one
    std::FILE* file = openInput(input.path, input.isSession, name, linked, error);
    if (file == nullptr) return false;
    const bool ok = input.keys.read(file, name, keep, header, error);
    if (!fromStdin) std::fclose(file);
    if (!ok || !input.isSession) return ok;
    return session::acceptHeader(input.header, name, build, facility::randomGeneratorName(), remade,
                                 error);
}

// The scan code of Escape, which ends every program.
inline constexpr int escapeCode = 1;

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

// What a run wrote, as its one line says it: "ran 40 frames; wrote 'a.png'
// (frame 40) and 'c.gif' (frames 1 to 40)".
inline std::string writtenSummary(const Options& options, int last) {
    std::vector<std::string> parts;
    for (const Dump& dump : options.dumps) {
        parts.push_back(programs::quoted(dump.path) + " (frame " +
                        std::to_string(dump.last ? last : dump.frame) + ")");
    }
    if (!options.gif.empty()) {
        const int from = options.from != 0 ? options.from : 1;
        const int to = options.to != 0 ? options.to : last;
        parts.push_back(
            programs::quoted(options.gif) +
            (from == to ? " (frame " + std::to_string(from) + ")"
                        : " (frames " + std::to_string(from) + " to " + std::to_string(to) + ")"));
    }
    std::string line = "ran " + std::to_string(last) + (last == 1 ? " frame" : " frames");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += i == 0 ? "; wrote " : i + 1 == parts.size() ? " and " : ", ";
        line += parts[i];
    }
    return line;
}

// A timedemo's one line: "1200 frames in 0.412 s: 2912.6 frames/s".
inline std::string timedemoLine(int frames, double seconds) {
    char line[96];
    std::snprintf(line, sizeof line, "%d frames in %.3f s: %.1f frames/s\n", frames, seconds,
                  seconds > 0.0 ? frames / seconds : 0.0);
    return line;
}

// Runs `frames` frames from start-up: a JSON line after start-up and after
// each frame (when `flags` ask for them), the dumps and the clip, the
// session's checks as they come; a timedemo times the frames alone.
// Returns the exit status.
template <ReplayGame Game>
int playRun(Game& game, const Options& options, const Flags& flags, ReplayInput& input,
            std::int32_t frames) {
    const char* program = Game::program;
    const bool writesFiles = !options.dumps.empty() || !options.gif.empty();
    const bool jsonLines = !flags.time && (flags.jsonl || !writesFiles);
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
        if (jsonLines) finishOutput(program);
        programs::say(program, error);
        return false;
    };
    JsonWriter json;
    auto emit = [&](int frame) {
        if (!jsonLines) return true;
        game.writeState(json, frame);
        return emitLine(json, program);
    };
    if (!emit(0) || !agrees(0)) return runFailed;

    // An unpaced program's clip shows its frames at the times they were seen.
    ClipWriter clip(options,
                    Game::paced ? session::FrameTimes() : session::FrameTimes(input.header.times));
    // A page write that failed: the lines so far go out, then the reason.
    auto writeFailed = [&] {
        if (jsonLines) finishOutput(program);
        programs::say(program, error);
        return runFailed;
    };
    // A timedemo counts the time of the frames themselves, as the game runs
    // them, drawing included; its checks are not the game's work.
    using TimedClock = std::chrono::steady_clock;
    TimedClock::duration played{};
    int last = 0;
    bool escaped = false;
    for (int frame = 1; frame <= frames && !escaped; ++frame) {
        const session::KeySet& keys = input.keys.nextFrame();
        // A clip leaves out the pages of most of an unpaced program's
        // frames: those need not be drawn, unless a dump takes them or the
        // run may end there (the last frame, Escape held).
        bool drawn = !clip.active() || clip.wants(frame) || frame == frames || keys.has(escapeCode);
        for (const Dump& dump : options.dumps)
            drawn = drawn || dump.frame == frame;
        facility::skipDrawing(!drawn);
        const TimedClock::time_point before = TimedClock::now();
        escaped = game.playFrame(keys);
        played += TimedClock::now() - before;
        facility::skipDrawing(false);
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
        if (!emit(frame) || !agrees(frame)) return runFailed;
        last = frame;
    }
    if (!writeLastDumps(options, game.drawnPage(), facility::screenWidth(),
                        facility::screenHeight(), program)) {
        return runFailed;
    }
    if (!clip.finish(last, game.drawnPage(), facility::screenWidth(), facility::screenHeight(),
                     error)) {
        return writeFailed();
    }
    if (jsonLines && !finishOutput(program)) return runFailed;
    if (!endedWhereAsked(program, options, input, last, frames)) return runFailed;
    if (flags.time) {
        const double seconds = std::chrono::duration<double>(played).count();
        std::fputs(timedemoLine(last, seconds).c_str(), stdout);
        if (!finishOutput(program)) return runFailed;
    }
    if (writesFiles) programs::say(program, writtenSummary(options, last));
    return 0;
}

// The whole replay program after main: the command line and what it names,
// then the run or the player. Returns the exit status.
template <ReplayGame Game>
int runReplay(int argc, char** argv, Game& game) {
    const char* program = Game::program;
    const std::string hint = argumentHint(Game::texts);
    const bool outputOpen = programs::holdStandardStreams();
    Options options;
    ReplayInput input;
    std::string error;
    Flags flags;
    std::vector<char*> rest;
    // Help and the version only for a command line that is right
    // throughout, in any order.
    LinkOptions link;
    if (!takeFlags(argc, argv, flags, rest, error) || !takeLinkOptions(rest, link, error) ||
        !parseOptions(static_cast<int>(rest.size()), rest.data(), Game::extraNames(), options,
                      error)) {
        return reject(program, error + hint);
    }
    if (flags.help) return programs::printOutput(program, usageText(Game::texts));
    if (flags.version) return programs::printOutput(program, programs::versionLine(program));
    if (!game.chooseInput(options, input, error)) {
        return reject(program, error + hint);
    }
    if (flags.window && !flags.watch) {
        return reject(program, "--window goes with --watch" + hint);
    }
    const bool clipOptions =
        !options.gif.empty() || options.from != 0 || options.to != 0 || options.scale != 0;
    if (flags.watch &&
        (!input.isSession || !options.dumps.empty() || clipOptions || flags.time || flags.jsonl)) {
        return reject(program,
                      "--watch plays a --session FILE, without --dump, --gif, --time or "
                      "--jsonl" +
                          hint);
    }
    if (flags.time && (!options.dumps.empty() || clipOptions || flags.jsonl)) {
        return reject(program,
                      "--time runs the frames alone, without --dump, --gif or --jsonl" + hint);
    }
    if (!linkAsked(link, options, input.isSession && input.path != "-", flags.watch, error)) {
        return reject(program, error + hint);
    }
    // A file that cannot be read or is not a session of this build: one
    // line, the command line was right.
    if (!readInput(options, input, Game::build, Game::remade, error)) {
        return reject(program, error);
    }
    if (link.print) return printLink(program, input.path, link);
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
    // Standard output is needed only for what is printed there.
    const bool printsOutput =
        flags.time || flags.jsonl || (options.dumps.empty() && options.gif.empty());
    if (!outputOpen && printsOutput) {
        programs::say(program, "cannot write the standard output: it is closed");
        return runFailed;
    }
    return playRun(game, options, flags, input, frames);
}

}  // namespace replay

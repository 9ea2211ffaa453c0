// The arena game behind the replays' run loop and the player: the program's
// own shape (arena_program.h), with the keys of a key script or session.
#pragma once

#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_program.h"
#include "program_replay.h"
#include "replay_run.h"

// The options and keys of both arena replays' help.
#define ARENA_REPLAY_OPTIONS                                                               \
    "  --frames N      frames to run (with --session: at most the recorded ones, all\n"    \
    "                  by default)\n"                                                      \
    "  --seed S        the seed of the random numbers (default 0)\n"                       \
    "  --keys FILE     the key script, - for standard input: lines COUNT [SCAN CODE]...\n" \
    "  --session FILE  the recorded session; its checks are compared as they come\n"       \
    "  --dump K:FILE   writes the page drawn in frame K (last: the last frame) to FILE,\n" \
    "                  a PNG picture when FILE ends in .png, else a PPM one\n"             \
    "  --gif FILE      writes the frames run as an animated GIF at the game's pace\n"      \
    "  --from A, --to B  the first and last frame of the clip (default all)\n"             \
    "  --scale K       the clip's pixels K times as large, 1 to 8 (default 1)\n"           \
    "  --jsonl         the JSON Lines too, with --dump or --gif (which alone print\n"      \
    "                  nothing but one line on standard error of what they wrote)\n"       \
    "  --time          runs the frames as fast as they run and prints only\n"              \
    "                  \"N frames in S s: F frames/s\"\n"                                  \
    "  --watch         plays the session full screen (Alt+Enter: a window)\n"              \
    "  --window        with --watch: in a window\n"                                        \
    "  -h, --help      print this help and exit\n"                                         \
    "  --version       print the name and version and exit\n\n" WATCH_KEYS_HELP EXIT_STATUS_HELP

namespace replay {

// The arena game behind the replays' run loop.
struct ArenaReplay : ProgramReplay<programs::ArenaProgram> {
    static constexpr const char* program =
        arena::lockedCamera ? "arena_lockcam_replay" : "arena_replay";
    static constexpr const char* argumentHint = "";
    static constexpr const char* usage =
        arena::lockedCamera
            ? "usage: arena_lockcam_replay --frames N [--seed S] [--keys FILE|-] [--dump "
              "K|last:FILE]...\n"
              "                            [--gif FILE [--from A] [--to B] [--scale K]]\n"
              "       arena_lockcam_replay --session FILE [--frames N] [--dump K|last:FILE]... "
              "[--gif FILE ...]\n"
              "       arena_lockcam_replay --session FILE --watch [--window]\n"
              "       arena_lockcam_replay --help | --version\n\n"
              "Replays arena_lockcam without a window, from a seed and a key script or from a\n"
              "session that arena_lockcam --record FILE wrote, and prints its state as JSON "
              "Lines:\n"
              "line 0 after start-up, then one line after each frame.\n\n" ARENA_REPLAY_OPTIONS
            : "usage: arena_replay --frames N [--seed S] [--keys FILE|-] [--dump "
              "K|last:FILE]...\n"
              "                   [--gif FILE [--from A] [--to B] [--scale K]]\n"
              "       arena_replay --session FILE [--frames N] [--dump K|last:FILE]... [--gif "
              "FILE ...]\n"
              "       arena_replay --session FILE --watch [--window]\n"
              "       arena_replay --help | --version\n\n"
              "Replays arena without a window, from a seed and a key script or from a session\n"
              "that arena --record FILE wrote, and prints its state as JSON Lines: line 0 after\n"
              "start-up, then one line after each frame.\n\n" ARENA_REPLAY_OPTIONS;

    static std::vector<std::string_view> extraNames() { return {"--keys", "--session"}; }

    // Finds --keys or --session (at most one, once) among the extras.
    bool chooseInput(const replay::Options& options, replay::ReplayInput& input,
                     std::string& error) {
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

    bool prepare(const replay::Options&, std::int32_t, std::string&) { return true; }

    // workPage has already moved on from the page the frame drew.
    const std::uint32_t* drawnPage() { return facility::memory::pagePixels(arena::workPage ^ 1); }

    // The player's part (player.h). A state every 2 s of play: seeking
    // anywhere runs at most 120 frames.
    static constexpr int keepEvery = 120;

    // Before frame 1 page 1 is shown, and nothing has drawn on it.
    void showStart() {
        facility::setPages(1, 1);
        facility::clearScreen();
        facility::setPages(0, 1);
    }
    // What the next frame's first step would show: the page just drawn.
    void show() { facility::setPages(arena::workPage, arena::workPage ^ 1); }
};

}  // namespace replay

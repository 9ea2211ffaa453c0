// The fountain behind the replays' run loop and the player: the program's
// own shape (fountain_program.h), with the keys of a session.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "fountain_program.h"
#include "fountain_state.h"
#include "messages.h"
#include "program_replay.h"
#include "replay_run.h"

namespace replay {

// The fountain behind the replays' run loop.
struct FountainReplay : ProgramReplay<programs::FountainProgram> {
    static constexpr const char* program = "fountain_replay";
    static constexpr const char* argumentHint =
        "; usage: fountain_replay --frames N [--seed S] [--particles-at K]... [--dump "
        "K|last:FILE]... "
        "[--gif FILE [--from A] [--to B] [--scale K]] | --session FILE [--frames N] "
        "[--particles-at "
        "K]... [--dump K|last:FILE]... [--gif FILE ...]";

    static constexpr const char* usage =
        "usage: fountain_replay --frames N [--seed S] [--particles-at K]... [--dump "
        "K|last:FILE]...\n"
        "                       [--gif FILE [--from A] [--to B] [--scale K]]\n"
        "       fountain_replay --session FILE [--frames N] [--particles-at K]... [--dump "
        "K|last:FILE]... [--gif FILE ...]\n"
        "       fountain_replay --session FILE --watch [--window]\n"
        "       fountain_replay --help | --version\n\n"
        "Replays fountain without a window, from a seed or from a session that\n"
        "fountain --record FILE wrote, and prints its state as JSON Lines: line 0 after\n"
        "start-up, then one line after each frame.\n\n"
        "  --frames N         frames to run (with --session: at most the recorded ones, all\n"
        "                     by default)\n"
        "  --seed S           the seed of the random numbers (default 0)\n"
        "  --session FILE     the recorded session; its checks are compared as they come\n"
        "  --particles-at K   prints the particles in the line of frame K\n"
        "  --dump K:FILE      writes the page shown after frame K (last: the last frame) to\n"
        "                     FILE, a PNG picture when FILE ends in .png, else a PPM one\n"
        "  --gif FILE         writes the frames run as an animated GIF at the fountain's pace\n"
        "  --from A, --to B   the first and last frame of the clip (default all)\n"
        "  --scale K          the clip's pixels K times as large, 1 to 8 (default 1)\n"
        "  --jsonl            the JSON Lines too, with --dump or --gif (which alone print\n"
        "                     nothing but one line on standard error of what they wrote)\n"
        "  --time             runs the frames as fast as they run and prints only\n"
        "                     \"N frames in S s: F frames/s\"\n"
        "  --watch            plays the session full screen (Alt+Enter: a window)\n"
        "  --window           with --watch: in a window\n"
        "  -h, --help         print this help and exit\n"
        "  --version          print the name and version and exit\n\n" WATCH_KEYS_HELP
            EXIT_STATUS_HELP;

    static std::vector<std::string_view> extraNames() { return {"--particles-at", "--session"}; }

    bool chooseInput(const replay::Options& options, replay::ReplayInput& input,
                     std::string& error) {
        for (const auto& [name, value] : options.extras) {
            if (name != "--session") continue;
            if (!input.path.empty() || value.empty()) {
                error = "--session wants one file name, once";
                return false;
            }
            input.path = value;
            input.isSession = true;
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
        return true;
    }

    // The frames whose lines carry the particles.
    bool prepare(const replay::Options& options, std::int32_t frames, std::string& error) {
        for (const auto& [name, value] : options.extras) {
            if (name != "--particles-at") continue;
            std::int32_t frame = 0;
            if (!replay::parseInt(value, frame) || frame < 0 || frame > frames) {
                error = "--particles-at wants a frame in 0.." + std::to_string(frames) + ", not " +
                        programs::quoted(value);
                return false;
            }
            particlesAt.push_back(frame);
        }
        return true;
    }

    void writeState(replay::JsonWriter& json, int frame) {
        const bool withParticles =
            std::find(particlesAt.begin(), particlesAt.end(), frame) != particlesAt.end();
        fountain_state::writeState(json, frame, programs::FountainProgram::emitter, withParticles);
    }

    // The frame copied its page to the visible one.
    const std::uint32_t* drawnPage() {
        return facility::memory::pagePixels(facility::memory::visiblePage());
    }

    // The player's part (player.h). A state holds up to 10000 particles
    // (320 KB): one every 10 s of play, and seeking runs at most 600 frames.
    static constexpr int keepEvery = 600;

    // Page 0 is shown from start-up on, and the frames copy their page to it.
    void showStart() {
        facility::setPages(0, 0);
        facility::clearScreen();
        facility::setPages(1, 0);
    }
    void show() {}

    std::vector<int> particlesAt;
};

}  // namespace replay

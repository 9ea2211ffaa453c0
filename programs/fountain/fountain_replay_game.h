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
    static constexpr ReplayTexts texts = fountainReplayTexts;
    static constexpr const char* program = texts.program;

    // The fountain's own two options: chooseInput picks --session out of options.extras and
    // prepare picks --particles-at, each skipping the other's name.
    static std::vector<std::string_view> extraNames() { return {"--particles-at", "--session"}; }

    // Decides between a seeded run and a session. On true, an empty input.path means a seeded run
    // with its length given by --frames; otherwise input names the session.
    bool chooseInput(const replay::Options& options, replay::ReplayInput& input,
                     std::string& error) {
        for (const auto& [name, value] : options.extras) {
            if (name != "--session") continue;
            // A path already set marks a repeated option, so a second --session fails here. An
            // empty value is refused because an empty path stands for "no session" below.
            if (!input.path.empty() || value.empty()) {
                error = "--session wants one file name, once";
                return false;
            }
            input.path = value;
            input.isSession = true;
        }
        // Nothing but --frames bounds a run without a session, while a session brings its own
        // length.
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
            // Frame 0 is the line after start-up, so both ends count: with 600 frames, 0 and 600
            // are accepted and 601 is refused.
            if (!replay::parseInt(value, frame) || frame < 0 || frame > frames) {
                error = "--particles-at wants a frame in 0.." + std::to_string(frames) + ", not " +
                        programs::quoted(value);
                return false;
            }
            // Order and repeats do not matter, as writeState only asks whether a frame is in the
            // list.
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
        // Page 0 becomes the drawing page too, so that the clear reaches the picture on view.
        facility::setPages(0, 0);
        facility::clearScreen();
        // Drawing goes back to page 1, with page 0 still shown, as the frames expect.
        facility::setPages(1, 0);
    }
    // Nothing to do: the frame has already copied its page to the visible one. The player calls
    // this after the frame it wants seen.
    void show() {}

    std::vector<int> particlesAt;
};
static_assert(ReplayGame<FountainReplay>);

}  // namespace replay

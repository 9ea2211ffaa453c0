// Replays the fountain on the in-memory backend: start-up (seeded with --seed,
// a session's seed or the virtual clock), then its frames, one JSON line per
// state. Without a session no key is held; a session holds its recorded keys
// and ends on its Escape as the program did, checking its checksums on the
// way. See the usage line below.
#include <facility/facility.h>
#include <facility/memory.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fountain.h"
#include "fountain_state.h"
#include "messages.h"
#include "replay_run.h"

namespace {

using programs::quoted;

// The fountain behind the replays' run loop.
struct FountainReplay {
    static constexpr const char* program = "fountain_replay";
    static constexpr const char* build = "fountain";
    static constexpr const char* remade = "its particles";
    static constexpr const char* argumentHint =
        "; usage: fountain_replay --frames N [--seed S] [--particles-at K]... [--dump "
        "K:FILE.ppm]... | --session FILE [--frames N] [--particles-at K]... [--dump K:FILE.ppm]...";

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
                        quoted(value);
                return false;
            }
            particlesAt.push_back(frame);
        }
        return true;
    }

    bool startUp(std::optional<double> seed, std::string& error) {
        switch (fountain::startUp(emitter, seed)) {
            case fountain::StartUp::ok:
                return true;
            case fountain::StartUp::noScreen: {
                const std::string_view why = facility::screenFailure();
                error = why.empty() ? "cannot open the 800x600 screen" : why;
                return false;
            }
            case fountain::StartUp::noStorage:
                break;
        }
        error = "out of memory";
        return false;
    }

    bool playFrame(const session::KeySet& keys) {
        fountain::frameKeys = keys;
        return fountain::playFrame(emitter, facility::KeysFrom::record);
    }

    void writeState(replay::JsonWriter& json, int frame) {
        const bool withParticles =
            std::find(particlesAt.begin(), particlesAt.end(), frame) != particlesAt.end();
        fountain_state::writeState(json, frame, emitter, withParticles);
    }
    std::uint64_t stateSum(int frame) { return fountain_state::stateSum(frame, emitter); }

    // The frame copied its page to the visible one.
    const std::uint32_t* drawnPage() {
        return facility::memory::pagePixels(facility::memory::visiblePage());
    }

    std::vector<int> particlesAt;
    // Static like the program's own emitter: its array lives until exit.
    static inline fountain::Emitter emitter;
};

}  // namespace

int main(int argc, char** argv) {
    FountainReplay game;
    return programs::guardedMain(FountainReplay::program,
                                 [&] { return replay::runReplay(argc, argv, game); });
}

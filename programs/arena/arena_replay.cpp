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
#include <optional>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_state.h"
#include "frame.h"
#include "messages.h"
#include "replay_run.h"
#include "world.h"

namespace {

// The arena game behind the replays' run loop.
struct ArenaReplay {
    static constexpr const char* program =
        arena::lockedCamera ? "arena_lockcam_replay" : "arena_replay";
    static constexpr const char* build = arena::lockedCamera ? "arena_lockcam" : "arena";
    static constexpr const char* remade = "its world";
    static constexpr const char* argumentHint = "";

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

    // The program's own start-up; without a seed it takes the virtual
    // clock's 0.0.
    bool startUp(std::optional<double> seed, std::string& error) {
        if (arena::startUp(seed)) return true;
        const std::string_view why = facility::screenFailure();
        error = why.empty() ? "cannot open the 640x480 screen" : why;
        return false;
    }

    bool playFrame(const session::KeySet& keys) {
        arena::frameKeys = keys;
        return arena::playFrame(facility::KeysFrom::record);
    }

    void writeState(replay::JsonWriter& json, int frame) { arena_state::writeState(json, frame); }
    std::uint64_t stateSum(int frame) { return arena_state::stateSum(frame); }

    // workPage has already moved on from the page the frame drew.
    const std::uint32_t* drawnPage() { return facility::memory::pagePixels(arena::workPage ^ 1); }
};

}  // namespace

int main(int argc, char** argv) {
    ArenaReplay game;
    return programs::guardedMain(ArenaReplay::program,
                                 [&] { return replay::runReplay(argc, argv, game); });
}

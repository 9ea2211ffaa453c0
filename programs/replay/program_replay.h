// What every replay adapter shares: the program's own start-up and frame
// (shape/program.h) with the keys of a key script or session, its state's
// lines and checksum, its kept states for the player, and a command line of
// --keys or --session. A program's adapter derives from
// ProgramReplay<ItsProgram> and adds only what differs: its help (a row of
// replay_usage.h), any options of its own, which page its frame drew, and how
// the player shows it. A program that draws each frame whole on the page it
// shows needs none of these (WholePageReplay): its replay's main is one call,
//
//   int main(int argc, char** argv) { return replay::runProgramReplay<MyProgram>(argc, argv); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "key_script.h"
#include "messages.h"
#include "program.h"
#include "replay_common.h"
#include "replay_run.h"

namespace replay {

template <programs::GameProgram P>
struct ProgramReplay {
    using Shape = P;
    static constexpr const char* build = P::about.name;
    static constexpr const char* remade = P::remade;
    static constexpr bool paced = P::paced;

    // Unless the adapter says otherwise, a run takes a key script or a
    // session, and nothing more.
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

    bool startUp(std::optional<double> seed, std::string& error) {
        switch (P::startUp(seed, windowed)) {
            case programs::Started::ok:
                return true;
            case programs::Started::noScreen: {
                const std::string_view why = facility::screenFailure();
                error = why.empty() ? "cannot open the " + std::string(P::about.screen) + " screen"
                                    : std::string(why);
                return false;
            }
            case programs::Started::noStorage:
                break;
        }
        error = "out of memory";
        return false;
    }

    bool playFrame(const session::KeySet& keys) {
        P::frameKeys() = keys;
        return P::playFrame(facility::KeysFrom::given);
    }

    void writeState(JsonWriter& json, int frame) { P::writeState(json, frame); }
    std::uint64_t stateSum(int frame) { return programs::stateSum<P>(frame); }

    // The player's part (player.h).
    using State = typename P::State;
    static std::size_t keptBytes(const State& s) requires requires(const State& kept) {
        P::keptBytes(kept);
    }
    { return P::keptBytes(s); }
    void save(State& s) { P::save(s); }
    void restore(const State& s) { P::restore(s); }

    bool windowed = false;
};

// The whole adapter of a program whose frame draws its page whole and shows
// it: named "NAME_replay", with the help of a program of one's own; the page
// drawn is the one shown, the picture before the first frame is that page
// cleared, and the player keeps a state every 2 s of play.
template <programs::GameProgram P>
struct WholePageReplay : ProgramReplay<P> {
    static constexpr ReplayTexts texts = ProgramReplayTexts<P>::texts;
    static constexpr const char* program = texts.program;

    const std::uint32_t* drawnPage() {
        return facility::memory::pagePixels(facility::memory::visiblePage());
    }
    static constexpr int keepEvery = 120;
    void showStart() {
        const int work = facility::memory::workPage();
        const int visible = facility::memory::visiblePage();
        facility::setPages(visible, visible);
        facility::clearScreen();
        facility::setPages(work, visible);
    }
    void show() {}
};

// The whole replay program of P, for its main: the run loop over
// WholePageReplay<P>, or over an adapter of P's own.
template <programs::GameProgram P, ReplayGame Game = WholePageReplay<P>>
int runProgramReplay(int argc, char** argv) {
    Game game;
    return programs::guardedMain(Game::program, [&] { return runReplay(argc, argv, game); });
}

}  // namespace replay

// The fountain in the one shape of a program (shape/program.h): its texts,
// its start-up and frame, and its state from the emitter's field lists.
#pragma once

#include <optional>

#include <facility/facility.h>
#include <facility/key_record.h>

#include "fountain.h"
#include "fountain_state.h"
#include "program.h"

namespace programs {

struct FountainProgram {
    static constexpr Program about = {
        "fountain", "Ten thousand particles streaming from the top-left corner of the screen.",
        "800x600",
        "Keys (by their place on the keyboard): Escape quits. F12 saves the picture shown\n"
        "as a PNG file (in the desktop's pictures folder, else here), F9 the session\n"
        "played so far (in ~/.local/share/arena-games/sessions)."};
    static constexpr const char* remade = "its particles";
    static constexpr bool paced = false;
    static constexpr const char* noStorage = "could not get storage for 10000 particles";
    static_assert(fountain::particleCount == 10000, "the count noStorage names");

    // Any button of a gamepad is the fountain's one key.
    static constexpr int anyButton = fountain::escapeKey;
    static constexpr facility::GamepadKeys gamepadKeys{
        .a = anyButton,
        .b = anyButton,
        .x = anyButton,
        .y = anyButton,
        .leftShoulder = anyButton,
        .rightShoulder = anyButton,
        .back = anyButton,
        .start = anyButton,
        .dpadUp = anyButton,
        .dpadDown = anyButton,
        .dpadLeft = anyButton,
        .dpadRight = anyButton,
    };

    static Started startUp(std::optional<double> seed, bool windowed) {
        fountain::startWindowed = windowed;
        switch (fountain::startUp(emitter, seed)) {
            case fountain::StartUp::ok:
                return Started::ok;
            case fountain::StartUp::noScreen:
                return Started::noScreen;
            case fountain::StartUp::noStorage:
                break;
        }
        return Started::noStorage;
    }
    static double startSeed() { return fountain::startSeed; }

    static bool playFrame(facility::KeysFrom from) { return fountain::playFrame(emitter, from); }
    static facility::KeyRecord& frameKeys() { return fountain::frameKeys; }

    // The whole state, particles included: what the checksum covers.
    template <class Writer>
    static void writeState(Writer& w, int frame) {
        fountain_state::writeState(w, frame, emitter, true);
    }

    using State = fountain_state::KeptState;
    static std::size_t keptBytes(const State& s) { return fountain_state::keptBytes(s); }
    static void save(State& s) { fountain_state::save(s, emitter); }
    static void restore(const State& s) { fountain_state::restore(emitter, s); }

    static void end() { fountain::shutDown(); }

    // Static, so the particle array stays reachable until exit: it is never
    // given back, and a leak checker must not take it for a leak.
    static inline fountain::Emitter emitter;
};
static_assert(GameProgram<FountainProgram>);

}  // namespace programs

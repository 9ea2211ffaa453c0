// The arena (or, built with the locked camera, arena_lockcam) in the one
// shape of a program (shape/program.h): its texts, its start-up and frame,
// and its state from the game's one list of its variables (ARENA_STATE).
#pragma once

#include <cstring>
#include <optional>

#include <facility/facility.h>
#include <facility/key_record.h>

#include "arena_state.h"
#include "frame.h"
#include "program.h"
#include "world.h"

namespace arena {

// Every variable of the game, from the one list of them, as the player keeps
// it: the stars and planets too, though only start-up writes them, so that a
// kept state holds the whole game.
struct KeptState {
#define ARENA_KEPT(type, name, slots, build, use) ARENA_IN_BUILD_##build(type name slots;)
    ARENA_STATE(ARENA_KEPT)
#undef ARENA_KEPT
};

}  // namespace arena

namespace programs {

struct ArenaProgram {
    static constexpr const char* keys =
        "Keys (by their place on the keyboard): Left and Right arrows turn, Up arrow\n"
        "thrusts, Space fires a shot, M a homing missile, 1 and 2 switch the enemy\n"
        "craft's AI on and off, Escape quits. F12 saves the picture shown as a PNG file\n"
        "(in the desktop's pictures folder, else here), F9 the session played so far\n"
        "(in ~/.local/share/arena-games/sessions).";
    static constexpr Program about =
        arena::lockedCamera
            ? Program{"arena_lockcam",
                      "Top-down space combat in a 2000x2000 arena, with the view locked to "
                      "the ship.",
                      "640x480", keys}
            : Program{"arena",
                      "Top-down space combat in a 2000x2000 arena, with a view that follows "
                      "the ship.",
                      "640x480", keys};
    static constexpr const char* remade = "its world";
    static constexpr bool paced = true;

    // A gamepad plays as the keys do: the D-pad and the stick turn and thrust,
    // A fires, B and X the missile, the shoulders switch the AI on and off, and
    // Back quits.
    static constexpr facility::GamepadKeys gamepadKeys{
        .a = arena::keyShot,
        .b = arena::keyMissile,
        .x = arena::keyMissile,
        .leftShoulder = arena::keyAiOn,
        .rightShoulder = arena::keyAiOff,
        .back = arena::keyEscape,
        .dpadUp = arena::keyThrust,
        .dpadLeft = arena::keyLeft,
        .dpadRight = arena::keyRight,
        .stickUp = arena::keyThrust,
        .stickLeft = arena::keyLeft,
        .stickRight = arena::keyRight,
    };

    // Without a seed start-up takes the clock's reading (a replay's virtual
    // clock: 0.0).
    static Started startUp(std::optional<double> seed, bool windowed) {
        arena::startWindowed = windowed;
        return arena::startUp(seed) ? Started::ok : Started::noScreen;
    }
    static double startSeed() { return arena::startSeed; }

    static bool playFrame(facility::KeysFrom from) { return arena::playFrame(from); }
    static facility::KeyRecord& frameKeys() { return arena::frameKeys; }

    template <class Writer>
    static void writeState(Writer& w, int frame) {
        arena_state::writeState(w, frame);
    }

    using State = arena::KeptState;
    static void save(State& s) { transfer<true>(s); }
    static void restore(const State& s) { transfer<false>(s); }

  private:
    // Copies every variable into the state (keep) or back.
    template <bool keep, class S>
    static void transfer(S& s) {
        auto copy = [](auto& kept, auto& live) {
            static_assert(sizeof kept == sizeof live);
            if constexpr (keep) {
                std::memcpy(&kept, &live, sizeof kept);
            } else {
                std::memcpy(&live, &kept, sizeof kept);
            }
        };
#define ARENA_COPY(type, name, slots, build, use) ARENA_IN_BUILD_##build(copy(s.name, arena::name);)
        ARENA_STATE(ARENA_COPY)
#undef ARENA_COPY
    }
};
static_assert(GameProgram<ArenaProgram>);

}  // namespace programs

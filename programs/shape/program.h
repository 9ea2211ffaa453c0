// The one shape of a program, as the live loop (live_loop.h), the replays'
// run loop (replay/replay_run.h) and the player (replay/player.h) take it:
// a struct of static members over the program's library. A type that lacks
// a piece fails to satisfy the concept that needs it, and the compiler's
// message names the piece.
//
//   static constexpr programs::Program about;  // name, summary, screen, keys
//   static constexpr bool paced;               // a frame every 1/60 s, else unpaced
//   static constexpr const char* remade;       // what a session makes again, "its world"
//   static constexpr facility::GamepadKeys gamepadKeys;  // the keys a gamepad presses
//   static Started startUp(std::optional<double> seed, bool windowed);
//   static bool playFrame(facility::KeysFrom);  // the one frame driver; whether Escape ended it
//   static facility::KeyRecord& frameKeys();    // the frame's key record
//   static double startSeed();                  // the seed start-up gave the random numbers
//   template <class Writer> static void writeState(Writer&, int frame);  // its state's fields
//   struct State; static void save(State&); static void restore(const State&);
//   static void end();                          // after the last frame (optional)
//
// writeState (so the JSON lines and the checksum, stateSum below), State,
// save and restore all come from the program's one list of its state's
// fields.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

#include <facility/facility.h>
#include <facility/key_record.h>

#include "program_options.h"
#include "state_hash.h"

namespace programs {

// How a program's start-up went.
enum class Started { ok, noScreen, noStorage };

// A program's name and texts, as its command line shows them.
template <class P>
concept HasAbout = requires {
    { P::about } -> std::convertible_to<const Program&>;
    { P::remade } -> std::convertible_to<const char*>;
};

// Its pacing, as a constant: the clip and the player follow it.
template <class P>
concept HasPacing = requires {
    requires std::same_as<decltype(P::paced), const bool>;
};

template <class P>
concept HasStartUp = requires(std::optional<double> seed, bool windowed) {
    { P::startUp(seed, windowed) } -> std::same_as<Started>;
    { P::startSeed() } -> std::same_as<double>;
};

// The one frame driver, handed the frame's key record.
template <class P>
concept HasFrame = requires(facility::KeysFrom from) {
    { P::playFrame(from) } -> std::same_as<bool>;
    { P::frameKeys() } -> std::same_as<facility::KeyRecord&>;
};

// The fields of its state, as lines, as a checksum and as kept states.
template <class P>
concept HasStateFields = requires(session::StateHash& hash, int frame, typename P::State& kept) {
    P::writeState(hash, frame);
    P::save(kept);
    P::restore(static_cast<const typename P::State&>(kept));
};

template <class P>
concept HasGamepadKeys = requires {
    { P::gamepadKeys } -> std::convertible_to<const facility::GamepadKeys&>;
};

// Everything the live loop, the replays and the player run.
template <class P>
concept GameProgram = HasAbout<P> && HasPacing<P> && HasStartUp<P> && HasFrame<P> &&
    HasStateFields<P> && HasGamepadKeys<P>;

// The checksum of the state after `frame`: the fields writeState writes,
// as a checksum takes them.
template <GameProgram P>
std::uint64_t stateSum(int frame) {
    session::StateHash hash;
    P::writeState(hash, frame);
    return hash.value();
}

// What a program does after its last frame, if anything.
template <GameProgram P>
void endProgram() {
    if constexpr (requires { P::end(); }) P::end();
}

}  // namespace programs

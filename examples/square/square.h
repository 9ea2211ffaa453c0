// A square the arrow keys steer, leaving a trail; Escape quits. The program
// is in the one shape of every program on the facility (program.h): its
// start-up, its frame handed the frame's keys, and its state's fields, so
// that the program on the desktop (main.cpp), its recorder, its replay
// (square_replay.cpp) and the player all run the very same frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>

#include <facility/facility.h>
#include <facility/key_record.h>

#include "program.h"
#include "state_fields.h"

namespace square {

inline constexpr int width = 320;
inline constexpr int height = 240;
inline constexpr int side = 8;          // the square's, in pixels
inline constexpr int step = 2;          // pixels a frame while an arrow is held
inline constexpr int trailLength = 32;  // frames the trail goes back

inline constexpr facility::Colour squareColour = 0xFFFFD040;
inline constexpr facility::Colour trailColour = 0xFF3060A0;

// PC set-1 scan codes: keys by their place on the keyboard.
inline constexpr int escapeKey = 1;
inline constexpr int upKey = 72;
inline constexpr int leftKey = 75;
inline constexpr int rightKey = 77;
inline constexpr int downKey = 80;

using Place = std::array<std::int32_t, 2>;  // a top-left corner: x, y

// Everything a frame reads or writes: each frame draws the picture from it
// whole, so a state put back is the picture too.
struct State {
    Place at{};
    std::array<Place, trailLength> trail{};  // the last frame's place first
};
inline State state;
inline constexpr auto fields =
    std::tuple{programs::field("at", &State::at), programs::field("trail", &State::trail)};

inline facility::KeyRecord keys;  // the frame's

// Opens the screen; the square in the middle, no trail yet, nothing drawn.
programs::Started startUp(bool windowed);
// One frame: the square moved by the arrows held (never off the screen),
// the picture drawn, a 60th of a second's pause. Whether Escape was held.
bool playFrame(facility::KeysFrom from);

struct Square : programs::StateFields<state, fields> {
    static constexpr programs::Program about = {
        "square", "A square the arrow keys steer, leaving a trail.", "320x240",
        "Keys (by their place on the keyboard): the arrows steer, Escape quits. F12 saves\n"
        "the picture shown as a PNG file, F9 the session played so far."};
    static constexpr const char* remade = "its square";
    static constexpr bool paced = true;
    static constexpr facility::GamepadKeys gamepadKeys{
        .back = escapeKey,
        .dpadUp = upKey,
        .dpadDown = downKey,
        .dpadLeft = leftKey,
        .dpadRight = rightKey,
        .stickUp = upKey,
        .stickDown = downKey,
        .stickLeft = leftKey,
        .stickRight = rightKey,
    };

    static programs::Started startUp(std::optional<double>, bool windowed) {
        return square::startUp(windowed);
    }
    static double startSeed() { return 0.0; }  // it takes no random numbers
    static bool playFrame(facility::KeysFrom from) { return square::playFrame(from); }
    static facility::KeyRecord& frameKeys() { return keys; }
};
static_assert(programs::GameProgram<Square>);

}  // namespace square

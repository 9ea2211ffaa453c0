// A square the arrow keys steer, leaving a trail; Escape quits. The program
// is its start and its frame: the frame is handed the frame's keys, so the
// desktop program (main.cpp) and a run on pages in memory (square_check.cpp)
// play the very same frame.
#pragma once

#include <facility/facility.h>
#include <facility/key_record.h>

namespace square {

inline constexpr int width = 320;
inline constexpr int height = 240;
inline constexpr int side = 8;  // the square's, in pixels
inline constexpr int step = 2;  // pixels a frame while an arrow is held

inline constexpr facility::Colour squareColour = 0xFFFFD040;
inline constexpr facility::Colour trailColour = 0xFF3060A0;

// PC set-1 scan codes: keys by their place on the keyboard.
inline constexpr int escapeKey = 1;
inline constexpr int upKey = 72;
inline constexpr int leftKey = 75;
inline constexpr int rightKey = 77;
inline constexpr int downKey = 80;
inline constexpr int keys[] = {escapeKey, upKey, leftKey, rightKey, downKey};

// On an open screen of width x height: the square in the middle.
void start();
// One frame: moves the square by the arrows held (never off the screen),
// where it was left in the trail's colour. False when Escape is held: the
// program ends and nothing is drawn.
bool frame(const facility::KeyRecord& held);

// The square's top-left corner.
int squareX();
int squareY();

}  // namespace square

/*
 * Keeps the whole picture in one state. startUp opens the screen and resets state and keys, so it
 * comes first; each frame then reads or is given its keys, moves the square and redraws
 * everything.
 */
#include "square.h"

#include <algorithm>

namespace square {

namespace {

void fill(const Place& place, facility::Colour colour) {
    const auto [x, y] = place;
    for (int row = y; row < y + side; ++row) {
        // drawLine draws both ends, hence the - 1: x = 156 covers 156 to 163.
        facility::drawLine(static_cast<float>(x), static_cast<float>(row),
                           static_cast<float>(x + side - 1), static_cast<float>(row), colour);
    }
}

}  // namespace

programs::Started startUp(bool windowed) {
    if (facility::openScreen(width, height, 32, 1, windowed ? 0 : 1, 0) != 0) {
        return programs::Started::noScreen;
    }
    state.at = {(width - side) / 2, (height - side) / 2};
    // Trail places all start beneath the square, hidden until it moves.
    state.trail.fill(state.at);
    keys = {};
    return programs::Started::ok;
}

bool playFrame(facility::KeysFrom from) {
    if (from == facility::KeysFrom::keyboard) {
        for (const int code : {escapeKey, upKey, leftKey, rightKey, downKey})
            keys.read(code);
    }
    // Must precede the move: slot 0 takes the place being left, and the oldest drops out.
    std::shift_right(state.trail.begin(), state.trail.end(), 1);
    state.trail[0] = state.at;
    const auto [x, y] = state.at;
    // Opposite arrows cancel; right from x = 312 gives 314, clamped to 312.
    state.at = {std::clamp(x + step * (keys.has(rightKey) - keys.has(leftKey)), 0, width - side),
                std::clamp(y + step * (keys.has(downKey) - keys.has(upKey)), 0, height - side)};
    // One page, shown as it is drawn: under the lock the display never
    // shows it cleared or half drawn.
    facility::lockScreen();
    facility::clearScreen();
    for (const Place& place : state.trail)
        fill(place, trailColour);
    fill(state.at, squareColour);
    facility::unlockScreen();
    facility::sleepMs(16);
    return keys.has(escapeKey);
}

}  // namespace square

#include "square.h"

#include <algorithm>

namespace square {

namespace {

int x = 0;
int y = 0;

void fill(int left, int top, facility::Colour colour) {
    for (int row = top; row < top + side; ++row) {
        facility::drawLine(static_cast<float>(left), static_cast<float>(row),
                           static_cast<float>(left + side - 1), static_cast<float>(row), colour);
    }
}

}  // namespace

void start() {
    x = (width - side) / 2;
    y = (height - side) / 2;
    facility::clearScreen();
    facility::lockScreen();
    fill(x, y, squareColour);
    facility::unlockScreen(y, y + side - 1);
}

bool frame(const facility::KeyRecord& held) {
    if (held.has(escapeKey)) return false;
    const int toX =
        std::clamp(x + step * (held.has(rightKey) - held.has(leftKey)), 0, width - side);
    const int toY = std::clamp(y + step * (held.has(downKey) - held.has(upKey)), 0, height - side);
    // One page, shown as it is drawn: under the lock the display never
    // shows the trail drawn over the square before the square is back.
    facility::lockScreen();
    fill(x, y, trailColour);
    fill(toX, toY, squareColour);
    facility::unlockScreen(std::min(y, toY), std::max(y, toY) + side - 1);
    x = toX;
    y = toY;
    return true;
}

int squareX() {
    return x;
}

int squareY() {
    return y;
}

}  // namespace square

// What the drawing primitives share: rounding a coordinate, and working on
// the work page under the lock it needs.
#pragma once

#include <cmath>

#include "screen_state.h"

namespace facility::detail {

// Halves away from zero, without a call into the C library, for |v| below
// 2^23: there a single widened to double plus a half of its sign is exact,
// so truncating the sum rounds.
inline int roundToInt(float v) {
    const double d = v;
    return static_cast<int>(d + std::copysign(0.5, d));
}

// The same for any single: from 2^23 on it is a whole number already.
inline double roundHalfAway(float v) {
    return std::fabs(v) < 0x1p23f ? static_cast<double>(roundToInt(v)) : static_cast<double>(v);
}

// Runs `draw` on the work page, with the lock it needs when that page is
// the one shown. `draw` marks the tiles of what it writes.
template <typename Draw>
void onWorkPage(Draw&& draw) {
    Page& page = screen.pages[screen.work];
    if (!workIsVisible()) {
        draw(page);
        return;
    }
    ScreenGuard guard;
    draw(page);
}

}  // namespace facility::detail

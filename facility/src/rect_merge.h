// Merging changed areas into fewer rectangles, for the core's changed
// region and a backend's window updates alike. One cost rule decides every
// merge: what a union costs beyond the two it replaces is the pixels it
// takes in besides theirs (mergeWaste), set against what one rectangle
// fewer saves the caller (its slack, in pixels), or taken cheapest first
// when there must be fewer rectangles whatever it costs.
#pragma once

#include <algorithm>

#include "platform.h"

namespace facility::detail {

inline long rectArea(const Rect& r) {
    return long(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
}

inline Rect unite(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The pixels the union of a and b takes in besides theirs (for disjoint a
// and b; overlapping ones count their overlap twice).
inline long mergeWaste(const Rect& a, const Rect& b) {
    return rectArea(unite(a, b)) - rectArea(a) - rectArea(b);
}

// Merges rectangles (both corners included) that lie roughly in order of
// their top rows: first each one into an earlier neighbour whose union
// wastes at most `slack` pixels, then the pairs of near ones that waste
// least until there are at most `most`. Returns the new count. The unions
// may overlap: for a display that takes updates, not for a disjoint region.
int mergeRects(Rect* rects, int count, int most, long slack);

}  // namespace facility::detail

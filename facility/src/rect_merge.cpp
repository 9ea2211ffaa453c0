// Merging rectangles for a display's updates, by the one cost rule.
#include <algorithm>
#include <climits>

#include "rect_merge.h"

namespace facility::detail {
namespace {

// How many earlier rectangles a merge looks at.
constexpr int lookBack = 16;

}  // namespace

int mergeRects(Rect* rects, int count, int most, long slack) {
    // Neighbours first: each change joins an earlier one when that adds few
    // pixels.
    int out = 0;
    for (int i = 0; i < count; ++i) {
        const Rect r = rects[i];
        int best = -1;
        long bestWaste = slack + 1;
        for (int j = std::max(0, out - lookBack); j < out; ++j) {
            const long waste = mergeWaste(rects[j], r);
            if (waste < bestWaste) {
                bestWaste = waste;
                best = j;
            }
        }
        if (best >= 0) {
            rects[best] = unite(rects[best], r);
        } else {
            rects[out++] = r;
        }
    }
    // Then, while there are too many, the pair that wastes least. The
    // rectangles stay roughly in order of their top rows, so the pair is
    // looked for among near ones.
    while (out > most) {
        int bi = 0, bj = 1;
        long bestWaste = LONG_MAX;
        for (int i = 0; i < out; ++i) {
            for (int j = i + 1; j < std::min(out, i + 1 + lookBack); ++j) {
                const long waste = mergeWaste(rects[i], rects[j]);
                if (waste < bestWaste) {
                    bestWaste = waste;
                    bi = i;
                    bj = j;
                }
            }
        }
        rects[bi] = unite(rects[bi], rects[bj]);
        rects[bj] = rects[--out];
    }
    return out;
}

}  // namespace facility::detail

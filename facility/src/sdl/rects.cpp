// Rectangles of the picture: where it lands, and copying them out and the
// stretches that differ (merged by the core's rule, rect_merge.h).
#include <algorithm>
#include <climits>
#include <cstring>

#include "pixels.h"
#include "rect_merge.h"
#include "sdl/backend.h"

namespace facility::sdl {

ViewScaling viewScaling() {
    static const ViewScaling chosen = [] {
        const char* value = SDL_getenv("FACILITY_SCALE");
        return value != nullptr && SDL_strcmp(value, "integer") == 0 ? ViewScaling::integer
                                                                     : ViewScaling::fit;
    }();
    return chosen;
}

SDL_Rect fitView(int outputWidth, int outputHeight, int width, int height) {
    const long sw = outputWidth, sh = outputHeight, pw = width, ph = height;
    // Every picture pixel the same whole number of output pixels wide and
    // high; an output smaller than the picture still gets all of it, fitted.
    const long times = std::min(sw / pw, sh / ph);
    if (viewScaling() == ViewScaling::integer && times >= 1) {
        const int w = static_cast<int>(pw * times), h = static_cast<int>(ph * times);
        return {static_cast<int>((sw - w) / 2), static_cast<int>((sh - h) / 2), w, h};
    }
    SDL_Rect v{0, 0, outputWidth, outputHeight};
    if (sw * ph <= sh * pw) {
        v.h = static_cast<int>((ph * sw + pw / 2) / pw);
    } else {
        v.w = static_cast<int>((pw * sh + ph / 2) / ph);
    }
    v.w = std::max(v.w, 1);
    v.h = std::max(v.h, 1);
    v.x = static_cast<int>((sw - v.w) / 2);
    v.y = static_cast<int>((sh - v.h) / 2);
    return v;
}

void copyRects(const std::uint32_t* page, int width, const Changes& changes, void* target,
               int pitch) {
    const std::size_t rowBytes = std::size_t(width) * sizeof *page;
    auto* to = static_cast<unsigned char*>(target);
    for (int i = 0; i < changes.count; ++i) {
        const Rect& r = changes.rects[i];
        // Whole rows lying end to end in both go in one copy: row-sized
        // copies are slow.
        if (r.x0 == 0 && r.x1 == width - 1 && std::size_t(pitch) == rowBytes) {
            std::memcpy(to + std::size_t(r.y0) * pitch, page + std::size_t(r.y0) * width,
                        rowBytes * (r.y1 - r.y0 + 1));
            continue;
        }
        const std::size_t bytes = std::size_t(r.x1 - r.x0 + 1) * sizeof *page;
        for (int y = r.y0; y <= r.y1; ++y) {
            std::memcpy(to + std::size_t(y) * pitch + std::size_t(r.x0) * sizeof *page,
                        page + std::size_t(y) * width + r.x0, bytes);
        }
    }
}

namespace {

// Four pixels at a time; left to itself the compiler goes pixel by pixel.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

Pixels4 differenceOf4(const std::uint32_t* a, const std::uint32_t* b) {
    Pixels4 x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x ^ y;
}

bool any(Pixels4 v) {
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Calls span(first, last) for each stretch of row a (x0..x1) that differs
// from row b, stretches fewer than `joinGap` pixels apart taken as one.
// Rows are looked at four pixels at a time, and a line's worth of pixels
// with one branch, as most of a row is the same.
template <typename Span>
void forDifferingSpans(const std::uint32_t* a, const std::uint32_t* b, int x0, int x1, Span span) {
    int first = -1, last = -1;
    // Pixels from..to differ somewhere: a stretch begins and ends at the
    // very pixels that differ.
    auto differs = [&](int from, int to) {
        while (a[to] == b[to])
            --to;
        if (first >= 0 && from - last > joinGap) {
            span(first, last);
            first = -1;
        }
        if (first < 0) {
            while (a[from] == b[from])
                ++from;
            first = from;
        }
        last = to;
    };
    int x = x0;
    for (; x + 16 <= x1 + 1; x += 16) {
        const Pixels4 d0 = differenceOf4(a + x, b + x), d1 = differenceOf4(a + x + 4, b + x + 4);
        const Pixels4 d2 = differenceOf4(a + x + 8, b + x + 8);
        const Pixels4 d3 = differenceOf4(a + x + 12, b + x + 12);
        if (!any(d0 | d1 | d2 | d3)) continue;
        const Pixels4 quarters[4] = {d0, d1, d2, d3};
        for (int q = 0; q < 4; ++q)
            if (any(quarters[q])) differs(x + 4 * q, x + 4 * q + 3);
    }
    for (; x + 4 <= x1 + 1; x += 4)
        if (any(differenceOf4(a + x, b + x))) differs(x, x + 3);
    for (; x <= x1; ++x)
        if (a[x] != b[x]) differs(x, x);
    if (first >= 0) span(first, last);
}

// Asks for the lines of pixels x0..x1 of a row of both, to come while other
// rows are compared: the page's lines were just written on another core,
// and fetched one at a time they would cost most of the comparing.
void prefetchRow(const std::uint32_t* a, const std::uint32_t* b, int x0, int x1) {
    for (int x = x0; x <= x1 + 15; x += 16) {
        __builtin_prefetch(a + std::min(x, x1));
        __builtin_prefetch(b + std::min(x, x1));
    }
}

// How many rows ahead the lines are asked for.
constexpr int ahead = 3;

}  // namespace

void prefetchRect(const std::uint32_t* page, int width, const Rect& r, const std::uint32_t* copy) {
    for (int y = r.y0; y <= std::min(r.y1, r.y0 + ahead - 1); ++y)
        prefetchRow(page + std::size_t(y) * width, copy + std::size_t(y) * width, r.x0, r.x1);
}

int copyDifferences(const std::uint32_t* page, int width, const Rect& r, std::uint32_t* copy,
                    Rect* out, int count, int room) {
    // Row by row, the stretches that differ are copied; one that meets or
    // nearly meets a rectangle reaching the row above grows it downwards,
    // else starts one. A moving star or craft so comes out as one
    // rectangle about its old and new places.
    constexpr int mostOpen = 64;
    int open[mostOpen], openCount = 0;  // rectangles reaching the row above
    int next[mostOpen], nextCount = 0;
    for (int y = r.y0; y <= r.y1; ++y) {
        const std::uint32_t* a = page + std::size_t(y) * width;
        std::uint32_t* b = copy + std::size_t(y) * width;
        nextCount = 0;
        if (y + ahead <= r.y1)
            prefetchRow(a + ahead * std::size_t(width), b + ahead * std::size_t(width), r.x0, r.x1);
        forDifferingSpans(a, b, r.x0, r.x1, [&](int x0, int x1) {
            detail::copyPixels(b + x0, a + x0, std::size_t(x1 - x0 + 1));
            for (int k = 0; k < openCount; ++k) {
                Rect& o = out[open[k]];
                if (x0 <= o.x1 + joinGap && x1 >= o.x0 - joinGap) {
                    o.x0 = std::min(o.x0, x0);
                    o.x1 = std::max(o.x1, x1);
                    o.y1 = y;
                    if (nextCount < mostOpen && (nextCount == 0 || next[nextCount - 1] != open[k]))
                        next[nextCount++] = open[k];
                    return;
                }
            }
            if (count == room) {
                // Full (a page changed all over): fold them, neighbours
                // first, and what was open starts anew.
                count = mergeRects(out, count, room / 2, 4 * mergeSlack);
                openCount = nextCount = 0;
            }
            out[count] = {x0, y, x1, y};
            if (nextCount < mostOpen) next[nextCount++] = count;
            ++count;
        });
        std::copy(next, next + nextCount, open);
        openCount = nextCount;
    }
    return count;
}

}  // namespace facility::sdl

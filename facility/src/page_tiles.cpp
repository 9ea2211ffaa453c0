// The tiles of the pages: clearing and copying only the tiles marked, and
// the changed tiles of the page shown turned into a few rectangles for the
// display thread.
#include <algorithm>
#include <cstring>
#include <functional>

#include "facility/facility.h"
#include "pixels.h"
#include "rect_merge.h"
#include "screen_state.h"

namespace facility::detail {
namespace {

// Tile bytes are 0 or 1, so a word of them holds its count of tiles marked
// as the sum of its bytes.
std::uint64_t word(const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// Marked tiles in `count` tiles from `a` (and `b` when given).
int markedIn(const std::uint8_t* a, const std::uint8_t* b, int count) {
    int n = 0, t = 0;
    for (; t + 8 <= count; t += 8)
        n += int(((word(a + t) | (b ? word(b + t) : 0)) * 0x0101010101010101u) >> 56);
    for (; t < count; ++t)
        n += (a[t] | (b ? b[t] : 0)) != 0;
    return n;
}

// Calls run(first, last) for each run of tiles marked in `a` or `b` among
// `count` tiles; whole words of unmarked tiles are skipped at once.
template <typename Run>
void forRuns(const std::uint8_t* a, const std::uint8_t* b, int count, Run run) {
    int t = 0;
    while (t < count) {
        if (t + 8 <= count && (word(a + t) | (b ? word(b + t) : 0)) == 0) {
            t += 8;
            continue;
        }
        if ((a[t] | (b ? b[t] : 0)) == 0) {
            ++t;
            continue;
        }
        const int first = t;
        while (t < count && (a[t] | (b ? b[t] : 0)) != 0)
            ++t;
        run(first, t - 1);
    }
}

// Calls each(x0, y0, x1, y1) for pixel rectangles that together hold every
// tile marked in `a` or `b`. A row of tiles at least half marked is given
// as the page's whole width, and such rows next to each other as one
// rectangle: its pixels are then one contiguous block, and the unmarked
// tiles taken along are background on both pages anyway.
template <typename Each>
void forMarked(const std::uint8_t* a, const std::uint8_t* b, Each each) {
    const int tw = screen.tilesWide, th = screen.tilesHigh;
    const int w = screen.width, h = screen.height;
    int wholeFrom = -1;
    auto flushWhole = [&](int endTileRow) {
        if (wholeFrom < 0) return;
        each(0, wholeFrom * tileSize, w - 1, std::min(endTileRow * tileSize, h) - 1);
        wholeFrom = -1;
    };
    for (int ty = 0; ty < th; ++ty) {
        const std::size_t row = std::size_t(ty) * tw;
        const std::uint8_t* ar = a + row;
        const std::uint8_t* br = b ? b + row : nullptr;
        const int marked = markedIn(ar, br, tw);
        if (marked * 2 >= tw && marked > 0) {
            if (wholeFrom < 0) wholeFrom = ty;
            continue;
        }
        flushWhole(ty);
        if (marked == 0) continue;
        const int y0 = ty * tileSize, y1 = std::min(y0 + tileSize, h) - 1;
        forRuns(ar, br, tw, [&](int first, int last) {
            each(first * tileSize, y0, std::min((last + 1) * tileSize, w) - 1, y1);
        });
    }
    flushWhole(th);
}

// ---- the changed region
//
// The tile rows are taken in bands of a few rows. In each band the columns
// with a changed tile in any of its rows make runs, and each run is cut down
// to the rows it has changed tiles in. Runs of one band never share a
// column and bands never share a row, so the rectangles are disjoint, and
// they come out in the order of the bands. When there are more runs than
// rectangles allowed, the runs next to each other in a band that take in
// the least area besides theirs (the merging rule of rect_merge.h, in
// tiles) are joined, which keeps the rectangles disjoint; a rectangle that only continues
// one of the band above with the same columns is then joined to it. All of
// it is a few passes over small arrays, since at each refresh the caches
// hold little of it.

// A run of tiles x0..x1 in tile rows y0..y1, both ends included.
struct Run {
    std::int16_t x0, x1, y0, y1;
};

// Room for the runs; more and the bands are made taller. Only the part in
// use is touched.
constexpr int maxRuns = 1024;

struct Runs {
    Run list[maxRuns];
    std::int32_t join[maxRuns];  // the cost of joining run i with i + 1; -1: other bands
    std::int16_t prev[maxRuns], next[maxRuns];  // the runs left, in order
    std::uint64_t heap[maxRuns * 2];
    int count;
};

Runs runs;

// Rows of tiles a band holds to begin with: taller bands give fewer and
// larger rectangles.
constexpr int bandRows = 8;

bool anyMarked(const std::uint8_t* at, int count) {
    int t = 0;
    for (; t + 8 <= count; t += 8)
        if (word(at + t) != 0) return true;
    for (; t < count; ++t)
        if (at[t] != 0) return true;
    return false;
}

Run joined(const Run& a, const Run& b) {
    return {std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

// The merging rule's waste, in tiles.
std::int32_t joinCost(const Run& a, const Run& b) {
    return std::int32_t(mergeWaste(Rect{a.x0, a.y0, a.x1, a.y1}, Rect{b.x0, b.y0, b.x1, b.y1}));
}

// The runs of every band `band` rows high, in order. False when they do not
// fit: with `last` (bands as high as the page) the last run of the band
// then grows over the rest instead.
bool collectRuns(int band, bool last) {
    const int tw = screen.tilesWide, th = screen.tilesHigh;
    std::uint8_t* scratch = screen.changed + screen.tileCount();
    runs.count = 0;
    for (int r0 = 0; r0 < th; r0 += band) {
        const int r1 = std::min(r0 + band, th) - 1;
        const std::uint8_t* marks = screen.changed + std::size_t(r0) * tw;
        if (r1 > r0) {
            // The band's columns: its rows or-ed together a word at a time.
            std::uint64_t any = 0;
            int t = 0;
            for (; t + 8 <= tw; t += 8) {
                std::uint64_t w = 0;
                for (int r = r0; r <= r1; ++r)
                    w |= word(screen.changed + std::size_t(r) * tw + t);
                std::memcpy(scratch + t, &w, sizeof w);
                any |= w;
            }
            for (; t < tw; ++t) {
                std::uint8_t m = 0;
                for (int r = r0; r <= r1; ++r)
                    m |= screen.changed[std::size_t(r) * tw + t];
                scratch[t] = m;
                any |= m;
            }
            if (any == 0) continue;
            marks = scratch;
        }
        const int bandFirst = runs.count;
        bool fits = true;
        forRuns(marks, nullptr, tw, [&](int x0, int x1) {
            int y0 = r0, y1 = r1;
            while (y0 < r1 && !anyMarked(screen.changed + std::size_t(y0) * tw + x0, x1 - x0 + 1))
                ++y0;
            while (y1 > y0 && !anyMarked(screen.changed + std::size_t(y1) * tw + x0, x1 - x0 + 1))
                --y1;
            const Run run{std::int16_t(x0), std::int16_t(x1), std::int16_t(y0), std::int16_t(y1)};
            if (runs.count == maxRuns) {
                fits = false;
                if (last && runs.count > bandFirst)
                    runs.list[runs.count - 1] = joined(runs.list[runs.count - 1], run);
                return;
            }
            runs.list[runs.count++] = run;
        });
        if (!fits && !last) return false;
        for (int i = bandFirst; i < runs.count; ++i)
            runs.join[i] = i + 1 < runs.count ? joinCost(runs.list[i], runs.list[i + 1]) : -1;
    }
    return true;
}

// Joins runs next to each other in a band, `joins` times, each time the
// pair that takes in the least area besides theirs. The pairs wait in a
// heap, cheapest first, as cost and run; one whose cost has changed since
// is passed over. A run joins the one before it, so run 0 stays first.
void joinRuns(int joins) {
    const int n = runs.count;
    for (int i = 0; i < n; ++i)
        runs.next[i] = std::int16_t(i + 1 < n ? i + 1 : -1);
    if (joins <= 0) return;
    for (int i = 0; i < n; ++i)
        runs.prev[i] = std::int16_t(i - 1);
    constexpr auto later = std::greater<std::uint64_t>();
    auto entry = [](int i) { return std::uint64_t(runs.join[i]) << 32 | std::uint32_t(i); };
    int size = 0;
    for (int i = 0; i < n; ++i)
        if (runs.join[i] >= 0) runs.heap[size++] = entry(i);
    std::make_heap(runs.heap, runs.heap + size, later);
    while (joins > 0 && size > 0) {
        std::pop_heap(runs.heap, runs.heap + size, later);
        const std::uint64_t e = runs.heap[--size];
        const int i = int(std::uint32_t(e));
        if (runs.join[i] != std::int32_t(e >> 32)) continue;
        const int j = runs.next[i];
        runs.list[i] = joined(runs.list[i], runs.list[j]);
        runs.join[i] = runs.join[j] >= 0 ? joinCost(runs.list[i], runs.list[runs.next[j]]) : -1;
        runs.join[j] = -1;
        runs.next[i] = runs.next[j];
        if (runs.next[j] >= 0) runs.prev[runs.next[j]] = std::int16_t(i);
        if (runs.join[i] >= 0) {
            runs.heap[size++] = entry(i);
            std::push_heap(runs.heap, runs.heap + size, later);
        }
        const int before = runs.prev[i];
        if (before >= 0 && runs.join[before] >= 0) {
            runs.join[before] = joinCost(runs.list[before], runs.list[i]);
            runs.heap[size++] = entry(before);
            std::push_heap(runs.heap, runs.heap + size, later);
        }
        --joins;
    }
}

// The runs left as rectangles in pixels: in the order of the
// bands, and in each band of their top rows; one that continues a rectangle
// of the band above, with the same columns, joins it.
void emitRuns(ChangedRegion& out, int band) {
    const int w = screen.width, h = screen.height;
    std::int16_t tiles[maxChangedRects][4];  // the rectangles in tiles: x0, x1, y0, y1
    int count = 0;
    int open[maxChangedRects], openCount = 0;  // those reaching the band's top
    int next[maxChangedRects], nextCount = 0;
    int bandTop = -1;
    int bandFirst = 0;
    auto sortBand = [&] {
        for (int i = bandFirst + 1; i < count; ++i)
            for (int j = i; j > bandFirst &&
                            (tiles[j][2] < tiles[j - 1][2] ||
                             (tiles[j][2] == tiles[j - 1][2] && tiles[j][0] < tiles[j - 1][0]));
                 --j)
                std::swap(tiles[j], tiles[j - 1]);
    };
    for (int i = runs.count > 0 ? 0 : -1; i >= 0; i = runs.next[i]) {
        const Run r = runs.list[i];
        const int top = r.y0 / band * band;
        if (top != bandTop) {
            sortBand();
            // Only rectangles that reach the row above this band go on.
            openCount = 0;
            if (top == bandTop + band)
                for (int k = 0; k < nextCount; ++k)
                    open[openCount++] = next[k];
            nextCount = 0;
            bandTop = top;
            bandFirst = count;
        }
        const int bandBottom = bandTop + band - 1;
        int into = -1;
        if (r.y0 == bandTop)
            for (int k = 0; k < openCount; ++k)
                if (tiles[open[k]][0] == r.x0 && tiles[open[k]][1] == r.x1) into = open[k];
        if (into >= 0) {
            tiles[into][3] = r.y1;
        } else {
            into = count++;
            tiles[into][0] = r.x0;
            tiles[into][1] = r.x1;
            tiles[into][2] = r.y0;
            tiles[into][3] = r.y1;
        }
        if (r.y1 == bandBottom) next[nextCount++] = into;
    }
    sortBand();
    for (int i = 0; i < count; ++i)
        out.rects[i] = Rect{tiles[i][0] * tileSize, tiles[i][2] * tileSize,
                            std::min((tiles[i][1] + 1) * tileSize, w) - 1,
                            std::min((tiles[i][3] + 1) * tileSize, h) - 1};
    out.count = count;
}

}  // namespace

void markRowsChanged(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, screen.height - 1);
    if (first > last) return;
    const std::size_t from = std::size_t(first >> tileShift) * screen.tilesWide;
    const std::size_t to = std::size_t((last >> tileShift) + 1) * screen.tilesWide;
    std::memset(screen.changed + from, 1, to - from);
}

void markPagesChanged(const Page& a, const Page& b) {
    if (a.blank && b.blank) return;
    const std::size_t n = screen.tileCount();
    std::size_t t = 0;
    for (; t + 8 <= n; t += 8) {
        const std::uint64_t all = word(screen.changed + t) | word(a.tiles + t) | word(b.tiles + t);
        std::memcpy(screen.changed + t, &all, sizeof all);
    }
    for (; t < n; ++t)
        screen.changed[t] |= a.tiles[t] | b.tiles[t];
}

void markPageChanged(const Page& page) {
    markPagesChanged(page, page);
}

void clearTiles(Page& page) {
    if (page.blank) return;
    const int w = screen.width;
    std::uint32_t* pixels = page.pixels;
    forMarked(page.tiles, nullptr, [&](int x0, int y0, int x1, int y1) {
        if (x0 == 0 && x1 == w - 1) {
            fillPixels(pixels + std::size_t(y0) * w, std::size_t(y1 - y0 + 1) * w,
                       backgroundColour);
            return;
        }
        for (int y = y0; y <= y1; ++y)
            fillPixelRun(pixels + std::size_t(y) * w + x0, std::size_t(x1 - x0 + 1),
                         backgroundColour);
    });
    std::memset(page.tiles, 0, screen.tileCount());
    // Nothing marks it again until drawing is on.
    page.blank = screen.skipDrawing;
}

void copyTiles(Page& to, const Page& from) {
    // Both background everywhere: nothing to copy.
    if (to.blank && from.blank) return;
    const int w = screen.width;
    forMarked(to.tiles, from.tiles, [&](int x0, int y0, int x1, int y1) {
        if (x0 == 0 && x1 == w - 1) {
            const std::size_t at = std::size_t(y0) * w;
            std::memcpy(to.pixels + at, from.pixels + at,
                        std::size_t(y1 - y0 + 1) * w * sizeof(std::uint32_t));
            return;
        }
        for (int y = y0; y <= y1; ++y) {
            const std::size_t at = std::size_t(y) * w + x0;
            copyPixels(to.pixels + at, from.pixels + at, std::size_t(x1 - x0 + 1));
        }
    });
    std::memcpy(to.tiles, from.tiles, screen.tileCount());
    to.blank = from.blank;
}

void takeChangedRegion(ChangedRegion& out) {
    out.count = 0;
    if (!screen.open) {
        out.pixels = nullptr;
        out.width = out.height = 0;
        return;
    }
    out.pixels = screen.pages[screen.visible].pixels;
    out.width = screen.width;
    out.height = screen.height;
    const int th = screen.tilesHigh;
    // Row by row when that needs no joins: a few changes are then shown
    // exactly.
    int band = 1;
    if (!collectRuns(1, false) || runs.count > maxChangedRects) {
        band = bandRows;
        while ((th + band - 1) / band > maxChangedRects)
            band *= 2;
        while (!collectRuns(band, band >= th))
            band *= 2;
    }
    joinRuns(runs.count - maxChangedRects);
    emitRuns(out, band);
    std::memset(screen.changed, 0, screen.tileCount());
}

}  // namespace facility::detail

// The screen as the core keeps it: the pages, which of them is drawn on and
// which is shown, the program's hold on the lock, and the tiles that say
// where each page may differ from the background and where the page shown
// changed since the display thread last looked. The core's own: used by
// screen.cpp, page_tiles.cpp, pixel_runs.cpp, the drawing primitives'
// draw_*.cpp (some through draw_shared.h) and gamepad_keys.cpp, which sets
// the gamepad's keys under the lock, and by the facility's page tests and
// fuzzer, which look inside. A backend never includes it: what it reads of
// the pages it reads through platform.h (PagesView, pagePixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "platform.h"

namespace facility::detail {

inline constexpr int maxPages = 16;

// Pages are tracked in tiles of 8 x 8 pixels, one byte each, row by row:
// the tile of pixel (x, y) is (y >> tileShift) * tilesWide + (x >> tileShift).
// The last column and row of tiles may reach past the page's edge. Eight
// pixels are 32 bytes, so a run of tiles is a run of whole 16-byte blocks.
inline constexpr int tileShift = 3;
inline constexpr int tileSize = 1 << tileShift;

struct Page {
    std::uint32_t* pixels;
    // Non-zero for each tile that may hold pixels other than the
    // background; in every other tile the page is background. Clearing and
    // copying touch only those tiles.
    std::uint8_t* tiles;
    // Known to have no tile marked: the page was cleared (or copied from one
    // that was) since drawing was skipped, and nothing draws until it is
    // drawn on again. Only then is it true; it spares clearing, copying and
    // marking the frames a player runs without drawing a pass over the tiles.
    bool blank = false;
};

struct Screen {
    bool open = false;
    int width = 0;
    int height = 0;
    int pageCount = 0;
    int work = 0;
    int visible = 0;
    bool programHolds = false;  // lockScreen called, unlockScreen not yet
    // While set, the drawing calls leave the pages alone (skipDrawing).
    bool skipDrawing = false;
    int tilesWide = 0;
    int tilesHigh = 0;
    // Non-zero for each tile of the visible page that changed since the
    // display thread last took them: outside them the display shows what
    // the visible page holds.
    std::uint8_t* changed = nullptr;
    std::uint32_t* storage = nullptr;     // every page, one block
    std::uint8_t* tileStorage = nullptr;  // every page's tiles, `changed`, a scratch row
    Page pages[maxPages] = {};
    // drawPixel's short way, kept by setFastPixels. A pixel (x, y) with
    // low x < x <= high x and low y < y <= high y is on the work page (low
    // is -1, -1; high is width - 1, height - 1), and when `tiles` has its
    // tile marked already, storing it is all there is to do. While the work
    // page is shown or there is no screen nothing passes. `steps` is 1 and
    // the width, twice, then 1 and tilesWide, twice: the pixel's index and
    // its tile's as one multiply-add of 16-bit pairs.
    struct FastPixels {
        int bounds[4] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, 0};
        std::int16_t steps[8] = {};
        std::uint32_t* pixels = nullptr;
        std::uint8_t* tiles = nullptr;
    } fast;

    std::size_t tileCount() const { return std::size_t(tilesWide) * std::size_t(tilesHigh); }
};

extern Screen screen;

// Call whenever the work page or the visible page changes, or the screen
// opens or closes.
inline void setFastPixels() {
    Screen::FastPixels& fast = screen.fast;
    if (!screen.open || screen.work == screen.visible) {
        fast = Screen::FastPixels{};
        return;
    }
    const Page& page = screen.pages[screen.work];
    fast.bounds[0] = -1;
    fast.bounds[1] = -1;
    fast.bounds[2] = screen.width - 1;
    fast.bounds[3] = screen.height - 1;
    for (int i = 0; i < 4; i += 2) {
        fast.steps[i] = 1;
        fast.steps[i + 1] = static_cast<std::int16_t>(screen.width);  // at most 16384
        fast.steps[i + 4] = 1;
        fast.steps[i + 5] = static_cast<std::int16_t>(screen.tilesWide);
    }
    fast.pixels = page.pixels;
    fast.tiles = page.tiles;
}

// Whether the drawing calls draw: a screen is open and frames are not being
// run only to reach a later one.
inline bool drawingOn() {
    return screen.open && !screen.skipDrawing;
}

// Drawing on the work page needs the lock and the changed tiles only when
// it is the page shown: the display thread reads no other.
inline bool workIsVisible() {
    return screen.work == screen.visible;
}

inline std::size_t tileOf(int x, int y) {
    return std::size_t(y >> tileShift) * std::size_t(screen.tilesWide) +
           std::size_t(x >> tileShift);
}

// Every pixel stored on the work page is marked with this (or one of the
// spans below): pixel (x, y), on the page, may now differ from the
// background, and when the work page is the one shown (the caller holds
// the lock) it changed. A tile already marked is not stored again, which
// keeps the store buffer free for the pixels.
inline void markPixel(int x, int y) {
    const std::size_t tile = tileOf(x, y);
    std::uint8_t& own = screen.pages[screen.work].tiles[tile];
    if (own == 0) own = 1;
    if (workIsVisible()) screen.changed[tile] = 1;
}

// markPixel for a loop over many pixels, with what it needs held in
// registers: the work page's tiles and, when that page is shown, the
// changed tiles.
struct TileMarker {
    std::uint8_t* own;
    std::uint8_t* changed;  // null while the work page is not shown
    std::size_t wide;
    TileMarker()
        : own(screen.pages[screen.work].tiles),
          changed(workIsVisible() ? screen.changed : nullptr),
          wide(std::size_t(screen.tilesWide)) {}
    void mark(int x, int y) const {
        const std::size_t tile = std::size_t(y >> tileShift) * wide + std::size_t(x >> tileShift);
        own[tile] = 1;
        if (changed != nullptr) changed[tile] = 1;
    }
};

// Pixels x0..x1 of row y, on the page, x0 <= x1: as markPixel for each.
inline void markSpan(int y, int x0, int x1) {
    const std::size_t row = std::size_t(y >> tileShift) * std::size_t(screen.tilesWide);
    const std::size_t from = row + std::size_t(x0 >> tileShift);
    const std::size_t to = row + std::size_t(x1 >> tileShift);
    // Only tiles not yet marked are stored (which also keeps the compiler
    // from making a call into the C library of these few bytes).
    std::uint8_t* own = screen.pages[screen.work].tiles;
    for (std::size_t t = from; t <= to; ++t)
        if (own[t] == 0) own[t] = 1;
    if (workIsVisible()) {
        std::uint8_t* changed = screen.changed;
        for (std::size_t t = from; t <= to; ++t)
            if (changed[t] == 0) changed[t] = 1;
    }
}

// Columns x0..x1 of rows y0..y1, all on the page, as markPixel for each.
inline void markRect(int x0, int y0, int x1, int y1) {
    for (int ty = y0 >> tileShift; ty <= y1 >> tileShift; ++ty)
        markSpan(ty << tileShift, x0, x1);
}

// Rows first..last of the visible page to show again, cut to the page;
// call with the lock held.
void markRowsChanged(int first, int last);
// `page`'s tiles, as changes of the visible page.
void markPageChanged(const Page& page);
// Both pages' tiles at once, in one pass: where the page shown becomes the
// other one or is copied over.
void markPagesChanged(const Page& a, const Page& b);
// Fills the marked tiles of `page` with the background and unmarks them.
void clearTiles(Page& page);
// Copies `from` onto `to` wherever either has tiles marked; `to` then has
// the tiles of `from`.
void copyTiles(Page& to, const Page& from);

// Takes the screen lock for one operation unless the program holds it.
class ScreenGuard {
  public:
    ScreenGuard() : taken_(!screen.programHolds) {
        if (taken_) screenMutex().lock();
    }
    ~ScreenGuard() {
        if (taken_) screenMutex().unlock();
    }
    ScreenGuard(const ScreenGuard&) = delete;
    ScreenGuard& operator=(const ScreenGuard&) = delete;

  private:
    bool taken_;
};

}  // namespace facility::detail

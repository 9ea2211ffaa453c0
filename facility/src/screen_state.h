// The screen as the core keeps it: the pages, which of them is drawn on and
// which is shown, the program's hold on the lock and the changed-row marks.
// Shared by screen.cpp, draw.cpp and the in-memory backend's read-back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "core.h"

namespace facility::detail {

inline constexpr int maxPages = 16;

// The pixels of a page that may differ from the background lie inside its
// box; clearing and copying touch only that. Empty when x0 > x1.
struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x0 > x1; }
};

struct Page {
    std::uint32_t* pixels;
    Box box;
};

struct Screen {
    bool open = false;
    int width = 0;
    int height = 0;
    int pageCount = 0;
    int work = 0;
    int visible = 0;
    bool programHolds = false;  // lockScreen called, unlockScreen not yet
    int markFirst = 0;          // changed rows of the visible page
    int markLast = -1;
    std::uint32_t* storage = nullptr;  // every page, one block
    Page pages[maxPages] = {};
    // drawPixel's short way, for a work page that is not shown: the bounds
    // a coordinate must lie within to round onto the page (the size less a
    // half), or -0.5, which nothing lies within, while the work page is
    // shown or there is no screen. Kept by setFastPixels.
    double fastXLimit = -0.5;
    double fastYLimit = -0.5;
    std::uint32_t* fastPixels = nullptr;
    Box* fastBox = nullptr;

    Box emptyBox() const { return {width, height, -1, -1}; }
};

extern Screen screen;

// Call whenever the work or the visible page changes.
inline void setFastPixels() {
    Page& page = screen.pages[screen.work];
    const bool shortWay = screen.open && screen.work != screen.visible;
    screen.fastXLimit = shortWay ? screen.width - 0.5 : -0.5;
    screen.fastYLimit = shortWay ? screen.height - 0.5 : -0.5;
    screen.fastPixels = page.pixels;
    screen.fastBox = &page.box;
}

// Stores only what changes: once a box has grown, drawing into it writes
// nothing but the pixel, which keeps the store buffer free for the pixels.
inline void growBox(Box& b, int x, int y) {
    if (x < b.x0) b.x0 = x;
    if (x > b.x1) b.x1 = x;
    if (y < b.y0) b.y0 = y;
    if (y > b.y1) b.y1 = y;
}

inline void growBox(Box& b, const Box& other) {
    if (other.empty()) return;
    b.x0 = std::min(b.x0, other.x0);
    b.x1 = std::max(b.x1, other.x1);
    b.y0 = std::min(b.y0, other.y0);
    b.y1 = std::max(b.y1, other.y1);
}

// Rows of the visible page to show again; call with the lock held.
inline void markRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, screen.height - 1);
    if (first > last) return;
    if (screen.markFirst > screen.markLast) {
        screen.markFirst = first;
        screen.markLast = last;
    } else {
        screen.markFirst = std::min(screen.markFirst, first);
        screen.markLast = std::max(screen.markLast, last);
    }
}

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

// Drawing on the work page needs the lock and row marks only when it is the
// page shown: the display thread reads no other.
inline bool workIsVisible() {
    return screen.work == screen.visible;
}

}  // namespace facility::detail

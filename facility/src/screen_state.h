// The screen as the core keeps it: the pages, which of them is drawn on and
// which is shown, the program's hold on the lock and the changed-row marks.
// Shared by screen.cpp, draw.cpp and the in-memory backend's read-back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "core.h"

namespace facility::detail {

inline constexpr int maxPages = 16;

// The pixels of a page that may differ from the background lie inside its
// box; clearing and copying touch only that. Empty when x0 > x1.
struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x0 > x1; }
    bool operator==(const Box&) const = default;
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
    // drawPixel's short way, kept by setFastPixels. A pixel (x, y) with
    // low x < x <= high x and low y < y <= high y is inside the work page's
    // box (low is x0 - 1, y0 - 1; high is x1, y1), so on the page, and
    // storing it is all there is to do. While the work page is shown or
    // there is no screen nothing passes. `steps` is 1 and the width,
    // repeated, for the pixel's index as one multiply-add of 16-bit pairs.
    struct FastPixels {
        int bounds[4] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, 0};
        std::int16_t steps[8] = {};
        std::uint32_t* pixels = nullptr;
    } fast;

    Box emptyBox() const { return {width, height, -1, -1}; }
};

extern Screen screen;

// Call whenever the work page, the visible page or the work page's box
// changes.
inline void setFastPixels() {
    Screen::FastPixels& fast = screen.fast;
    if (!screen.open || screen.work == screen.visible) {
        fast = Screen::FastPixels{};
        return;
    }
    // An empty box, {width, height, -1, -1}, lets nothing pass.
    const Page& page = screen.pages[screen.work];
    fast.bounds[0] = page.box.x0 - 1;
    fast.bounds[1] = page.box.y0 - 1;
    fast.bounds[2] = page.box.x1;
    fast.bounds[3] = page.box.y1;
    for (int i = 0; i < 8; i += 2) {
        fast.steps[i] = 1;
        fast.steps[i + 1] = static_cast<std::int16_t>(screen.width);  // at most 16384
    }
    fast.pixels = page.pixels;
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

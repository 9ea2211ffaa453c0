// The seam between the platform-free core and the two backends. The core
// owns the pages, the screen lock and what changed on the page shown; a backend owns
// how pixels leave the process, how keys come in, the clock and sleeping.
#pragma once

#include <cstdint>
#include <mutex>

namespace facility::detail {

// The one screen lock, shared by the program's thread and the display thread.
std::mutex& screenMutex();

// The rows that the changed region (below) spans, for a backend that copies
// whole rows: the visible page and the rows firstRow..lastRow that changed
// since the last refresh. firstRow > lastRow: nothing changed. Taking them
// takes the changed region.
struct ChangedRows {
    const std::uint32_t* pixels;  // the visible page, `width` pixels a row
    int width;
    int height;
    int firstRow;
    int lastRow;
};

// Call with screenMutex() held. Returns the changed rows and clears the marks.
ChangedRows takeChangedRows();

// A rectangle of pixels, both corners included.
struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};

// What the display thread copies out at a refresh, finer than rows: the
// visible page and the parts of it that changed since the last refresh, as
// at most maxChangedRects disjoint rectangles inside the page, ordered by
// their top row. count 0: nothing changed. pixels is null without a screen.
// After opening it is the whole page. When another page became visible it
// is every part where that page or the one shown before may differ from
// the background: elsewhere both are background, so a display that holds
// what it was given so far then holds the new page. A backend that loses
// its picture (a new window surface, an expose) shows the whole page
// itself.
inline constexpr int maxChangedRects = 256;
struct ChangedRegion {
    const std::uint32_t* pixels;  // the visible page, `width` pixels a row
    int width;
    int height;
    int count;
    Rect rects[maxChangedRects];
};

// Call with screenMutex() held. Fills `out` and clears the marks.
void takeChangedRegion(ChangedRegion& out);

// Records why opening the screen failed, for screenFailure(): a short
// message such as "cannot open a 640x480 screen on display :93 (no X server
// there)". Backends call it before backendOpen returns false.
void setScreenFailure(const char* message);

// Provided by the backend, called by openScreen / closeScreen after the pages
// exist and before they go. backendOpen returns false when no window opens.
bool backendOpen(int width, int height, bool fullScreen);
void backendClose();

}  // namespace facility::detail

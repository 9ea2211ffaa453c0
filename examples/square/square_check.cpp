// The square's frame on pages in memory, driven by a script of keys: right,
// down, then left into the edge, then Escape. The final page must be the
// trail of that path and the square at its end, pixel for pixel. Exits 0
// when it is, 1 with the first wrong pixel said.
#include <facility/facility.h>
#include <facility/memory.h>

#include <cstdio>

#include "square.h"

namespace {

struct Hold {
    int key;
    int frames;
};
// From the middle (156, 116): 20 pixels right, 10 down, then left until the
// edge stops it at 0 well before the frames run out.
constexpr Hold script[] = {{square::rightKey, 10}, {square::downKey, 5}, {square::leftKey, 200}};

struct Box {
    int left, top, right, bottom;  // inclusive
    bool has(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
constexpr Box path[] = {{156, 116, 183, 123}, {176, 116, 183, 133}, {0, 126, 183, 133}};
constexpr Box end = {0, 126, 7, 133};

facility::Colour expected(int x, int y) {
    if (end.has(x, y)) return square::squareColour;
    for (const Box& box : path) {
        if (box.has(x, y)) return square::trailColour;
    }
    return facility::backgroundColour;
}

}  // namespace

int main() {
    facility::memory::reset();
    if (facility::openScreen(square::width, square::height, 32, 1, 0, 0) != 0) {
        std::fprintf(stderr, "square_check: no screen in memory\n");
        return 1;
    }
    square::start();
    int frames = 0;
    for (const Hold& hold : script) {
        facility::KeyRecord held;
        held.set(hold.key);
        for (int i = 0; i < hold.frames; ++i, ++frames) {
            if (!square::frame(held)) {
                std::fprintf(stderr, "square_check: frame %d ended without Escape\n", frames);
                return 1;
            }
        }
    }
    facility::KeyRecord escape;
    escape.set(square::escapeKey);
    escape.set(square::rightKey);
    if (square::frame(escape)) {
        std::fprintf(stderr, "square_check: Escape did not end the program\n");
        return 1;
    }
    const std::uint32_t* page = facility::memory::pagePixels(facility::memory::visiblePage());
    for (int y = 0; y < square::height; ++y) {
        for (int x = 0; x < square::width; ++x) {
            const facility::Colour got = page[y * square::width + x];
            if (got != expected(x, y)) {
                std::fprintf(stderr, "square_check: pixel (%d, %d) is %08X, expected %08X\n", x, y,
                             got, expected(x, y));
                return 1;
            }
        }
    }
    std::printf("square_check: %d frames, the square at (%d, %d), every pixel as expected\n",
                frames, square::squareX(), square::squareY());
    return 0;
}

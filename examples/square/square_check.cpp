// The square's frame on pages in memory, its keys held as a keyboard holds
// them: right, down, then left, then Escape alone. The final page must be
// the trail of the last places on that path and the square at its end,
// pixel for pixel. Exits 0 when it is, 1 with the first wrong pixel said.
#include <facility/facility.h>
#include <facility/memory.h>

#include <cstdio>

#include "square.h"

namespace {

struct Hold {
    int key;
    int frames;
};
// From the middle (156, 116): 20 pixels right, 10 down, 40 left; Escape
// ends the 36th frame, which moves nothing.
constexpr Hold script[] = {{square::rightKey, 10}, {square::downKey, 5}, {square::leftKey, 20}};

struct Box {
    int left, top, right, bottom;  // inclusive
    bool has(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
// The places of frames 4 to 35: along the top from (164, 116), down the
// right side, then left to the square at (136, 126).
constexpr Box trail[] = {{164, 116, 183, 123}, {176, 116, 183, 133}, {136, 126, 183, 133}};
constexpr Box end = {136, 126, 143, 133};

facility::Colour expected(int x, int y) {
    if (end.has(x, y)) return square::squareColour;
    for (const Box& box : trail) {
        if (box.has(x, y)) return square::trailColour;
    }
    return facility::backgroundColour;
}

bool frame(int key, int number) {
    facility::memory::releaseKeys();
    facility::memory::setKey(key, true);
    const bool escape = square::Square::playFrame(facility::KeysFrom::keyboard);
    if (escape != (key == square::escapeKey)) {
        std::fprintf(stderr, "square_check: frame %d %s\n", number,
                     escape ? "ended without Escape" : "went on with Escape held");
        return false;
    }
    return true;
}

}  // namespace

int main() {
    facility::memory::reset();
    if (square::Square::startUp(std::nullopt, false) != programs::Started::ok) {
        std::fprintf(stderr, "square_check: no screen in memory\n");
        return 1;
    }
    int frames = 0;
    for (const Hold& hold : script) {
        for (int i = 0; i < hold.frames; ++i) {
            if (!frame(hold.key, ++frames)) return 1;
        }
    }
    if (!frame(square::escapeKey, ++frames)) return 1;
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
    const auto [x, y] = square::state.at;
    std::printf("square_check: %d frames, the square at (%d, %d), every pixel as expected\n",
                frames, x, y);
    return 0;
}
